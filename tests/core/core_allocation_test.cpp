// Counts operator new and delete calls made by the audio thread while armed, to show that a host block
// of the product core allocates and frees nothing, whatever MIDI the block carries and whether or not
// an editor is open.

#include "core_support.h"
#include "editor/VLTEditorBase.h"
#include "editor/VLTProgramName.h"
#include "support/engine/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The product core prepared for stereo 256-sample blocks at 48 kHz, controller 20 learned to Mix. */
std::unique_ptr<juce::AudioProcessor> PreparedCore()
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    if (auto* core = dynamic_cast<CVLTCore*>(processor.get()))
    {
        core->setPlayConfigDetails(2, 2, 48000.0, 256);
        core->prepareToPlay(48000.0, 256);
        core->GetMidiLearnMap().Assign(20, 5);
    }
    return processor;
}

struct HeapUse
{
    long allocations = 0;
    long frees = 0;
};

/** Processes one block of silence with midi, counting this thread's allocations and frees. */
HeapUse ProcessCounted(juce::AudioProcessor& core, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    HeapUse use;
    Armed armed;
    core.processBlock(buffer, midi);
    use.allocations = Armed::Count();
    use.frees = Armed::Frees();
    return use;
}
} // namespace

TEST(CoreAllocation, HostBlocksTouchNoHeapWhateverMidiTheyCarry)
{
    TemporaryHome home;
    MessageRecorder messages;
    std::unique_ptr<juce::AudioProcessor> processor = PreparedCore();
    auto* core = dynamic_cast<CVLTCore*>(processor.get());
    ASSERT_NE(core, nullptr);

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

// However many program changes a block holds, it costs one program's engine events: the engine's queues,
// which have room for a few programs' worth, never grow on the audio thread. Controllers go with them,
// and the learned one after the last program change sets Mix on top of it.
TEST(CoreAllocation, ABlockOfManyProgramChangesTouchesNoHeap)
{
    TemporaryHome home;
    MessageRecorder messages;
    for (const int changes : {1, 8, 12, 5000})
    {
        std::unique_ptr<juce::AudioProcessor> processor = PreparedCore();
        auto* core = dynamic_cast<CVLTCore*>(processor.get());
        ASSERT_NE(core, nullptr);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < changes; ++i)
        {
            const int position = i * 200 / changes;
            midi.addEvent(juce::MidiMessage::programChange(1, i == changes - 1 ? 8 : 1 + i % 2), position);
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, i % 128), position);
        }
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 10), 100);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 0), 220);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), 240);
        const HeapUse use = ProcessCounted(*core, buffer, midi);
        EXPECT_EQ(use.allocations, 0) << changes << " program changes";
        EXPECT_EQ(use.frees, 0) << changes << " program changes";
        EXPECT_EQ(core->getCurrentProgram(), 8) << changes << " program changes";
        EXPECT_FLOAT_EQ(core->getParameter(5), 1.0f) << changes << " program changes";
    }
    EXPECT_TRUE(messages.messages.empty());
}

// However often learned controllers change in a block, the engine's queues never grow on the audio
// thread: controller 21 moves Voices, the dearest parameter, and 20 moves Mix, on every sample.
TEST(CoreAllocation, ABlockOfManyLearnedControllerChangesTouchesNoHeap)
{
    TemporaryHome home;
    MessageRecorder messages;
    for (const int samples : {64, 256, 4096})
    {
        std::unique_ptr<juce::AudioProcessor> processor = PreparedCore();
        auto* core = dynamic_cast<CVLTCore*>(processor.get());
        ASSERT_NE(core, nullptr);
        core->GetMidiLearnMap().Assign(21, 2);
        juce::AudioBuffer<float> buffer(2, samples);
        juce::MidiBuffer midi;
        for (int sample = 0; sample < samples; ++sample)
        {
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, (sample * 37) % 128), sample);
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, (sample * 11) % 128), sample);
        }
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 0), samples - 1);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), samples - 1);
        const HeapUse use = ProcessCounted(*core, buffer, midi);
        EXPECT_EQ(use.allocations, 0) << samples << " samples";
        EXPECT_EQ(use.frees, 0) << samples << " samples";
        EXPECT_FLOAT_EQ(core->getParameter(2), 0.0f) << samples << " samples";
        EXPECT_FLOAT_EQ(core->getParameter(5), 1.0f) << samples << " samples";
    }
    EXPECT_TRUE(messages.messages.empty());
}

// What hosts do with the editor open: blocks on an audio thread of their own with notes, controllers
// and a program change every eighth block, while the message thread drains the editor's GUI events.
// The audio thread neither allocates nor frees.
TEST(CoreAllocation, HostBlocksWithTheEditorOpenTouchNoHeapOnTheAudioThread)
{
    TemporaryHome home;
    MessageRecorder messages;
    std::unique_ptr<juce::AudioProcessor> processor = PreparedCore();
    auto* core = dynamic_cast<CVLTCore*>(processor.get());
    ASSERT_NE(core, nullptr);
    auto* editor = dynamic_cast<CVLTEditorBase*>(core->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->DispatchGuiEvents(false);

    constexpr int kBlocks = 904;
    std::atomic<bool> done{false};
    long allocations = 0;
    long frees = 0;
    int lastProgram = -1;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            Armed armed;
            for (int block = 0; block < kBlocks; ++block)
            {
                buffer.clear();
                midi.clear();
                const int note = 48 + block % 24;
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, (block * 7) % 128), 40);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, (block * 3) % 128), 90);
                midi.addEvent(juce::MidiMessage::pitchWheel(1, (block * 97) % 16384), 120);
                midi.addEvent(juce::MidiMessage::noteOff(1, note), 200);
                if (block % 8 == 0)
                {
                    lastProgram = (block / 8) % 16;
                    midi.addEvent(juce::MidiMessage::programChange(1, lastProgram), 16);
                }
                {
                    const juce::ScopedLock lock(core->getCallbackLock());
                    core->processBlock(buffer, midi);
                }
                // Host blocks come at intervals, not back to back: the message thread gets its turns.
                if (block % 4 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            allocations = Armed::Count();
            frees = Armed::Frees();
            done = true;
        });
    int drains = 0;
    while (!done.load())
    {
        editor->DispatchGuiEvents(false);
        ++drains;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    editor->DispatchGuiEvents(false);

    EXPECT_EQ(allocations, 0) << "in " << kBlocks << " blocks";
    EXPECT_EQ(frees, 0) << "in " << kBlocks << " blocks";
    EXPECT_GT(drains, 10) << "the message thread drained while blocks ran";
    // The blocks really reached the editor: its program name shows the last program change.
    EXPECT_EQ(core->getCurrentProgram(), lastProgram);
    auto* name = dynamic_cast<CVLTProgramName*>(editor->GetRegistry().Find(wid_programName));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), core->getProgramName(lastProgram));
    EXPECT_TRUE(messages.messages.empty());
    delete editor;
}
