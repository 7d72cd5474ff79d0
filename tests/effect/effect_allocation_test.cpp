// The effect as a host runs it without an editor: prepared on this thread, then played on an audio
// thread of its own with notes, learned and unlearned controllers and a program change every 8 blocks.
// From its very first block the audio thread neither allocates nor frees.

#include "core/VLTCore.h"
#include "effect/VLTProcess.h"
#include "support/engine/allocation_counter.h"
#include "support/plugin_host.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(EffectAllocation, AudioThreadTouchesNoHeapFromItsFirstBlock)
{
    PluginHost host(2, 2);
    CVLTCore& core = *host.core;
    core.GetMidiLearnMap().Assign(20, CVLTProcess::kVoices);
    core.GetMidiLearnMap().Assign(21, CVLTProcess::kMix);
    core.GetMidiLearnMap().Assign(22, CVLTProcess::kDetune);
    core.GetMidiLearnMap().Assign(23, CVLTProcess::kStereo);

    // Every block's MIDI is made here, before the audio thread starts: a host hands it over ready.
    constexpr int kBlocks = 530;
    constexpr int kBlock = PluginHost::kBlock;
    std::vector<juce::MidiBuffer> midi(kBlocks);
    for (int b = 0; b < kBlocks; ++b)
    {
        juce::MidiBuffer& m = midi[static_cast<std::size_t>(b)];
        m.ensureSize(1024);
        m.addEvent(juce::MidiMessage::noteOn(1, 40 + b % 40, static_cast<juce::uint8>(100)), 3);
        m.addEvent(juce::MidiMessage::noteOff(1, 40 + (b + 39) % 40), 90);
        // The voice count swings from 4 to 20 and back, so voices start and end all the time.
        m.addEvent(juce::MidiMessage::controllerEvent(1, 20, (b * 37) % 128), 17);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 21, (b * 11) % 128), 64);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 22, (b * 5) % 128), 128);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 23, (b * 3) % 128), 200);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 7, b % 128), 201); // not learned
        m.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + b), 202);
        if (b % 8 == 0)
            m.addEvent(juce::MidiMessage::programChange(1, (b / 8) % 16), 5);
    }
    juce::AudioBuffer<float> buffer(2, kBlock);

    long allocations = -1, frees = -1;
    int lastProgram = -1;
    std::thread audio(
        [&]
        {
            Armed armed;
            for (int b = 0; b < kBlocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        buffer.setSample(
                            c, i, 0.25f * static_cast<float>(((b * kBlock + i) * (c + 3)) % 17) - 2.0f);
                host.processor->processBlock(buffer, midi[static_cast<std::size_t>(b)]);
            }
            allocations = Armed::Count();
            frees = Armed::Frees();
            lastProgram = core.getCurrentProgram();
        });
    audio.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(lastProgram, ((kBlocks - 1) / 8) % 16) << "the program changes took effect";
}
