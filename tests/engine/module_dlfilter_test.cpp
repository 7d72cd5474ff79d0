#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include "engine/module/kzf_module_dlfilter.h"

#include <gtest/gtest.h>

#include <complex>

using namespace qtest;

namespace
{
constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// The resonance-0 rows of the four coefficient tables, over the cutoff steps 0, 0.1 .. 1 of Nyquist.
const double kRow0[4][11] = {
    {8.64332e-07, 0.623991, 1.06477, 1.49471, 1.49471, 1.49471, 1.49471, 1.49471, 1.49471, 1.49471, 1.49471},
    {2.10723, 1.42599, 0.957935, 0.511803, 0.511803, 0.511803, 0.511803, 0.511803, 0.511803, 0.511803,
     0.511803},
    {7.06824e-08, 0.0662842, 0.125427, 0.178981, 0.228065, 0.273515, 0.31597, 0.355935, 0.393812, 0.429932,
     0.464569},
    {3.72695, 3.50913, 3.31597, 3.14797, 2.99968, 2.86713, 2.74736, 2.63811, 2.53763, 2.44451, 2.35764}};

// Linear interpolation along row 0 at normalised cutoff d.
double Row0(int table, double d)
{
    const double x = 10 * std::min(d, 1.0);
    const int i = std::min(static_cast<int>(x), 9);
    const double fx = x - i;
    return kRow0[table][i] * (1 - fx) + kRow0[table][i + 1] * fx;
}

// One stage from its difference equations: high = s - q band[-1] - low[-1], band += f high, low += f
// band; s = x + x[-1]. Transfer of the selected output from the stage input x.
Complex Stage(Complex zi, double f, double q, int type)
{
    const Complex u = 1.0 - zi; // 1 - z^-1
    const Complex den = u * u + q * f * zi * u + f * f * zi;
    const Complex sum = 1.0 + zi;
    switch (type)
    {
        case 1:
            return sum * u * u / den;
        case 2:
            return sum * f * u / den;
        default:
            return sum * f * f / den;
    }
}

// Amplitude of the component at frequency hz (a whole number of cycles over the samples).
double Amplitude(const Channel& y, int from, int count, double hz, double rate)
{
    Complex acc = 0;
    for (int n = from; n < from + count; ++n)
        acc += static_cast<double>(y[n]) * std::exp(Complex(0, -2 * kPi * hz * n / rate));
    return 2.0 * std::abs(acc) / count;
}

Channel Sine(int n, double hz, double rate)
{
    Channel v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        v[k] = static_cast<float>(std::sin(2 * kPi * hz * k / rate));
    return v;
}

} // namespace

TEST(ResonantFilter, MagnitudeMatchesTheStagesTransferAtResonanceZero)
{
    const double rate = 48000.0;
    for (int type : {0, 1, 2})
        for (double pitch : {-0.25, -0.125, 0.0})
        {
            const double d = 2.0 * PitchToHz(pitch) / rate;
            const double f1 = Row0(0, d), q1 = Row0(1, d), f2 = Row0(2, d), q2 = Row0(3, d);
            const double gain = 0.24 / ((type == 0 ? 4.0 : 2.0) * 1e-5 + 1.0);
            for (double hz : {200.0, 1000.0, 3000.0, 8000.0})
            {
                SCOPED_TRACE(testing::Message() << "type " << type << " pitch " << pitch << " at " << hz);
                ModuleGraph g(mt_dlFilter,
                              {Feed::Wave(Sine(9600, hz, rate)), Feed::Of(static_cast<float>(pitch))}, 1,
                              static_cast<float>(rate));
                g.Send(et_setFilterType, 0.0f, type);
                Channel out = g.f.RunBlocks(9600, 480)[0];
                const Complex zi = std::exp(Complex(0, -2 * kPi * hz / rate));
                const double expected = gain * std::abs(Stage(zi, f1, q1, type) * Stage(zi, f2, q2, type));
                EXPECT_NEAR(Amplitude(out, 4800, 4800, hz, rate), expected, expected * 0.01 + 1e-6);
            }
        }
}

TEST(ResonantFilter, CoefficientEdgesAndGains)
{
    ModuleGraph g(mt_dlFilter, {Feed::Of(0.0f), Feed::Of(1.0f), Feed::Of(1.0f)});
    g.f.Run(16);
    auto* m = dynamic_cast<CModule_DLFilter*>(g.Module());
    float c[4];
    m->GetCoefficients(c);
    // Above Nyquist: exactly column 10 of rows 9 and 10 (resonance 1 is used as 0.98).
    for (int t = 0; t < 4; ++t)
    {
        const float* table = DLFilterTable(t);
        EXPECT_NEAR(c[t], table[9 * 11 + 10] * 0.2 + table[10 * 11 + 10] * 0.8, 1e-6) << t;
    }
    EXPECT_NEAR(m->GetGain(), 0.24 / (4 * 0.98 + 1), 1e-7);
    struct Case
    {
        int type;
        float resonance;
        double gain;
    };
    for (const Case& k : {Case{0, 0.5f, 0.08}, Case{1, 0.5f, 0.12}, Case{2, 0.5f, 0.12},
                          Case{0, -3.0f, 0.24 / (1 + 4e-5)}, Case{2, std::nanf(""), 0.24 / (1 + 2e-5)}})
    {
        ModuleGraph r(mt_dlFilter, {Feed::Of(0.0f), Feed::Of(0.0f), Feed::Of(k.resonance)});
        r.Send(et_setFilterType, 0.0f, k.type);
        r.f.Run(16);
        EXPECT_NEAR(dynamic_cast<CModule_DLFilter*>(r.Module())->GetGain(), k.gain, 1e-6) << k.type;
    }
}

// A type change with steady controls takes the new type's gain at once: low-pass 0.24 / (4 x 0.5 + 1) =
// 0.08, band-pass and high-pass 0.24 / (2 x 0.5 + 1) = 0.12 at resonance 0.5.
TEST(ResonantFilter, TypeChangeWithSteadyControlsTakesTheNewTypesGain)
{
    struct Case
    {
        int from, to;
        double gain;
    };
    const double rate = 48000.0, hz = 1000.0;
    for (const Case& k :
         {Case{0, 2, 0.12}, Case{0, 1, 0.12}, Case{2, 0, 0.08}, Case{1, 0, 0.08}, Case{1, 2, 0.12}})
    {
        SCOPED_TRACE(testing::Message() << k.from << " to " << k.to);
        const Feed in = Feed::Wave(Sine(9600, hz, rate));
        ModuleGraph g(mt_dlFilter, {in, Feed::Of(-0.125f), Feed::Of(0.5f)}, 1, static_cast<float>(rate));
        g.Send(et_setFilterType, 0.0f, k.from);
        g.f.Run(480);
        g.Send(et_setFilterType, 0.0f, k.to);
        EXPECT_NEAR(dynamic_cast<CModule_DLFilter*>(g.Module())->GetGain(), k.gain, 1e-6);
        const Channel out = g.f.RunBlocks(9600 - 480, 480)[0];
        // The same output level as a filter of the new type from the start.
        ModuleGraph fresh(mt_dlFilter, {in, Feed::Of(-0.125f), Feed::Of(0.5f)}, 1, static_cast<float>(rate));
        fresh.Send(et_setFilterType, 0.0f, k.to);
        const Channel want = fresh.f.RunBlocks(9600, 480)[0];
        const double expected = Amplitude(want, 4800, 4800, hz, rate);
        EXPECT_NEAR(Amplitude(out, 4320, 4800, hz, rate), expected, expected * 0.01);
    }
}

TEST(ResonantFilter, TablesKeepTheirShape)
{
    for (int t = 0; t < 4; ++t)
    {
        const float* v = DLFilterTable(t);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_FLOAT_EQ(v[i], static_cast<float>(kRow0[t][i]));
            for (int j = 0; j < 11; ++j)
            {
                if (i > 0 && t < 2)
                    EXPECT_TRUE(t == 0 ? v[j * 11 + i] >= v[j * 11 + i - 1]
                                       : v[j * 11 + i] <= v[j * 11 + i - 1]);
                if (j > 0 && t >= 2)
                    EXPECT_TRUE(t == 2 ? v[j * 11 + i] >= v[(j - 1) * 11 + i]
                                       : v[j * 11 + i] <= v[(j - 1) * 11 + i]);
            }
        }
    }
}

TEST(ResonantFilter, EveryCutoffAndResonanceIsStable)
{
    for (double d : {0.02, 0.1, 0.35, 0.7, 1.0})
        for (float resonance : {0.0f, 0.3f, 0.6f, 0.9f, 1.0f})
            for (int type : {0, 1, 2})
            {
                const float pitch = static_cast<float>((12.0 * std::log2(d * 22050.0 / 440.0) - 7.0) / 64.0);
                ModuleGraph g(mt_dlFilter, {Feed::Wave(Impulse(64)), Feed::Of(pitch), Feed::Of(resonance)});
                g.Send(et_setFilterType, 0.0f, type);
                Channel out = g.f.RunBlocks(22050, 512)[0];
                // The ringing decays: the last stretch is well below an early one (high resonance rings
                // for many thousand samples).
                double early = 0, late = 0;
                for (int k = 0; k < 2048; ++k)
                {
                    early = std::max(early, std::fabs(double(out[2048 + k])));
                    late = std::max(late, std::fabs(double(out[20000 + k])));
                }
                EXPECT_TRUE(late < 0.5 * early || late < 1e-6) << d << " " << resonance << " " << type;
            }
}

TEST(ResonantFilter, AudioRateCutoffIsSlewLimited)
{
    Channel cutoff(400, 0.0f);
    for (int k = 1; k < 400; ++k)
        cutoff[k] = 2.0f;
    ModuleGraph g(mt_dlFilter, {Feed::Of(0.0f), Feed::Wave(cutoff)});
    auto* m = dynamic_cast<CModule_DLFilter*>(g.Module());
    std::vector<float> smoothed;
    for (int k = 0; k < 400; ++k)
    {
        g.f.Run(1);
        smoothed.push_back(m->GetSmoothedPitch());
    }
    // Over 1 away: 0.85 % of the distance per sample; then 0.0085 per sample.
    double p = 0;
    for (int k = 1; k < 400; ++k)
    {
        const double delta = 2.0 - p;
        p += std::fabs(delta) > 1 ? delta * 0.0085 : std::fabs(delta) > 0.0085 ? 0.0085 : delta;
        ASSERT_NEAR(smoothed[k], p, 1e-4) << k;
    }
    EXPECT_NEAR(smoothed[399], 2.0f, 1e-4);
}

TEST(ResonantFilter, SilentUntilTheFirstCoefficientsAndRecoversFromInfinities)
{
    ModuleGraph g(mt_dlFilter,
                  {Feed::Wave(TestWave(256)), Feed::Of(-2.0f)}); // about 0.4 Hz: d within 4e-5 of 0
    EXPECT_EQ(g.f.Run(256)[0], Channel(256, 0.0f));
    g.Send(et_setFilterType, 0.0f, 1); // a type change gives it no gain either
    EXPECT_EQ(g.f.Run(256)[0], Channel(256, 0.0f));

    Channel blast(64, INFINITY);
    ModuleGraph b(mt_dlFilter, {Feed::Wave(blast), Feed::Of(0.0f), Feed::Of(0.5f)});
    b.f.Run(64);
    b.f.Get<CTestSource>(ct_post, 10)->SetSilent();
    b.f.Run(64); // begins by clearing the state that the infinities left
    Channel out = b.f.Run(64)[0];
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(ResonantFilter, CoefficientsHoldWithinTheTolerance)
{
    ModuleGraph g(mt_dlFilter, {});
    g.f.Run(8);
    auto* m = dynamic_cast<CModule_DLFilter*>(g.Module());
    m->UpdateCoefficients(1000.0f, 0.5f);
    float before[4];
    m->GetCoefficients(before);
    m->UpdateCoefficients(1000.0f + 0.5f * 4e-5f * 22050.0f, 0.5f + 3e-5f); // both within 4e-5: nothing
    float after[4];
    m->GetCoefficients(after);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(before[t], after[t]);
    m->UpdateCoefficients(1100.0f, 0.5f);
    m->GetCoefficients(after);
    EXPECT_NE(before[0], after[0]);
}

namespace
{
// The two stages written out from their difference equations, with coefficients c = {f1, q1, f2, q2}.
struct ReferenceFilter
{
    double prev1 = 0, prev2 = 0, low[2] = {}, band[2] = {};
    double Step(double x, const float c[4], double gain)
    {
        const double s1 = x + prev1;
        prev1 = x;
        const double y1 = Stage(0, s1, c[0], c[1], 1e-8);
        const double s2 = y1 + prev2;
        prev2 = y1;
        return Stage(1, s2, c[2], c[3], 0) * gain;
    }
    double Stage(int k, double s, double f, double q, double offset)
    {
        const double high = s - (q * band[k] + low[k]) + offset;
        band[k] += f * high;
        low[k] += f * band[k];
        return low[k];
    }
};

float CoefficientsAt(float pitch, float c[4])
{
    ModuleGraph g(mt_dlFilter, {Feed::Of(0.0f), Feed::Of(pitch)});
    g.f.Run(4);
    auto* m = dynamic_cast<CModule_DLFilter*>(g.Module());
    m->GetCoefficients(c);
    return m->GetGain();
}
} // namespace

TEST(ResonantFilter, ControlRateCutoffUpdatesEveryIntervalFromItsReadPosition)
{
    // A smoother with lag 1 passes the cutoff on as a control-rate signal (neither constant nor audio
    // rate). Updates fall on samples 0, 18, 36 ... and read the cutoff at 0, 17, 34 ...: a step at sample
    // 100 is first read at position 102, by the update at sample 108.
    const float a = -0.1f, b = 0.05f;
    Channel cutoff(256, a);
    for (int k = 100; k < 256; ++k)
        cutoff[k] = b;
    const Channel input = TestWave(256);
    EngineFixture f(44100.0f);
    ASSERT_EQ(f.Stream().GetControlInterval(), 17);
    f.Add(ct_post, kTestSourceType, 10);
    f.Get<CTestSource>(ct_post, 10)->SetSignal(input);
    f.Add(ct_post, kTestSourceType, 11);
    f.Get<CTestSource>(ct_post, 11)->SetSignal(cutoff);
    f.Add(ct_post, mt_smoother, 12);
    f.Connect(ct_post, 12, 0, ct_post, 11);
    f.Apply(ModuleEvent(et_setLag, ct_post, 12, 1.0f));
    f.Add(ct_post, mt_dlFilter, 1);
    f.Connect(ct_post, 1, 0, ct_post, 10);
    f.Connect(ct_post, 1, 1, ct_post, 12);
    f.BindOutput(0, 1);
    Channel out = f.Run(256)[0];
    ASSERT_FALSE(f.Module(ct_post, 12)->IsOutputAudioRate(0));

    float ca[4], cb[4];
    const float gain = CoefficientsAt(a, ca);
    CoefficientsAt(b, cb);
    ReferenceFilter r;
    for (int k = 0; k < 256; ++k)
        ASSERT_NEAR(out[k], r.Step(input[k], k < 108 ? ca : cb, gain), 1e-4) << k;
}
