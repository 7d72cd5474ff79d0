// The effect end to end: a core from createPluginFilter, driven the way a host drives it.

#include "EffectRig.h"

#include "core/VLTCore.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace etest;

namespace
{

constexpr float kUnityVolume = 0.7923688f;
constexpr int kBlock = 256;

/** A host: the core from the factory, prepared for the given channels, fed in blocks of 256. */
class Host
{
public:
    Host(int inputs, int outputs)
    {
        processor.reset(createPluginFilter());
        core = dynamic_cast<CVLTCore*>(processor.get());
        processor->setPlayConfigDetails(inputs, outputs, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }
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
        const int channels =
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        Channels out(static_cast<std::size_t>(channels));
        for (int start = 0; start < total; start += kBlock)
        {
            juce::AudioBuffer<float> buffer(channels, kBlock);
            buffer.clear();
            for (int c = 0; c < static_cast<int>(inputs.size()) && c < channels; ++c)
                buffer.copyFrom(c, 0, inputs[static_cast<std::size_t>(c)].data() + start, kBlock);
            juce::MidiBuffer midi;
            processor->processBlock(buffer, midi);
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
    EXPECT_EQ(host.core->getNumParameters(), 7);
    EXPECT_EQ(host.core->getNumPrograms(), 16);
    EXPECT_EQ(host.core->getParameterName(2), "Voices");
    EXPECT_EQ(host.core->getInputChannelName(1), "2");
    EXPECT_EQ(host.core->getOutputChannelName(0), "1");
    EXPECT_TRUE(host.core->GetEngine().GetStream()->IsGraphReady());
}

TEST(EffectPlugin, MixZeroAtUnityVolumePassesTheInputUnchanged)
{
    TemporaryHome home;
    Host host(2, 2);
    host.Set({{CVLTProcess::kMix, 0.0f}, {CVLTProcess::kVolume, kUnityVolume}});
    const Channel left = Noise(4 * kBlock, 21), right = Noise(4 * kBlock, 22);
    const Channels out = host.Process({left, right}, 4 * kBlock);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
}

TEST(EffectPlugin, MonoInStereoOutFeedsBothSidesFromInputZero)
{
    TemporaryHome home;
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
    host.Set({{CVLTProcess::kHighpass, 0.0f},
              {CVLTProcess::kLowpass, 1.0f},
              {CVLTProcess::kVoices, 0.0f},
              {CVLTProcess::kDetune, 0.0f},
              {CVLTProcess::kMix, 1.0f},
              {CVLTProcess::kVolume, kUnityVolume}});
    host.Process({}, 20 * kBlock); // let earlier program values ring out
    const Channels out = host.Process({Impulse(16 * kBlock, 0)}, 16 * kBlock);
    // 14.0107784 ms at 48 kHz is sample 672.5; Detune's least depth, 0.15 x 0.32 ms, swings it by
    // 2.3 samples.
    EXPECT_LT(PeakValue(out[0], 0, 660), 1e-4f);
    const int peak = PeakIndex(out[0], 0, 1000);
    EXPECT_GE(peak, 669);
    EXPECT_LE(peak, 677);
    EXPECT_GT(PeakValue(out[0], peak, peak + 1), 0.3f);
}

TEST(EffectPlugin, FirstBlockAlreadyHasTheStartupProgramValues)
{
    TemporaryHome home;
    Host host(2, 2);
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
