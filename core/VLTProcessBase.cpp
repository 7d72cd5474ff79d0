/*
 * Gives the process hooks the core calls a default body, mostly doing nothing or returning a fixed
 * result, so a subclass overrides only what it needs. Connect stores the core's parameter table,
 * engine, channel lists and sink, and registers this object as the table's value describer; the
 * table then asks it for step counts and step texts. The step helpers rewrite a stepped
 * parameter's stored value inside a program element during an upgrade, keyed by the parameter's
 * name.
 */
#include "core/VLTProcessBase.h"

#include "core/ParameterManager.h"
#include "core/StateBlock.h"

// Before Connect, or with a null table, there are no steps, so the answer is 0.
int CVLTProcessBase::GetNumValues(int index)
{
    if (parameterTable == nullptr)
        return 0;
    return parameterTable->GetNumValues(index);
}

void CVLTProcessBase::DescribeValue(int, int, char*) {}

// Forwarding to the virtual DescribeValue means a subclass that overrides only DescribeValue
// covers both calls.
void CVLTProcessBase::DescribeValueText(int index, int valueIndex, char* buffer)
{
    DescribeValue(index, valueIndex, buffer);
}

bool CVLTProcessBase::BuildGraph(float)
{
    return true;
}

bool CVLTProcessBase::DefineParameters()
{
    return true;
}

bool CVLTProcessBase::DefineChannels()
{
    return true;
}

void CVLTProcessBase::BeginBlock(float, int) {}

void CVLTProcessBase::ProgramChanged(juce::AudioProcessorEditor*) {}

void CVLTProcessBase::ProcessBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void CVLTProcessBase::SetChannelConfiguration(int, int) {}

void CVLTProcessBase::NoteOn(int, int, int) {}

void CVLTProcessBase::NoteOff(int, int) {}

void CVLTProcessBase::ParameterChanged(int, int, float) {}

void CVLTProcessBase::ParameterDataChanged(int, int, int, const void*) {}

void CVLTProcessBase::Controller(int, int, float) {}

void CVLTProcessBase::PolyPressure(int, int, int, float) {}

bool CVLTProcessBase::HandleCommand(int, int)
{
    return false;
}

bool CVLTProcessBase::UpgradeProgram(juce::XmlElement*, int, int)
{
    return false;
}

// Always true. A null table skips registering as describer, and GetNumValues then answers 0.
bool CVLTProcessBase::Connect(CParameterManager* parameters, CAudioEngine* audioEngine,
                              CChannelNameList* inputs, CChannelNameList* outputs, CStreamSink* sink)
{
    parameterTable = parameters;
    engine = audioEngine;
    inputNames = inputs;
    outputNames = outputs;
    streamSink = sink;
    if (parameterTable != nullptr)
        parameterTable->SetDescriber(this);
    return true;
}

bool CVLTProcessBase::RescaleStepParameter(juce::XmlElement* element, int index, int oldSteps, int newSteps)
{
    return RemapStepParameter(element, index, oldSteps, newSteps, nullptr);
}

bool CVLTProcessBase::RemapStepParameter(juce::XmlElement* element, int index, int oldSteps, int newSteps,
                                         const std::function<int(int)>& remap)
{
    // newSteps below 2 is refused, so the divisor newSteps - 1 is never zero. A missing or unnamed
    // attribute leaves the element untouched and gives false.
    if (element == nullptr || parameterTable == nullptr || newSteps < 2)
        return false;
    char name[CParameterRecord::kNameLength] = {};
    parameterTable->GetParameterName(index, name);
    const juce::String attribute = juce::String::fromUTF8(name);
    if (attribute.isEmpty() || !element->hasAttribute(attribute))
        return false;
    const float stored = static_cast<float>(element->getDoubleAttribute(attribute));
    // The stored fraction is scaled to a step, truncated and clamped. For oldSteps 4, 0.5 gives
    // step 2 and 1.0 gives 4, which is clamped to 3. With newSteps 3, step 2 is written as 2 / 2 =
    // 1.
    int step = static_cast<int>(static_cast<float>(oldSteps) * stored);
    if (step > oldSteps - 1)
        step = oldSteps - 1;
    if (remap)
        step = remap(step);
    element->setAttribute(attribute,
                          FormatFloat9g(static_cast<float>(step) / static_cast<float>(newSteps - 1)));
    return true;
}
