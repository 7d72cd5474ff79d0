#include "engine/module/kzf_module_delay.h"

#include "engine/module/kzf_simd.h"
#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace
{
// Longest line in samples; a longer maximum delay (a bogus command) leaves the module without a line.
constexpr float kMaxLineLength = 536870912.0f; // 2^29 samples

// The read offset of a total delay that is negative, at least a line long or not finite: recomputed in
// double (the float product may have overflowed) and taken modulo the length; 0 when not finite.
[[gnu::noinline, gnu::cold]] float ReduceOffset(float modulation, float delayTime, float samplesPerMs,
                                                int length) noexcept
{
    const double d = (static_cast<double>(modulation) + static_cast<double>(delayTime)) *
                     static_cast<double>(samplesPerMs);
    if (!std::isfinite(d))
        return 0.0f;
    const double r = std::fmod(d, static_cast<double>(length));
    return static_cast<float>(r < 0.0 ? r + static_cast<double>(length) : r);
}

// writePosition - offset, wrapped into [0, length) (r + length may round up to length).
inline float ReadPositionAt(int writePosition, float offset, float length) noexcept
{
    float r = static_cast<float>(writePosition) - offset;
    r = r < 0.0f ? r + length : r;
    return r >= length ? r - length : r;
}

// The read positions of a sub-block: offset (modulation + delay time) x samples per ms, ReadPositionAt
// from the write position on, split into index and fraction.
struct CReadPlan
{
    const float* modulation; // unused when the offset is constant
    float constantOffset;
    float delayTime;
    float samplesPerMs;
    int writePosition;
    int length;
    float lowest; // the offsets that the block routine allows
    float highest;
    std::int32_t* index;
    float* fraction;
};

// Plans samples from..n-1, four at a time; false when an offset lies outside [lowest, highest] (or is
// not a number), and then index and fraction are not to be used.
template <bool ConstantOffset> bool PlanReads(const CReadPlan& plan, int from, int n) noexcept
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
        Store4(plan.index + i, k);
        Store4(plan.fraction + i, r - __builtin_convertvector(k, Float4)); // exact
    }
    bool inRange = (inRange4[0] & inRange4[1] & inRange4[2] & inRange4[3]) != 0;
    for (; i < n && inRange; ++i)
    {
        const float d =
            ConstantOffset ? plan.constantOffset : (plan.modulation[i] + plan.delayTime) * plan.samplesPerMs;
        inRange = d >= plan.lowest && d <= plan.highest;
        const int w1 = plan.writePosition + i;
        const float r = ReadPositionAt(w1 >= plan.length ? w1 - plan.length : w1, d, length);
        plan.index[i] = inRange ? static_cast<int>(r) : 0;
        plan.fraction[i] = r - static_cast<float>(plan.index[i]);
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

#if defined(__x86_64__) && defined(__GNUC__)
// ReadCubic with the four doubles of a step in one AVX register: the same operations, half the count.
[[gnu::target("avx")]] void ReadCubicWide(const float* line, const std::int32_t* index, const float* fraction,
                                          float* out, int n) noexcept
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d oneAndHalf = _mm256_set1_pd(1.5);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 ym = Load4(line + index[i] - 1);
        Float4 y0 = Load4(line + index[i + 1] - 1);
        Float4 y1 = Load4(line + index[i + 2] - 1);
        Float4 y2 = Load4(line + index[i + 3] - 1);
        Transpose(ym, y0, y1, y2);
        // The operations of CInterpolator::Cubic in the same order, spelt out: a template instantiated
        // for AVX vectors would itself be compiled without AVX.
        const __m256d dm = _mm256_cvtps_pd((__m128)ym);
        const __m256d d0 = _mm256_cvtps_pd((__m128)y0);
        const __m256d d1 = _mm256_cvtps_pd((__m128)y1);
        const __m256d d2 = _mm256_cvtps_pd((__m128)y2);
        const __m256d t = _mm256_cvtps_pd(_mm_loadu_ps(fraction + i));
        const __m256d c1 = _mm256_mul_pd(half, _mm256_sub_pd(d1, dm));
        const __m256d c3 = _mm256_add_pd(_mm256_mul_pd(half, _mm256_sub_pd(d2, dm)),
                                         _mm256_mul_pd(oneAndHalf, _mm256_sub_pd(d0, d1)));
        const __m256d c2 = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(dm, d0), c1), c3);
        const __m256d y = _mm256_add_pd(
            d0,
            _mm256_mul_pd(t, _mm256_add_pd(c1, _mm256_mul_pd(t, _mm256_add_pd(c2, _mm256_mul_pd(t, c3))))));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(y));
    }
    _mm256_zeroupper(); // before the 128-bit code of the tail and the caller, which would stall on it
    ReadCubic(line, index + i, fraction + i, out + i, n - i);
}

// PlanReads eight samples at a time in AVX, with the same operations.
template <bool ConstantOffset>
[[gnu::target("avx")]] bool PlanReadsWide(const CReadPlan& plan, int from, int n) noexcept
{
    const __m256 length = _mm256_set1_ps(static_cast<float>(plan.length));
    const __m256 lowest = _mm256_set1_ps(plan.lowest);
    const __m256 highest = _mm256_set1_ps(plan.highest);
    const __m256 delayTime = _mm256_set1_ps(plan.delayTime);
    const __m256 samplesPerMs = _mm256_set1_ps(plan.samplesPerMs);
    const __m256 zero = _mm256_setzero_ps();
    __m256 inRange = _mm256_cmp_ps(zero, zero, _CMP_EQ_OQ);
    __m256 w = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(plan.writePosition + from)),
                             _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    int i = from;
    for (; i + 8 <= n; i += 8, w = _mm256_add_ps(w, _mm256_set1_ps(8.0f)))
    {
        const __m256 d =
            ConstantOffset
                ? _mm256_set1_ps(plan.constantOffset)
                : _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(plan.modulation + i), delayTime), samplesPerMs);
        inRange = _mm256_and_ps(inRange, _mm256_and_ps(_mm256_cmp_ps(d, lowest, _CMP_GE_OQ),
                                                       _mm256_cmp_ps(d, highest, _CMP_LE_OQ)));
        __m256 r =
            _mm256_sub_ps(_mm256_sub_ps(w, _mm256_and_ps(_mm256_cmp_ps(w, length, _CMP_GE_OQ), length)), d);
        r = _mm256_add_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, zero, _CMP_LT_OQ), length));
        r = _mm256_sub_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, length, _CMP_GE_OQ), length));
        const __m256i k = _mm256_cvttps_epi32(r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(plan.index + i), k);
        _mm256_storeu_ps(plan.fraction + i, _mm256_sub_ps(r, _mm256_cvtepi32_ps(k)));
    }
    const bool allInRange = _mm256_movemask_ps(inRange) == 0xff;
    _mm256_zeroupper();
    return allInRange && PlanReads<ConstantOffset>(plan, i, n);
}

bool ProcessorHasWideVectors() noexcept
{
    __builtin_cpu_init(); // may run before the constructors that would do it
    return __builtin_cpu_supports("avx");
}
#else
void ReadCubicWide(const float* line, const std::int32_t* index, const float* fraction, float* out,
                   int n) noexcept
{
    ReadCubic(line, index, fraction, out, n);
}

template <bool ConstantOffset> bool PlanReadsWide(const CReadPlan& plan, int from, int n) noexcept
{
    return PlanReads<ConstantOffset>(plan, from, n);
}

bool ProcessorHasWideVectors() noexcept
{
    return false;
}
#endif

const bool kHasWideVectors = ProcessorHasWideVectors();
} // namespace

CModule_Delay::CModule_Delay()
{
    mNumInputs = 2;
    mNumOutputs = 1;
    mWantsHostBlockCalls = true;
    mWideReads = kHasWideVectors;
}

void CModule_Delay::UseWideReads(bool allowed)
{
    mWideReads = allowed && kHasWideVectors;
}

CModule_Delay::~CModule_Delay()
{
    for (CInterpolator* interpolator : mInterpolators)
        delete interpolator;
    FreeLine();
}

bool CModule_Delay::BindPorts()
{
    mInputs.BindPort(0, &mIn0);
    mInputs.BindPort(1, &mIn1);
    mOutputs.BindPort(0, &mOut);
    for (int type = it_truncate; type <= it_cubic; ++type)
    {
        delete mInterpolators[type];
        mInterpolators[type] = CreateInterpolator(type);
    }
    mInterpolator = mInterpolators[it_cubic];
    mInterpolatorType = it_cubic;
    return true;
}

bool CModule_Delay::BeginHostBlock()
{
    mOutputs.SetAudioRate(0);
    return true;
}

bool CModule_Delay::Prepare()
{
    if (mInterpolator != nullptr)
        mInterpolator->SetBuffer(mLineLength, mLine);
    // Rounded once from the exact product, so that 48 kHz gives exactly 48 samples per ms.
    mSamplesPerMs = static_cast<float>(static_cast<double>(mStream->GetSampleRate()) * 0.001);
    return true;
}

inline float CModule_Delay::Offset(float modulation) const noexcept
{
    const float d = (modulation + mDelayTime) * mSamplesPerMs;
    if (d >= 0.0f && d < static_cast<float>(mLineLength))
        return d;
    return ReduceOffset(modulation, mDelayTime, mSamplesPerMs, mLineLength);
}

inline float CModule_Delay::ReadPosition(int writePosition, float offset) const noexcept
{
    return ReadPositionAt(writePosition, offset, static_cast<float>(mLineLength));
}

template <bool ConstantOffset, typename Interpolator> void CModule_Delay::Run(int n) noexcept
{
    // A qualified call on the concrete class: inlined, no virtual dispatch per sample.
    Interpolator& reader = static_cast<Interpolator&>(*mInterpolator);
    const float* in0 = mIn0;
    const float* in1 = mIn1;
    float* out = mOut;
    float* const line = mLine;
    const int length = mLineLength;
    int writePosition = mWritePosition;
    float offset = ConstantOffset ? Offset(in1[0]) : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        line[writePosition] = in0[i];
        if (!ConstantOffset)
            offset = Offset(in1[i]);
        out[i] = reader.Interpolator::ReadWrapped(ReadPosition(writePosition, offset));
        if (++writePosition >= length)
            writePosition = 0;
    }
    mWritePosition = writePosition;
    mIn0 += n;
    mIn1 += n;
    mOut += n;
}

template <bool ConstantOffset> void CModule_Delay::RunWith(int n) noexcept
{
    switch (mInterpolatorType)
    {
        case it_truncate:
            Run<ConstantOffset, CInterpolator_1SampleTruncate>(n);
            break;
        case it_linear:
            Run<ConstantOffset, CInterpolator_2SampleLinear>(n);
            break;
        default:
            Run<ConstantOffset, CInterpolator_4SampleCubic>(n);
            break;
    }
}

template <bool ConstantOffset> bool CModule_Delay::RunCubicBlock(int n) noexcept
{
    // With 2 <= offset <= length - n - 2 the four samples read at step i were all written at or before
    // step i, or are not written in this sub-block at all; writing the block first changes nothing.
    const int length = mLineLength;
    if (length - n < 4)
        return false;
    const int writePosition = mWritePosition;

    alignas(32) std::int32_t index[kBlockLength];
    alignas(32) float fraction[kBlockLength];
    const CReadPlan plan = {mIn1,          ConstantOffset ? (mIn1[0] + mDelayTime) * mSamplesPerMs : 0.0f,
                            mDelayTime,    mSamplesPerMs,
                            writePosition, length,
                            2.0f,          static_cast<float>(length - n - 2),
                            index,         fraction};
    if (mWideReads ? !PlanReadsWide<ConstantOffset>(plan, 0, n) : !PlanReads<ConstantOffset>(plan, 0, n))
        return false;

    const int first = std::min(n, length - writePosition);
    BlockCopy(first * static_cast<int>(sizeof(float)), mLine + writePosition, mIn0);
    if (first < n)
        BlockCopy((n - first) * static_cast<int>(sizeof(float)), mLine, mIn0 + first);
    mWritePosition = writePosition + n >= length ? writePosition + n - length : writePosition + n;
    RefreshGuards();

    (mWideReads ? ReadCubicWide : ReadCubic)(mLine, index, fraction, mOut, n);
    mIn0 += n;
    mIn1 += n;
    mOut += n;
    return true;
}

void CModule_Delay::Process(int n)
{
    if (mLine == nullptr || mInterpolator == nullptr)
    {
        BlockFill(n, 0.0f, mOut);
        mOut += n;
        mIn0 += n;
        mIn1 += n;
        return;
    }
    const bool constant = mInputs.IsConstant(1);
    if (mInterpolatorType == it_cubic && (constant ? RunCubicBlock<true>(n) : RunCubicBlock<false>(n)))
        return;
    if (constant)
        RunWith<true>(n);
    else
        RunWith<false>(n);
}

void CModule_Delay::ProcessOneSample()
{
    if (mLine == nullptr || mInterpolator == nullptr)
    {
        *mOut++ = 0.0f;
        ++mIn0;
        ++mIn1;
        return;
    }
    mLine[mWritePosition] = *mIn0++;
    *mOut++ = AntiDenormal(mInterpolator->ReadWrapped(ReadPosition(mWritePosition, Offset(*mIn1++))));
    if (++mWritePosition >= mLineLength)
        mWritePosition -= mLineLength;
}

void CModule_Delay::SampleRateChanged(float rate)
{
    if (!(mMaxDelayTime > 0.0f))
        return;
    const float samples = mMaxDelayTime * rate * 0.001f;
    const int length = samples < kMaxLineLength ? static_cast<int>(samples) : 0; // NaN gives 0 too
    if (length == mLineLength)
        return;
    FreeLine();
    if (length > 0)
    {
        mLineMemory = AlignedAllocArray<float>(length + 2 * kGuard);
        if (mLineMemory != nullptr)
        {
            mLine = mLineMemory + kGuard;
            mLineLength = length;
            ClearLine();
        }
    }
    mWritePosition = 0;
    if (mInterpolator != nullptr)
        mInterpolator->SetBuffer(mLineLength, mLine);
}

bool CModule_Delay::HandleEvent(const CEvent& event)
{
    switch (event.mType)
    {
        case et_setValue:
            mDelayTime = event.mValue;
            return true;
        case et_setInterpolator:
            mInterpolatorType = event.mIntValue;
            mInterpolator = mInterpolatorType >= it_truncate && mInterpolatorType <= it_cubic
                                ? mInterpolators[mInterpolatorType]
                                : nullptr;
            if (mInterpolator != nullptr)
                mInterpolator->SetBuffer(mLineLength, mLine);
            return true;
        case et_reset:
            ClearLine();
            mWritePosition = 0;
            return true;
        default:
            return false;
    }
}

void CModule_Delay::NotifyState(int state)
{
    if (state == ms_activated || state == ms_chainEnabled)
        ClearLine();
    else if (state == ms_resumed && mLineMemory != nullptr)
        ClearNonFinite(mLineMemory, mLineLength + 2 * kGuard);
}

void CModule_Delay::ExecuteCommand(const CModuleCommand& command)
{
    if (command.mKind == 0)
        mMaxDelayTime = static_cast<float>(command.mValue);
}

void CModule_Delay::RefreshGuards() noexcept
{
    mLine[-1] = mLine[mLineLength - 1];
    for (int i = 0; i < kGuard; ++i)
        mLine[mLineLength + i] = mLine[i % mLineLength];
}

void CModule_Delay::ClearLine() noexcept
{
    if (mLineMemory != nullptr)
        BlockFill(mLineLength + 2 * kGuard, 0.0f, mLineMemory);
}

void CModule_Delay::FreeLine() noexcept
{
    AlignedFree(mLineMemory);
    mLineMemory = nullptr;
    mLine = nullptr;
    mLineLength = 0;
}
