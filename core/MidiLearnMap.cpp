/*
 * Keeps learned controller-to-parameter pairs in a vector under a recursive lock, and forwards
 * controller values to the parameter table. Assign calls GetController and RemoveParameter while
 * already holding the lock, which works because the lock is re-entrant. DispatchController calls
 * SetParameterValue with the map lock held, so the table's lock is always taken inside the map's.
 */
#include "core/MidiLearnMap.h"

#include "core/ParameterManager.h"

CMidiLearnMap::CMidiLearnMap()
{
    // Room for every controller, so learning on the audio thread does not allocate.
    pairs.reserve(128);
}

bool CMidiLearnMap::Assign(int controller, int parameter)
{
    const juce::ScopedLock sl(lock);
    // Assigning a controller the parameter already has changes nothing. Otherwise the old pair is
    // removed first, so the parameter stays in one pair, and the new pair goes to the end.
    if (GetController(parameter) == controller)
        return false;
    RemoveParameter(parameter);
    pairs.push_back({controller, parameter});
    return true;
}

bool CMidiLearnMap::RemoveParameter(int parameter)
{
    const juce::ScopedLock sl(lock);
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
    {
        if (it->parameter == parameter)
        {
            pairs.erase(it);
            return true;
        }
    }
    return false;
}

int CMidiLearnMap::GetController(int parameter) const
{
    const juce::ScopedLock sl(lock);
    for (const auto& pair : pairs)
        if (pair.parameter == parameter)
            return pair.controller;
    return -1;
}

void CMidiLearnMap::DispatchController(int position, int controller, float value)
{
    const juce::ScopedLock sl(lock);
    if (parameterManager == nullptr)
        return;
    // A controller may match several pairs; each matching parameter is set, in assignment order.
    for (const auto& pair : pairs)
        if (pair.controller == controller)
            parameterManager->SetParameterValue(position, pair.parameter, value);
}

void CMidiLearnMap::Clear()
{
    const juce::ScopedLock sl(lock);
    pairs.clear();
}

bool CMidiLearnMap::SetParameterManager(CParameterManager* parameters)
{
    const juce::ScopedLock sl(lock);
    parameterManager = parameters;
    return true;
}

int CMidiLearnMap::GetPairCount() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(pairs.size());
}

bool CMidiLearnMap::GetPair(int index, int& controller, int& parameter) const
{
    const juce::ScopedLock sl(lock);
    if (index < 0 || index >= static_cast<int>(pairs.size()))
        return false;
    controller = pairs[static_cast<size_t>(index)].controller;
    parameter = pairs[static_cast<size_t>(index)].parameter;
    return true;
}
