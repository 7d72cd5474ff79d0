// The block routines that handle several samples at once must give the numbers of the plain
// sample-by-sample definitions: checked here against naive reference models.

#include "engine/module/kzf_module_delay.h"
#include "engine/module/kzf_moduleregistry.h"
#include "engine/module/kzf_simd.h"
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace qtest;

namespace
{
constexpr int kDelayId = 10016;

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
    for (bool wide : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.rate << ", blocks of "
                                            << c.blockSize << (wide ? "" : ", 128-bit"));
            AllowWideVectors(wide);
            EngineFixture f(c.rate);
            f.Add(ct_post, kTestSourceType, 10);
            f.Get<CTestSource>(ct_post, 10)->SetConstant(c.frequency);
            f.Add(ct_post, mt_phasorHz, 1);
            f.Connect(ct_post, 1, 0, ct_post, 10);
            f.BindOutput(0, 1, 0);
            const Channel out = f.RunBlocks(c.samples, c.blockSize)[0];
            AllowWideVectors(true);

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
        f.Add(ct_post, mt_delay, kDelayId);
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

namespace
{
// The delay of the plain per-sample definition, in the same single-precision steps: write, offset
// (modulation + delay time) x samples per ms, read position write position - offset (plus the length
// when negative), Catmull-Rom in double over the wrapped neighbours. Valid for offsets in [0, length).
class PlainDelay
{
public:
    PlainDelay(int length, float samplesPerMs)
        : mLine(static_cast<std::size_t>(length), 0.0f), mSamplesPerMs(samplesPerMs)
    {
    }

    float Step(float x, float modulation, float delayTime)
    {
        const int length = static_cast<int>(mLine.size());
        mLine[static_cast<std::size_t>(mWrite)] = x;
        const float d = (modulation + delayTime) * mSamplesPerMs;
        float r = static_cast<float>(mWrite) - d;
        if (r < 0.0f)
            r += static_cast<float>(length);
        const int i = static_cast<int>(r);
        const double t = static_cast<double>(r) - static_cast<double>(i);
        auto at = [&](int k)
        { return static_cast<double>(mLine[static_cast<std::size_t>(((k % length) + length) % length)]); };
        const double ym = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
        const double c1 = 0.5 * (y1 - ym);
        const double c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
        const double c2 = ym - y0 + c1 - c3;
        if (++mWrite >= length)
            mWrite = 0;
        return static_cast<float>(y0 + t * (c1 + t * (c2 + t * c3)));
    }

private:
    std::vector<float> mLine;
    float mSamplesPerMs;
    int mWrite = 0;
};
} // namespace

TEST(BlockPaths, DelayGivesTheNumbersOfThePlainDefinition)
{
    // Offsets pass the limits of the block routine (2 samples, and the length minus the sub-block
    // minus 2) inside sub-blocks; sub-blocks of lengths that are not multiples of four or eight; a
    // line shorter than a sub-block; a constant modulation that changes from one sub-block to the next.
    struct Case
    {
        const char* name;
        int lineMs; // at 48 kHz: 48 samples per ms
        int blockSize;
        bool constantModulation;
        float delayMs;
    };
    const Case cases[] = {
        {"audio-rate, blocks of 256", 10, 256, false, 0.0f},
        {"audio-rate, blocks of 61", 10, 61, false, 0.0f},
        {"audio-rate, blocks of 13", 10, 13, false, 0.0f},
        {"audio-rate, line shorter than a block", 2, 256, false, 0.0f},
        {"constant per block, blocks of 256", 10, 256, true, 0.0f},
        {"constant per block, blocks of 29", 10, 29, true, 0.0f},
        {"constant per block with a delay time, line of 96", 2, 37, true, 0.5f},
    };
    const float rate = 48000.0f;
    for (const Case& c : cases)
    {
        const int length = c.lineMs * 48;
        const int n = 5000;
        const Channel x = Noise(n, 7u);
        // Modulation in ms, such that the total delay stays in [0, length) samples and sweeps slowly
        // from 0 to the far end and back, lingering around the limits.
        const double top = (length - 0.01) / 48.0 - c.delayMs;
        const double bottom = -static_cast<double>(c.delayMs);
        auto modulationAt = [&](int k)
        {
            const double phase = std::fmod(k / 1700.0, 1.0);
            const double tri = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
            return static_cast<float>(bottom + (top - bottom) * tri);
        };
        for (bool wideReads : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.name << (wideReads ? ", wide reads" : ", 128-bit reads"));
            EngineFixture f(0.0f);
            f.Add(ct_post, kTestSourceType, 1);
            f.Add(ct_post, kTestSourceType, 2);
            f.Add(ct_post, mt_delay, kDelayId);
            f.Connect(ct_post, kDelayId, 0, ct_post, 1);
            f.Connect(ct_post, kDelayId, 1, ct_post, 2);
            f.BindOutput(0, kDelayId);
            f.Stream().SendModuleCommand(ct_post, CModuleCommand{0, c.lineMs});
            f.Get<CModule_Delay>(ct_post, kDelayId)->UseWideReads(wideReads);
            f.Stream().SetSampleRate(rate);
            ASSERT_EQ(f.Get<CModule_Delay>(ct_post, kDelayId)->GetLineLength(), length);
            CEvent delay = MakeTestEvent(et_setValue, ct_post, kDelayId);
            delay.mValue = c.delayMs;
            f.Post(delay);
            f.Get<CTestSource>(ct_post, 1)->SetSignal(x);

            Channel modulation(n);
            Channel out;
            if (c.constantModulation)
            {
                for (int pos = 0; pos < n; pos += c.blockSize)
                {
                    const int m = std::min(c.blockSize, n - pos);
                    const float value = modulationAt(pos);
                    f.Get<CTestSource>(ct_post, 2)->SetConstant(value);
                    for (int k = pos; k < pos + m; ++k)
                        modulation[k] = value;
                    const Channel block = f.Run(m)[0];
                    out.insert(out.end(), block.begin(), block.end());
                }
            }
            else
            {
                for (int k = 0; k < n; ++k)
                    modulation[k] = modulationAt(k);
                f.Get<CTestSource>(ct_post, 2)->SetSignal(modulation);
                out = f.RunBlocks(n, c.blockSize)[0];
            }

            PlainDelay plain(length, 48.0f);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(out[k], plain.Step(x[k], modulation[k], c.delayMs))
                    << "sample " << k << ", offset " << (modulation[k] + c.delayMs) * 48.0f;
        }
    }
}

TEST(BlockPaths, FourSampleLoopsGiveTheNumbersOfTheSampleFormulas)
{
    // Audio-rate inputs in sub-blocks of lengths that are not multiples of four, so that the vector
    // loops and their single-sample tails both run; each output must equal its formula evaluated sample
    // by sample in single precision.
    const int n = 600;
    const Channel a = Noise(n, 1u), b = Noise(n, 2u), c = Noise(n, 3u);
    Channel wide(n), position(n), phase(n);
    for (int k = 0; k < n; ++k)
    {
        wide[k] = 4.0f * c[k] + 1.0f;                                   // widths -3 .. 5
        position[k] = k % 11 == 0 ? std::nanf("") : 1.4f * c[k] + 0.2f; // beyond both ends, NaN
        phase[k] = 0.5f * (c[k] + 1.0f);                                // 0 .. 1
    }
    auto width = [](float l, float r, float w, bool left)
    {
        const float g = 1.0f / std::max(w + 1.0f, 2.0f);
        const float mid = (l + r) * g;
        const float side = (r - l) * (g * w);
        return left ? mid - side : mid + side;
    };
    auto clamp01 = [](float p) { return p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f; };
    auto sine = [](float x)
    {
        const float t = (x - 0.5f) * 6.2831855f;
        return 0.4052847f * t * std::fabs(t) - 1.2732395f * t;
    };
    struct Case
    {
        const char* name;
        int type;
        int inputs;  // sources 11.. feed inputs 0..inputs-1
        int output;  // output of module 2 checked
        float value; // et_setValue, when not NaN
        int shape;   // LFO shape, -1 none
        std::function<float(int)> expected;
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"width, left", mt_widenStereo, 3, 0, 0.25f, -1,
         [&](int k) { return width(a[k], b[k], 0.25f + wide[k], true); }},
        {"width, right", mt_widenStereo, 3, 1, 0.25f, -1,
         [&](int k) { return width(a[k], b[k], 0.25f + wide[k], false); }},
        {"crossfade", mt_linearCrossfade, 3, 0, 0.1f, -1,
         [&](int k)
         {
             const float x = clamp01(0.1f + position[k]);
             return (1.0f - x) * a[k] + x * b[k];
         }},
        {"product", mt_multiply, 2, 0, none, -1, [&](int k) { return a[k] * b[k]; }},
        {"mixer", mt_mixer, 3, 0, none, -1, [&](int k) { return a[k] + b[k] + c[k]; }},
        {"sine", mt_lfo, 1, 0, none, 1, [&](int k) { return sine(phase[k]); }},
        {"triangle", mt_lfo, 1, 0, none, 2,
         [&](int k) { return phase[k] < 0.5f ? 4.0f * phase[k] - 1.0f : 3.0f - 4.0f * phase[k]; }},
    };
    // With AVX2 the loops take eight samples at a time; both widths must give the formulas' numbers.
    for (bool wideVectors : {true, false})
        for (int blockSize : {7, 61, 256})
        {
            for (const Case& t : cases)
            {
                SCOPED_TRACE(testing::Message()
                             << t.name << ", blocks of " << blockSize << (wideVectors ? "" : ", 128-bit"));
                AllowWideVectors(wideVectors);
                EngineFixture f(44100.0f);
                f.Add(ct_post, t.type, 2);
                const Channel* signals[3] = {&a, &b, &wide};
                if (t.type == mt_linearCrossfade)
                    signals[2] = &position;
                if (t.type == mt_mixer)
                    signals[2] = &c;
                if (t.type == mt_lfo)
                    signals[0] = &phase;
                for (int i = 0; i < t.inputs; ++i)
                {
                    f.Add(ct_post, kTestSourceType, 11 + i);
                    f.Get<CTestSource>(ct_post, 11 + i)->SetSignal(*signals[i]);
                    f.Connect(ct_post, 2, i, ct_post, 11 + i);
                }
                f.BindOutput(0, 2, t.output);
                if (!std::isnan(t.value))
                    f.Post(ValueEvent(ct_post, 2, t.value));
                if (t.shape >= 0)
                {
                    CEvent e = MakeTestEvent(et_setLFOShape, ct_post, 2);
                    e.mIntValue = t.shape;
                    f.Post(e);
                }
                const Channel out = f.RunBlocks(n, blockSize)[0];
                AllowWideVectors(true);
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(out[k], t.expected(k)) << "sample " << k;
            }
        }
}
