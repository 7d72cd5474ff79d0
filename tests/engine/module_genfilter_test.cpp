#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qtest;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Cutoff in Hz of a pitch value: 440 x 2^((64 v + 7) / 12).
double PitchToHz(double v)
{
    return 440.0 * std::pow(2.0, (64.0 * v + 7.0) / 12.0);
}

// Bilinear one-pole coefficients {b0, b1, a1} without pre-warping, cutoff clamped to fs / 2.
struct OnePole
{
    double b0, b1, a1;
};
OnePole Coefficients(double hz, double fs, bool highPass)
{
    const double w = 2.0 * kPi * std::min(hz, fs / 2.0);
    const double k = 1.0 / (w + 2.0 * fs);
    if (highPass)
        return {2.0 * fs * k, -2.0 * fs * k, (2.0 * fs - w) * k};
    return {w * k, w * k, (2.0 * fs - w) * k};
}

// Source 1 -> filter 2 -> host output 0 in the post chain; the cutoff comes from module 3 when
// connected (a static module unless stated), the notch depth from module 4.
struct FilterGraph
{
    explicit FilterGraph(float rate) : f(rate)
    {
        f.Add(ct_post, kTestSourceType, 1);
        f.Add(ct_post, mt_genFilter, 2);
        f.Connect(ct_post, 2, 0, ct_post, 1);
        f.BindOutput(0, 2);
    }
    void Cutoff(float value, int type = mt_static)
    {
        f.Add(ct_post, type, 3);
        f.Connect(ct_post, 2, 1, ct_post, 3);
        f.Post(ModuleEvent(et_setValue, ct_post, 3, value));
    }
    void Depth(float value)
    {
        f.Add(ct_post, mt_static, 4);
        f.Connect(ct_post, 2, 2, ct_post, 4);
        f.Post(ModuleEvent(et_setValue, ct_post, 4, value));
    }
    void Type(int type) { f.Post(ModuleEvent(et_setFilterType, ct_post, 2, 0.0f, type)); }
    CTestSource* Input() { return f.Get<CTestSource>(ct_post, 1); }
    EngineFixture f;
};
} // namespace

TEST(GenFilterModule, OnePoleImpulseResponses)
{
    struct Case
    {
        const char* name;
        int type;        // -1: the default type
        bool cutoffHigh; // cutoff value 1.25 (about 67 kHz), else unconnected (value 0, about 659.2 Hz)
        double y0, y1, pole;
    };
    const Case cases[] = {
        {"low-pass by default", -1, false, 0.0448542, 0.0856845, 0.9102917},
        {"low-pass", 0, false, 0.0448542, 0.0856845, 0.9102917},
        {"high-pass", 1, false, 0.9551459, -0.0856845, 0.9102917},
        // Above fs / 2 the cutoff is clamped: b0 = b1 = pi / (pi + 2), a1 = (2 - pi) / (2 + pi).
        {"low-pass clamped", 0, true, 0.611015, 0.611015 * (1.0 - 0.222031), -0.222031},
        {"high-pass clamped", 1, true, 0.388985, -0.388985 * (1.0 + 0.222031), -0.222031},
        {"unknown type filters as high-pass", 5, false, 0.9551459, -0.0856845, 0.9102917},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FilterGraph g(44100.0f);
        if (c.type >= 0)
            g.Type(c.type);
        if (c.cutoffHigh)
            g.Cutoff(1.25f);
        g.Input()->SetSignal(Impulse(600));
        Channel out = g.f.RunBlocks(600, 128)[0];
        EXPECT_NEAR(out[0], c.y0, 2e-6);
        EXPECT_NEAR(out[1], c.y1, 2e-6);
        double expected = c.y1;
        for (int k = 2; k < 60; ++k)
        {
            expected *= c.pole;
            ASSERT_NEAR(out[k], expected, 2e-6) << "sample " << k;
        }
        EXPECT_TRUE(g.f.Module(ct_post, 2)->IsOutputAudioRate(0));
    }
}

TEST(GenFilterModule, CoefficientsFollowARateChange)
{
    FilterGraph g(44100.0f);
    g.Input()->SetSignal(Impulse(1));
    g.f.Run(2000); // the impulse response has died away
    g.f.Stream().SetSampleRate(96000.0f);
    g.Input()->SetSignal(Impulse(64));
    Channel out = g.f.Run(64)[0];
    const OnePole c = Coefficients(PitchToHz(0.0), 96000.0, false); // b0 about 0.0211, not 0.0449
    EXPECT_NEAR(out[0], c.b0, 1e-5);
    EXPECT_NEAR(out[1], c.b1 + c.a1 * c.b0, 1e-5);
}

TEST(GenFilterModule, MovingCutoffFollowsTheReferenceFilter)
{
    // The one-pole reference recomputes its coefficients where the module does: for a control-rate
    // cutoff on samples 0, I + 1, 2 (I + 1), ... of every sub-block from the cutoff at 0, I, 2 I, ...;
    // for an audio-rate cutoff every sample, from the cutoff smoothed by 0.0085 per sample (0.85 % of
    // the distance beyond 1).
    const float fs = 48000.0f;
    const int interval = 19; // int (48000 x 0.0004)
    const int n = 2048;
    for (bool audioRate : {false, true})
    {
        SCOPED_TRACE(audioRate ? "audio-rate cutoff" : "control-rate cutoff");
        FilterGraph g(fs);
        const Channel x = Noise(n, 777u);
        g.Input()->SetSignal(x);
        std::vector<double> cutoff(n);
        if (audioRate)
        {
            Channel steps(n);
            for (int k = 0; k < n; ++k)
                steps[k] = k < 700 ? -1.0f : (k < 1400 ? 1.0f : 0.8f);
            g.f.Add(ct_post, kTestSourceType, 3);
            g.f.Connect(ct_post, 2, 1, ct_post, 3);
            g.f.Get<CTestSource>(ct_post, 3)->SetSignal(steps);
            for (int k = 0; k < n; ++k)
                cutoff[k] = steps[k];
        }
        else
        {
            g.Cutoff(-1.0f, mt_inertiaV); // a slew from -1 to 1 over 25 ms: varying, not audio-rate
            g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 3, 25.0f));
            g.f.Post(ModuleEvent(et_setValue, ct_post, 3, 1.0f, 0, 1));
            for (int k = 0; k < n; ++k)
                cutoff[k] = k < 1 ? -1.0 : std::min(1.0, -1.0 + (k - 1) * 2.0 / 1200.0);
        }
        Channel out = g.f.RunBlocks(n, 256)[0];

        OnePole c{0, 0, 0};
        double smoothed = 0.0, x1 = 0.0, y1 = 0.0;
        for (int k = 0; k < n; ++k)
        {
            if (audioRate)
            {
                const double d = cutoff[k] - smoothed;
                const double distance = std::fabs(d);
                smoothed += distance <= 0.0085 ? d : (distance <= 1.0 ? 0.0085 * d / distance : 0.0085 * d);
                c = Coefficients(PitchToHz(smoothed), fs, false);
            }
            else
            {
                // Sub-blocks: the event at sample 1 splits the first host block.
                const int start = k == 0 ? 0 : (k < 256 ? 1 : k / 256 * 256);
                const int j = k - start;
                if (j % (interval + 1) == 0)
                    c = Coefficients(PitchToHz(cutoff[start + j / (interval + 1) * interval]), fs, false);
            }
            const double y = c.b0 * x[k] + c.b1 * x1 + c.a1 * y1;
            x1 = x[k];
            y1 = y;
            ASSERT_NEAR(out[k], y, 2e-4) << "sample " << k;
        }
    }
}

TEST(GenFilterModule, NotchGainsAndDepth)
{
    const double fs = 44100.0;
    // Depth 0 (and a cutoff below 20 Hz): the input plus the two offsets.
    {
        FilterGraph g(44100.0f);
        g.Type(2);
        g.Cutoff(-1.0f);
        g.Depth(0.0f);
        const Channel x = Noise(300, 777u);
        g.Input()->SetSignal(x);
        Channel out = g.f.Run(300)[0];
        for (int k = 0; k < 300; ++k)
            ASSERT_EQ(out[k], (x[k] + 1e-8f) + 1e-8f) << k;
    }
    // Depth 1: a full notch at the cutoff; the larger of the DC and Nyquist gains is 1.
    const float cutoffValue = -0.3f;
    const double theta = 2.0 * kPi * PitchToHz(cutoffValue) / fs;
    const double g = 1.0 / (2.0 + 2.0 * std::fabs(std::cos(theta)));
    struct Case
    {
        const char* name;
        double frequency; // of a cosine input; 0 = DC, fs / 2 = alternating
        double gain;
    };
    const Case cases[] = {
        {"at the cutoff", PitchToHz(cutoffValue), 0.0},
        {"DC", 0.0, g * (2.0 - 2.0 * std::cos(theta))},
        {"Nyquist", fs / 2.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FilterGraph graph(44100.0f);
        graph.Type(2);
        graph.Cutoff(cutoffValue);
        graph.Depth(1.5f); // clamped to 1
        Channel x(400);
        for (int k = 0; k < 400; ++k)
            x[k] = static_cast<float>(std::cos(2.0 * kPi * c.frequency * k / fs));
        graph.Input()->SetSignal(x);
        Channel out = graph.f.Run(400)[0];
        for (int k = 2; k < 400; ++k)
            ASSERT_NEAR(out[k], c.gain * x[k], 2e-3) << "sample " << k;
    }
}

TEST(GenFilterModule, TypeChangesClearTheMemory)
{
    FilterGraph g(44100.0f);
    g.Type(2);
    g.Cutoff(0.2f);
    g.Depth(0.0f);
    g.Input()->SetSignal(Impulse(64));
    g.f.Run(64);
    g.Type(5); // keeps the notch routines: with depth 0 the input passes
    g.Input()->SetSignal(Channel(64, 0.5f));
    Channel out = g.f.Run(64)[0];
    EXPECT_NEAR(out[0], 0.5, 1e-7);
    EXPECT_NEAR(out[63], 0.5, 1e-7);

    // A silent input still runs the filter: the tail of an impulse decays.
    FilterGraph lp(44100.0f);
    lp.Input()->SetSignal(Impulse(1));
    lp.f.Run(1);
    lp.Input()->SetSilent();
    Channel tail = lp.f.Run(8)[0];
    EXPECT_NEAR(tail[0], 0.0856845, 2e-6);
    EXPECT_NEAR(tail[7], 0.0856845 * std::pow(0.9102917, 7), 2e-6);
    EXPECT_TRUE(lp.f.Module(ct_post, 2)->IsOutputAudioRate(0));
    EXPECT_FALSE(lp.f.Module(ct_post, 2)->HandleEvent(ModuleEvent(et_setValue, ct_post, 2, 1.0f)));
}

TEST(GenFilterModule, NotchAudioRateAndControlRateCutoffsGiveTheNotchGains)
{
    // The notch's per-sample (audio-rate cutoff) and per-interval (moving, not audio-rate) routines
    // settle to the same closed-form gains as a constant cutoff: 0 at the cutoff, 1 at Nyquist.
    const double fs = 44100.0;
    const float cutoffValue = -0.3f;
    const double theta = 2.0 * kPi * PitchToHz(cutoffValue) / fs;
    const double dcGain = (2.0 - 2.0 * std::cos(theta)) / (2.0 + 2.0 * std::fabs(std::cos(theta)));
    const int n = 3000, settled = 1500;
    for (bool audioRate : {true, false})
    {
        for (const auto& [frequency, gain] :
             {std::pair<double, double>{PitchToHz(cutoffValue), 0.0}, {0.0, dcGain}, {fs / 2.0, 1.0}})
        {
            SCOPED_TRACE(::testing::Message()
                         << (audioRate ? "audio-rate" : "control-rate") << " at " << frequency << " Hz");
            FilterGraph g(44100.0f);
            g.Type(2);
            if (audioRate)
            {
                g.f.Add(ct_post, kTestSourceType, 3);
                g.f.Connect(ct_post, 2, 1, ct_post, 3);
                g.f.Get<CTestSource>(ct_post, 3)->SetSignal(Channel(n, cutoffValue));
            }
            else
            {
                // A ramp so slow that the cutoff stays within 1e-5 of its start: varying, not audio-rate.
                g.Cutoff(cutoffValue, mt_inertiaV);
                g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 3, 100000.0f));
                g.f.Post(ModuleEvent(et_setValue, ct_post, 3, cutoffValue + 0.001f, 0, 1));
            }
            g.Depth(1.0f);
            Channel x(n);
            for (int k = 0; k < n; ++k)
                x[k] = static_cast<float>(std::cos(2.0 * kPi * frequency * k / fs));
            g.Input()->SetSignal(x);
            Channel out = g.f.RunBlocks(n, 256)[0];
            ASSERT_FALSE(g.f.Module(ct_post, 3)->IsOutputConstant(0));
            for (int k = settled; k < n; ++k)
                ASSERT_NEAR(out[k], gain * x[k], 3e-3) << "sample " << k;
        }
    }
}
