#include "engine/module/kzf_delayreads.h"

#include "engine/module/kzf_interpolator.h"
#include "engine/module/kzf_simd.h"

#if KZF_HAVE_WIDE
#include <immintrin.h>
#endif

namespace
{
// Plans samples from..n-1, four at a time: the offset (modulation + delay time) x samples per ms, the
// position ReadPositionAt from the write position on, split into index and fraction. False when an
// offset lies outside [lowest, highest] (or is not a number), and then index and fraction are not to
// be used.
template <bool ConstantOffset>
bool PlanReads(const CDelayReadPlan& plan, std::int32_t* index, float* fraction, int from, int n) noexcept
{
    const float length = static_cast<float>(plan.length);
    Int4 inRange4 = Int4{} - 1;
    Float4 w = static_cast<float>(plan.writePosition + from) + Float4{0.0f, 1.0f, 2.0f, 3.0f}; // exact
    int i = from;
    for (; i + 4 <= n; i += 4, w += 4.0f)
    {
        const Float4 d = ConstantOffset ? Splat4(plan.constantOffset)
                                        : (Load4(plan.modulation + i) + plan.delayTime) * plan.samplesPerMs;
        inRange4 &= (d >= plan.lowest) & (d <= plan.highest);
        Float4 r = (w - IfSet(w >= length, length)) - d;
        r += IfSet(r < 0.0f, length); // r is never -0, so adding +0 keeps it
        r -= IfSet(r >= length, length);
        const Int4 k = TruncateToInt(r); // defined for any r
        Store4(index + i, k);
        Store4(fraction + i, r - __builtin_convertvector(k, Float4)); // exact
    }
    bool inRange = (inRange4[0] & inRange4[1] & inRange4[2] & inRange4[3]) != 0;
    for (; i < n && inRange; ++i)
    {
        const float d =
            ConstantOffset ? plan.constantOffset : (plan.modulation[i] + plan.delayTime) * plan.samplesPerMs;
        inRange = d >= plan.lowest && d <= plan.highest;
        const int w1 = plan.writePosition + i;
        const float r = ReadPositionAt(w1 >= plan.length ? w1 - plan.length : w1, d, length);
        index[i] = inRange ? static_cast<int>(r) : 0;
        fraction[i] = r - static_cast<float>(index[i]);
    }
    return inRange;
}

// Cubic reads of n samples of the line at index[i] + fraction[i], each from index - 1 to index + 2 (the
// guards stand in for the other end of the line): CInterpolator::Cubic, four samples at a time.
void ReadCubic(const float* line, const std::int32_t* index, const float* fraction, float* out,
               int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 ym = Load4(line + index[i] - 1);
        Float4 y0 = Load4(line + index[i + 1] - 1);
        Float4 y1 = Load4(line + index[i + 2] - 1);
        Float4 y2 = Load4(line + index[i + 3] - 1);
        Transpose(ym, y0, y1, y2);
        const Float4 t = Load4(fraction + i);
        const Double2 low = CInterpolator::Cubic(LowToDouble(ym), LowToDouble(y0), LowToDouble(y1),
                                                 LowToDouble(y2), LowToDouble(t));
        const Double2 high = CInterpolator::Cubic(HighToDouble(ym), HighToDouble(y0), HighToDouble(y1),
                                                  HighToDouble(y2), HighToDouble(t));
        Store4(out + i, ToFloat4(low, high));
    }
    for (; i < n; ++i)
    {
        const float* y = line + index[i] - 1;
        out[i] = static_cast<float>(CInterpolator::Cubic<double>(y[0], y[1], y[2], y[3], fraction[i]));
    }
}

#if KZF_HAVE_WIDE
// The offsets of samples 0..n-1 into offsets, eight at a time; false when one lies outside [lowest,
// highest] or is not a number.
KZF_WIDE bool PlanOffsetsWide(const CDelayReadPlan& plan, float* offsets, int n) noexcept
{
    const __m256 lowest = _mm256_set1_ps(plan.lowest);
    const __m256 highest = _mm256_set1_ps(plan.highest);
    const __m256 delayTime = _mm256_set1_ps(plan.delayTime);
    const __m256 samplesPerMs = _mm256_set1_ps(plan.samplesPerMs);
    __m256 inRange = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 d =
            _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(plan.modulation + i), delayTime), samplesPerMs);
        _mm256_storeu_ps(offsets + i, d);
        inRange = _mm256_and_ps(inRange, _mm256_and_ps(_mm256_cmp_ps(d, lowest, _CMP_GE_OQ),
                                                       _mm256_cmp_ps(d, highest, _CMP_LE_OQ)));
    }
    bool allInRange = _mm256_movemask_ps(inRange) == 0xff;
    for (; i < n; ++i)
    {
        const float d = (plan.modulation[i] + plan.delayTime) * plan.samplesPerMs;
        offsets[i] = d;
        allInRange = allInRange && d >= plan.lowest && d <= plan.highest;
    }
    return allInRange;
}

// CInterpolator::Cubic of four reads, the taps and t as doubles, rounded to floats: the same
// operations in the same order, spelt out (a template instantiated for AVX vectors would itself be
// compiled without AVX).
KZF_WIDE KZF_INLINE __m128 Cubic4(__m256d ym, __m256d y0, __m256d y1, __m256d y2, __m256d t) noexcept
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d oneAndHalf = _mm256_set1_pd(1.5);
    const __m256d c1 = _mm256_mul_pd(half, _mm256_sub_pd(y1, ym));
    const __m256d c3 = _mm256_add_pd(_mm256_mul_pd(half, _mm256_sub_pd(y2, ym)),
                                     _mm256_mul_pd(oneAndHalf, _mm256_sub_pd(y0, y1)));
    const __m256d c2 = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(ym, y0), c1), c3);
    const __m256d y = _mm256_add_pd(
        y0, _mm256_mul_pd(t, _mm256_add_pd(c1, _mm256_mul_pd(t, _mm256_add_pd(c2, _mm256_mul_pd(t, c3))))));
    return _mm256_cvtpd_ps(y);
}

// Four reads whose indexes follow each other from k on: the taps are four overlapping loads.
KZF_WIDE KZF_INLINE __m128 CubicRun(const float* line, int k, __m256d t) noexcept
{
    const float* y = line + k - 1;
    return Cubic4(_mm256_cvtps_pd(_mm_loadu_ps(y)), _mm256_cvtps_pd(_mm_loadu_ps(y + 1)),
                  _mm256_cvtps_pd(_mm_loadu_ps(y + 2)), _mm256_cvtps_pd(_mm_loadu_ps(y + 3)), t);
}

// Four reads at any indexes: one load per read, transposed into taps.
KZF_WIDE KZF_INLINE __m128 CubicAny(const float* line, const std::int32_t* k, __m256d t) noexcept
{
    __m128 ym = _mm_loadu_ps(line + k[0] - 1);
    __m128 y0 = _mm_loadu_ps(line + k[1] - 1);
    __m128 y1 = _mm_loadu_ps(line + k[2] - 1);
    __m128 y2 = _mm_loadu_ps(line + k[3] - 1);
    _MM_TRANSPOSE4_PS(ym, y0, y1, y2);
    return Cubic4(_mm256_cvtps_pd(ym), _mm256_cvtps_pd(y0), _mm256_cvtps_pd(y1), _mm256_cvtps_pd(y2), t);
}

// Positions and cubic reads in one pass for samples from..to-1, whose write positions w = firstWrite + i -
// from lie inside the line, eight samples at a time with the operations of PlanReads; the last
// (to - from) mod 8 samples go through PlanReads and ReadCubic. A position that rounds up to the length
// is not wrapped to 0 as PlanReads does: the guards after the line make that read the same. While the
// modulation moves slowly the eight indexes mostly follow each other, and their taps are then plain
// loads.
template <bool ConstantOffset>
KZF_WIDE void ReadWide(const CDelayReadPlan& plan, const float* offsets, const float* line, float* out,
                       std::int32_t* index, float* fraction, int from, int to, int firstWrite) noexcept
{
    const __m256 length = _mm256_set1_ps(static_cast<float>(plan.length));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 constantOffset = _mm256_set1_ps(plan.constantOffset);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i allSet = _mm256_set1_epi32(-1);
    __m256 w = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(firstWrite)),
                             _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f)); // exact
    int i = from;
    for (; i + 8 <= to; i += 8, w = _mm256_add_ps(w, _mm256_set1_ps(8.0f)))
    {
        const __m256 d = ConstantOffset ? constantOffset : _mm256_loadu_ps(offsets + i);
        __m256 r = _mm256_sub_ps(w, d);
        r = _mm256_add_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, zero, _CMP_LT_OQ), length));
        const __m256i k = _mm256_cvttps_epi32(r);
        const __m256 t = _mm256_sub_ps(r, _mm256_cvtepi32_ps(k)); // exact
        const __m256d tLow = _mm256_cvtps_pd(_mm256_castps256_ps128(t));
        const __m256d tHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1));
        const __m256i leading = _mm256_broadcastd_epi32(_mm256_castsi256_si128(k));
        if (_mm256_testc_si256(_mm256_cmpeq_epi32(_mm256_sub_epi32(k, lanes), leading), allSet))
        {
            const int k0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(k));
            _mm_storeu_ps(out + i, CubicRun(line, k0, tLow));
            _mm_storeu_ps(out + i + 4, CubicRun(line, k0 + 4, tHigh));
        }
        else
        {
            alignas(32) std::int32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), k);
            _mm_storeu_ps(out + i, CubicAny(line, at, tLow));
            _mm_storeu_ps(out + i + 4, CubicAny(line, at + 4, tHigh));
        }
    }
    _mm256_zeroupper(); // before the 128-bit code of the tail and the caller, which would stall on it
    if (i < to)
    {
        PlanReads<ConstantOffset>(plan, index, fraction, i, to);
        ReadCubic(line, index + i, fraction + i, out + i, to - i);
    }
}

// ReadWide for the whole sub-block: before and after the write position passes the line's end.
template <bool ConstantOffset>
void ReadWideBlock(const CDelayReadPlan& plan, const float* offsets, const float* line, float* out,
                   std::int32_t* index, float* fraction, int n) noexcept
{
    const int split = plan.length - plan.writePosition < n ? plan.length - plan.writePosition : n;
    ReadWide<ConstantOffset>(plan, offsets, line, out, index, fraction, 0, split, plan.writePosition);
    if (split < n)
        ReadWide<ConstantOffset>(plan, offsets, line, out, index, fraction, split, n, 0);
}
#endif
} // namespace

bool CDelayBlockReader::Plan(const CDelayReadPlan& plan, int n, bool allowWide) noexcept
{
    mPlan = plan;
    mCount = n;
#if KZF_HAVE_WIDE
    mWide = allowWide && UseWideVectors();
    if (mWide)
    {
        if (plan.constant)
            return plan.constantOffset >= plan.lowest && plan.constantOffset <= plan.highest;
        return PlanOffsetsWide(plan, mOffset, n);
    }
#else
    (void)allowWide;
    mWide = false;
#endif
    return plan.constant ? PlanReads<true>(plan, mIndex, mFraction, 0, n)
                         : PlanReads<false>(plan, mIndex, mFraction, 0, n);
}

void CDelayBlockReader::Read(const float* line, float* out) noexcept
{
#if KZF_HAVE_WIDE
    if (mWide)
    {
        if (mPlan.constant)
            ReadWideBlock<true>(mPlan, mOffset, line, out, mIndex, mFraction, mCount);
        else
            ReadWideBlock<false>(mPlan, mOffset, line, out, mIndex, mFraction, mCount);
        return;
    }
#endif
    ReadCubic(line, mIndex, mFraction, out, mCount);
}
