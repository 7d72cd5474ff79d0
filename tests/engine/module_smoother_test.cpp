/*
 * Checks the smoother and pan modules sample by sample against the one-pole lag written out in
 * LagStep. The smoother tests cover a step input with coefficient 0.075, a lag of 1 that tracks
 * its input, silence settling, and hostile lags. The pan tests drive the position with coefficient
 * 0.005 toward the set pan plus an offset input, clamped to 0..1, and expect gains of 1 - p² and 1
 * - (1 - p)². They also check that the position holds through silence and that an audio-rate
 * offset moves it every sample.
 */
#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// The lag step written out: value + (target - value) c, plus the 1e-8 offset, in single precision.
float LagStep(float value, float target, float c)
{
    // ASSERT_EQ below demands exactly the same float, so the operands are combined in this order;
    // another grouping can round differently.
    return (target - value) * c + value + 1e-8f;
}
} // namespace

TEST(SmootherModule, StepResponseFollowsTheOnePoleLag)
{
    ModuleGraph g(mt_smoother, {Feed::Of(1.0f)});
    // The loop below checks all 600 samples as one run, so the lag state must carry across the
    // three sub-blocks of 200.
    Channel out = g.f.RunBlocks(600, 200)[0];
    // From 0 toward 1: 0.075, then 0.075 + 0.925 × 0.075 = 0.144375, then 0.144375 + 0.855625 ×
    // 0.075 = 0.208546875.
    EXPECT_NEAR(out[0], 0.075, 1e-7);
    EXPECT_NEAR(out[1], 0.144375, 1e-7);
    EXPECT_NEAR(out[2], 0.208546875, 1e-7);
    float v = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        v = LagStep(v, 1.0f, 0.075f);
        ASSERT_EQ(out[i], v) << i;
    }
    // Within 1% after ln(100) / -ln(1 - 0.075) = 59 samples.
    EXPECT_LT(1.0f - out[59], 0.01f);
    // out[k] is k + 1 steps in, so its error is 0.925^(k+1): about 0.0109 at index 57 and 0.0093
    // at index 59.
    EXPECT_GT(1.0f - out[57], 0.01f);
}

TEST(SmootherModule, LagOfOneFollowsAndSilenceSettles)
{
    ModuleGraph g(mt_smoother, {Feed::Wave(TestWave(64))});
    g.Send(et_setLag, 0.0f, 0);
    // The event handed straight to the module replaces the lag of 0 just sent, so the loop steps
    // with coefficient 1.
    g.Module()->HandleEvent(ModuleEvent(et_setLag, ct_post, 1, 1.0f));
    Channel out = g.f.Run(64)[0];
    float v = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        v = LagStep(v, TestWave(64)[i], 1.0f);
        ASSERT_EQ(out[i], v) << i;
        // With coefficient 1 each step gives the target plus 1e-8, well inside 1e-6.
        ASSERT_NEAR(out[i], TestWave(64)[i], 1e-6) << i;
    }

    // After the input goes silent the output glides to 0 and then turns silent.
    ModuleGraph s(mt_smoother, {Feed::Of(1.0f)});
    s.f.Run(64);
    // Silences the source at id 10 after one block has carried the output close to 1.
    s.f.Get<CTestSource>(ct_post, 10)->SetSilent();
    int silentAt = -1;
    float last = 1.0f;
    // Stops at the first block that reports silent, giving up after 20 blocks (1280 samples).
    for (int block = 0; block < 20 && silentAt < 0; ++block)
    {
        Channel o = s.f.Run(64)[0];
        if (s.Flags().mSilent)
            silentAt = block;
        else
        {
            // Each block that is still audible must end lower than the one before it.
            EXPECT_LT(o[63], last);
            last = o[63];
        }
    }
    // Above 0 means at least one audible glide block came first, so last holds its final sample.
    ASSERT_GT(silentAt, 0);
    EXPECT_LE(std::fabs(last), 4e-5f); // the sub-block before was already settled
}

TEST(SmootherModule, HostileLagsNeverGiveNaN)
{
    for (float lag : HostileValues())
    {
        ModuleGraph g(mt_smoother, {Feed::Wave(TestWave(256))});
        g.Send(et_setLag, lag);
        Channel out = g.f.RunBlocks(4096, 256)[0];
        EXPECT_TRUE(AllNumbers(out)) << lag;
        // AllNumbers covers the whole run; the last sample must also be finite after 4096 samples.
        EXPECT_TRUE(std::isfinite(out.back())) << lag;
    }
}

TEST(PanModule, GainsAtTheEndsAndTheCentre)
{
    struct Case
    {
        float pan, offset;
        float gain0, gain1; // once settled
    };
    // Pan 0.25 gives 1 - 0.0625 and 1 - 0.5625. Offsets add to pan and clamp: 0.8 + 0.5 reaches 1,
    // 0.2 - 1 reaches 0.
    const Case cases[] = {
        {0.5f, 0.0f, 0.75f, 0.75f}, {0.0f, 0.0f, 1.0f, 0.0f},  {1.0f, 0.0f, 0.0f, 1.0f},
        {0.8f, 0.5f, 0.0f, 1.0f},   {0.2f, -1.0f, 1.0f, 0.0f}, {0.25f, 0.0f, 1.0f - 0.0625f, 1.0f - 0.5625f},
    };
    for (const Case& c : cases)
    {
        ModuleGraph g(mt_pan, {Feed::Of(2.0f), Feed::Of(c.offset)}, 2);
        g.Send(et_setValue, c.pan);
        // 8192 samples at coefficient 0.005 leave the glide fully settled before the last sample
        // is read.
        Channels out = g.f.RunBlocks(8192, 256);
        EXPECT_NEAR(out[0].back(), 2.0f * c.gain0, 2e-4) << c.pan;
        EXPECT_NEAR(out[1].back(), 2.0f * c.gain1, 2e-4) << c.pan;
    }
}

TEST(PanModule, PositionGlidesFromZeroAndStepsOnceMoreThanItWrites)
{
    // A new pan module starts at p = 0; its first step toward 0.5 gives 0.0025.
    ModuleGraph g(mt_pan, {Feed::Of(1.0f)}, 2);
    Channels out = g.f.Run(4);
    float p = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        // The first step from 0 toward 0.5 gives 0.5 × 0.005 = 0.0025.
        p = LagStep(p, 0.5f, 0.005f);
        EXPECT_FLOAT_EQ(out[0][i], 1.0f - p * p) << i;
        EXPECT_FLOAT_EQ(out[1][i], 1.0f - (1.0f - p) * (1.0f - p)) << i;
    }
    EXPECT_NEAR(out[0][0], 1.0f - 0.0025f * 0.0025f, 1e-7);
    // The sub-block stepped the lag a fifth time before leaving: the next sample shows step 6.
    p = LagStep(p, 0.5f, 0.005f);
    p = LagStep(p, 0.5f, 0.005f);
    out = g.f.Run(1);
    EXPECT_FLOAT_EQ(out[0][0], 1.0f - p * p);
}

TEST(PanModule, SilentSignalHoldsThePosition)
{
    ModuleGraph g(mt_pan, {Feed::Of(1.0f)}, 2);
    Channels before = g.f.Run(16);
    auto* source = g.f.Get<CTestSource>(ct_post, 10);
    source->SetSilent();
    // The 256 silent samples must not advance the position, or the check below would land near
    // 0.5.
    g.f.Run(256);
    EXPECT_TRUE(g.Flags(0).mSilent);
    EXPECT_TRUE(g.Flags(1).mSilent);
    source->SetConstant(1.0f);
    Channels after = g.f.Run(1);
    // Two steps on from the last written position (the 17th step was taken before the pause).
    float p = 0.0f;
    for (int i = 0; i < 18; ++i)
        p = LagStep(p, 0.5f, 0.005f);
    EXPECT_FLOAT_EQ(after[0][0], 1.0f - p * p);
}

TEST(PanModule, AudioRateOffsetMovesPerSample)
{
    const Channel offset = {-0.5f, 0.5f, 0.1f, std::nanf(""), 2.0f, -0.2f};
    ModuleGraph g(mt_pan, {Feed::Of(1.0f), Feed::Wave(offset)}, 2);
    g.Send(et_setValue, 0.5f);
    Channels out = g.f.Run(6);
    // Output 0 is flagged audio rate because the offset changes on every sample.
    EXPECT_TRUE(g.Flags(0).mAudioRate);
    float p = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        // Sample 3: fmax(NaN, 0) returns 0, so the target is 0. Sample 4: 0.5 + 2 clamps to 1.
        const float t = std::fmin(std::fmax(0.5f + offset[i], 0.0f), 1.0f);
        p = LagStep(p, std::isnan(t) ? 0.0f : t, 0.005f);
        EXPECT_FLOAT_EQ(out[0][i], 1.0f - p * p) << i;
        EXPECT_FLOAT_EQ(out[1][i], 1.0f - (1.0f - p) * (1.0f - p)) << i;
    }
}

TEST(PanModule, HostilePositionsNeverGiveNaN)
{
    for (float pan : HostileValues())
    {
        ModuleGraph g(mt_pan, {Feed::Wave(TestWave(256))}, 2);
        g.Send(et_setValue, pan);
        Channels out = g.f.RunBlocks(1024, 256);
        EXPECT_TRUE(AllNumbers(out[0]) && AllNumbers(out[1])) << pan;
    }
}
