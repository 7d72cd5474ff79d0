// Parameter changes reaching the engine: targets, values, voice switching and sample offsets.

#include "effect_rig.h"
#include "voice_data.h"

#include "core/GuiEventQueue.h"
#include "support/idle_processor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace etest;

namespace
{

/** A rig with every parameter at its default and all twenty voices running, settled. */
EffectRig::Options Defaults()
{
    return EffectRig::Options();
}

/** An editor that only has a GUI event queue. */
class QueueEditor : public juce::AudioProcessorEditor, public IEventQueueAccessor
{
public:
    explicit QueueEditor(juce::AudioProcessor& owner) : juce::AudioProcessorEditor(owner) {}
    CGuiEventQueue* GetEventQueue() override { return &queue; }
    CGuiEventQueue queue;
};

void Settle(EffectRig& rig, int samples = 9600)
{
    rig.RunBlocks(samples, 256);
}

} // namespace

TEST(EffectEvents, DetuneScalesEachVoiceDepth)
{
    EffectRig rig(Defaults());
    rig.Set(CVLTProcess::kVoices, 1.0f);
    rig.Set(CVLTProcess::kDetune, 0.5f); // engine value 0.15 + 1.35 x 0.25 = 0.4875
    Settle(rig);
    EXPECT_NEAR(rig.Output(VoiceChain(0), 10001), 2.77875f, 1e-5f);
    EXPECT_NEAR(rig.Output(VoiceChain(14), 10001), 0.082875f, 1e-6f);
    for (int v = 0; v < 20; ++v)
        EXPECT_NEAR(rig.Output(VoiceChain(v), 10001), 0.4875 * kVoices[v].detuneFactor, 1e-5)
            << "voice " << v;
}

TEST(EffectEvents, StereoScalesEachPairWidth)
{
    EffectRig rig(Defaults());
    rig.Set(CVLTProcess::kStereo, 1.0f); // engine value 10
    Settle(rig);
    EXPECT_FLOAT_EQ(rig.Output(ct_post, 10019), 10.0f);
    EXPECT_FLOAT_EQ(rig.Output(ct_post, 10024), 1.25f);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(rig.Output(ct_post, 10019 + k), 10.0f * kPairWidths[k], 1e-5f) << "pair " << k;
}

TEST(EffectEvents, SingleControlsReachTheirSmoothers)
{
    struct Case
    {
        int index;
        float normalised;
        int chain, moduleId;
        float engineValue;
    };
    const Case cases[] = {
        {CVLTProcess::kHighpass, 0.4f, ct_pre, 10003, -1.0f + 2.25f * 0.4f},
        {CVLTProcess::kLowpass, 0.7f, ct_pre, 10004, -1.0f + 2.25f * 0.7f},
        {CVLTProcess::kMix, 0.3f, ct_post, 10002, 0.3f},
        {CVLTProcess::kVolume, 0.5f, ct_pre, 10005, 0.01f + 1.99f * 0.125f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << c.index);
        EffectRig rig(Defaults());
        rig.Set(c.index, c.normalised);
        Settle(rig);
        EXPECT_NEAR(rig.Output(c.chain, c.moduleId), c.engineValue, 1e-5f);
    }
}

TEST(EffectEvents, WetGainOpensWithTheFirstVoicesChange)
{
    EffectRig::Options o;
    o.defaults = false;
    EffectRig rig(o);
    rig.Set(CVLTProcess::kMix, 1.0f);
    rig.Run(256);
    EXPECT_TRUE(rig.Module(ct_post, 10039)->IsOutputSilent(0));
    rig.RunBlocks(4800, 256);
    EXPECT_TRUE(rig.Module(ct_post, 10039)->IsOutputSilent(0));
    rig.Set(CVLTProcess::kVoices, 0.0f);
    rig.RunBlocks(1024, 256);
    EXPECT_EQ(rig.Output(ct_post, 10039), 1.0f);
    EXPECT_FALSE(rig.Module(ct_post, 10039)->IsOutputSilent(0));
}

TEST(EffectEvents, VoicesSwitchChainsAndFadeOutBeforeEnding)
{
    EffectRig rig(Defaults());
    const Channel noise = Noise(48000, 7);
    auto enabled = [&rig](int v) { return rig.ChainEnabled(VoiceChain(v)); };

    rig.Set(CVLTProcess::kVoices, 1.0f); // 20 voices
    rig.RunBlocks(2048, 256, {noise, noise});
    for (int v = 0; v < 20; ++v)
        EXPECT_TRUE(enabled(v)) << "voice " << v;

    // Step 1: voices 0-7 stay; 8-19 fade out over 35 ms (1680 samples) and then end.
    rig.Set(CVLTProcess::kVoices, 0.25f);
    EXPECT_EQ(rig.changes.back().engineValue, 1.0f);
    int endedAt = -1;
    for (int t = 0; t < 4096; t += 32)
    {
        rig.Run(32, {noise, noise});
        if (endedAt < 0 && !enabled(8))
            endedAt = t + 32;
        for (int v = 8; v < 20; ++v)
            EXPECT_EQ(enabled(v), enabled(8)) << "voice " << v;
    }
    EXPECT_GE(endedAt, 1680);
    EXPECT_LE(endedAt, 1680 + 64);
    for (int v = 0; v < 8; ++v)
        EXPECT_TRUE(enabled(v)) << "voice " << v;
    // Voices 4-7 pass their delayed signal through open gates.
    for (int v = 4; v < 8; ++v)
    {
        EXPECT_FALSE(rig.Module(VoiceChain(v), 10017)->IsOutputSilent(0)) << "voice " << v;
        EXPECT_FALSE(rig.Module(VoiceChain(v), 10018)->IsOutputSilent(0)) << "voice " << v;
    }

    // Back to step 0: voices 4-7 end after their fade; 0-3 run on.
    rig.Set(CVLTProcess::kVoices, 0.0f);
    rig.Run(1600, {noise, noise});
    for (int v = 4; v < 8; ++v)
        EXPECT_TRUE(enabled(v)) << "voice " << v << " still fading";
    rig.RunBlocks(512, 32, {noise, noise});
    for (int v = 0; v < 20; ++v)
        EXPECT_EQ(enabled(v), v < 4) << "voice " << v;
}

TEST(EffectEvents, VoicesFadeInWhenSwitchedOnAgain)
{
    EffectRig rig(Defaults());
    const Channel noise = Noise(256, 11);
    rig.Set(CVLTProcess::kVoices, 0.25f); // 8 voices
    rig.RunBlocks(4800, 256, {noise, noise});
    ASSERT_TRUE(rig.ChainEnabled(VoiceChain(4)));
    // The open gates pass the signal unchanged.
    rig.Run(256, {noise, noise});
    for (int i : {0, 100, 255})
    {
        EXPECT_EQ(rig.Output(VoiceChain(4), 10017, 0, i), rig.Output(ct_pre, 10009, 0, i));
        EXPECT_EQ(rig.Output(VoiceChain(4), 10018, 0, i), rig.Output(VoiceChain(4), 10016, 0, i));
    }

    rig.Set(CVLTProcess::kVoices, 0.0f);
    rig.RunBlocks(4800, 256, {noise, noise});
    ASSERT_FALSE(rig.ChainEnabled(VoiceChain(4)));

    // Enabled again after it ended: the fade-in rises by 1/720 per sample (15 ms), from the first sample.
    rig.Set(CVLTProcess::kVoices, 0.25f);
    rig.Run(256, {noise, noise});
    EXPECT_TRUE(rig.ChainEnabled(VoiceChain(4)));
    for (int i : {0, 99, 255})
    {
        const float in = rig.Output(ct_pre, 10009, 0, i);
        EXPECT_NEAR(rig.Output(VoiceChain(4), 10017, 0, i), in * (i + 1) / 720.0f,
                    1e-4f * std::fabs(in) + 1e-7f)
            << "sample " << i;
    }
}

TEST(EffectEvents, ChangesApplyAtTheirSampleOffset)
{
    EffectRig rig(Defaults());
    rig.Set(CVLTProcess::kMix, 0.0f);
    Settle(rig);
    rig.Set(CVLTProcess::kMix, 1.0f, 32);
    rig.Run(256);
    const float slope = 1.0f / 1680.0f;
    CModule* mix = rig.Module(ct_post, 10002);
    // The block splits at the event: the last sub-block starts at sample 32 with the ramp's first
    // sample (the value before the first step).
    const float* last = mix->GetOutputBuffer(0);
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_NEAR(last[1], slope, 1e-7f);
    EXPECT_NEAR(last[223], 223 * slope, 1e-5f);
}

TEST(EffectEvents, InvalidIndexesAndStepsChangeNothingElse)
{
    const Channel noise = Noise(4096, 3);
    EffectRig reference(Defaults());
    EffectRig probed(Defaults());
    for (int index : {7, 8, -1, 100})
        probed.process.ParameterChanged(0, index, 1.0f);
    const Channels a = reference.RunBlocks(4096, 256, {noise, noise});
    const Channels b = probed.RunBlocks(4096, 256, {noise, noise});
    EXPECT_EQ(a, b);

    // A Voices step outside 0..4 closes every gate, enables no chain and opens the wet gain.
    EffectRig::Options o;
    o.defaults = false;
    EffectRig rig(o);
    rig.process.ParameterChanged(0, CVLTProcess::kVoices, 5.0f);
    rig.Run(256);
    for (int v = 0; v < 20; ++v)
        EXPECT_FALSE(rig.ChainEnabled(VoiceChain(v))) << "voice " << v;
    EXPECT_EQ(rig.Output(ct_post, 10039), 1.0f);
}

TEST(EffectEvents, ProgramChangeClearsBothMeterClipMarks)
{
    EffectRig rig;
    rig.process.ProgramChanged(nullptr); // no editor: nothing to do

    IdleProcessor owner;
    QueueEditor editor(owner);
    rig.process.ProgramChanged(&editor);
    rig.process.ProgramChanged(&editor); // a second change replaces the queued ones
    ASSERT_EQ(editor.queue.GetCount(), 2);
    const int expectedWidgets[] = {20009, 20010};
    for (int widget : expectedWidgets)
    {
        CGuiEvent event;
        ASSERT_TRUE(editor.queue.Pop(event));
        EXPECT_EQ(event.mWidgetId, widget);
        EXPECT_EQ(event.mKind, ge_resetClip);
        EXPECT_EQ(event.mCounter, 0);
        EXPECT_FALSE(event.mDeferred);
    }

    // An editor without a queue is left alone.
    juce::GenericAudioProcessorEditor plain(owner);
    rig.process.ProgramChanged(&plain);
}
