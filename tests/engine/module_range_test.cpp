/*
 * Checks four modules that keep or pick values within a range: wrap, bounds, selectIn and
 * sampleAndHold. Each test builds a ModuleGraph around one module type with fed inputs, sends
 * parameter events, runs samples and compares the first output channel with expected values.
 * Output flags are read from g.Flags() after the run. Wrap output is checked against Folded, a
 * reference computed in double precision. The other modules are checked against literal tables,
 * and a last test requires every output sample to be a number for each hostile setting.
 */
#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// Flag triples that g.Flags() is compared with. kSilent sets kConstant's second field as well as
// its own first one.
constexpr OutFlags kSilent{true, true, false};
constexpr OutFlags kConstant{false, true, false};
constexpr OutFlags kAudio{false, false, true};

// Reference: the fold into [0, m) (or (m, 0]), written from the remainder of floor division.
double Folded(double x, double m)
{
    // A zero modulus leaves x unchanged, which is what the modulus 0 case expects of the module.
    if (m == 0)
        return x;
    // The remainder takes the sign of m. For x = -0.25 and m = 1, floor(-0.25) = -1, giving 0.75.
    // For x = 0.25 and m = -1, floor(-0.25) = -1, giving -0.75.
    double r = x - std::floor(x / m) * m;
    // For x = -1 and m = 1, r is 0, so it becomes 1, while x = 1 stays 0. For x = 3 and m = -1, r
    // is 0 and becomes -1.
    if (x * m < 0 && r == 0)
        r = m; // a negative exact multiple lands on m, not 0
    return r;
}
} // namespace

TEST(WrapModule, FoldsIntoOnePeriodOfTheModulus)
{
    struct Case
    {
        float modulus;
        Channel in;
    };
    // The cases cover positive, negative, zero and non-unit moduli, exact multiples of both signs,
    // and inputs far outside one period (1e5 with 2.5, 1e6 with 0).
    const Case cases[] = {
        {1.0f, {2.25f, -0.25f, -1.0f, 1.0f, 0.0f, 7.5f, -3.75f}},
        {-1.0f, {0.25f, -0.25f, 1.0f, -2.5f, 3.0f}},
        {0.0f, {2.25f, -0.25f, 1e6f}},
        {2.5f, {6.0f, -6.0f, 2.5f, -2.5f, 1e5f}},
    };
    for (const Case& c : cases)
    {
        ModuleGraph g(mt_wrap, {Feed::Wave(c.in)});
        g.Send(et_setValue, c.modulus);
        const int n = static_cast<int>(c.in.size());
        Channel out = g.f.Run(n)[0];
        // A varying input is flagged audio rate for every modulus, including 0.
        EXPECT_EQ(g.Flags(), kAudio);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(out[i], Folded(c.in[i], c.modulus), 1e-5) << c.modulus << " " << c.in[i];
    }
    // A constant -0.25 with no modulus sent comes out 0.75, as Folded(-0.25, 1) gives, and stays
    // flagged constant.
    ModuleGraph g(mt_wrap, {Feed::Of(-0.25f)});
    EXPECT_EQ(g.f.Run(8)[0], Channel(8, 0.75f));
    EXPECT_EQ(g.Flags(), kConstant);
    ModuleGraph quiet(mt_wrap, {Feed::Quiet()});
    quiet.f.Run(8);
    EXPECT_EQ(quiet.Flags(), kSilent);
}

TEST(BoundsModule, LimitsToTheBoundsEvenWhenCrossed)
{
    struct Case
    {
        float lower, upper;
        Channel in;
        Channel expected;
    };
    // In the crossed case (lower 1, upper 0), inputs above both bounds give the upper bound.
    // Inputs at or below the lower bound give the lower bound. A NaN input gives the lower bound
    // in the first case.
    const Case cases[] = {
        {-1.0f,
         1.0f,
         {1.5f, -3.0f, 0.25f, 1.0f, -1.0f, std::nanf("")},
         {1.0f, -1.0f, 0.25f, 1.0f, -1.0f, -1.0f}},
        {0.5f, 2.0f, {0.0f, 3.0f, 1.0f}, {0.5f, 2.0f, 1.0f}},
        {1.0f, 0.0f, {2.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        ModuleGraph g(mt_bounds, {Feed::Wave(c.in)});
        g.Send(et_setLowerBound, c.lower);
        g.Send(et_setUpperBound, c.upper);
        Channel out = g.f.Run(static_cast<int>(c.in.size()))[0];
        EXPECT_EQ(out, c.expected);
    }
    // A silent input is silent while 0 lies within the bounds, else the constant limit of 0.
    for (float lower : {-1.0f, 0.5f})
    {
        ModuleGraph g(mt_bounds, {Feed::Quiet()});
        g.Send(et_setLowerBound, lower);
        Channel out = g.f.Run(8)[0];
        // The upper bound keeps its default here, and only the lower bound of 0.5 excludes 0.
        EXPECT_EQ(g.Flags(), lower > 0 ? kConstant : kSilent);
        EXPECT_EQ(out, Channel(8, lower > 0 ? lower : 0.0f));
    }
}

TEST(SelectInModule, SwitchesAtOneHalf)
{
    const Channel a = TestWave(8);
    const Channel b = {10, 11, 12, 13, 14, 15, 16, 17};
    const Channel selector = {0.0f, 0.5f, 0.4999f, 1.0f, std::nanf(""), -3.0f, 0.6f, 0.2f};
    ModuleGraph g(mt_selectIn, {Feed::Wave(a), Feed::Wave(b), Feed::Wave(selector)});
    Channel out = g.f.Run(8)[0];
    // A selector of exactly 0.5 or NaN picks B, since neither compares below 0.5. A selector of -3
    // picks A.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], selector[i] < 0.5f ? a[i] : b[i]) << i;

    // With B unconnected, the value set by et_setValue takes B's place wherever the selector is
    // 0.5 or above.
    ModuleGraph value(mt_selectIn, {Feed::Wave(a), Feed::Unconnected(), Feed::Wave(selector)});
    value.Send(et_setValue, 0.7f);
    out = value.f.Run(8)[0];
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], selector[i] < 0.5f ? a[i] : 0.7f) << i;
}

TEST(SelectInModule, FlagsAndBlockForms)
{
    const Channel w = TestWave(300);
    struct Case
    {
        const char* name;
        Feed a, b, selector;
        float value;
        OutFlags flags;
        float expectedConstant; // NaN: expect the wave
    };
    const float wave = std::nanf("");
    const Case cases[] = {
        {"value 0.7 for a silent A", Feed::Quiet(), {}, Feed::Of(1.0f), 0.7f, kConstant, 0.7f},
        {"value 0 for a silent A is silence", Feed::Quiet(), {}, Feed::Of(1.0f), 0.0f, kSilent, 0.0f},
        {"constant A, audio-rate B", Feed::Of(2.0f), Feed::Wave(w), Feed::Of(1.0f), 0.0f, kAudio, wave},
        {"selector constant low copies A", Feed::Wave(w), Feed::Of(5.0f), Feed::Of(0.0f), 0.0f, kAudio, wave},
        {"selector constant high fills the value", Feed::Wave(w), {}, Feed::Of(0.9f), 3.0f, kAudio, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModuleGraph g(mt_selectIn, {c.a, c.b, c.selector});
        g.Send(et_setValue, c.value);
        // Running 300 samples in sub-blocks of 128 crosses block boundaries, so each case runs
        // over more than one sub-block.
        Channel out = g.f.RunBlocks(300, 128)[0];
        EXPECT_EQ(g.Flags(), c.flags);
        for (int i = 0; i < 300; ++i)
        {
            // Wave cases recompute the selection per sample from the feeds themselves, using c.a,
            // c.b and c.selector at index i.
            const float expected = std::isnan(c.expectedConstant)
                                       ? (c.selector.At(i) < 0.5f ? c.a.At(i) : c.b.At(i))
                                       : c.expectedConstant;
            ASSERT_EQ(out[i], expected) << i;
        }
    }
}

TEST(SampleAndHoldModule, SamplesOnARiseThroughTheThreshold)
{
    const Channel signal = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case
    {
        float threshold;
        Channel trigger;
        Channel expected;
    };
    // A sample is taken only when the trigger goes from at or below the threshold to above it.
    // With threshold 0, index 1 (0.5) samples 2 and index 7 (1 after 0) samples 8, while index 0
    // holds 0. With threshold 0.5, a trigger equal to 0.5 never samples, and 0.9 after NaN does
    // not sample either.
    const Case cases[] = {
        {0.0f, {0, 0.5f, 1, 0.2f, 0.7f, 0, 0, 1}, {0, 2, 2, 2, 2, 2, 2, 8}},
        {0.5f, {0.5f, 0.6f, 0.2f, 0.5f, 0.4f, std::nanf(""), 0.9f, 1}, {0, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases)
    {
        ModuleGraph g(mt_sampleAndHold, {Feed::Wave(signal), Feed::Wave(c.trigger)});
        g.Send(et_setValue, c.threshold);
        EXPECT_EQ(g.f.Run(8)[0], c.expected) << c.threshold;
    }
}

TEST(SampleAndHoldModule, ARiseAcrossSubBlocksSamplesAtTheFirstSampleOfTheNext)
{
    Channel trigger(128, 0.0f);
    for (int i = 64; i < 128; ++i)
        trigger[i] = 1.0f;
    const Channel signal = TestWave(128);
    ModuleGraph g(mt_sampleAndHold, {Feed::Wave(signal), Feed::Wave(trigger)});
    // Sub-blocks of 64 make the trigger's rise fall exactly on the first sample of the second
    // sub-block.
    Channel out = g.f.RunBlocks(128, 64)[0];
    EXPECT_EQ(out[63], 0.0f);
    EXPECT_EQ(out[64], signal[64]);
    EXPECT_EQ(out[127], signal[64]);
}

TEST(SampleAndHoldModule, AConstantTriggerHoldsAConstantAndStillSamplesItsRise)
{
    const Channel w = TestWave(256);
    ModuleGraph g(mt_sampleAndHold, {Feed::Wave(w), Feed::Quiet()});
    g.f.Run(32);
    EXPECT_EQ(g.Flags(), kConstant); // nothing held yet, but the trigger may rise at the first sample
    // The trigger feed is the test source with id 11 in the post chain, and changing its constant
    // changes the trigger for later runs.
    auto* trigger = g.f.Get<CTestSource>(ct_post, 11);
    trigger->SetConstant(1.0f); // a rise at the first sample of the next sub-block
    Channel out = g.f.Run(32)[0];
    EXPECT_EQ(g.Flags(), kConstant);
    EXPECT_EQ(out, Channel(32, w[32]));
    out = g.f.Run(32)[0]; // stays above: nothing new
    EXPECT_EQ(out, Channel(32, w[32]));
    trigger->SetConstant(0.0f);
    g.f.Run(32);
    trigger->SetConstant(1.0f);
    out = g.f.Run(32)[0];
    EXPECT_EQ(g.Flags(), kConstant);
    // Runs of 32 put the second rise at sample 128, the first sample of the fifth run, so w[128]
    // is held.
    EXPECT_EQ(out, Channel(32, w[128]));
}

TEST(RangeModules, HostileSettingsNeverGiveNaN)
{
    const Channel w = TestWave(64);
    for (float value : HostileValues())
    {
        for (int type : {mt_wrap, mt_selectIn, mt_sampleAndHold})
        {
            // All three types get the same feeds. For selectIn, the constant selector 1 picks the
            // hostile value set by et_setValue.
            ModuleGraph g(type, {Feed::Wave(w), Feed::Unconnected(), Feed::Of(1.0f)});
            g.Send(et_setValue, value);
            EXPECT_TRUE(AllNumbers(g.f.Run(64)[0])) << type << " " << value;
        }
        ModuleGraph g(mt_bounds, {Feed::Wave(w)});
        g.Send(et_setLowerBound, value);
        // Sending value and -value makes the bounds cross for every nonzero hostile value.
        g.Send(et_setUpperBound, -value);
        EXPECT_TRUE(AllNumbers(g.f.Run(64)[0])) << value;
    }
}
