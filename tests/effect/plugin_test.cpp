// The product end to end: a core from createPluginFilter with the real effect and engine, driven the
// way a host drives it.

#include "effect_rig.h"

#include "core/core_fixtures.h"
#include "support/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace etest;

namespace
{
constexpr float kUnityVolume = 0.7923688f; // 0.01 + 1.99 v^3 = 1
constexpr int kBlock = PluginHost::kBlock;
} // namespace

TEST(EffectPlugin, HostSeesTheEffect)
{
    PluginHost host(2, 2);
    ASSERT_NE(host.core, nullptr);
    ASSERT_TRUE(host.core->IsSetUp());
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
    ASSERT_NEAR(0.01 + 1.99 * std::pow(static_cast<double>(kUnityVolume), 3.0), 1.0, 1e-6);
    host.Set({{CVLTProcess::kMix, 0.0f}, {CVLTProcess::kVolume, kUnityVolume}});
    const Channel left = Noise(8 * kBlock, 21), right = Noise(8 * kBlock, 22);
    const Channels out = host.Process({left, right}, 8 * kBlock);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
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
    EXPECT_EQ(out[0], mono);
    EXPECT_EQ(out[1], mono);
}

TEST(EffectPlugin, OutputChannelsBeyondTheDeclaredOnesAreSilent)
{
    MessageRecorder messages;
    PluginHost host(2, 2);
    juce::AudioBuffer<float> buffer(4, kBlock);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.7f, kBlock);
    host.Process(buffer);
    EXPECT_EQ(buffer.getMagnitude(2, 0, kBlock), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(3, 0, kBlock), 0.0f);
    EXPECT_GT(buffer.getMagnitude(0, 0, kBlock), 0.0f);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(EffectPlugin, LeftImpulseArrivesAtVoiceTwoDelay)
{
    PluginHost host(2, 2);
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
    EXPECT_LT(PeakValue(out[0], 0, 660), 1e-4f);
    const int peak = PeakIndex(out[0], 0, 1000);
    EXPECT_GE(peak, delay - swing - 1.5);
    EXPECT_LE(peak, delay + swing + 1.5);
    EXPECT_GT(PeakValue(out[0], peak, peak + 1), 0.3f);
}

TEST(EffectPlugin, FirstBlockAlreadyHasTheStartupProgramValues)
{
    PluginHost host(2, 2);
    const float mix = host.core->getParameter(CVLTProcess::kMix);
    const float voices = host.core->getParameter(CVLTProcess::kVoices);
    host.Process({Noise(kBlock, 31), Noise(kBlock, 32)}, kBlock);
    CAudioStream& stream = *host.core->GetEngine().GetStream();
    // The smoothers jumped to their first targets: no ramp from 0 in the first block.
    CModule* mixSmoothing = stream.GetChain(ct_post)->GetModule(10002);
    EXPECT_EQ(mixSmoothing->GetOutputBuffer(0)[0], mix);
    EXPECT_EQ(stream.GetChain(ct_post)->GetModule(10039)->GetOutputBuffer(0)[0], 1.0f);
    const int active = 4 * (std::min(static_cast<int>(5 * voices), 4) + 1);
    for (int v = 0; v < 20; ++v)
        EXPECT_EQ(stream.GetChain(5 + v)->IsEnabled(), v < active) << "voice " << v;
}
