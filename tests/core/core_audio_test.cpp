/*
 * Tests of CVLTCore's audio path, run through RecordingCore, whose recording process logs each
 * call it gets (name, position, a, b, value) so a test can check what the core passed on. The
 * usual order is Prepare, which sets the host layout and rate, then RunBlock or processBlock for
 * one block with MIDI, then checks on the recorded calls, the core's parameters and program, the
 * transport and the editor's notifications. Many tests clear the recorded calls after Prepare so
 * that only the block's own calls count. ProgramChangeWhileTheBankIsBusy runs a block on a second
 * thread while a third holds the program bank's lock, to show that a MIDI program change does not
 * wait on it.
 */
#include "core_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Each sample gets a distinct nonzero value scaled by both its index and its channel, so a
// pass-through check notices any changed or swapped sample. For example, channel 1, sample 2 is
// 0.001 x 3 x 2 = 0.006.
void Fill(juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 0.001f * static_cast<float>(i + 1) * static_cast<float>(ch + 1));
}

// Compares with exact float equality. It walks only a's channel and sample counts, so callers must
// pass two buffers of the same shape.
bool SameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(ch, i) != b.getSample(ch, i))
                return false;
    return true;
}

// The play config is set before prepareToPlay so the core already knows the host's channel counts
// when it prepares. The block size is fixed at 512 for every test here.
void Prepare(CVLTCore& core, int inputs = 2, int outputs = 2, double rate = 44100.0)
{
    core.setPlayConfigDetails(inputs, outputs, rate, 512);
    core.prepareToPlay(rate, 512);
}

// The audio is a cleared two-channel buffer because callers check recorded calls, parameters and
// transport, not sound. The MIDI buffer is taken by reference so a caller can check afterwards
// whether the core emptied it.
void RunBlock(CVLTCore& core, juce::MidiBuffer& midi, int numSamples = 256)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    buffer.clear();
    core.processBlock(buffer, midi);
}

/** Runs a block with program change program on an audio thread while another thread holds the bank
    lock; true when the block finished while the lock was held. */
bool ProgramChangeWhileTheBankIsBusy(CVLTCore& core, int program)
{
    // held tells this thread that the lock is taken, and release lets the holder let go. The wait
    // below makes sure the block starts only while the lock is held.
    std::atomic<bool> held{false}, release{false};
    std::thread holder(
        [&]
        {
            // Takes the same lock as the core's program bank and keeps it until release is set.
            const juce::ScopedLock bankLock(core.GetProgramBank().GetLock());
            held = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!held.load())
        std::this_thread::yield();

    // The block runs on its own thread so that a block stuck on the lock cannot hang the test. The
    // poll below gives up after about 2000 ms.
    std::atomic<bool> blockDone{false};
    std::thread audio(
        [&]
        {
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::programChange(1, program), 100);
            RunBlock(core, midi);
            blockDone = true;
        });
    for (int i = 0; i < 2000 && !blockDone.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the lock is released: only a block that finished while the lock was still held
    // counts.
    const bool finishedWhileHeld = blockDone.load();
    // Release comes before either join, because joining a block that is waiting on the lock would
    // never return.
    release = true;
    holder.join();
    audio.join();
    return finishedWhileHeld;
}
} // namespace

// Before any prepare, and again after releaseResources, a block leaves audio and MIDI unchanged
// and makes no call on the process.
TEST(CoreAudio, WithoutPrepareAudioAndMidiPassUntouched)
{
    RecordingCore f;
    for (const bool releasedAfterPrepare : {false, true})
    {
        if (releasedAfterPrepare)
        {
            Prepare(*f.core);
            f.core->releaseResources();
        }
        juce::AudioBuffer<float> buffer(2, 128), original(2, 128);
        Fill(buffer);
        original.makeCopyOf(buffer);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 3);
        // Drops the calls made by Prepare, so only the block's own calls are checked.
        f.Process().calls.clear();
        f.core->processBlock(buffer, midi);
        EXPECT_TRUE(SameAudio(buffer, original));
        EXPECT_EQ(midi.getNumEvents(), 1);
        EXPECT_TRUE(f.Process().calls.empty());
    }
}

// Prepare hands the host's input and output counts (1 and 2) to the process once, and gives the
// engine stream the rate. Each block then starts with one BeginBlock call that carries the sample
// count in a and the rate in value.
TEST(CoreAudio, PrepareTellsTheProcessTheHostsChannels)
{
    RecordingCore f;
    Prepare(*f.core, 1, 2, 48000.0);
    const auto calls = f.Process().Calls("SetChannelConfiguration");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, 1);
    EXPECT_EQ(calls[0].b, 2);
    EXPECT_EQ(f.core->GetHostInputCount(), 1);
    EXPECT_EQ(f.core->GetHostOutputCount(), 2);
    EXPECT_FLOAT_EQ(f.core->GetEngine().GetStream()->GetSampleRate(), 48000.0f);

    juce::MidiBuffer midi;
    RunBlock(*f.core, midi, 100);
    const auto begin = f.Process().Calls("BeginBlock");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].a, 100);
    EXPECT_FLOAT_EQ(begin[0].value, 48000.0f);
}

TEST(CoreAudio, CoreAndEngineRunAtTheNearestRateBetween8And768Kilohertz)
{
    // In this order on one core: a rate that is no number, 0 or below keeps the rate in use (the
    // lowest before the first).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The cases run in order on one core, so a case that keeps the rate depends on the case before
    // it. The first NaN gives 8000 because no rate is in use yet, while the NaN after 48000 keeps
    // 48000. Any rate above 768000, infinity included, gives 768000, and any positive rate below
    // 8000, such as 1 or 7999, gives 8000.
    const struct
    {
        double announced;
        float used;
    } cases[] = {
        {nan, 8000.0f},        {48000.0, 48000.0f},   {nan, 48000.0f},    {0.0, 48000.0f},
        {-44100.0, 48000.0f},  {-inf, 48000.0f},      {7999.0, 8000.0f},  {8000.0, 8000.0f},
        {768000.0, 768000.0f}, {768001.0, 768000.0f}, {1.0e9, 768000.0f}, {inf, 768000.0f},
        {1.0e300, 768000.0f},  {1.0, 8000.0f},        {2.0, 8000.0f},     {96000.0, 96000.0f},
    };
    RecordingCore f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.announced);
        Prepare(*f.core, 2, 2, c.announced);
        EXPECT_EQ(f.core->GetEngine().GetStream()->GetSampleRate(), c.used);
        f.Process().calls.clear();
        juce::MidiBuffer midi;
        RunBlock(*f.core, midi, 64);
        const auto begin = f.Process().Calls("BeginBlock");
        ASSERT_EQ(begin.size(), 1u);
        // Exact equality: the rate the process sees at BeginBlock must be the same float the
        // stream reports.
        EXPECT_EQ(begin[0].value, c.used);
    }
}

TEST(CoreAudio, TransportFollowsAPlayingHostAndRunsOnWhileItIsStopped)
{
    RecordingCore f;
    TestPlayHead head;
    f.core->setPlayHead(&head);
    Prepare(*f.core, 2, 2, 44100.0);
    const CTransportState& transport = *f.core->GetEngine().GetStream()->GetTransport();
    juce::MidiBuffer midi;

    head.Set(0.0, true, 3.0); // tempo 0 reads as 120 in the engine
    RunBlock(*f.core, midi, 512);
    // The engine's tempo shows 120 for the host's 0, while the playing flag and position come
    // straight from the host.
    EXPECT_FLOAT_EQ(transport.mTempo, 120.0f);
    EXPECT_TRUE(transport.mPlaying);
    EXPECT_DOUBLE_EQ(transport.mSongPosition, 3.0);
    EXPECT_EQ(transport.mNumerator, 3);
    EXPECT_EQ(transport.mDenominator, 8);

    // Stopped at 120 bpm: 512 / 44100 x 2 quarter notes per block from 3.0, wrapping at 16.
    head.Set(120.0, false, 0.0);
    bool wrapped = false;
    for (int block = 1; block <= 700; ++block)
    {
        RunBlock(*f.core, midi, 512);
        // Each stopped block adds 512 / 44100 x 2 ≈ 0.02322 quarter notes. From 3.0 the position
        // reaches 16 after about 13 / 0.02322 ≈ 560 blocks, so 700 blocks are sure to include one
        // wrap.
        const double expected = std::fmod(3.0 + block * 512.0 / 44100.0 * 2.0, 16.0);
        ASSERT_NEAR(transport.mSongPosition, expected, 1e-9) << "block " << block;
        // Only a wrap can take the position below its starting 3.0.
        wrapped = wrapped || transport.mSongPosition < 3.0;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(transport.mPlaying);

    // A stopped host's own tempo drives the run-on, not the 120 that the engine puts for 0 or less:
    // 60 bpm runs at half speed, 0 bpm stands still.
    for (const double bpm : {60.0, 0.0})
    {
        head.Set(bpm, false, 0.0);
        RunBlock(*f.core, midi, 512);
        const double from = transport.mSongPosition;
        RunBlock(*f.core, midi, 512);
        // At 60 bpm one block adds 512 / 44100 ≈ 0.01161 quarter notes; at 0 bpm it adds nothing.
        EXPECT_NEAR(transport.mSongPosition, std::fmod(from + 512.0 / 44100.0 * bpm / 60.0, 16.0), 1e-9)
            << bpm << " bpm";
        EXPECT_FLOAT_EQ(transport.mTempo, bpm > 0.0 ? static_cast<float>(bpm) : 120.0f);
    }

    // Without a position the engine keeps what it had.
    const double before = transport.mSongPosition;
    // With answers off, the play head gives no position, so the values set next (90 bpm, playing,
    // 7.0) must not reach the transport. The tempo stays 120 because the last host tempo was 0,
    // and playing stays false.
    head.answers = false;
    head.Set(90.0, true, 7.0);
    RunBlock(*f.core, midi, 512);
    EXPECT_DOUBLE_EQ(transport.mSongPosition, before);
    EXPECT_FLOAT_EQ(transport.mTempo, 120.0f);
    EXPECT_FALSE(transport.mPlaying);
    // Detaches the play head so the core holds no pointer to the local head once the test ends.
    f.core->setPlayHead(nullptr);
}

// A recorded position is the event's sample rounded down to a multiple of 16, for example 37 to
// 32, 15 to 0 and 255 to 240. A note-on with velocity 0 arrives as NoteOff. The pitch wheel value
// v maps to (v - 8192) / 8192, so 16383 gives 8191/8192 and 0 gives -1. Pressure and controller
// values divide by 127.
TEST(CoreAudio, MidiReachesTheProcessAtPositionsInStepsOf16)
{
    RecordingCore f;
    Prepare(*f.core);
    struct Case
    {
        juce::MidiMessage message;
        int sample;
        const char* what;
        // The fields from here on are what the one matching recorded call must carry.
        int position;
        int a;
        float value;
        int b;
    };
    const Case cases[] = {
        {juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 37, "NoteOn", 32, 60, 0.0f, 100},
        {juce::MidiMessage::noteOn(1, 61, (juce::uint8)0), 15, "NoteOff", 0, 61, 0.0f, 0},
        {juce::MidiMessage::noteOff(2, 62, (juce::uint8)64), 16, "NoteOff", 16, 62, 0.0f, 0},
        {juce::MidiMessage::pitchWheel(1, 16383), 100, "Controller", 96, 1000, 8191.0f / 8192.0f, 0},
        {juce::MidiMessage::pitchWheel(1, 0), 0, "Controller", 0, 1000, -1.0f, 0},
        {juce::MidiMessage::channelPressureChange(1, 64), 47, "Controller", 32, 1001, 64.0f / 127.0f, 0},
        {juce::MidiMessage::aftertouchChange(1, 70, 127), 255, "PolyPressure", 240, 1002, 1.0f, 70},
        {juce::MidiMessage::controllerEvent(1, 7, 127), 20, "Controller", 16, 7, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        f.Process().calls.clear();
        juce::MidiBuffer midi;
        midi.addEvent(c.message, c.sample);
        RunBlock(*f.core, midi);
        // The core takes the MIDI out of the buffer: nothing is passed on to the host.
        EXPECT_TRUE(midi.isEmpty());
        const auto calls = f.Process().Calls(c.what);
        ASSERT_EQ(calls.size(), 1u) << c.message.getDescription();
        EXPECT_EQ(calls[0].position, c.position) << c.message.getDescription();
        EXPECT_EQ(calls[0].a, c.a) << c.message.getDescription();
        EXPECT_FLOAT_EQ(calls[0].value, c.value) << c.message.getDescription();
        EXPECT_EQ(calls[0].b, c.b) << c.message.getDescription();
    }

    // System messages reach nobody.
    f.Process().calls.clear();
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = {0x7e, 0x7f, 0x06, 0x01};
    midi.addEvent(juce::MidiMessage::createSysExMessage(sysex, 4), 0);
    midi.addEvent(juce::MidiMessage::midiClock(), 5);
    RunBlock(*f.core, midi);
    EXPECT_EQ(f.Process().calls.size(), 1u); // BeginBlock only
}

// Each program number is taken modulo the 16 programs: 17 gives 1, 3 stays 3 and 127 gives 15. A
// fresh core for each case keeps one selection from affecting the next.
TEST(CoreAudio, MidiProgramChangeSelectsTheProgramModuloTheCount)
{
    for (const auto& [program, index] : {std::pair<int, int>{17, 1}, {3, 3}, {127, 15}})
    {
        RecordingCore f;
        Prepare(*f.core);
        f.Process().calls.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::programChange(1, program), 40);
        RunBlock(*f.core, midi);
        EXPECT_EQ(f.core->getCurrentProgram(), index);
        EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(f.core->getParameter(i), kFactoryValues[index][i]) << "program " << program;
        // Program values apply from the start of the block.
        for (const auto& call : f.Process().Calls("ParameterChanged"))
            EXPECT_EQ(call.position, 0);
        // A MIDI program change shows no message to the user.
        EXPECT_TRUE(f.messages.messages.empty());
    }
}

// Only the last program change of a block can be heard: it alone applies, with everything a program
// change does, and the controllers after it apply on top of it in their order.
TEST(CoreAudio, OfABlocksProgramChangesOnlyTheLastAppliesAndLaterControllersApplyOnTopInOrder)
{
    RecordingCore f(true);
    ASSERT_NE(f.editor, nullptr);
    Prepare(*f.core);
    // Controller 20 drives parameter 5 and controller 30 drives parameter 3.
    f.core->GetMidiLearnMap().Assign(20, 5);
    f.core->GetMidiLearnMap().Assign(30, 3);
    // Discards the editor notifications that the set-up produced.
    f.editor->Drain();
    f.Process().calls.clear();

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::programChange(1, 2), 0);
    // Before the last program change: its value gives way to the program's.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 30, 10), 16);
    midi.addEvent(juce::MidiMessage::programChange(1, 5), 32);
    midi.addEvent(juce::MidiMessage::programChange(1, 8), 48);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), 64);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 0), 112);
    RunBlock(*f.core, midi);

    EXPECT_EQ(f.core->getCurrentProgram(), 8);
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    EXPECT_EQ(f.editor->names.back(), kFactoryNames[8]);
    for (int i = 0; i < 7; ++i)
        if (i != 5)
            EXPECT_FLOAT_EQ(f.core->getParameter(i), kFactoryValues[8][i]) << "parameter " << i;
    // Controller 20's value 0 at sample 112 is the last event of the block, so parameter 5 ends at
    // 0 instead of program 8's value.
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.0f) << "the last controller wins";
    // Program 8's values at 0, then Mix at 64 and at 112; nothing of programs 2 and 5.
    std::vector<int> mixPositions;
    for (const auto& call : f.Process().Calls("ParameterChanged"))
        if (call.a == 5)
            mixPositions.push_back(call.position);
    ASSERT_GE(mixPositions.size(), 2u);
    EXPECT_EQ(mixPositions.back(), 112);
    EXPECT_EQ(mixPositions[mixPositions.size() - 2], 64);
    // At most seven program values plus three controller changes, which leaves no room for a
    // second program's full set of values.
    EXPECT_LE(f.Process().Calls("ParameterChanged").size(), 7u + 3u);
    EXPECT_TRUE(f.messages.messages.empty());
}

// A controller that changes on every sample moves its parameter once in each eighth of the block, to
// the last value there, at that change's position (rounded down to 16 samples).
TEST(CoreAudio, OfALearnedControllersChangesTheLastInEachEighthOfTheBlockApplies)
{
    RecordingCore f;
    Prepare(*f.core);
    f.core->GetMidiLearnMap().Assign(20, 5);
    f.Process().calls.clear();

    juce::MidiBuffer midi;
    // Values wrap at 128, so sample 128 sends 0 again. That is why the second half of the block
    // repeats the first half's values.
    for (int sample = 0; sample < 256; ++sample)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, sample % 128), sample);
    RunBlock(*f.core, midi);

    // Eighths of 32 samples: the last changes are at 31, 63, ..., 255, with values 31, 63, 95, 127, 31, ...
    const int expectedPositions[] = {16, 48, 80, 112, 144, 176, 208, 240};
    const int expectedValues[] = {31, 63, 95, 127, 31, 63, 95, 127};
    const auto changes = f.Process().Calls("ParameterChanged");
    ASSERT_EQ(changes.size(), 8u);
    for (size_t i = 0; i < changes.size(); ++i)
    {
        EXPECT_EQ(changes[i].a, 5) << i;
        // Each eighth's last change is at sample 31, 63, ... 255, and each rounds down to a
        // multiple of 16, for example 31 to 16 and 63 to 48.
        EXPECT_EQ(changes[i].position, expectedPositions[i]) << i;
        EXPECT_FLOAT_EQ(changes[i].value, expectedValues[i] / 127.0f) << i; // Mix's engine value
    }
    // The last value, 127, is the top of the controller range, so the parameter ends at 1.0.
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 1.0f);
}

TEST(CoreAudio, MidiLearnAssignsTheTargetAndDrivesItAtTheEventsPosition)
{
    RecordingCore f;
    Prepare(*f.core);
    // The target is set before learning starts, so the first controller that arrives is assigned
    // to parameter 5.
    f.core->SetMidiLearnTarget(5);
    ASSERT_TRUE(f.core->HandleCommand(cmd_startMidiLearn, 0));
    EXPECT_TRUE(f.core->IsMidiLearnOn());

    f.Process().calls.clear();
    juce::MidiBuffer midi;
    // Sample 37 rounds down to position 32.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), 37);
    RunBlock(*f.core, midi);
    EXPECT_EQ(f.core->GetMidiLearnController(5), 20);
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 1.0f);
    const auto changes = f.Process().Calls("ParameterChanged");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].position, 32);
    EXPECT_EQ(changes[0].a, 5);
    EXPECT_FLOAT_EQ(changes[0].value, 1.0f); // Mix's engine value
    // A learned controller still reaches the process as a plain Controller call as well.
    ASSERT_EQ(f.Process().Calls("Controller").size(), 1u);

    // A second controller takes the target over; learning stays on.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 0), 0);
    RunBlock(*f.core, midi);
    EXPECT_EQ(f.core->GetMidiLearnController(5), 21);
    // Controller 21 replaced controller 20 on parameter 5 instead of adding a second pair.
    EXPECT_EQ(f.core->GetMidiLearnMap().GetPairCount(), 1);
    EXPECT_TRUE(f.core->IsMidiLearnOn());
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.0f);

    // Off: assignments stay and keep working; nothing new is learned.
    ASSERT_TRUE(f.core->HandleCommand(cmd_stopMidiLearn, 0));
    // Controller 22 was never assigned and learning is off, so it changes nothing. Controller 21
    // still drives parameter 5 to 1.0.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 22, 127), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 127), 0);
    RunBlock(*f.core, midi);
    EXPECT_EQ(f.core->GetMidiLearnController(5), 21);
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 1.0f);
}

TEST(CoreAudio, EditorHearsOfMidiLearningAndModifiedState)
{
    RecordingCore f(true);
    ASSERT_NE(f.editor, nullptr);
    Prepare(*f.core);
    f.editor->Drain();

    // Any MIDI blinks the indicator once per block; an ignored message too.
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::midiClock(), 0);
    midi.addEvent(juce::MidiMessage::midiClock(), 9);
    RunBlock(*f.core, midi);
    // The two clock messages give a single blink for the block.
    EXPECT_EQ(f.editor->Drain(), (std::vector<std::pair<int, int>>{{wid_midiActivity, ge_blinkImage}}));
    EXPECT_EQ(f.editor->lastPayload[0], img_midiInActive);
    EXPECT_EQ(f.editor->lastPayload[1], img_midiInIdle);
    EXPECT_EQ(f.editor->lastPayload[2], 5);
    // The buffer is empty again, so this block has no MIDI and the editor hears nothing.
    RunBlock(*f.core, midi);
    EXPECT_TRUE(f.editor->Drain().empty());

    // A learned assignment repaints everything; the change it makes marks the program modified.
    f.core->HandleCommand(cmd_startMidiLearn, 0);
    // Starting to learn repaints the root widget.
    EXPECT_EQ(f.editor->Drain(), (std::vector<std::pair<int, int>>{{wid_root, ge_repaint}}));
    f.core->SetMidiLearnTarget(3);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 30, 64), 0);
    RunBlock(*f.core, midi);
    EXPECT_EQ(f.editor->Drain(),
              (std::vector<std::pair<int, int>>{
                  {wid_root, ge_repaint}, {wid_programName, ge_repaint}, {wid_midiActivity, ge_blinkImage}}));
    EXPECT_EQ(f.editor->changedParameters, std::vector<int>{3});

    // Only the first change after a store repaints the program name.
    juce::MemoryBlock state;
    f.core->getStateInformation(state);
    // Two parameter changes after the store give only one program-name repaint.
    f.core->setParameter(0, 0.5f);
    f.core->setParameter(1, 0.5f);
    EXPECT_EQ(f.editor->Drain(), (std::vector<std::pair<int, int>>{{wid_programName, ge_repaint}}));

    // While learning, a new target loses its controller and the editor repaints.
    f.core->SetMidiLearnTarget(3);
    // -1 is what GetMidiLearnController returns for a parameter with no controller.
    EXPECT_EQ(f.core->GetMidiLearnController(3), -1);
    EXPECT_EQ(f.editor->Drain(), (std::vector<std::pair<int, int>>{{wid_root, ge_repaint}}));

    // A MIDI program change tells the process with the editor.
    f.Process().calls.clear();
    midi.addEvent(juce::MidiMessage::programChange(1, 4), 0);
    RunBlock(*f.core, midi);
    const auto programs = f.Process().Calls("ProgramChanged");
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].a, 1);
    EXPECT_EQ(f.editor->names.back(), kFactoryNames[4]);
}

TEST(CoreAudio, MidiProgramChangeNeverWaitsForTheBankLockAndAppliesAtTheNextBlock)
{
    // The message thread holds the bank lock while it builds an editor or works on files.
    struct HostListener : juce::AudioProcessorListener
    {
        // Counts each parameter change the core reports to the host.
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int> changes{0};
    } host;
    RecordingCore f;
    Prepare(*f.core);
    f.core->addListener(&host);

    const bool finishedWhileHeld = ProgramChangeWhileTheBankIsBusy(*f.core, 6);
    EXPECT_TRUE(finishedWhileHeld) << "the block waited for the bank lock";
    // The program change was kept, not dropped, and the next block applies it.
    EXPECT_EQ(f.core->getCurrentProgram(), 0) << "the change waits for the next block";

    juce::MidiBuffer none;
    RunBlock(*f.core, none);
    EXPECT_EQ(f.core->getCurrentProgram(), 6);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(f.core->getParameter(i), kFactoryValues[6][i]);
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    // At least seven notifications, one for each parameter taking program 6's value.
    EXPECT_GE(host.changes.load(), 7) << "the host hears of the new values";
    f.core->removeListener(&host);
}

// Program change 6 is kept for the next block because the bank was busy, but program change 2
// arrives in that block and wins. The kept 6 must not come back in the block after.
TEST(CoreAudio, AProgramChangeKeptForABusyBankGivesWayToALaterOne)
{
    RecordingCore f;
    Prepare(*f.core);
    ASSERT_TRUE(ProgramChangeWhileTheBankIsBusy(*f.core, 6));
    ASSERT_EQ(f.core->getCurrentProgram(), 0);
    f.Process().calls.clear();

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::programChange(1, 2), 0);
    RunBlock(*f.core, midi);
    EXPECT_EQ(f.core->getCurrentProgram(), 2);
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    juce::MidiBuffer none;
    RunBlock(*f.core, none);
    EXPECT_EQ(f.core->getCurrentProgram(), 2) << "the kept change is gone";
}

TEST(CoreAudio, HostOutputsTheProcessDoesNotDeclareAreZeroedAndNoOtherChannel)
{
    // A process with one output in a two-output host; the buffer carries a third channel that is no
    // output of the host. Only the undeclared host output is zeroed.
    struct MonoOut : RecordingProcess
    {
        // Declares one output, so the host's second output has no source in the process.
        MonoOut() { numOutputs = 1; }
    };
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = RecordingOptions(home.Locations());
    // The core is built directly here so the options can swap in MonoOut as the process.
    options.makeProcess = [] { return std::make_unique<MonoOut>(); };
    CVLTCore core(options);
    Prepare(core, 2, 2);
    // Three channels in a host with two outputs: channel 2 is no host output at all.
    juce::AudioBuffer<float> buffer(3, 64);
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5f, 64);
    juce::MidiBuffer midi;
    core.processBlock(buffer, midi);
    for (int i = 0; i < 64; ++i)
    {
        // Channel 1 is the host output the process does not declare, so it is zeroed. Channel 2 is
        // no host output and keeps its 0.5.
        ASSERT_EQ(buffer.getSample(1, i), 0.0f);
        ASSERT_EQ(buffer.getSample(2, i), 0.5f);
    }
}
