// The block routines that handle several samples at once must give the numbers of the plain
// sample-by-sample definitions: checked here against naive reference models.

#include "engine/module/kzf_module_delay.h"
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qtest;

namespace
{
constexpr int kPhasorType = 15;
constexpr int kDelayType = 19;
constexpr int kDelayId = 10016;

Channel Noise(int n, unsigned seed)
{
    Channel v(static_cast<std::size_t>(n));
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}
} // namespace

TEST(BlockPaths, PhasorPhaseIsTheRunningSingleSum)
{
    // Without a wrap the phase is the running single-precision sum of the increment, rounded at every
    // step. At 65536 Hz the increment is the frequency times 2^-16 exactly; the first two cases give
    // increments that lie halfway between two grid points of the phases in [1/16, 1/8) and [1/8, 1/4),
    // so that the first step into that range rounds up (to even) and the later ones round down.
    struct Case
    {
        float rate, frequency;
        int samples, blockSize;
    };
    const Case cases[] = {
        {65536.0f, 16.000732421875f, 3000, 256},
        {65536.0f, 24.00048828125f, 2500, 37},
        {48000.0f, 0.5f, 40000, 256},
        {44100.0f, 1.0f, 40000, 256},
        {48000.0f, 5.43499994f, 8000, 100},
        {48000.0f, 0.174999997f, 20000, 256},
        {96000.0f, 3.0f, 20000, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.frequency << " Hz at " << c.rate << ", blocks of " << c.blockSize);
        EngineFixture f(c.rate);
        f.Add(ct_post, kTestSourceType, 10);
        f.Get<CTestSource>(ct_post, 10)->SetConstant(c.frequency);
        f.Add(ct_post, kPhasorType, 1);
        f.Connect(ct_post, 1, 0, ct_post, 10);
        f.BindOutput(0, 1, 0);
        const Channel out = f.RunBlocks(c.samples, c.blockSize)[0];

        const float increment = std::fabs(1.0f / c.rate * c.frequency);
        float phase = 0.0f;
        for (int k = 0; k < c.samples; ++k)
        {
            ASSERT_EQ(out[k], phase) << "sample " << k;
            phase += increment;
        }
        ASSERT_LT(phase, 1.0f); // the case never wraps
    }
}

TEST(BlockPaths, DelaySweptOverTheWholeLineFollowsANaiveRingBuffer)
{
    // The total delay sweeps from below 0 to beyond the line and back, so the reads pass close to the
    // write position on both sides, where the samples of the same sub-block matter, and wrap at
    // both ends of the line.
    const float rate = 48000.0f;
    const int lineMs = 10;
    const int length = 480;
    const int n = 6000;
    const Channel x = Noise(n, 99u);
    Channel modulation(n);
    for (int k = 0; k < n; ++k)
    {
        const double phase = std::fmod(k / 2000.0, 1.0); // triangle from -0.6 ms to 10.6 ms
        modulation[k] = static_cast<float>(-0.6 + 11.2 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase));
    }
    auto run = [&](int blockSize, bool wideReads)
    {
        EngineFixture f(0.0f);
        f.Add(ct_post, kTestSourceType, 1);
        f.Add(ct_post, kTestSourceType, 2);
        f.Add(ct_post, kDelayType, kDelayId);
        f.Connect(ct_post, kDelayId, 0, ct_post, 1);
        f.Connect(ct_post, kDelayId, 1, ct_post, 2);
        f.BindOutput(0, kDelayId);
        f.Stream().SendModuleCommand(ct_post, CModuleCommand{0, lineMs});
        f.Get<CModule_Delay>(ct_post, kDelayId)->UseWideReads(wideReads);
        f.Stream().SetSampleRate(rate);
        f.Get<CTestSource>(ct_post, 1)->SetSignal(x);
        f.Get<CTestSource>(ct_post, 2)->SetSignal(modulation);
        return f.RunBlocks(n, blockSize)[0];
    };
    for (int blockSize : {256, 61})
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << blockSize);
        const Channel out = run(blockSize, true);
        // The processor's wider vectors, where it has them, give the same numbers as the 128-bit ones.
        ASSERT_EQ(out, run(blockSize, false));

        std::vector<double> ring(length, 0.0);
        auto at = [&](long i) { return ring[static_cast<std::size_t>(((i % length) + length) % length)]; };
        for (int k = 0; k < n; ++k)
        {
            const int w = k % length;
            ring[w] = x[k];
            double position = std::fmod(w - modulation[k] * 48.0, static_cast<double>(length));
            if (position < 0.0)
                position += length;
            const long i = static_cast<long>(std::floor(position));
            const double t = position - static_cast<double>(i);
            const double ym = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
            const double expected =
                y0 +
                0.5 * t *
                    (y1 - ym + t * (2.0 * ym - 5.0 * y0 + 4.0 * y1 - y2 + t * (3.0 * (y0 - y1) + y2 - ym)));
            ASSERT_NEAR(out[k], expected, 2e-4) << "sample " << k << ", delay " << modulation[k] << " ms";
        }
    }
}
