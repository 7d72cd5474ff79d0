// The effect end to end: a core from createPluginFilter, driven the way a host drives it.

#include "EffectRig.h"

#include "core/VLTCore.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

// JUCE's plugin entry point, declared here so the tests get the processor the same way a host
// does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace etest;

namespace
{

// The normalised Volume setting that the pass-through tests rely on to leave samples bit-identical
// when Mix is 0.
constexpr float kUnityVolume = 0.7923688f;
// The block size for prepareToPlay and for every processBlock call. Host::Process steps through
// its input in these units.
constexpr int kBlock = 256;

/** A host: the core from the factory, prepared for the given channels, fed in blocks of 256. */
class Host
{
public:
    // The order matters: setPlayConfigDetails fixes the channel layout before prepareToPlay, so
    // preparation sees the bus counts the test asked for.
    Host(int inputs, int outputs)
    {
        processor.reset(createPluginFilter());
        // This is null if the factory returns another processor type. HostSeesTheEffect checks it
        // before anything uses core.
        core = dynamic_cast<CVLTCore*>(processor.get());
        processor->setPlayConfigDetails(inputs, outputs, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }
    // Pairs with the prepareToPlay in the constructor.
    ~Host() { processor->releaseResources(); }

    /** Sets normalised values; the next block takes them without ramps. */
    void Set(std::initializer_list<std::pair<int, float>> values)
    {
        for (auto [index, value] : values)
            core->setParameter(index, value);
        core->GetEngine().SkipSmoothing();
    }

    /** Runs the inputs through in blocks; returns as many output channels as the buffer had. */
    Channels Process(const Channels& inputs, int total)
    {
        // A JUCE buffer carries the larger of the input and output counts. With one input and two
        // outputs it has two channels, and the second starts cleared.
        const int channels =
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        Channels out(static_cast<std::size_t>(channels));
        for (int start = 0; start < total; start += kBlock)
        {
            // Each block gets a fresh, cleared buffer, so channels with no input get silence
            // rather than the previous block's output. Every input must hold at least start + 256
            // samples, so total is expected to be a multiple of kBlock.
            juce::AudioBuffer<float> buffer(channels, kBlock);
            buffer.clear();
            for (int c = 0; c < static_cast<int>(inputs.size()) && c < channels; ++c)
                buffer.copyFrom(c, 0, inputs[static_cast<std::size_t>(c)].data() + start, kBlock);
            // The MIDI buffer is empty: these tests drive the effect only through parameters and
            // audio.
            juce::MidiBuffer midi;
            processor->processBlock(buffer, midi);
            // The output grows by a whole block per pass, so its length is total rounded up to a
            // multiple of 256.
            for (int c = 0; c < channels; ++c)
                out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                        buffer.getReadPointer(c),
                                                        buffer.getReadPointer(c) + kBlock);
        }
        return out;
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    CVLTCore* core = nullptr;
};

} // namespace

TEST(EffectPlugin, HostSeesTheEffect)
{
    TemporaryHome home;
    Host host(2, 2);
    ASSERT_NE(host.core, nullptr);
    ASSERT_TRUE(host.core->IsSetUp());
    // There are seven parameters and sixteen programs. Channel names are one-based, so input index
    // 1 is named 2 and output index 0 is named 1.
    EXPECT_EQ(host.core->getNumParameters(), 7);
    EXPECT_EQ(host.core->getNumPrograms(), 16);
    EXPECT_EQ(host.core->getParameterName(2), "Voices");
    EXPECT_EQ(host.core->getInputChannelName(1), "2");
    EXPECT_EQ(host.core->getOutputChannelName(0), "1");
    // Preparing the processor is enough to leave the stream's graph ready.
    EXPECT_TRUE(host.core->GetEngine().GetStream()->IsGraphReady());
}

TEST(EffectPlugin, MixZeroAtUnityVolumePassesTheInputUnchanged)
{
    TemporaryHome home;
    Host host(2, 2);
    // Mix 0 selects only the dry path. With this Volume the checks below use exact equality, not a
    // tolerance.
    host.Set({{CVLTProcess::kMix, 0.0f}, {CVLTProcess::kVolume, kUnityVolume}});
    const Channel left = Noise(4 * kBlock, 21), right = Noise(4 * kBlock, 22);
    const Channels out = host.Process({left, right}, 4 * kBlock);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
}

TEST(EffectPlugin, MonoInStereoOutFeedsBothSidesFromInputZero)
{
    TemporaryHome home;
    // One input and two outputs: the buffer's second channel arrives cleared, so output 1 matching
    // the mono input shows the effect copies input 0 to both sides.
    Host host(1, 2);
    host.Set({{CVLTProcess::kMix, 0.0f}, {CVLTProcess::kVolume, kUnityVolume}});
    const Channel mono = Noise(4 * kBlock, 23);
    const Channels out = host.Process({mono}, 4 * kBlock);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], mono);
    EXPECT_EQ(out[1], mono);
}

TEST(EffectPlugin, LeftImpulseArrivesAtVoiceTwoDelay)
{
    TemporaryHome home;
    Host host(2, 2);
    // The lowest voice count, no detune, fully wet and the widest filters, so the first echo is
    // the only early signal.
    host.Set({{CVLTProcess::kHighpass, 0.0f},
              {CVLTProcess::kLowpass, 1.0f},
              {CVLTProcess::kVoices, 0.0f},
              {CVLTProcess::kDetune, 0.0f},
              {CVLTProcess::kMix, 1.0f},
              {CVLTProcess::kVolume, kUnityVolume}});
    // Empty inputs make every block silence.
    host.Process({}, 20 * kBlock); // let earlier program values ring out
    const Channels out = host.Process({Impulse(16 * kBlock, 0)}, 16 * kBlock);
    // 14.0107784 ms at 48 kHz is sample 672.5; Detune's least depth, 0.15 x 0.32 ms, swings it by
    // 2.3 samples.
    EXPECT_LT(PeakValue(out[0], 0, 660), 1e-4f);
    // The window 669..677 holds the 672.5 centre and its 2.3-sample detune swing, with slack for
    // rounding.
    const int peak = PeakIndex(out[0], 0, 1000);
    EXPECT_GE(peak, 669);
    EXPECT_LE(peak, 677);
    // The peak must be a real echo, not the largest of near-silent samples.
    EXPECT_GT(PeakValue(out[0], peak, peak + 1), 0.3f);
}

TEST(EffectPlugin, FirstBlockAlreadyHasTheStartupProgramValues)
{
    TemporaryHome home;
    Host host(2, 2);
    // These are read before any block runs, so they are the startup program's values.
    const float mix = host.core->getParameter(CVLTProcess::kMix);
    const float voices = host.core->getParameter(CVLTProcess::kVoices);
    host.Process({Noise(kBlock, 31), Noise(kBlock, 32)}, kBlock);
    CAudioStream& stream = *host.core->GetEngine().GetStream();
    // The smoothers jumped to their first targets: no ramp from 0 in the first block.
    CModule* mixSmoothing = stream.GetChain(ct_post)->GetModule(10002);
    EXPECT_EQ(mixSmoothing->GetOutputBuffer(0)[0], mix);
    // Module 10039, which the events tests probe as the wet gain, already outputs 1 in the first
    // block.
    EXPECT_EQ(stream.GetChain(ct_post)->GetModule(10039)->GetOutputBuffer(0)[0], 1.0f);
    // The voice count follows normalised Voices in steps of four. For 0.25: 5 x 0.25 = 1.25
    // truncates to 1, so 4 x (1+1) = 8 voices. For 1.0: min(5, 4) = 4, so 20 voices. Voice chains
    // start at chain 5.
    const int active = 4 * (std::min(static_cast<int>(5 * voices), 4) + 1);
    for (int v = 0; v < 20; ++v)
        EXPECT_EQ(stream.GetChain(5 + v)->IsEnabled(), v < active) << "voice " << v;
}

namespace
{
// phase shifts the sample index, so passing b * kBlock for block b continues one unbroken sine
// across blocks.
Channel Sine(int n, float amplitude, float hz, int phase = 0)
{
    Channel c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        c[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * (i + phase) / kRate));
    return c;
}

// Returns true for empty input and stops at the first NaN or infinity.
bool AllFinite(const Channels& channels)
{
    for (const auto& c : channels)
        for (float x : c)
            if (!std::isfinite(x))
                return false;
    return true;
}

// Compares raw bytes, four per float, so NaNs with equal bits match while +0 and -0 differ. A
// different channel count or length fails.
bool SameBits(const Channels& a, const Channels& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Channel& x, const Channel& y)
                      { return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 4) == 0; });
}
} // namespace

TEST(EffectPlugin, TheTailCoversTheLongestDelayAndTheFiltersFall)
{
    TemporaryHome home;
    Host host(2, 2);
    // The longest ringing the controls allow: every voice, the deepest detune, the lowest high-pass.
    host.Set({{CVLTProcess::kHighpass, 0.0f},
              {CVLTProcess::kLowpass, 1.0f},
              {CVLTProcess::kVoices, 1.0f},
              {CVLTProcess::kDetune, 1.0f},
              {CVLTProcess::kMix, 1.0f},
              {CVLTProcess::kVolume, kUnityVolume}});
    // The tail length is read only after the new settings have taken effect, so it reflects this
    // longest-ringing setup.
    host.Process({}, 20 * kBlock);
    const double tail = host.processor->getTailLengthSeconds();
    // A step up and, 0.3 s later, down to silence: the high-pass rings at both edges.
    const int burst = static_cast<int>(0.3 * kRate);
    // At 48 kHz this is 14400 burst samples, then 19200 silent ones (75 whole blocks), then one
    // more block, so the window up to 0.4 s after the burst lies inside the output.
    const int total = burst + static_cast<int>(0.4 * kRate) / kBlock * kBlock + kBlock;
    Channel input(static_cast<std::size_t>(total), 0.0f);
    std::fill(input.begin(), input.begin() + burst, 0.5f);
    const Channels out = host.Process({input, input}, total);
    float peak = 0.0f;
    for (const auto& c : out)
        peak = std::max(peak, PeakValue(c, 0, total));
    // This guards the ratios below: with no audible output every level check would pass trivially.
    ASSERT_GT(peak, 0.1f);
    // Gives the loudest absolute sample over all channels between from and to seconds after the
    // burst ends, clipped at the end of the output.
    auto loudest = [&](double from, double to)
    {
        float level = 0.0f;
        for (const auto& c : out)
            level = std::max(level, PeakValue(c, burst + static_cast<int>(from * kRate),
                                              std::min(total, burst + static_cast<int>(to * kRate))));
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
    TemporaryHome home;
    Host host(2, 2);
    // stop ends the saver thread. saves counts completed bank-plus-program saves, so the loop can
    // wait until enough of them overlapped playback.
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
    // Plays until at least 300 saves and 200 blocks have happened, with 4000 blocks as the cap.
    for (; blocks < 4000 && (saves.load() < 300 || blocks < 200); ++blocks)
    {
        // The phase continues the sine across blocks so the reference can rebuild the identical
        // input.
        const Channel sine = Sine(kBlock, 0.5f, 440.0f, blocks * kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, sine.data(), kBlock);
        juce::MidiBuffer midi;
        {
            // The lock is taken per block, as the wrapper does. A save that suspended processing
            // would show up here as a cleared block.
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
    // Fewer saves means the overlap the test depends on did not happen.
    ASSERT_GE(saves.load(), 300);

    // A second host with no saver, fed the same sine in one run, gives what each block should have
    // been.
    Host reference(2, 2);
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
            quiet = quiet && std::all_of(got, got + kBlock, [](float x) { return x == 0.0f; });
            // Counts each channel of each block whose bytes differ from the reference, so one
            // changed stereo block adds two.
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
    TemporaryHome home;
    const int total = 40 * kBlock;
    // Each of NaN and the two infinities gets fresh hosts, so no filter state carries over between
    // cases.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(bad);
        Host host(2, 2), reference(2, 2);
        Channel clean = Sine(total, 0.5f, 330.0f);
        // A zero at the poisoned position makes clean what the effect should see if it treats the
        // bad sample as zero.
        clean[1000] = 0.0f;
        Channel poisoned = clean;
        // Only the left input is poisoned; the reference gets clean on both sides.
        poisoned[1000] = bad;
        // Mix 0.5 (the default): the dry and the wet path both see the sample.
        const Channels out = host.Process({poisoned, clean}, total);
        EXPECT_TRUE(AllFinite(out));
        // Bitwise equality with the clean run: the bad sample must act exactly like 0.
        EXPECT_TRUE(SameBits(out, reference.Process({clean, clean}, total)));
    }
}

TEST(EffectPlugin, StateThatWentNonFiniteIsClearedAtTheNextResumeAndFiniteStateIsKept)
{
    TemporaryHome home;
    Host host(2, 2);
    // Finite samples so large that the filters overflow: the state goes infinite and stays so.
    const Channel huge(static_cast<std::size_t>(kBlock), 3.0e38f);
    host.Process({huge, huge}, kBlock);
    const Channel silence(static_cast<std::size_t>(8 * kBlock), 0.0f);
    // Silence after the overflow still gives non-finite output, which shows the state itself went
    // bad before the resume.
    ASSERT_FALSE(AllFinite(host.Process({silence, silence}, 8 * kBlock)));
    // releaseResources followed by prepareToPlay is the suspend and resume a host performs.
    host.processor->releaseResources();
    host.processor->prepareToPlay(kRate, kBlock);
    EXPECT_TRUE(AllFinite(host.Process({silence, silence}, 8 * kBlock)));
    const Channel sine = Sine(8 * kBlock, 0.5f, 440.0f);
    const Channels after = host.Process({sine, sine}, 8 * kBlock);
    EXPECT_TRUE(AllFinite(after));
    // After the reset the effect must still pass audio, not just finite zeros.
    EXPECT_GT(PeakValue(after[0], 0, 8 * kBlock), 0.05f);

    // A resume with finite state changes no bit of the output.
    Host resumed(2, 2), plain(2, 2);
    const Channel noise = Noise(8 * kBlock, 5);
    // Both hosts get the same history; only resumed goes through release and prepare before the
    // comparison.
    resumed.Process({noise, noise}, 8 * kBlock);
    plain.Process({noise, noise}, 8 * kBlock);
    resumed.processor->releaseResources();
    resumed.processor->prepareToPlay(kRate, kBlock);
    EXPECT_TRUE(SameBits(resumed.Process({noise, sine}, 8 * kBlock), plain.Process({noise, sine}, 8 * kBlock)));
}
