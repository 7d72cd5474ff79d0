#pragma once

// Processors that do nothing, for tests that need an owner for an editor.

#include <juce_audio_processors/juce_audio_processors.h>

/** The overrides a do-nothing processor needs, on any processor base; name, MIDI input and editor are
    left to the test's own class. */
template <typename Base>
class IdleProcessorOf : public Base
{
public:
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

/** A processor that does nothing: the owner an editor needs. */
class IdleProcessor : public IdleProcessorOf<juce::AudioProcessor>
{
public:
    const juce::String getName() const override { return "idle"; }
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
};
