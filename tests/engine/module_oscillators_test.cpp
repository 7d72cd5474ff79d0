#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace qtest;

namespace
{
constexpr double kPi = 3.14159265358979323846;

Channel Phases(int n)
{
    Channel p(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        p[static_cast<std::size_t>(k)] = static_cast<float>(k) / static_cast<float>(n);
    return p;
}

// The plain shapes without smoothing.
double NaiveTriangle(double p)
{
    return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
}
} // namespace

TEST(Oscillators, SawPassesZeroAtTheWrapAndIsARampElsewhere)
{
    const Channel p = {0.0f, 0.5f, 0.995f, 0.999f, 0.25f, 0.98f, 0.02f, 0.75f};
    ModuleGraph g(mt_oscillatorSaw, {Feed::Wave(p), Feed::Of(0.01f)});
    Channel out = g.f.Run(8)[0];
    EXPECT_NEAR(out[0], 0.0f, 1e-5);
    EXPECT_NEAR(out[1], 0.0f, 1e-6);
    EXPECT_NEAR(out[2], 0.74f, 1e-4);
    EXPECT_NEAR(out[3], 0.188f, 1e-4);
    for (int k : {4, 5, 6, 7}) // at least 2i from the wrap: the plain ramp 2p - 1
        EXPECT_NEAR(out[k], 2.0 * p[k] - 1.0, 1e-6) << k;
    EXPECT_TRUE(g.Flags().mAudioRate);
}

TEST(Oscillators, SineStaysWithinItsErrorOfTheTrueSine)
{
    const Channel p = Phases(256);
    ModuleGraph g(mt_oscillatorSine, {Feed::Wave(p)});
    Channel out = g.f.Run(256)[0];
    for (int k = 0; k < 256; ++k)
        ASSERT_NEAR(out[k], std::sin(2 * kPi * p[k]), 1.8e-5) << k;
    const Channel edges = {0.25f, 1.0f, 1.3f, 0.3f, 0.75f};
    ModuleGraph e(mt_oscillatorSine, {Feed::Wave(edges)});
    out = e.f.Run(5)[0];
    EXPECT_NEAR(out[0], 0.9999968f, 1e-6);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_NEAR(out[2], out[3], 1e-6); // 1.3 wraps to 0.3 (to float rounding)
    EXPECT_NEAR(out[4], -1.0f, 1e-5);
}

TEST(Oscillators, SineWrapsAnyPhaseAndReadsANonFiniteOneAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Channel p = {16777216.0f, 33554432.0f, 1e30f, std::numeric_limits<float>::max(), // huge
                       inf,         -inf,        nan,                                      // not finite
                       -0.3f,       -1e9f,       -7.5f, -0.75f,                            // negative
                       -2.75f,      0.25f};                                                // the same phase
    ModuleGraph g(mt_oscillatorSine, {Feed::Wave(p)});
    const Channel out = g.f.Run(static_cast<int>(p.size()))[0];
    for (std::size_t k = 0; k < p.size(); ++k)
    {
        EXPECT_TRUE(std::isfinite(out[k])) << p[k];
        EXPECT_LE(std::fabs(out[k]), 1.0f) << p[k];
    }
    // Whole phases and non-finite ones sit at phase 0: sin 0 = 0.
    for (std::size_t k : {0u, 1u, 2u, 3u, 4u, 5u, 6u})
        EXPECT_NEAR(out[k], 0.0f, 1.8e-5) << p[k];
    EXPECT_NEAR(out[7], std::sin(2 * kPi * 0.7), 1.8e-5);
    EXPECT_NEAR(out[9], 0.0f, 1.8e-5);  // -7.5 is half a period
    EXPECT_NEAR(out[10], 1.0f, 1.8e-5); // -0.75 is a quarter
    EXPECT_EQ(out[11], out[12]);
}

TEST(Oscillators, SinePhasesFromZeroToOneKeepTheirExactValues)
{
    // The polynomial with the wrap these phases always had: above 1 after the half-period shift,
    // subtract 1 once.
    auto reference = [](float p)
    {
        float a = p + 0.5f;
        if (a > 1.0f)
            a -= 1.0f;
        const float c = a - 0.5f;
        const float b = std::fabs(c);
        return ((b - 2.05802f) * b + 1.21551f) * ((b + 1.05802f) * b + 0.436501f) * (b - 0.5f) *
               (b - 0.924933f) * (b + 0.424933f) * c * 60.2522f;
    };
    Channel p;
    for (int k = 0; k <= 4096; ++k)
        p.push_back(static_cast<float>(k) / 4096.0f);
    for (float edge : {0.5f, 1.0f})
    {
        p.push_back(std::nextafter(edge, 0.0f));
        p.push_back(std::nextafter(edge, 2.0f));
    }
    p.push_back(std::numeric_limits<float>::denorm_min());
    ModuleGraph g(mt_oscillatorSine, {Feed::Wave(p)});
    const Channel out = g.f.Run(static_cast<int>(p.size()))[0];
    for (std::size_t k = 0; k < p.size(); ++k)
    {
        if (p[k] > 1.0f)
            continue;
        uint32_t got, want;
        const float expected = reference(p[k]);
        std::memcpy(&got, &out[k], sizeof got);
        std::memcpy(&want, &expected, sizeof want);
        ASSERT_EQ(got, want) << p[k];
    }
}

TEST(Oscillators, TriangleRoundsOnlyItsPeaks)
{
    const float i = 0.01f;
    const Channel p = Phases(200);
    ModuleGraph g(mt_oscillatorTri, {Feed::Wave(p), Feed::Of(i)});
    Channel out = g.f.Run(200)[0];
    for (int k = 0; k < 200; ++k)
    {
        const double t = NaiveTriangle(p[k]);
        if (std::fabs(t) < 1 - 4 * i)
            ASSERT_NEAR(out[k], t, 1e-6) << k;
        else
            ASSERT_LT(std::fabs(out[k]), std::fabs(t) + 1e-6) << k; // rounded toward 0
    }
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[50], 1.0f - 2.0f * i, 1e-6);
    EXPECT_NEAR(out[100], 0.0f, 1e-6);
    EXPECT_NEAR(out[150], -1.0f + 2.0f * i, 1e-6);
}

TEST(Oscillators, PulseLevelsFollowTheWidthAndAverageZero)
{
    for (float w : {0.25f, 0.5f, 0.1f})
    {
        SCOPED_TRACE(w);
        const Channel p = Phases(1000);
        ModuleGraph g(mt_oscillatorPulse, {Feed::Wave(p), Feed::Of(0.001f), Feed::Of(w)});
        Channel out = g.f.RunBlocks(1000, 256)[0];
        double sum = 0;
        for (int k = 0; k < 1000; ++k)
        {
            sum += out[k];
            const double x = p[k];
            // Away from the two jumps (within 2i of phase 0 and of 1 - w) the levels are flat.
            if (std::fabs(x - (1 - w)) > 0.003 && x > 0.003 && x < 0.997)
                ASSERT_NEAR(out[k], x > 1 - w ? 2 - 2 * w : -2 * w, 1e-5) << k;
        }
        EXPECT_NEAR(sum / 1000, 0.0, 1e-3);
    }
}

TEST(Oscillators, ConstantAndVaryingIncrementsGiveTheSameSamples)
{
    const Channel p = Phases(300);
    for (int type : {mt_oscillatorSaw, mt_oscillatorTri, mt_oscillatorPulse})
    {
        ModuleGraph constant(type, {Feed::Wave(p), Feed::Of(0.02f), Feed::Of(0.3f)});
        ModuleGraph varying(type,
                            {Feed::Wave(p), Feed::Wave(Channel(300, 0.02f)), Feed::Wave(Channel(300, 0.3f))});
        EXPECT_EQ(constant.f.RunBlocks(300, 128)[0], varying.f.RunBlocks(300, 128)[0]) << type;
    }
}

TEST(Oscillators, PerSampleStepsInAFeedbackLoopMatchTheBlockPath)
{
    // Phasor 2 drives oscillator 1. With feedback, the phase reaches the oscillator through 2Add 4,
    // whose other input is the oscillator times 0 (2Multiply 5): the loop runs the oscillator one sample
    // at a time, and only the 2Add's 1e-8 offset (and the loop's delay) separates its numbers from the
    // block path's.
    for (int type : {mt_oscillatorSaw, mt_oscillatorSine, mt_oscillatorTri, mt_oscillatorPulse})
    {
        Channel results[2];
        for (int feedback = 0; feedback < 2; ++feedback)
        {
            EngineFixture f;
            f.Add(ct_post, kTestSourceType, 10);
            f.Get<CTestSource>(ct_post, 10)->SetConstant(441.0f);
            f.Add(ct_post, mt_phasorHz, 2);
            f.Connect(ct_post, 2, 0, ct_post, 10);
            f.Add(ct_post, kTestSourceType, 11);
            f.Get<CTestSource>(ct_post, 11)->SetConstant(0.3f); // pulse width
            f.Add(ct_post, type, 1);
            f.Connect(ct_post, 1, 1, ct_post, 2, 1);
            f.Connect(ct_post, 1, 2, ct_post, 11);
            if (feedback)
            {
                f.Add(ct_post, mt_2add, 4);
                f.Add(ct_post, mt_multiply, 5);
                f.Connect(ct_post, 4, 0, ct_post, 2, 0);
                f.Connect(ct_post, 4, 1, ct_post, 5);
                f.Connect(ct_post, 5, 0, ct_post, 1);
                f.Connect(ct_post, 1, 0, ct_post, 4);
            }
            else
                f.Connect(ct_post, 1, 0, ct_post, 2, 0);
            f.BindOutput(0, 1);
            results[feedback] = f.RunBlocks(512, 200)[0];
            EXPECT_EQ(f.Module(ct_post, 1)->GetZMode(), feedback == 1);
        }
        // Where the loop reads back its previous sample, the oscillator sees the phase one sample late.
        const int late = std::fabs(results[1][1] - results[0][1]) > 1e-5f ? 1 : 0;
        for (int k = late; k < 512; ++k)
            ASSERT_NEAR(results[1][k], results[0][k - late], 1e-5) << type << " " << k;
    }
}

TEST(NoiseModule, SuccessiveModulesStartFromSuccessiveSeeds)
{
    EngineFixture f;
    f.Add(ct_post, mt_noise, 1);
    f.Add(ct_post, mt_noise, 2);
    f.BindOutput(0, 1);
    f.BindOutput(1, 2);
    Channels out = f.RunBlocks(1000, 256);
    const auto sequence = [](uint32_t seed, int n)
    {
        Channel v;
        for (int k = 0; k < n; ++k)
        {
            seed = static_cast<uint32_t>((uint64_t(seed) * 69069u + 1u) % 4294967296u % 4294967295u);
            v.push_back(static_cast<float>(static_cast<int32_t>(seed)) * 4.656613e-10f);
        }
        return v;
    };
    // Earlier tests may have made noise modules: find where the first of these two started.
    int first = -1;
    for (int k = 0; k < 100000 && first < 0; ++k)
        if (sequence(1647348u + k, 3) == Channel(out[0].begin(), out[0].begin() + 3))
            first = k;
    ASSERT_GE(first, 0);
    EXPECT_EQ(out[0], sequence(1647348u + first, 1000));
    EXPECT_EQ(out[1], sequence(1647348u + first + 1, 1000));
}

// The first noise module a process makes starts from seed 1647348: its first sample is
// ((1647348 x 69069 + 1) mod 2^32) x 2^-31 = 2111529317 x 2^-31, about 0.98326. Earlier tests of this
// program make noise modules too, so the module is made in a process of its own.
TEST(NoiseModuleDeathTest, FirstModuleOfAProcessStartsFromTheFirstSeed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts afresh, not as a fork
    const auto firstSample = []
    {
        EngineFixture f;
        f.Add(ct_post, mt_noise, 1);
        f.BindOutput(0, 1);
        const float y = f.Run(1)[0][0];
        std::fprintf(stderr, "first sample %.9g\n", y);
        const bool right =
            y == static_cast<float>(2111529317.0 / 2147483648.0) && std::fabs(y - 0.98326f) < 1e-5f;
        std::exit(right ? 0 : 1);
    };
    EXPECT_EXIT(firstSample(), testing::ExitedWithCode(0), "first sample");
}

TEST(NoiseModule, IsWhiteWithinItsRange)
{
    ModuleGraph g(mt_noise, {});
    Channel out = g.f.RunBlocks(65536, 256)[0];
    double sum = 0, squares = 0, lag = 0;
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        ASSERT_GE(out[k], -1.0f);
        ASSERT_LE(out[k], 1.0f);
        sum += out[k];
        squares += double(out[k]) * out[k];
        if (k > 0)
            lag += double(out[k]) * out[k - 1];
    }
    const double n = static_cast<double>(out.size());
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(squares / n, 1.0 / 3.0, 0.01);
    EXPECT_NEAR(lag / n, 0.0, 0.01);
    EXPECT_FALSE(g.Flags().mConstant);
    EXPECT_FALSE(g.Flags().mAudioRate);
}
