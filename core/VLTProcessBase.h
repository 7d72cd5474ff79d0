#pragma once

#include "core/VLTInterfaces.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class CAudioEngine;
class CChannelNameList;
class CParameterManager;
class CStreamSink;

/** Of one MIDI controller's changes in a host block the core applies the last in each of this many
    equal parts of the block (earlier ones in a part would each be overwritten within a fraction of the
    block), so that what a block costs the engine stays bounded whatever the block holds. */
constexpr int kControllerChangesPerBlock = 8;

/** The contract between the plug-in core and a product's signal processing. The core owns one
    process object, connects it once and drives it only through these operations; every default
    is harmless, so a product overrides only what it needs. */
class CVLTProcessBase : public IParameterValueDescriber, public ICommandHandler, public IProgramUpgrader
{
public:
    CVLTProcessBase() = default;
    ~CVLTProcessBase() override = default;

    /** Steps of a parameter displayed as "enum", else 0 (takes the parameter table lock). */
    int GetNumValues(int index) override;
    /** Text of one step into a 16-byte buffer; the base writes nothing. */
    void DescribeValue(int index, int valueIndex, char* buffer) override;
    /** Calls DescribeValue. */
    void DescribeValueText(int index, int valueIndex, char* buffer) override;
    /** Builds the signal graph once, at construction, after DefineChannels. */
    virtual bool BuildGraph(float sampleRate);
    /** Fills the parameter table once, at construction, after Connect. */
    virtual bool DefineParameters();
    /** Names the channels once, at construction. */
    virtual bool DefineChannels();
    /** Start of every prepared host block (audio thread). */
    virtual void BeginBlock(float sampleRate, int numSamples);
    /** After every program activation the core makes, inside the editor-use bracket; editor may
        be null. Thread that activated the program. */
    virtual void ProgramChanged(juce::AudioProcessorEditor* editor);
    /** Every prepared host block, after BeginBlock (audio thread). */
    virtual void ProcessBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi);
    /** From prepareToPlay, on the thread that starts playback. */
    virtual void SetChannelConfiguration(int hostInputs, int hostOutputs);
    /** MIDI note on (audio thread); position in samples within the block. */
    virtual void NoteOn(int position, int note, int velocity);
    /** MIDI note off (audio thread). */
    virtual void NoteOff(int position, int note);
    /** A parameter's engine value changed (parameter table lock held; changing thread). */
    virtual void ParameterChanged(int position, int index, float engineValue);
    /** A data parameter changed (position 0). */
    virtual void ParameterDataChanged(int position, int index, int length, const void* data);
    /** Controllers 0..127, pitch wheel 1000 (-1..1), channel pressure 1001 (0..1). Audio thread. */
    virtual void Controller(int position, int controller, float value);
    /** Polyphonic key pressure, controller 1002, value 0..1. Audio thread. */
    virtual void PolyPressure(int position, int controller, int note, float value);

    /** How long the output may go on sounding after the input falls silent, at most (seconds);
        the base has no tail. Any thread. */
    virtual double GetTailLengthSeconds() const { return 0.0; }

    /** The base handles no command. */
    bool HandleCommand(int id, int argument) override;
    /** The base upgrades nothing. */
    bool UpgradeProgram(juce::XmlElement* program, int fromVersion, int toVersion) override;

    /** Stores the five pointers and becomes the table's value describer. Always true. Construction
        thread, once, before DefineParameters. */
    bool Connect(CParameterManager* parameters, CAudioEngine* engine, CChannelNameList* inputs,
                 CChannelNameList* outputs, CStreamSink* sink);
    /** Rescales a stepped parameter's stored value from oldSteps to newSteps steps. */
    bool RescaleStepParameter(juce::XmlElement* element, int index, int oldSteps, int newSteps);
    /** As RescaleStepParameter, with the step passed through remap first. */
    bool RemapStepParameter(juce::XmlElement* element, int index, int oldSteps, int newSteps,
                            const std::function<int(int)>& remap);

    int GetNumInputs() const { return numInputs; }
    int GetNumOutputs() const { return numOutputs; }
    int GetNumPrograms() const { return numPrograms; }
    int GetMidiPositionGranularity() const { return midiPositionGranularity; }
    int GetBeatWrap() const { return beatWrap; }
    bool GetAccumulateOutput() const { return accumulateOutput; }

protected:
    CAudioEngine* engine = nullptr;
    CParameterManager* parameterTable = nullptr;
    CChannelNameList* inputNames = nullptr;
    CChannelNameList* outputNames = nullptr;
    CStreamSink* streamSink = nullptr;
    int numInputs = 0;
    int numOutputs = 0;
    int numPrograms = 0;
    int midiPositionGranularity = 1;
    int beatWrap = 16;
    bool accumulateOutput = false;
};
