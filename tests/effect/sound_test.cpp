// What the effect does to audio, measured against expectations worked out from the voice data, the
// width and crossfade laws and the host's channel counts.

#include "effect_rig.h"
#include "voice_data.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace etest;

namespace
{

constexpr float kUnityVolume = 0.7923688f; // normalised Volume whose gain 0.01 + 1.99 v^3 is 1

EffectRig::Options Host(int ins, int outs)
{
    EffectRig::Options o;
    o.hostInputs = ins;
    o.hostOutputs = outs;
    return o;
}

/** Sets a parameter and lets the next sub-block take it without a ramp. */
void SetNow(EffectRig& rig, int index, float normalised)
{
    rig.Set(index, normalised);
    rig.engine.SkipSmoothing();
}

float SamplesAt(float ms)
{
    return ms * kRate * 0.001f;
}

/** Window around a voice's arrival: base delay +- its modulation depth at engine Detune, plus room for
    the interpolator and the filters. */
struct Window
{
    int from, to;
};
Window Arrival(int v, float detune)
{
    const float centre = SamplesAt(kVoices[v].delayMs);
    const float swing = SamplesAt(detune * kVoices[v].detuneFactor);
    return {static_cast<int>(std::floor(centre - swing)) - 2,
            static_cast<int>(std::ceil(centre + swing)) + 3};
}

} // namespace

TEST(EffectSound, DryPathIsExactAtMixZeroAndScaledByVolume)
{
    const Channel left = Noise(2048, 1), right = Noise(2048, 2);
    EffectRig rig;
    SetNow(rig, CVLTProcess::kVoices, 1.0f);
    SetNow(rig, CVLTProcess::kMix, 0.0f);
    SetNow(rig, CVLTProcess::kVolume, kUnityVolume);
    ASSERT_NEAR(rig.changes.back().engineValue, 1.0f, 1e-6f);
    Channels out = rig.Run(2048, {left, right});
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);

    SetNow(rig, CVLTProcess::kVolume, 1.0f); // gain 2
    out = rig.Run(2048, {left, right});
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ(out[0][i], 2.0f * left[i]) << i;
        ASSERT_EQ(out[1][i], 2.0f * right[i]) << i;
    }
}

TEST(EffectSound, MonoInputFeedsBothSides)
{
    const Channel mono = Noise(2048, 5), ignored = Noise(2048, 6);
    EffectRig rig(Host(1, 2));
    SetNow(rig, CVLTProcess::kMix, 0.0f);
    SetNow(rig, CVLTProcess::kVolume, kUnityVolume);
    Channels out = rig.Run(2048, {mono, ignored});
    EXPECT_EQ(out[0], mono);
    EXPECT_EQ(out[1], mono);

    // The wet paths take the one input on both sides too: a mono impulse reaches the right side
    // through the odd voices (voice 1 at 40.2 ms).
    EffectRig wet(Host(1, 2));
    SetNow(wet, CVLTProcess::kMix, 1.0f);
    SetNow(wet, CVLTProcess::kStereo, 0.2f); // width 0.4 x pair factor: both voices on both sides
    Channels response = wet.Run(4096, {Impulse(4096, 0)});
    const Window w = Arrival(1, 0.15f);
    EXPECT_GT(PeakValue(response[1], w.from, w.to), 0.05f);
}

TEST(EffectSound, MonoOutputCarriesTheMeanOfBothWetSums)
{
    const Channel left = Noise(4096, 8), right = Noise(4096, 9);
    auto render = [&](int outs, float mix)
    {
        EffectRig rig(Host(2, outs));
        SetNow(rig, CVLTProcess::kVoices, 1.0f);
        SetNow(rig, CVLTProcess::kMix, mix);
        SetNow(rig, CVLTProcess::kVolume, kUnityVolume);
        return rig.RunBlocks(4096, 256, {left, right});
    };
    const Channels stereoWet = render(2, 1.0f);
    const Channels monoWet = render(1, 1.0f);
    const Channels monoDry = render(1, 0.0f);
    float energy = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_NEAR(monoWet[0][i], 0.5f * (stereoWet[0][i] + stereoWet[1][i]), 1e-5f) << i;
        energy += monoWet[0][i] * monoWet[0][i];
    }
    EXPECT_GT(energy, 1.0f);
    // Host output 0 carries the left crossfade, so at Mix 0 the dry left input alone.
    EXPECT_EQ(monoDry[0], left);
}

TEST(EffectSound, MixBlendsDryAndWetLinearly)
{
    const Channel left = Noise(4096, 12), right = Noise(4096, 13);
    auto render = [&](float mix)
    {
        EffectRig rig;
        SetNow(rig, CVLTProcess::kVoices, 0.5f);
        SetNow(rig, CVLTProcess::kMix, mix);
        return rig.RunBlocks(4096, 256, {left, right});
    };
    const Channels dry = render(0.0f), wet = render(1.0f), half = render(0.5f), quarter = render(0.25f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_NEAR(half[c][i], 0.5f * dry[c][i] + 0.5f * wet[c][i], 2e-6f) << c << " " << i;
            ASSERT_NEAR(quarter[c][i], 0.75f * dry[c][i] + 0.25f * wet[c][i], 2e-6f) << c << " " << i;
        }
}

TEST(EffectSound, ImpulseArrivesAtVoiceTwoDelayWithFourVoices)
{
    EffectRig rig;
    SetNow(rig, CVLTProcess::kMix, 1.0f);
    SetNow(rig, CVLTProcess::kVolume, kUnityVolume);
    SetNow(rig, CVLTProcess::kDetune, 0.0f); // depth 0.15 x 0.32 ms: +-2.3 samples
    Channels out = rig.Run(4096, {Impulse(4096, 0)});
    // Nothing before the shortest voice; the first arrival is voice 2 at 14.0107784 ms.
    EXPECT_LT(PeakValue(out[0], 0, 660), 1e-6f);
    const int peak = PeakIndex(out[0], 0, 1000);
    EXPECT_GE(peak, static_cast<int>(SamplesAt(14.0107784f) - 2.3f) - 1);
    EXPECT_LE(peak, static_cast<int>(SamplesAt(14.0107784f) + 2.3f) + 2);
    EXPECT_GT(PeakValue(out[0], peak, peak + 1), 0.3f);

    // Pair 1 (voices 2 and 3) at width 2.5 x 0.5 = 1.25: left gets L (1 + w) / (1 + w) = L, right
    // gets L (1 - w) / (1 + w) = -L / 9.
    const Window w = Arrival(2, 0.15f);
    double cross = 0.0, power = 0.0;
    for (int i = w.from; i < w.to; ++i)
    {
        cross += out[1][i] * out[0][i];
        power += out[0][i] * out[0][i];
    }
    EXPECT_NEAR(cross / power, -1.0 / 9.0, 1e-4);
}

TEST(EffectSound, EachActiveVoiceArrivesAtItsDelay)
{
    // Left impulses reach the left output through the even voices, right impulses the right output
    // through the odd ones (at Stereo 1 the wider pairs put each voice mostly on its own side).
    for (int step = 0; step < 5; ++step)
    {
        const int active = 4 * (step + 1);
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE(testing::Message() << active << " voices, " << (side == 0 ? "left" : "right"));
            EffectRig rig;
            SetNow(rig, CVLTProcess::kMix, 1.0f);
            SetNow(rig, CVLTProcess::kDetune, 0.0f);
            SetNow(rig, CVLTProcess::kVoices, step / 4.0f);
            rig.RunBlocks(4800, 256); // let the fade-ins open
            Channels in(2, Channel(8192, 0.0f));
            in[side][0] = 1.0f;
            const Channels out = rig.RunBlocks(8192, 256, in);
            for (int v = side; v < 20; v += 2)
            {
                const Window w = Arrival(v, 0.15f);
                bool overlapsActive = false;
                for (int u = side; u < active; u += 2)
                {
                    const Window o = Arrival(u, 0.15f);
                    overlapsActive |= u != v && o.from < w.to && w.from < o.to;
                }
                const float peak = PeakValue(out[side], w.from, w.to);
                if (v < active)
                    EXPECT_GT(peak, 0.05f) << "voice " << v;
                else if (!overlapsActive) // the high-pass tail of earlier arrivals stays below 0.005
                    EXPECT_LT(peak, 1e-2f) << "voice " << v;
            }
        }
    }
}

TEST(EffectSound, FullDetuneNeverReadsPastTheEndOfALine)
{
    // At full Detune the deepest voices swing up to 93 ms (voice 17) and 97 ms (voice 9). Were a line
    // shorter than that, its read would wrap to a delay of a few ms near the top of each LFO cycle.
    // Impulses every 150 ms for 4 s cover every voice's cycle; nothing may arrive within 12 ms of an
    // impulse (the shortest voice is 13.5 ms at its deepest).
    EffectRig rig;
    SetNow(rig, CVLTProcess::kVoices, 1.0f);
    SetNow(rig, CVLTProcess::kDetune, 1.0f);
    SetNow(rig, CVLTProcess::kMix, 1.0f);
    SetNow(rig, CVLTProcess::kStereo, 0.5f);
    rig.RunBlocks(4800, 256);
    const int period = static_cast<int>(SamplesAt(150.0f));
    const int total = 27 * period;
    Channels in(2, Channel(total, 0.0f));
    for (int t = 0; t < total; t += period)
        in[0][t] = in[1][t] = 1.0f;
    const Channels out = rig.RunBlocks(total, 256, in);
    const int quiet = static_cast<int>(SamplesAt(12.0f));
    float early = 0.0f, late = 0.0f;
    for (int t = 0; t < total; t += period)
        for (int c = 0; c < 2; ++c)
        {
            early = std::max(early, PeakValue(out[c], t, t + quiet));
            late = std::max(late, PeakValue(out[c], t + quiet, t + period));
        }
    EXPECT_LT(early, 1e-3f);
    EXPECT_GT(late, 0.1f);
}
