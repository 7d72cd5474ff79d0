// Counts operator new calls made by this thread while armed, to show that a host block of the product
// core allocates nothing once it runs, whatever MIDI the block carries.

#include "core_support.h"
#include "support/engine/allocation_counter.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST(CoreAllocation, HostBlocksTouchNoHeapWhateverMidiTheyCarry)
{
    TemporaryHome home;
    MessageRecorder messages;
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* core = dynamic_cast<CVLTCore*>(processor.get());
    ASSERT_NE(core, nullptr);
    core->setPlayConfigDetails(2, 2, 48000.0, 256);
    core->prepareToPlay(48000.0, 256);
    core->GetMidiLearnMap().Assign(20, 5); // controller 20 drives Mix

    const juce::uint8 sysex[32] = {0x7e, 0x7f, 0x06, 0x01};
    // Each kind of message with a value that moves from pass to pass, so that a learned controller
    // really changes its parameter every time.
    using Make = juce::MidiMessage (*)(int pass);
    struct Case
    {
        const char* name;
        Make make;
    };
    static const juce::uint8* longSysex = sysex;
    const Case cases[] = {
        {"none", nullptr},
        {"note on", [](int pass) { return juce::MidiMessage::noteOn(1, 60 + pass, (juce::uint8)100); }},
        {"note off", [](int pass) { return juce::MidiMessage::noteOff(1, 60 + pass); }},
        {"pitch wheel", [](int pass) { return juce::MidiMessage::pitchWheel(1, 12000 + pass); }},
        {"pressure", [](int pass) { return juce::MidiMessage::channelPressureChange(1, 64 + pass); }},
        {"key pressure", [](int pass) { return juce::MidiMessage::aftertouchChange(1, 60, 30 + pass); }},
        {"program change", [](int pass) { return juce::MidiMessage::programChange(1, 3 + pass); }},
        {"unlearned controller",
         [](int pass) { return juce::MidiMessage::controllerEvent(1, 7, 90 + pass); }},
        {"learned controller",
         [](int pass) { return juce::MidiMessage::controllerEvent(1, 20, 90 - 20 * pass); }},
        {"system exclusive", [](int) { return juce::MidiMessage::createSysExMessage(longSysex, 32); }},
    };

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    for (const Case& c : cases)
    {
        // The first pass warms up: the first change of a kind may open a producer queue.
        for (int pass = 0; pass < 3; ++pass)
        {
            buffer.clear();
            midi.clear();
            if (c.make != nullptr)
                midi.addEvent(c.make(pass), 37);
            long allocations = 0;
            {
                Armed armed;
                core->processBlock(buffer, midi);
                allocations = Armed::Count();
            }
            if (pass > 0)
                EXPECT_EQ(allocations, 0) << c.name << " pass " << pass;
        }
    }
    EXPECT_FLOAT_EQ(core->getParameter(5), 50.0f / 127.0f);
    EXPECT_EQ(core->getCurrentProgram(), 5) << "the last program change took effect";
    EXPECT_TRUE(messages.messages.empty());
}
