/*
 * Checks the stereo widening and linear crossfade modules against their laws, with the control on
 * input 2 given three ways: an event offset alone, a constant source, or an audio-rate source.
 * ThreeInputGraph places module 1 in the post chain and binds its outputs to host outputs. Feed
 * adds a test source at id 10 plus the input number and wires it in, and SetControl picks one of
 * the three paths. The tests cover the width law (a mix for w ≤ 1, L - kR and R - kL with k = (w -
 * 1)/(w + 1) above it) and the clamped crossfade weight. They also cover silent inputs and a
 * control that changes every sample.
 */
#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qtest;

namespace
{
// How a control input (width or position) is given.
enum class Control
{
    Offset,   // et_setValue only, input unconnected
    Constant, // a constant source, offset 0
    Signal,   // an audio-rate source, offset 0
};

// Sources 10, 11, 12 feed inputs 0, 1, 2 of module 1 in the post chain; host outputs 0 and 1 carry
// its outputs.
struct ThreeInputGraph
{
    explicit ThreeInputGraph(int type, int outputs) : f(44100.0f)
    {
        f.Add(ct_post, type, 1);
        // Host output i carries output i of module 1.
        for (int i = 0; i < outputs; ++i)
            f.BindOutput(i, 1, i);
    }
    CTestSource* Feed(int input)
    {
        f.Add(ct_post, kTestSourceType, 10 + input);
        // Connects the new source to the given input of module 1.
        f.Connect(ct_post, 1, input, ct_post, 10 + input);
        return f.Get<CTestSource>(ct_post, 10 + input);
    }
    // defaultOffset is the module's own offset. When it is nonzero (0.5 for the crossfade), it is
    // set to 0 first so that the source value alone sets the control.
    void SetControl(Control control, float value, float defaultOffset)
    {
        if (control == Control::Offset)
        {
            f.Post(ValueEvent(ct_post, 1, value));
            return;
        }
        if (defaultOffset != 0.0f)
            f.Post(ValueEvent(ct_post, 1, 0.0f));
        // The signal path feeds the same value on each of 64 samples, but through a per-sample
        // source instead of a constant one.
        if (control == Control::Constant)
            Feed(2)->SetConstant(value);
        else
            Feed(2)->SetSignal(Channel(64, value));
    }
    CModule* Module() { return f.Module(ct_post, 1); }
    EngineFixture f;
};
} // namespace

TEST(WidenStereoModule, WidthLaw)
{
    struct Case
    {
        float width, left, right; // outputs for (L, R) = (1, 0)
    };
    // w = 0.5 gives (1.5/2, 0.5/2) = (0.75, 0.25). w = 3 gives k = 2/4, so R = -0.5. w = 10 gives
    // k = 9/11 = 0.818182. w = -1 uses the mix branch and gives (0, 1).
    const Case cases[] = {
        {0.0f, 0.5f, 0.5f},  {0.5f, 0.75f, 0.25f},      {1.0f, 1.0f, 0.0f},
        {3.0f, 1.0f, -0.5f}, {10.0f, 1.0f, -0.818182f}, {-1.0f, 0.0f, 1.0f},
    };
    for (Control control : {Control::Offset, Control::Constant, Control::Signal})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "width " << c.width << " given as " << static_cast<int>(control));
            ThreeInputGraph g(mt_widenStereo, 2);
            g.Feed(0)->SetSignal(Channel(64, 1.0f));
            g.Feed(1)->SetSignal(Channel(64, 0.0f));
            // The width's default offset is 0, so no zeroing event is posted.
            g.SetControl(control, c.width, 0.0f);
            Channels out = g.f.Run(64);
            EXPECT_NEAR(out[0][63], c.left, 1e-6);
            EXPECT_NEAR(out[1][63], c.right, 1e-6);
        }
    }
    // A pair that is not symmetric: w = 3 gives L - R/2 and R - L/2.
    ThreeInputGraph g(mt_widenStereo, 2);
    g.Feed(0)->SetSignal(Channel(64, 0.8f));
    g.Feed(1)->SetSignal(Channel(64, -0.3f));
    g.f.Post(ValueEvent(ct_post, 1, 3.0f));
    Channels out = g.f.Run(64);
    // k = 0.5: 0.8 - 0.5 × (-0.3) = 0.95 and -0.3 - 0.5 × 0.8 = -0.7.
    EXPECT_NEAR(out[0][10], 0.8 + 0.15, 1e-6);
    EXPECT_NEAR(out[1][10], -0.3 - 0.4, 1e-6);
    // Both outputs are audio rate because both inputs are per-sample signals.
    EXPECT_TRUE(g.Module()->IsOutputAudioRate(0));
    EXPECT_TRUE(g.Module()->IsOutputAudioRate(1));
}

TEST(WidenStereoModule, SilentInputs)
{
    // Unconnected width, offset 0: both outputs carry the mean.
    ThreeInputGraph mono(mt_widenStereo, 2);
    mono.Feed(0)->SetSignal(Channel(8, 0.6f));
    mono.Feed(1)->SetSignal(Channel(8, 0.2f));
    Channels out = mono.f.Run(8);
    // Width 0 gives each output (0.6 + 0.2)/2.
    EXPECT_NEAR(out[0][3], 0.4, 1e-7);
    EXPECT_NEAR(out[1][3], 0.4, 1e-7);

    // Only the right input silent, width 1: left passes, right stays 0.
    ThreeInputGraph one(mt_widenStereo, 2);
    one.Feed(0)->SetSignal(Channel(8, 0.6f));
    one.Feed(1)->SetSilent();
    one.f.Post(ValueEvent(ct_post, 1, 1.0f));
    out = one.f.Run(8);
    // Width 1 makes the law the identity, so left copies 0.6 and the silent right reads 0.
    EXPECT_EQ(out[0], Channel(8, 0.6f));
    EXPECT_EQ(out[1], Channel(8, 0.0f));

    // Both silent: both outputs silent.
    ThreeInputGraph none(mt_widenStereo, 2);
    // Input 1 stays unconnected here; with input 0 silent, both outputs must report silent.
    none.Feed(0)->SetSilent();
    none.f.Post(ValueEvent(ct_post, 1, 2.0f));
    out = none.f.Run(8, {}, 3.0f);
    EXPECT_EQ(out[0], Channel(8, 0.0f));
    EXPECT_TRUE(none.Module()->IsOutputSilent(0));
    EXPECT_TRUE(none.Module()->IsOutputSilent(1));
    // The widen module refuses et_setSize, so HandleEvent returns false.
    EXPECT_FALSE(none.Module()->HandleEvent(MakeTestEvent(et_setSize, ct_post, 1)));
}

TEST(LinearCrossfadeModule, PositionClampsAndBlends)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float position;
        float expectedX; // weight of B
    };
    // Clamping: -0.2 gives 0, 1.7 gives 1, and NaN gives 0. Positions within 1e-6 of an end copy
    // that input exactly.
    const Case cases[] = {
        {"middle", 0.5f, 0.5f},           {"quarter", 0.25f, 0.25f},  {"below 0", -0.2f, 0.0f},
        {"above 1", 1.7f, 1.0f},          {"NaN reads 0", nan, 0.0f}, {"near 1 copies B", 1.0000005f, 1.0f},
        {"near 0 copies A", 5e-7f, 0.0f},
    };
    Channel a(64), b(64);
    for (int i = 0; i < 64; ++i)
    {
        // A rises from -0.3 and B falls from 0.5, so a swapped pair of inputs would show.
        a[i] = 0.01f * static_cast<float>(i) - 0.3f;
        b[i] = 0.5f - 0.02f * static_cast<float>(i);
    }
    for (Control control : {Control::Offset, Control::Constant, Control::Signal})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", given as " << static_cast<int>(control));
            ThreeInputGraph g(mt_linearCrossfade, 1);
            g.Feed(0)->SetSignal(a);
            g.Feed(1)->SetSignal(b);
            // The crossfade's default offset of 0.5 is zeroed for the source paths, so the fed
            // position is the whole control.
            g.SetControl(control, c.position, 0.5f);
            Channel out = g.f.Run(64)[0];
            for (int i = 0; i < 64; ++i)
            {
                // Computed in double, then narrowed to float for the exact cases.
                const double expected = (1.0 - c.expectedX) * a[i] + c.expectedX * b[i];
                // Exact copies, except where a position within 1e-6 of 0 is applied per sample.
                const bool exact = (c.expectedX == 0.0f || c.expectedX == 1.0f) &&
                                   !(control == Control::Signal && c.position == 5e-7f);
                if (exact)
                    ASSERT_EQ(out[i], static_cast<float>(expected)) << i;
                else
                    ASSERT_NEAR(out[i], expected, 1e-6) << i;
            }
        }
    }
}

TEST(LinearCrossfadeModule, SilentInputs)
{
    // Unconnected position, default offset 0.5: the mean.
    ThreeInputGraph mean(mt_linearCrossfade, 1);
    mean.Feed(0)->SetSignal(Channel(8, 0.2f));
    mean.Feed(1)->SetSignal(Channel(8, 0.6f));
    // The unconnected position uses offset 0.5: (0.2 + 0.6)/2 = 0.4.
    EXPECT_NEAR(mean.f.Run(8)[0][7], 0.4, 1e-7);
    EXPECT_TRUE(mean.Module()->IsOutputAudioRate(0));

    struct Case
    {
        bool aSilent, bSilent;
        float position, expected; // A = 0.8, B = -0.4 where not silent
    };
    // A silent reads as 0: 0.75 × 0 + 0.25 × (-0.4) = -0.1. B silent: 0.75 × 0.8 = 0.6.
    for (const Case& c : {Case{true, false, 0.25f, -0.1f}, Case{false, true, 0.25f, 0.6f},
                          Case{true, true, 0.25f, 0.0f}, Case{true, true, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.aSilent << c.bSilent << " at " << c.position);
        ThreeInputGraph g(mt_linearCrossfade, 1);
        CTestSource* a = g.Feed(0);
        CTestSource* b = g.Feed(1);
        c.aSilent ? a->SetSilent() : a->SetSignal(Channel(16, 0.8f));
        c.bSilent ? b->SetSilent() : b->SetSignal(Channel(16, -0.4f));
        g.f.Post(ValueEvent(ct_post, 1, c.position));
        Channel out = g.f.Run(16, {}, 5.0f)[0];
        EXPECT_NEAR(out[15], c.expected, 1e-7);
        // The output is flagged silent only when both inputs are.
        EXPECT_EQ(g.Module()->IsOutputSilent(0), c.aSilent && c.bSilent);
    }
}

TEST(WidthAndCrossfadeModules, FollowLiveSignalsAndAControlThatMovesEverySample)
{
    // Noise on both inputs and a control that changes on every sample: each output sample follows
    // the law at that sample's control value.
    const int n = 200;
    const Channel a = Noise(n, 11u), b = Noise(n, 12u);
    Channel ramp(n);
    for (int i = 0; i < n; ++i)
        ramp[i] = -0.25f + 3.5f * static_cast<float>(i) / static_cast<float>(n - 1);
    auto widen = [](double w, double l, double r)
    {
        if (w <= 1.0)
            return std::pair<double, double>{(1.0 + w) / 2.0 * l + (1.0 - w) / 2.0 * r,
                                             (1.0 - w) / 2.0 * l + (1.0 + w) / 2.0 * r};
        const double k = (w - 1.0) / (w + 1.0);
        return std::pair<double, double>{l - k * r, r - k * l};
    };
    {
        SCOPED_TRACE("stereo width from 0 to 3.25");
        Channel width(n);
        for (int i = 0; i < n; ++i)
            width[i] = std::max(0.0f, ramp[i]);
        ThreeInputGraph g(mt_widenStereo, 2);
        g.Feed(0)->SetSignal(a);
        g.Feed(1)->SetSignal(b);
        g.Feed(2)->SetSignal(width);
        // 200 samples in sub-blocks of 64, so the control moves both within and across sub-blocks.
        Channels out = g.f.RunBlocks(n, 64);
        for (int i = 0; i < n; ++i)
        {
            const auto [l, r] = widen(width[i], a[i], b[i]);
            ASSERT_NEAR(out[0][i], l, 1e-5) << i;
            ASSERT_NEAR(out[1][i], r, 1e-5) << i;
        }
    }
    {
        SCOPED_TRACE("crossfade position from -0.25 to 3.25, clamped to 0..1");
        ThreeInputGraph g(mt_linearCrossfade, 1);
        g.Feed(0)->SetSignal(a);
        g.Feed(1)->SetSignal(b);
        // Zeroes the default 0.5 offset so the ramp alone sets the position.
        g.f.Post(ValueEvent(ct_post, 1, 0.0f));
        g.Feed(2)->SetSignal(ramp);
        Channel out = g.f.RunBlocks(n, 64)[0];
        for (int i = 0; i < n; ++i)
        {
            // The expected weight clamps the ramp to 0..1, so samples past the upper end copy B.
            const double x = std::min(1.0, std::max(0.0, static_cast<double>(ramp[i])));
            ASSERT_NEAR(out[i], (1.0 - x) * a[i] + x * b[i], 1e-6) << i;
        }
    }
}
