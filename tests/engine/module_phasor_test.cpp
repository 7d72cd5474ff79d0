#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qtest;

namespace
{
// Constant frequency source 10 -> phasor 1 -> LFO 2 in the post chain; host output 0 carries the
// phase, output 1 the increment; the LFO feeds nothing unless bound.
struct PhasorGraph
{
    explicit PhasorGraph(float rate, float frequency) : f(rate, 2, 3)
    {
        f.Add(ct_post, kTestSourceType, 10);
        Source()->SetConstant(frequency);
        f.Add(ct_post, mt_phasorHz, 1);
        f.Connect(ct_post, 1, 0, ct_post, 10);
        f.Add(ct_post, mt_lfo, 2);
        f.Connect(ct_post, 2, 0, ct_post, 1);
        f.BindOutput(0, 1, 0);
        f.BindOutput(1, 1, 1);
        f.BindOutput(2, 2, 0);
    }
    CTestSource* Source() { return f.Get<CTestSource>(ct_post, 10); }
    EngineFixture f;
};

CEvent Shape(int shape)
{
    CEvent e = MakeTestEvent(et_setLFOShape, ct_post, 2);
    e.mIntValue = shape;
    return e;
}

// Reference phase after k samples with a per-sample increment.
double PhaseAt(long k, double increment)
{
    const double p = static_cast<double>(k) * increment;
    return p - std::floor(p);
}
} // namespace

TEST(PhasorModule, QuarterRatePhasesAndSine)
{
    PhasorGraph g(44100.0f, 11025.0f);
    g.f.Post(Shape(1));
    Channels out = g.f.Run(12);
    const float phases[] = {0.0f, 0.25f, 0.5f, 0.75f};
    const float sine[] = {0.0f, 1.0f, 0.0f, -1.0f};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(out[0][i], phases[i % 4]) << i;
        EXPECT_EQ(out[1][i], 0.25f) << i;
        EXPECT_NEAR(out[2][i], sine[i % 4], 1e-6) << i;
    }
    CModule* phasor = g.f.Module(ct_post, 1);
    EXPECT_TRUE(phasor->IsOutputAudioRate(0));
    EXPECT_TRUE(phasor->IsOutputConstant(1));
}

TEST(PhasorModule, PhaseRunsAndWrapsAtItsFrequency)
{
    struct Case
    {
        float rate, frequency;
        double increment;
    };
    const Case cases[] = {
        {44100.0f, 1.0f, 1.0 / 44100.0},
        {48000.0f, 440.0f, 440.0 / 48000.0},
        {44100.0f, 30000.0f, 0.5},  // clamped to half a cycle per sample
        {44100.0f, -30000.0f, 0.5}, // the sign is ignored
        {96000.0f, -250.0f, 250.0 / 96000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        PhasorGraph g(c.rate, c.frequency);
        Channels out = g.f.RunBlocks(50000, 333);
        EXPECT_NEAR(out[1][0], c.increment, c.increment * 1e-6);
        int wraps = 0;
        for (long k = 0; k < 50000; ++k)
        {
            const float p = out[0][k];
            ASSERT_TRUE(p >= 0.0f && p < 1.0f) << k;
            double expected = PhaseAt(k, c.increment);
            double error = std::fabs(p - expected);
            // Single-precision sums drift a little from the exact phase.
            ASSERT_LT(std::min(error, 1.0 - error), 2e-3) << "sample " << k;
            if (k > 0 && p < out[0][k - 1])
                ++wraps;
        }
        EXPECT_NEAR(wraps, std::floor(49999 * c.increment), 1.0);
    }
}

TEST(PhasorModule, OneHertzWrapsAfterARateOfSamples)
{
    PhasorGraph g(44100.0f, 1.0f);
    Channel phase = g.f.RunBlocks(44300, 256)[0];
    int wrapAt = -1;
    for (int k = 1; k < 44300 && wrapAt < 0; ++k)
        if (phase[k] < phase[k - 1])
            wrapAt = k;
    // Adding 1/44100 in single precision near 1 rounds down: the wrap comes a few dozen samples late.
    EXPECT_NEAR(wrapAt, 44100, 40);
    EXPECT_LT(phase[wrapAt], 1e-3f); // the remainder carries over
}

TEST(PhasorModule, KeepsItsIncrementForTinyFrequencyChanges)
{
    PhasorGraph g(44100.0f, 1000.0f);
    const float increment = g.f.Run(64)[1][0];
    g.Source()->SetConstant(1000.00003f);
    EXPECT_EQ(g.f.Run(64)[1][0], increment);
    g.Source()->SetConstant(1000.5f);
    EXPECT_NEAR(g.f.Run(64)[1][0], 1000.5 / 44100.0, 1e-8);
}

TEST(PhasorModule, RecomputesItsIncrementAfterARateChange)
{
    // Neighbouring high rates too: 1 / 88200 and 1 / 96000 differ by less than 1e-6.
    const float rates[][2] = {{44100.0f, 48000.0f}, {88200.0f, 96000.0f}, {192000.0f, 176400.0f}};
    for (const auto& r : rates)
    {
        SCOPED_TRACE(r[1]);
        PhasorGraph g(r[0], 1000.0f);
        EXPECT_NEAR(g.f.Run(64)[1][0], 1000.0 / r[0], 1e-8);
        g.f.Stream().SetSampleRate(r[1]);
        EXPECT_NEAR(g.f.Run(64)[1][0], 1000.0 / r[1], 1e-8);
    }
}

TEST(PhasorModule, FollowsAVaryingFrequencySampleBySample)
{
    PhasorGraph g(1000.0f, 0.0f);
    Channel frequency = {100.0f, 100.0f, 250.0f, 0.0f, 0.0f, -400.0f, 100.0f, 900.0f, 10.0f};
    g.Source()->SetSignal(frequency);
    Channels out = g.f.Run(9);
    double phase = 0.0;
    for (int i = 0; i < 9; ++i)
    {
        const double increment = std::min(std::fabs(frequency[i]) / 1000.0, 0.5);
        EXPECT_NEAR(out[1][i], increment, 1e-7) << i;
        EXPECT_NEAR(out[0][i], phase, 1e-6) << i;
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    EXPECT_FALSE(g.f.Module(ct_post, 1)->IsOutputConstant(1));
}

TEST(LfoModule, ShapeValuesAtPhases)
{
    struct Case
    {
        int shape;
        float phase;
        float expected;
    };
    // The sine is a pair of parabolas: 0.75 at phase 0.125 where sin would give 0.7071.
    const Case cases[] = {
        {1, 0.0f, 0.0f},   {1, 0.125f, 0.75f}, {1, 0.25f, 1.0f},     {1, 0.5f, 0.0f},
        {1, 0.75f, -1.0f}, {1, 1.0f, 0.0f},    {2, 0.0f, -1.0f},     {2, 0.25f, 0.0f},
        {2, 0.5f, 1.0f},   {2, 0.75f, 0.0f},   {2, 0.999f, -0.996f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " phase " << c.phase);
        PhasorGraph g(44100.0f, 0.0f);
        g.f.Connect(ct_post, 2, 0, ct_post, 10); // the LFO reads the source directly
        g.Source()->SetConstant(c.phase);
        if (c.shape != 2)
            g.f.Post(Shape(c.shape)); // the triangle is the default
        Channel out = g.f.Run(16)[2];
        EXPECT_NEAR(out[15], c.expected, 1e-6);
        EXPECT_TRUE(g.f.Module(ct_post, 2)->IsOutputConstant(0) || c.phase == 0.0f);
    }
}

TEST(LfoModule, SmoothedShapesApproachTheirTargets)
{
    // Smoothed square: from -1 towards +1 by 20 % of the distance per sample after the phase crosses 0.5.
    PhasorGraph g(44100.0f, 0.0f);
    g.f.Connect(ct_post, 2, 0, ct_post, 10);
    Channel phase(300, 0.4f);
    for (int i = 200; i < 300; ++i)
        phase[i] = 0.6f;
    g.Source()->SetSignal(phase);
    g.f.Post(Shape(3));
    Channel out = g.f.Run(300)[2];
    EXPECT_NEAR(out[199], -1.0f, 2e-7);
    for (int k = 1; k <= 20; ++k)
        EXPECT_NEAR(out[199 + k], -1.0 + 2.0 * (1.0 - std::pow(0.8, k)), 1e-5) << k;

    // Smoothed ramp starts from the last output of the previous shape: y = p + (2x - 1 - p) / 4.
    g.Source()->SetConstant(1.0f);
    g.f.Post(Shape(0));
    Channel ramp = g.f.Run(10)[2];
    const double start = out[299];
    for (int k = 1; k <= 10; ++k)
        EXPECT_NEAR(ramp[k - 1], 1.0 + (start - 1.0) * std::pow(0.75, k), 1e-5) << k;
}

TEST(LfoModule, UnconnectedInputIsSilentAndUnknownShapesAreKept)
{
    EngineFixture f(44100.0f);
    f.Add(ct_post, mt_lfo, 2);
    f.BindOutput(0, 2);
    EXPECT_EQ(f.Run(8, {}, 5.0f)[0], Channel(8, 0.0f));
    CModule* lfo = f.Module(ct_post, 2);
    EXPECT_TRUE(lfo->IsOutputSilent(0));
    EXPECT_EQ(lfo->GetOutputBuffer(0)[7], -1.0f); // the triangle at phase 0, unread

    EXPECT_TRUE(lfo->HandleEvent(Shape(7)));
    f.Run(8);
    EXPECT_EQ(lfo->GetOutputBuffer(0)[7], -1.0f); // still the triangle
    EXPECT_TRUE(lfo->HandleEvent(Shape(1)));
    f.Run(8);
    EXPECT_EQ(lfo->GetOutputBuffer(0)[7], 0.0f); // the sine at phase 0
    EXPECT_FALSE(lfo->HandleEvent(MakeTestEvent(et_setValue, ct_post, 2)));
}
