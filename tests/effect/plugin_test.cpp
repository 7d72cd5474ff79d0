// The product end to end: a core from createPluginFilter with the real effect and engine, driven the
// way a host drives it.

#include "effect_rig.h"
#include "voice_data.h"

#include "core/core_fixtures.h"
#include "engine/module/kzf_module_delay.h"
#include "support/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using namespace etest;

namespace
{
constexpr float kUnityVolume = 0.7923688f; // 0.01 + 1.99 v^3 = 1
// Test lengths are whole multiples of the host's block, so each Process call ends on a block
// boundary.
constexpr int kBlock = PluginHost::kBlock;
} // namespace

TEST(EffectPlugin, HostSeesTheEffect)
{
    PluginHost host(2, 2);
    ASSERT_NE(host.core, nullptr);
    ASSERT_TRUE(host.core->IsSetUp());
    // Channel names are one-based numbers, so input index 1 is named "2" and output index 0 is
    // named "1".
    EXPECT_EQ(host.core->getNumParameters(), 7);
    EXPECT_EQ(host.core->getNumPrograms(), 16);
    EXPECT_EQ(host.core->getParameterName(2), "Voices");
    EXPECT_EQ(host.core->getInputChannelName(1), "2");
    EXPECT_EQ(host.core->getOutputChannelName(0), "1");
    EXPECT_TRUE(host.core->GetEngine().GetStream()->IsGraphReady());
}

TEST(EffectPlugin, MixZeroAtUnityVolumePassesTheInputUnchanged)
{
    MessageRecorder messages;
    PluginHost host(2, 2);
    // Guards the constant itself: if this fails, the bit-exact comparisons below fail for a wrong
    // gain rather than a wrong path.
    ASSERT_NEAR(0.01 + 1.99 * std::pow(static_cast<double>(kUnityVolume), 3.0), 1.0, 1e-6);
    host.Set({{CVLTProcess::kMix, 0.0f}, {CVLTProcess::kVolume, kUnityVolume}});
    const Channel left = Noise(8 * kBlock, 21), right = Noise(8 * kBlock, 22);
    const Channels out = host.Process({left, right}, 8 * kBlock);
    // Vector equality is exact: at Mix 0 and unity gain the dry path must not alter a single
    // sample.
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
    // The recorder must stay empty, so processing in this setup raises no message.
    EXPECT_TRUE(messages.messages.empty());
}

TEST(EffectPlugin, MonoInStereoOutFeedsBothSidesFromInputZero)
{
    PluginHost host(1, 2);
    EXPECT_EQ(host.core->GetHostInputCount(), 1);
    host.Set({{CVLTProcess::kMix, 0.0f}, {CVLTProcess::kVolume, kUnityVolume}});
    const Channel mono = Noise(4 * kBlock, 23);
    // Channel 1 holds what a careless host leaves there; the plug-in must not read it.
    const Channels out = host.Process({mono, Noise(4 * kBlock, 24)}, 4 * kBlock);
    ASSERT_EQ(out.size(), 2u);
    // Both outputs must equal input 0 exactly; the noise on input channel 1 must not reach either
    // side.
    EXPECT_EQ(out[0], mono);
    EXPECT_EQ(out[1], mono);
}

TEST(EffectPlugin, BufferChannelsBeyondTheHostsOutputsAreLeftAlone)
{
    // Channels 2 and 3 of the buffer are no output of this two-output host: not the core's to touch.
    MessageRecorder messages;
    PluginHost host(2, 2);
    // The buffer is wider than the host's two outputs; 0.7 marks every sample so any write to
    // channels 2 and 3 shows up.
    juce::AudioBuffer<float> buffer(4, kBlock);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.7f, kBlock);
    host.Process(buffer);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), 0.7f) << "channel " << ch;
    // A non-silent channel 0 shows the block was processed, so the untouched channels are not the
    // result of a skipped call.
    EXPECT_GT(buffer.getMagnitude(0, 0, kBlock), 0.0f);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(EffectPlugin, LeftImpulseArrivesAtVoiceTwoDelay)
{
    PluginHost host(2, 2);
    // Lowest high-pass, highest low-pass, fewest voices and least Detune, wet only: the first
    // arrival stands out cleanly.
    host.Set({{CVLTProcess::kHighpass, 0.0f},
              {CVLTProcess::kLowpass, 1.0f},
              {CVLTProcess::kVoices, 0.0f},
              {CVLTProcess::kDetune, 0.0f},
              {CVLTProcess::kMix, 1.0f},
              {CVLTProcess::kVolume, kUnityVolume}});
    host.Process({}, 20 * kBlock); // let earlier program values ring out
    const Channels out = host.Process({Impulse(16 * kBlock, 0)}, 16 * kBlock);
    // Voice 2, the left voice with the shortest line: 3 x 2.33692598 + 7 ms, 672.5 samples at 48 kHz;
    // Detune's least depth, 0.15 x 0.32 ms, swings it by 2.3 samples.
    const double delay = (3.0 * 2.33692598 + 7.0) * PluginHost::kRate / 1000.0;
    const double swing = 0.32 * 0.15 * PluginHost::kRate / 1000.0;
    ASSERT_NEAR(delay, 672.5, 0.1);
    ASSERT_NEAR(swing, 2.3, 0.01);
    // The window 0 to 660 ends about 10 samples before the earliest possible arrival (672.5 -
    // 2.3).
    EXPECT_LT(PeakValue(out[0], 0, 660), 1e-4f);
    const int peak = PeakIndex(out[0], 0, 1000);
    // The extra 1.5 samples on each side leave room for the interpolator and the filters to shift
    // the peak.
    EXPECT_GE(peak, delay - swing - 1.5);
    EXPECT_LE(peak, delay + swing + 1.5);
    EXPECT_GT(PeakValue(out[0], peak, peak + 1), 0.3f);
}

TEST(EffectPlugin, FirstBlockAlreadyHasTheStartupProgramValues)
{
    PluginHost host(2, 2);
    // These are the startup program's normalised values, read before any block has run.
    const float mix = host.core->getParameter(CVLTProcess::kMix);
    const float voices = host.core->getParameter(CVLTProcess::kVoices);
    host.Process({Noise(kBlock, 31), Noise(kBlock, 32)}, kBlock);
    CAudioStream& stream = *host.core->GetEngine().GetStream();
    // The smoothers jumped to their first targets: no ramp from 0 in the first block.
    CModule* mixSmoothing = stream.GetChain(ct_post)->GetModule(10002);
    // The mix smoother's very first output sample already equals the target, so it starts without
    // a ramp from 0.
    EXPECT_EQ(mixSmoothing->GetOutputBuffer(0)[0], mix);
    // Another post-chain module's first output must already be 1 at the first sample.
    EXPECT_EQ(stream.GetChain(ct_post)->GetModule(10039)->GetOutputBuffer(0)[0], 1.0f);
    // Active voices grow in steps of four: Voices 0.5 gives 5 x 0.5 = 2.5, truncated to 2, so 4 x
    // 3 = 12 voices; Voices 1 gives min(5, 4) + 1 = 5, so all 20.
    const int active = 4 * (std::min(static_cast<int>(5 * voices), 4) + 1);
    for (int v = 0; v < 20; ++v)
        EXPECT_EQ(stream.GetChain(5 + v)->IsEnabled(), v < active) << "voice " << v;
}

namespace
{
// The phase is an offset in samples, so blocks made with phase b x kBlock join into one continuous
// sine. The frequency is always taken relative to PluginHost::kRate.
Channel Sine(int n, float amplitude, float hz, int phase = 0)
{
    Channel c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        c[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * (i + phase) / PluginHost::kRate));
    return c;
}

bool AllFinite(const Channels& channels)
{
    for (const auto& c : channels)
        for (float x : c)
            if (!std::isfinite(x))
                return false;
    return true;
}

// memcmp compares bit patterns, so +0 and -0 count as different while identical NaNs count as
// equal, unlike float ==.
bool SameBits(const Channels& a, const Channels& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Channel& x, const Channel& y)
                      { return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 4) == 0; });
}
} // namespace

TEST(EffectPlugin, TheTailCoversTheLongestDelayAndTheFiltersFall)
{
    PluginHost host(2, 2);
    // The longest ringing the controls allow: every voice, the deepest detune, the lowest high-pass.
    host.Set({{CVLTProcess::kHighpass, 0.0f},
              {CVLTProcess::kLowpass, 1.0f},
              {CVLTProcess::kVoices, 1.0f},
              {CVLTProcess::kDetune, 1.0f},
              {CVLTProcess::kMix, 1.0f},
              {CVLTProcess::kVolume, kUnityVolume}});
    host.Process({}, 20 * kBlock);
    // The tail is read after the settings have settled, since it depends on them.
    const double tail = host.processor->getTailLengthSeconds();
    // A step up and, 0.3 s later, down to silence: the high-pass rings at both edges.
    const int burst = static_cast<int>(0.3 * PluginHost::kRate);
    const int total = (burst + static_cast<int>(0.4 * PluginHost::kRate)) / kBlock * kBlock + kBlock;
    Channel input(static_cast<std::size_t>(total), 0.0f);
    std::fill(input.begin(), input.begin() + burst, 0.5f);
    const Channels out = host.Process({input, input}, total);
    float peak = 0.0f;
    for (const auto& c : out)
        peak = std::max(peak, PeakValue(c, 0, total));
    // A real peak must exist; otherwise the relative 1e-3 thresholds below would pass on silence.
    ASSERT_GT(peak, 0.1f);
    // The loudest sample over both channels, from `from` to `to` seconds after the burst ends,
    // with the end clipped to the rendered length.
    auto loudest = [&](double from, double to)
    {
        float level = 0.0f;
        for (const auto& c : out)
            level = std::max(level, PeakValue(c, burst + static_cast<int>(from * PluginHost::kRate),
                                              std::min(total, burst + static_cast<int>(to * PluginHost::kRate))));
        return level;
    };
    // The voices with the longest lines are still sounding 100 ms after the input ended...
    EXPECT_GT(loudest(0.100, 0.110), 1e-3f * peak);
    // ...and everything has fallen by 60 dB once the reported tail has passed.
    EXPECT_LT(loudest(tail, 0.4), 1e-3f * peak) << "tail " << tail << " s";
}

TEST(EffectPlugin, SavingStateDuringPlaybackLeavesEveryBlockAsItWouldBe)
{
    // Emulates JUCE's VST wrapper, which outputs silence while processing is suspended.
    PluginHost host(2, 2);
    // A second thread saves the bank and program state in a loop while this thread plays. The
    // saves counter shows how many overlaps actually happened.
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread saver(
        [&]
        {
            juce::MemoryBlock bank, program;
            while (!stop.load())
            {
                host.processor->getStateInformation(bank);
                host.processor->getCurrentProgramStateInformation(program);
                ++saves;
            }
        });
    Channels played(2);
    int blocks = 0;
    // At least 200 blocks and 300 saves, stopping at 4000 blocks even if the saver is starved.
    for (; blocks < 4000 && (saves.load() < 300 || blocks < 200); ++blocks)
    {
        const Channel sine = Sine(kBlock, 0.5f, 440.0f, blocks * kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, sine.data(), kBlock);
        juce::MidiBuffer midi;
        {
            // Takes the callback lock the way a host wrapper does; if saving left the processor
            // suspended, the block goes out silent and is counted as such.
            const juce::ScopedLock callbackLock(host.processor->getCallbackLock());
            if (host.processor->isSuspended())
                buffer.clear();
            else
                host.processor->processBlock(buffer, midi);
        }
        for (int c = 0; c < 2; ++c)
            played[static_cast<std::size_t>(c)].insert(played[static_cast<std::size_t>(c)].end(),
                                                       buffer.getReadPointer(c), buffer.getReadPointer(c) + kBlock);
    }
    stop = true;
    saver.join();
    ASSERT_GE(saves.load(), 300);

    // A fresh host that nobody saves from renders the same continuous sine; every played block
    // must match it bit for bit.
    PluginHost reference(2, 2);
    Channel input;
    for (int b = 0; b < blocks; ++b)
    {
        const Channel sine = Sine(kBlock, 0.5f, 440.0f, b * kBlock);
        input.insert(input.end(), sine.begin(), sine.end());
    }
    const Channels expected = reference.Process({input, input}, blocks * kBlock);
    int silent = 0, changed = 0;
    for (int b = 0; b < blocks; ++b)
    {
        const std::size_t start = static_cast<std::size_t>(b * kBlock);
        bool quiet = true;
        for (int c = 0; c < 2; ++c)
        {
            const float* got = played[static_cast<std::size_t>(c)].data() + start;
            // A block counts as silent only if both channels are all zero. A mismatch is counted
            // once per channel.
            quiet = quiet && std::all_of(got, got + kBlock, [](float x) { return x == 0.0f; });
            if (std::memcmp(got, expected[static_cast<std::size_t>(c)].data() + start, kBlock * 4) != 0)
                ++changed;
        }
        silent += quiet ? 1 : 0;
    }
    EXPECT_EQ(silent, 0) << "of " << blocks << " blocks, " << saves.load() << " saves";
    EXPECT_EQ(changed, 0);
}

TEST(EffectPlugin, ANonFiniteInputSampleCountsAsZero)
{
    const int total = 40 * kBlock;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(bad);
        PluginHost host(2, 2), reference(2, 2);
        Channel clean = Sine(total, 0.5f, 330.0f);
        // Zeroing the clean sample makes the reference exactly "that sample read as 0", so the
        // poisoned run must reproduce it bit for bit.
        clean[1000] = 0.0f;
        Channel poisoned = clean;
        poisoned[1000] = bad;
        // Mix 0.5 (the default): the dry and the wet path both see the sample.
        const Channels out = host.Process({poisoned, clean}, total);
        EXPECT_TRUE(AllFinite(out));
        EXPECT_TRUE(SameBits(out, reference.Process({clean, clean}, total)));
    }
}

TEST(EffectPlugin, StateThatWentNonFiniteIsClearedAtTheNextResumeAndFiniteStateIsKept)
{
    PluginHost host(2, 2);
    // Finite samples so large that the filters overflow: the state goes infinite and stays so.
    const Channel huge(static_cast<std::size_t>(kBlock), 3.0e38f);
    host.Process({huge, huge}, kBlock);
    const Channel silence(static_cast<std::size_t>(8 * kBlock), 0.0f);
    // Eight blocks of silence are not enough to recover: the infinite state persists in
    // processing.
    ASSERT_FALSE(AllFinite(host.Process({silence, silence}, 8 * kBlock)));
    host.processor->releaseResources();
    // A release followed by prepare is a suspend and resume; that is when non-finite state is
    // cleared.
    host.processor->prepareToPlay(PluginHost::kRate, kBlock);
    EXPECT_TRUE(AllFinite(host.Process({silence, silence}, 8 * kBlock)));
    const Channel sine = Sine(8 * kBlock, 0.5f, 440.0f);
    const Channels after = host.Process({sine, sine}, 8 * kBlock);
    EXPECT_TRUE(AllFinite(after));
    // A peak above 0.05 shows the effect still sounds after the reset, rather than being muted.
    EXPECT_GT(PeakValue(after[0], 0, 8 * kBlock), 0.05f);

    // A resume with finite state changes no bit of the output.
    PluginHost resumed(2, 2), plain(2, 2);
    const Channel noise = Noise(8 * kBlock, 5);
    resumed.Process({noise, noise}, 8 * kBlock);
    plain.Process({noise, noise}, 8 * kBlock);
    resumed.processor->releaseResources();
    resumed.processor->prepareToPlay(PluginHost::kRate, kBlock);
    EXPECT_TRUE(SameBits(resumed.Process({noise, sine}, 8 * kBlock), plain.Process({noise, sine}, 8 * kBlock)));
}

TEST(EffectPlugin, ARateNoHostServesRunsAtTheNearestOfEightKilohertzAnd768WithLinesSizedForIt)
{
    // At 1 GHz the lines took gigabytes and seconds to make; at 1 Hz they were empty and the wet
    // output silent.
    const struct
    {
        double announced;
        float used;
    } cases[] = {{1.0, 8000.0f}, {7999.0, 8000.0f}, {768001.0, 768000.0f}, {1.0e9, 768000.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.announced);
        PluginHost host(2, 2);
        host.processor->releaseResources();
        // The new rate is announced before prepareToPlay, as a host does when its rate changes.
        host.processor->setRateAndBufferSizeDetails(c.announced, kBlock);
        host.processor->prepareToPlay(c.announced, kBlock);
        CAudioStream& stream = *host.core->GetEngine().GetStream();
        EXPECT_EQ(stream.GetSampleRate(), c.used);
        for (int v = 0; v < 20; ++v)
        {
            auto* delay = dynamic_cast<CModule_Delay*>(stream.GetChain(VoiceChain(v))->GetModule(10016));
            ASSERT_NE(delay, nullptr);
            // Line length is trunc(lineMs x rate / 1000): for voice 2 (32 ms) that is 256 samples
            // at 8 kHz and 24576 at 768 kHz.
            EXPECT_EQ(delay->GetLineLength(), static_cast<int>(kVoices[v].lineMs * c.used * 0.001f))
                << "voice " << v;
        }

        // Wet only: a 300 Hz sine comes out of the voices' lines, finite.
        host.Set({{CVLTProcess::kMix, 1.0f}, {CVLTProcess::kVolume, kUnityVolume}});
        // About 0.2 s at the rate in use, rounded down to whole blocks plus one; at 8 kHz that is
        // 1600 samples before rounding.
        const int total = (static_cast<int>(0.2f * c.used) / kBlock + 1) * kBlock;
        // Sine computes its phase against kRate, so its frequency is scaled: 300 x 48000 / 8000 =
        // 1800 for a true 300 Hz tone at 8 kHz.
        const Channel sine = Sine(total, 0.5f, 300.0f * static_cast<float>(PluginHost::kRate) / c.used);
        const Channels out = host.Process({sine, sine}, total);
        EXPECT_TRUE(AllFinite(out));
        for (const Channel& side : out)
            EXPECT_GT(PeakValue(side, total / 2, total), 0.1f);
    }
}
