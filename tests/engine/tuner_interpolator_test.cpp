/*
 * Tests that the standard tuner maps a pitch to 440 x 2^((64 x pitch + 7) / 12), and that the fast
 * free functions return exactly what the tuner returns. It also checks that FastExp2 clamps inputs
 * it cannot represent, so its results stay normal floats. The three interpolator kinds are checked
 * against the textbook formulas for both wrapped and clamped reads. Their sample fetches must
 * never leave the buffer, and missing buffers or non-finite positions must read 0.
 */
#include "engine/module/kzf_interpolator.h"
#include "engine/module/kzf_tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Relative error of the exponent trick's cubic polynomial.
constexpr double kExpTolerance = 2e-4;

// Dividing by the expected value makes the tolerance relative, so 16 Hz and 26579 Hz are held to
// the same 0.02 %; every caller passes a positive expectation.
void ExpectNear(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual / expected, 1.0, kExpTolerance) << what << ": " << actual << " vs " << expected;
}

// Catmull-Rom through ym, y0, y1, y2 at t, in its textbook form.
double CatmullRom(double ym, double y0, double y1, double y2, double t)
{
    // At t = 0 this returns y0, and on linear data it stays linear: CatmullRom(1, 2, 3, 4, 0.5) =
    // 0.5 x (4 + 1 + 0 + 0) = 2.5.
    return 0.5 * (2.0 * y0 + (-ym + y1) * t + (2.0 * ym - 5.0 * y0 + 4.0 * y1 - y2) * t * t +
                  (-ym + 3.0 * y0 - 3.0 * y1 + y2) * t * t * t);
}

// Only the vector's size and data pointer are handed over, so each test keeps its vector alive
// across every read.
std::unique_ptr<CInterpolator> Make(int type, std::vector<float>& buffer)
{
    std::unique_ptr<CInterpolator> interpolator(CreateInterpolator(type));
    EXPECT_NE(interpolator, nullptr);
    interpolator->SetBuffer(static_cast<int>(buffer.size()), buffer.data());
    return interpolator;
}
} // namespace

TEST(Tuner, StandardTunerFollowsTheFormula)
{
    CTuner_Standard tuner;
    struct Case
    {
        float pitch;
        // Pitch -7/64 cancels the +7 and gives 440 Hz; pitch 0 gives 440 x 2^(7/12) = 659.26;
        // pitch -1 gives 440 x 2^(-57/12) = 16.35.
        double hz; // 440 x 2^((64 x pitch + 7) / 12)
    };
    const Case cases[] = {
        {-7.0f / 64.0f, 440.0},
        {0.0f, 659.2551138},
        {-1.0f, 16.35159783},
        {1.0f, 26579.50096},
        {5.0f / 64.0f, 880.0 * std::pow(2.0, 0.0)},
        {-0.5f, 440.0 * std::pow(2.0, (-32.0 + 7.0) / 12.0)},
    };
    for (const Case& c : cases)
    {
        ExpectNear(tuner.NoteToHz(c.pitch), c.hz, "NoteToHz");
        // Exact equality: the free fast functions must match the tuner's methods bit for bit, not
        // just within tolerance.
        EXPECT_EQ(FastNoteToHz(c.pitch), tuner.NoteToHz(c.pitch));
    }
    // Ratio(p) is 2^(64p/12), so 12/64 is one octave up (2) and -24/64 is two octaves down (0.25).
    EXPECT_EQ(tuner.Ratio(0.0f), 1.0f);
    ExpectNear(tuner.Ratio(12.0f / 64.0f), 2.0, "Ratio octave");
    ExpectNear(tuner.Ratio(-24.0f / 64.0f), 0.25, "Ratio two octaves down");
    ExpectNear(tuner.Ratio(7.0f / 64.0f), std::pow(2.0, 7.0 / 12.0), "Ratio fifth");
    EXPECT_EQ(FastRatio(0.3f), tuner.Ratio(0.3f));
}

TEST(Tuner, FastExp2StaysNormalOutsideItsRangeAndExactInside)
{
    for (float x : {-125.7f, -20.25f, -1.0f, -0.5f, 0.0f, 0.3f, 1.0f, 3.0f, 10.5f, 64.0f, 126.5f, 127.0f})
        ExpectNear(FastExp2(x), std::exp2(static_cast<double>(x)), "FastExp2");
    struct Case
    {
        float x;
        float clampedTo;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Inputs of 128 and above, including +inf, clamp to 127; inputs of -127 and below, including
    // -inf and NaN, clamp to -126. Those are the largest and smallest exponents of a normal float.
    for (const Case& c :
         {Case{128.0f, 127.0f}, Case{1000.0f, 127.0f}, Case{inf, 127.0f}, Case{-127.0f, -126.0f},
          Case{-1e9f, -126.0f}, Case{-inf, -126.0f}, Case{nan, -126.0f}})
    {
        const float y = FastExp2(c.x);
        EXPECT_TRUE(std::isnormal(y)) << c.x;
        EXPECT_EQ(y, FastExp2(c.clampedTo)) << c.x;
    }
    // Extreme pitches reach FastExp2's clamp, so the result is finite and positive rather than NaN
    // or 0.
    EXPECT_FALSE(std::isnan(FastNoteToHz(1e6f)));
    EXPECT_GT(FastNoteToHz(-1e6f), 0.0f);
}

TEST(Interpolators, ReadWrappedAndClampedMatchTheirReferences)
{
    std::vector<float> b = {1.0f, 2.0f, 3.0f, 4.0f};
    struct Case
    {
        int type;
        float position;
        double wrapped;
        double clamped;
    };
    // With b = {1, 2, 3, 4}, a wrapped read takes indexes modulo 4 and a clamped read treats
    // outside samples as 0. Truncate at 5.2 reads index 1 (value 2) wrapped, or 0 clamped. Cubic
    // at 0.25 takes 4 as its left neighbour when wrapped, or 0 when clamped.
    const Case cases[] = {
        {it_truncate, 2.7f, 3, 3},
        {it_truncate, 3.9f, 4, 4},
        {it_truncate, 5.2f, 2, 0},
        {it_truncate, 4.0f, 1, 0},
        {it_linear, 1.25f, 2.25, 2.25},
        {it_linear, 3.5f, 2.5, 2.0}, // wrapped: mean of last and first; clamped: half the last
        {it_linear, 0.0f, 1, 1},
        {it_cubic, 2.0f, 3, 3}, // integer positions read the sample
        {it_cubic, 1.0f, 2, 2},
        {it_cubic, 1.5f, CatmullRom(1, 2, 3, 4, 0.5), CatmullRom(1, 2, 3, 4, 0.5)},
        {it_cubic, 0.25f, CatmullRom(4, 1, 2, 3, 0.25), CatmullRom(0, 1, 2, 3, 0.25)},
        {it_cubic, 2.75f, CatmullRom(2, 3, 4, 1, 0.75), CatmullRom(2, 3, 4, 0, 0.75)},
        {it_cubic, 3.5f, CatmullRom(3, 4, 1, 2, 0.5), CatmullRom(3, 4, 0, 0, 0.5)},
    };
    for (const Case& c : cases)
    {
        auto interpolator = Make(c.type, b);
        EXPECT_NEAR(interpolator->ReadWrapped(c.position), c.wrapped, 1e-6) << c.type << " @" << c.position;
        EXPECT_NEAR(interpolator->ReadClamped(c.position), c.clamped, 1e-6) << c.type << " @" << c.position;
    }
    std::vector<float> short3 = {0.0f, 1.0f, 1.0f};
    // Worked through the reference: CatmullRom(0, 0, 1, 1, 0.5) = 0.5 x (0.5 + 0.75 - 0.25) = 0.5,
    // with the clamped left neighbour read as 0.
    EXPECT_NEAR(Make(it_cubic, short3)->ReadClamped(0.5f), 0.5, 1e-7);
    // Type codes 3 and -1 yield no interpolator.
    EXPECT_TRUE(CreateInterpolator(3) == nullptr);
    EXPECT_TRUE(CreateInterpolator(-1) == nullptr);
}

TEST(Interpolators, FetchesNeverReadOutsideTheBuffer)
{
    std::vector<float> b = {1.0f, 2.0f, 3.0f, 4.0f};
    auto interpolator = Make(it_truncate, b);
    struct Case
    {
        int index;
        float orZero;
        float wrapped;
    };
    // Wrapping takes indexes modulo 4: -9 becomes 3 (value 4), 11 becomes 3 (value 4). INT_MIN is
    // a multiple of 4 and lands on index 0 (value 1). Every index outside 0..3 reads 0 for the
    // OrZero fetches.
    for (const Case& c : {Case{-1, 0, 4}, Case{-4, 0, 1}, Case{-9, 0, 4}, Case{4, 0, 1}, Case{11, 0, 4},
                          Case{2, 3, 3}, Case{std::numeric_limits<int>::min(), 0, 1}})
    {
        EXPECT_EQ(interpolator->GetSampleOrZero(c.index), c.orZero) << c.index;
        EXPECT_EQ(interpolator->GetSampleOrZeroBelow(c.index), c.orZero) << c.index;
        EXPECT_EQ(interpolator->GetSampleWrapped(c.index), c.wrapped) << c.index;
        EXPECT_EQ(interpolator->GetSampleWrappedBelow(c.index), c.wrapped) << c.index;
    }
    std::vector<float> one = {7.0f};
    auto single = Make(it_cubic, one);
    // With one sample, every index wraps to it.
    EXPECT_EQ(single->GetSampleWrappedBelow(-1), 7.0f);
    EXPECT_EQ(single->GetSampleWrappedBelow(-5), 7.0f);
    EXPECT_NEAR(single->ReadWrapped(0.5f), 7.0, 1e-6);

    // No buffer, an empty one, or a position that is not finite: 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int type : {it_truncate, it_linear, it_cubic})
    {
        // SetBuffer is never called here, yet reads must return 0.
        std::unique_ptr<CInterpolator> empty(CreateInterpolator(type));
        EXPECT_EQ(empty->ReadWrapped(1.0f), 0.0f);
        EXPECT_EQ(empty->ReadClamped(1.0f), 0.0f);
        auto full = Make(type, b);
        for (float p : {nan, inf, -inf})
        {
            EXPECT_EQ(full->ReadWrapped(p), 0.0f);
            EXPECT_EQ(full->ReadClamped(p), 0.0f);
        }
        // Clamped positions far past either end read 0.
        EXPECT_EQ(full->ReadClamped(1e20f), 0.0f);
        EXPECT_EQ(full->ReadClamped(-1e20f), 0.0f);
        // 4e9 exceeds the int range, so the wrapped read is only required to stay finite.
        const float far = full->ReadWrapped(4.0e9f); // a multiple of the length: the first sample
        EXPECT_TRUE(std::isfinite(far));
    }
}
