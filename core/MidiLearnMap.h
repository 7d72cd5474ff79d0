#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CParameterManager;

/** Learned MIDI controller assignments: pairs {controller, parameter} in assignment order. A
    parameter stands in at most one pair; a controller may drive several parameters. Every
    operation takes the map's recursive lock; lock order: map, then parameter table. */
class CMidiLearnMap
{
public:
    CMidiLearnMap();

    /** Gives controller to parameter, replacing its earlier controller; false when it already had
        it. Audio thread (learning) or message thread. */
    bool Assign(int controller, int parameter);
    /** Removes the parameter's pair; false when it had none. */
    bool RemoveParameter(int parameter);
    /** The parameter's controller, -1 when none. */
    int GetController(int parameter) const;
    /** Sets every parameter learned to controller to value (0..1) at position in the current
        block. Audio thread. */
    void DispatchController(int position, int controller, float value);
    /** Removes every pair. */
    void Clear();
    /** Where controller values go. Always true. */
    bool SetParameterManager(CParameterManager* parameters);

    int GetPairCount() const;
    /** Controller and parameter of pair index; false outside the list. */
    bool GetPair(int index, int& controller, int& parameter) const;
    void Enter() const { lock.enter(); }
    void Exit() const { lock.exit(); }
    const juce::CriticalSection& GetLock() const { return lock; }

private:
    struct Pair
    {
        int controller;
        int parameter;
    };
    std::vector<Pair> pairs;
    CParameterManager* parameterManager = nullptr;
    juce::CriticalSection lock;
};
