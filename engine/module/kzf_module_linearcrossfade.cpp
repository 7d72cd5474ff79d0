/*
 * Crossfades input 0 (a) into input 1 (b) by x, the position on input 2 plus an offset set by
 * et_setValue, clamped to 0..1, giving (1 - x) a + x b. A varying position is clamped per sample.
 * A constant one is read once, and then silence of either input or an end position reduces the
 * work to a scale or a copy. The blend loops run eight wide when available, then four wide, then
 * scalar, each picking up where the last stopped.
 */
#include "engine/module/kzf_module_linearcrossfade.h"

#include "engine/module/kzf_simd.h"

namespace
{
/** p clamped to 0..1; 0 for NaN. */
inline float ClampPosition(float p) noexcept
{
    return p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
}

/** ClampPosition of V positions. */
template <typename V> KZF_INLINE V ClampPosition(V p) noexcept
{
    // V{} is all zeros and V{} + 1 is all ones; NaN fails p > 0 and gives 0, as in the scalar
    // version.
    return Select(p > 0.0f, Select(p < 1.0f, p, V{} + 1.0f), V{});
}

// The blends of samples from i on, V at a time; each returns the sample after the last whole vector.
template <typename V>
KZF_INLINE int WeighLoop(float* __restrict out, const float* in, float weight, int i, int n) noexcept
{
    for (; i + kLanes<V> <= n; i += kLanes<V>)
        StoreV(out + i, LoadV<V>(in + i) * weight);
    return i;
}

template <typename V>
KZF_INLINE int BlendConstant(float* __restrict out, const float* a, const float* b, float y, float x, int i,
                             int n) noexcept
{
    for (; i + kLanes<V> <= n; i += kLanes<V>)
        StoreV(out + i, LoadV<V>(a + i) * y + LoadV<V>(b + i) * x);
    return i;
}

template <typename V>
KZF_INLINE int BlendVarying(float* __restrict out, const float* a, const float* b, const float* position,
                            float offset, int i, int n) noexcept
{
    for (; i + kLanes<V> <= n; i += kLanes<V>)
    {
        const V x = ClampPosition(offset + LoadV<V>(position + i));
        StoreV(out + i, (1.0f - x) * LoadV<V>(a + i) + x * LoadV<V>(b + i));
    }
    return i;
}

KZF_WIDE int WeighWide(float* __restrict out, const float* in, float weight, int n) noexcept
{
    return WeighLoop<Float8>(out, in, weight, 0, n);
}

KZF_WIDE int BlendConstantWide(float* __restrict out, const float* a, const float* b, float y, float x,
                               int n) noexcept
{
    return BlendConstant<Float8>(out, a, b, y, x, 0, n);
}

KZF_WIDE int BlendVaryingWide(float* __restrict out, const float* a, const float* b, const float* position,
                              float offset, int n) noexcept
{
    return BlendVarying<Float8>(out, a, b, position, offset, 0, n);
}

/** out = in x weight. */
void Weigh(float* __restrict out, const float* in, float weight, int n) noexcept
{
    int i = UseWideVectors() ? WeighWide(out, in, weight, n) : 0;
    i = WeighLoop<Float4>(out, in, weight, i, n);
    for (; i < n; ++i)
        out[i] = in[i] * weight;
}
} // namespace

CModule_LinearCrossfade::CModule_LinearCrossfade()
{
    mNumInputs = 3;
    mNumOutputs = 1;
}

bool CModule_LinearCrossfade::BindPorts()
{
    mInputs.BindPort(0, &mInA);
    mInputs.BindPort(1, &mInB);
    mInputs.BindPort(2, &mInPosition);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_LinearCrossfade::Prepare() noexcept
{
    // Both inputs silent make the output silent whatever the position; any audio-rate input, the
    // position included, makes it audio-rate.
    if (mInputs.IsSilent(0) && mInputs.IsSilent(1))
        mOutputs.SetSilent(0);
    else if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1) || mInputs.IsAudioRate(2))
        mOutputs.SetAudioRate(0);
    return true;
}

void CModule_LinearCrossfade::Process(int n) noexcept
{
    const float* a = mInA;
    const float* b = mInB;
    float* __restrict out = mOut;
    if (mOutputs.IsSilent(0))
    {
        mOutputs.Skip(0, n);
    }
    else if (!mInputs.IsConstant(2))
    {
        const float* position = mInPosition;
        const float offset = mPositionOffset;
        int i = UseWideVectors() ? BlendVaryingWide(out, a, b, position, offset, n) : 0;
        i = BlendVarying<Float4>(out, a, b, position, offset, i, n);
        for (; i < n; ++i)
        {
            const float x = ClampPosition(mPositionOffset + position[i]);
            out[i] = (1.0f - x) * a[i] + x * b[i];
        }
        mOut += n;
    }
    else
    {
        // Position 0.3 with offset 0.2 gives x = 0.5 and y = 0.5, an equal mix; a sum of 1.3 would
        // clamp to 1.
        const float x = ClampPosition(mInPosition[0] + mPositionOffset);
        const float y = 1.0f - x;
        const int bytes = n * static_cast<int>(sizeof(float));
        // Silence is checked before the end positions, so with one input silent the other is only
        // scaled, even at x = 0 or 1, and the silent buffer is never read.
        if (mInputs.IsSilent(0))
        {
            Weigh(out, b, x, n);
        }
        else if (mInputs.IsSilent(1))
        {
            Weigh(out, a, y, n);
        }
        else if (IsZero(x))
        {
            // An x that IsZero accepts as 0, or an x - 1 it accepts as 0, copies one input
            // untouched.
            BlockCopy(bytes, out, a);
        }
        else if (IsZero(x - 1.0f))
        {
            BlockCopy(bytes, out, b);
        }
        else
        {
            int i = UseWideVectors() ? BlendConstantWide(out, a, b, y, x, n) : 0;
            i = BlendConstant<Float4>(out, a, b, y, x, i, n);
            for (; i < n; ++i)
                out[i] = a[i] * y + b[i] * x;
        }
        mOut += n;
    }
    mInA += n;
    mInB += n;
    mInPosition += n;
}

void CModule_LinearCrossfade::ProcessOneSample() noexcept
{
    if (!mOutputs.IsSilent(0))
    {
        // Process advances all pointers itself; only the silent path steps them here, writing one
        // zero.
        Process(1);
        return;
    }
    *mOut++ = 0.0f;
    ++mInA;
    ++mInB;
    ++mInPosition;
}

bool CModule_LinearCrossfade::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    // The offset is added to every position, constant or varying, before clamping.
    mPositionOffset = event.mValue;
    return true;
}
