/*
 * Tests the delay module against a reference that keeps every input sample and interpolates at n
 * minus the delay in samples. DelayGraph builds the graph with the fixture at rate 0, then sends
 * the maximum-delay command, then sets the rate. The line length follows from both: 20 ms at 48000
 * Hz gives 960 samples. Cases cover impulse positions for each interpolator, modulated delays,
 * non-finite or huge totals, rate changes, reset, chain enabling, missing line or interpolator,
 * and the per-sample run inside a feedback loop.
 */
#include "engine/module/kzf_module_delay.h"
#include "engine/module/kzf_moduleregistry.h"
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qtest;

namespace
{
constexpr int kDelayId = 10016; // the id that module commands reach

// Reference: every input kept, read at (n - delay samples) with the chosen interpolation; samples
// before the start are 0. Valid while the read stays within the last line length of samples.
double Reference(const Channel& x, long n, double delaySamples, int interpolator)
{
    // Indices before 0 or after n read as zero, so reads ahead of the newest sample find silence.
    // That matches the module only while the line still holds zeros there.
    auto at = [&](long i) { return i >= 0 && i <= n ? static_cast<double>(x[i]) : 0.0; };
    const double position = static_cast<double>(n) - delaySamples;
    // floor rather than truncation keeps t in [0, 1) for negative positions: -0.5 gives i = -1 and
    // t = 0.5.
    const long i = static_cast<long>(std::floor(position));
    const double t = position - static_cast<double>(i);
    if (interpolator == 0)
        return at(i);
    if (interpolator == 1)
        return (1.0 - t) * at(i) + t * at(i + 1);
    // For an impulse at t = 0.5 these weights come out to -0.0625, 0.5625, 0.5625, -0.0625, which
    // is the cubic half-sample case below.
    const double ym = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
    // Catmull-Rom through ym, y0, y1, y2.
    return y0 +
           0.5 * t * (y1 - ym + t * (2.0 * ym - 5.0 * y0 + 4.0 * y1 - y2 + t * (3.0 * (y0 - y1) + y2 - ym)));
}

// Signal source 1 and modulation source 2 -> delay 10016 -> host output 0, all in the post chain. The
// line is sized for maxMs at the given rate.
struct DelayGraph
{
    DelayGraph(float rate, int maxMs, bool modulated = false) : f(0.0f)
    {
        f.Add(ct_post, kTestSourceType, 1);
        f.Add(ct_post, mt_delay, kDelayId);
        f.Connect(ct_post, kDelayId, 0, ct_post, 1);
        if (modulated)
        {
            f.Add(ct_post, kTestSourceType, 2);
            f.Connect(ct_post, kDelayId, 1, ct_post, 2);
        }
        f.BindOutput(0, kDelayId);
        f.Stream().SendModuleCommand(ct_post, CModuleCommand{0, maxMs});
        f.Stream().SetSampleRate(rate);
    }
    CTestSource* Input() { return f.Get<CTestSource>(ct_post, 1); }
    CTestSource* Modulation() { return f.Get<CTestSource>(ct_post, 2); }
    CModule_Delay* Delay() { return f.Get<CModule_Delay>(ct_post, kDelayId); }
    EngineFixture f;
};
} // namespace

TEST(DelayModule, ImpulsePositionsAndInterpolation)
{
    struct Case
    {
        const char* name;
        float delayMs;
        int interpolator;                            // -1: the default (cubic)
        std::vector<std::pair<int, float>> expected; // nonzero output samples
    };
    // At 48 samples per ms: 0.21875 ms is 10.5 samples. 20.5 ms is 984 samples, which wraps to 24
    // in the 960-sample line. -0.5 ms reads 24 samples ahead, so the impulse written at index 0 is
    // read when the write position is 936.
    const Case cases[] = {
        {"1 ms", 1.0f, -1, {{48, 1.0f}}},
        {"0 ms reads the sample just written", 0.0f, -1, {{0, 1.0f}}},
        {"half a sample, cubic", 0.21875f, -1, {{9, -0.0625f}, {10, 0.5625f}, {11, 0.5625f}, {12, -0.0625f}}},
        {"half a sample, linear", 0.21875f, 1, {{10, 0.5f}, {11, 0.5f}}},
        {"half a sample, truncated", 0.21875f, 0, {{11, 1.0f}}},
        {"longer than the line wraps", 20.5f, -1, {{24, 1.0f}}}, // 984 samples in a 960 line
        {"negative reads ahead", -0.5f, -1, {{936, 1.0f}}},      // -24 samples
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayGraph g(48000.0f, 20);
        ASSERT_EQ(g.Delay()->GetLineLength(), 960);
        g.Input()->SetSignal(Impulse(1100));
        g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, c.delayMs));
        // Interpolator 0 truncates, 1 is linear and 2 is cubic; a case with -1 leaves the default.
        if (c.interpolator >= 0)
            g.f.Post(ModuleEvent(et_setInterpolator, ct_post, kDelayId, 0.0f, c.interpolator));
        Channel out = g.f.RunBlocks(1100, 200)[0];
        Channel expected(1100, 0.0f);
        for (auto [at, value] : c.expected)
            expected[at] = value;
        for (int k = 0; k < 1100; ++k)
            ASSERT_NEAR(out[k], expected[k], 1e-6) << "sample " << k;
    }
}

TEST(DelayModule, FollowsAReferenceLineWithModulation)
{
    struct Case
    {
        const char* name;
        float delayMs;
        bool audioRateModulation;
        float modulationMs;
        int interpolator;
    };
    const Case cases[] = {
        {"constant modulation", 3.3f, false, 1.27f, 2},
        {"audio-rate modulation", 2.0f, true, 0.0f, 2},
        {"audio-rate modulation, linear", 2.0f, true, 0.0f, 1},
        {"unconnected modulation", 7.77f, false, 0.0f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayGraph g(44100.0f, 15, true);
        const int n = 3000;
        const Channel x = Noise(n, 12345u);
        Channel modulation(n);
        for (int k = 0; k < n; ++k)
            modulation[k] =
                c.audioRateModulation ? 1.5f * static_cast<float>(std::sin(k * 0.01)) : c.modulationMs;
        g.Input()->SetSignal(x);
        if (c.audioRateModulation)
            g.Modulation()->SetSignal(modulation);
        else
            g.Modulation()->SetConstant(c.modulationMs);
        g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, c.delayMs));
        // Interpolator 2, cubic, is the default, so only the linear case sends the event.
        if (c.interpolator != 2)
            g.f.Post(ModuleEvent(et_setInterpolator, ct_post, kDelayId, 0.0f, c.interpolator));
        Channel out = g.f.RunBlocks(n, 256)[0];
        for (long k = 0; k < n; ++k)
        {
            // Total delay in samples: (modulation + delay) ms x 44.1. Example: 3.3 + 1.27 = 4.57
            // ms gives about 201.5 samples.
            const double samples = (static_cast<double>(modulation[k]) + c.delayMs) * 44.1;
            ASSERT_NEAR(out[k], Reference(x, k, samples, c.interpolator), 2e-4) << "sample " << k;
        }
    }
}

TEST(DelayModule, NonFiniteOrHugeDelaysStayInsideTheLine)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float delayMs, modulationMs;
        bool readsInput; // a non-finite total counts as delay 0
    };
    const Case cases[] = {
        {"NaN delay", nan, 0.0f, true},
        {"infinite delay", inf, 0.0f, true},
        {"infinite modulation", 1.0f, -inf, true},
        {"inf - inf", inf, -inf, true},
        {"NaN modulation", 1.0f, nan, true},
        {"huge delay", 3e38f, 0.0f, false},
        {"huge negative modulation", 0.0f, -1e30f, false},
        {"beyond int range", 1e12f, 0.0f, false},
    };
    // Each case runs with the modulation held constant and again fed at audio rate.
    for (bool audioRate : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (audioRate ? ", audio-rate" : ", constant"));
            DelayGraph g(48000.0f, 20, true);
            const Channel x = Noise(1000, 12345u);
            g.Input()->SetSignal(x);
            if (audioRate)
                g.Modulation()->SetSignal(Channel(1000, c.modulationMs));
            else
                g.Modulation()->SetConstant(c.modulationMs);
            g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, c.delayMs));
            Channel out = g.f.RunBlocks(1000, 256)[0];
            for (int k = 0; k < 1000; ++k)
            {
                // The NaN, infinite and inf - inf totals must read as delay 0 and return the input
                // unchanged. Huge finite totals need only give finite, bounded reads from
                // somewhere in the line.
                ASSERT_TRUE(std::isfinite(out[k])) << k;
                ASSERT_LE(std::fabs(out[k]), 1.25f) << k; // an interpolated read of the line
                if (c.readsInput)
                    ASSERT_EQ(out[k], x[k]) << k;
            }
        }
    }
}

TEST(DelayModule, RateChangeReallocatesAndClearsTheLine)
{
    DelayGraph g(44100.0f, 20);
    // 20 ms at 44100 Hz is 882 samples. With a 5 ms delay, 400 samples of 1.0 fill the part of the
    // line that is read next.
    EXPECT_EQ(g.Delay()->GetLineLength(), 882);
    g.Input()->SetSignal(Channel(400, 1.0f));
    g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, 5.0f));
    g.f.Run(400);

    // A rate that gives the same length keeps the line and its contents.
    g.f.Stream().SetSampleRate(44100.02f);
    EXPECT_EQ(g.f.Run(1)[0][0], 1.0f);

    g.f.Stream().SetSampleRate(48000.0f);
    EXPECT_EQ(g.Delay()->GetLineLength(), 960);
    EXPECT_EQ(g.f.Run(300)[0], Channel(300, 0.0f)); // history gone, input now silent
}

TEST(DelayModule, ResetAndEnablingClearTheLine)
{
    {
        DelayGraph g(48000.0f, 10);
        g.Input()->SetSignal(Channel(100, 1.0f));
        g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, 1.0f));
        g.f.Run(100);
        // Without the reset, the 48-sample delay would replay the last input ones at the start of
        // this run.
        g.f.Post(MakeTestEvent(et_reset, ct_post, kDelayId));
        EXPECT_EQ(g.f.Run(100)[0], Channel(100, 0.0f));
    }
    {
        // The delay runs in the dynamic chain and a recorder in the post chain carries its output
        // to host output 0.
        EngineFixture f(0.0f);
        ASSERT_TRUE(f.CreateVoiceChains());
        f.Add(ct_dynamic, kTestSourceType, 1);
        f.Add(ct_dynamic, mt_delay, kDelayId);
        f.Connect(ct_dynamic, kDelayId, 0, ct_dynamic, 1);
        f.Add(ct_post, kTestRecorderType, 2);
        f.Connect(ct_post, 2, 0, ct_dynamic, kDelayId);
        f.BindOutput(0, 2);
        f.Stream().SendModuleCommand(ct_dynamic, CModuleCommand{0, 10});
        f.Stream().SetSampleRate(48000.0f);
        f.EnableChain(ct_dynamic, true);
        f.Get<CTestSource>(ct_dynamic, 1)->SetSignal(Channel(100, 1.0f));
        f.Post(ModuleEvent(et_setValue, ct_dynamic, kDelayId, 1.0f));
        // Sample 99 reads input 51 through the 48-sample delay.
        EXPECT_EQ(f.Run(100)[0][99], 1.0f);
        f.EnableChain(ct_dynamic, false);
        // Disabling and re-enabling the chain must clear the line; otherwise the first 48 samples
        // would replay ones.
        f.EnableChain(ct_dynamic, true);
        EXPECT_EQ(f.Run(48)[0], Channel(48, 0.0f));
    }
}

TEST(DelayModule, WithoutLineOrInterpolatorItIsSilent)
{
    EngineFixture f(48000.0f);
    f.Add(ct_post, kTestSourceType, 1);
    f.Get<CTestSource>(ct_post, 1)->SetSignal(Channel(64, 1.0f));
    f.Add(ct_post, mt_delay, kDelayId);
    f.Connect(ct_post, kDelayId, 0, ct_post, 1);
    f.BindOutput(0, kDelayId);
    // No maximum-delay command was sent, so there is no line and the output stays silent.
    EXPECT_EQ(f.Run(64, {}, 7.0f)[0], Channel(64, 0.0f)); // no maximum delay: no line

    DelayGraph g(48000.0f, 10);
    g.Input()->SetSignal(Impulse(300, 160));
    g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, 1.0f));
    // Interpolator 3 is accepted but produces silence.
    EXPECT_TRUE(g.f.Apply(ModuleEvent(et_setInterpolator, ct_post, kDelayId, 0.0f, 3)));
    EXPECT_EQ(g.f.Run(150, {}, 7.0f)[0], Channel(150, 0.0f));
    EXPECT_TRUE(g.f.Apply(ModuleEvent(et_setInterpolator, ct_post, kDelayId, 0.0f, 2)));
    // These 100 samples cover 150 to 249, so the impulse at 160 delayed by 48 samples lands at
    // index 58.
    EXPECT_EQ(g.f.Run(100)[0], Impulse(100, 58));
    // et_setSize is refused by the delay.
    EXPECT_FALSE(g.f.Apply(ModuleEvent(et_setSize, ct_post, kDelayId, 0.0f, 1)));
}

TEST(DelayModule, PerSampleRunAddsTheAntiDenormalOffset)
{
    // Recorder 3 sums the source and the delay; the delay reads the recorder: a feedback loop.
    DelayGraph g(48000.0f, 10);
    g.f.Add(ct_post, kTestRecorderType, 3);
    g.f.Connect(ct_post, 3, 0, ct_post, 1);
    g.f.Connect(ct_post, 3, 1, ct_post, kDelayId);
    g.f.Connect(ct_post, kDelayId, 0, ct_post, 3);
    g.f.Post(ModuleEvent(et_setValue, ct_post, kDelayId, 1.0f));
    g.Input()->SetSignal(Impulse(64));
    Channel out = g.f.Run(40)[0];
    // The feedback loop makes the delay run sample by sample. With a 48-sample delay, none of the
    // first 40 outputs reaches the impulse, so each output is just the 1e-8 offset.
    EXPECT_TRUE(g.Delay()->GetZMode());
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(out[k], 1e-8f) << k; // the line holds zeros so far
}
