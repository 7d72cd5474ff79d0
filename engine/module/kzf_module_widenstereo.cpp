/*
 * Remixes a stereo pair through mid and side, with a width taken from input 2 plus an offset set
 * by et_setValue. Prepare derives the output flags from the two signal inputs. Process writes the
 * width law over the block in three passes: eight-lane vectors where UseWideVectors allows, then
 * four-lane vectors, then single samples. Each pass starts at the sample where the one before it
 * stopped.
 */
#include "engine/module/kzf_module_widenstereo.h"

#include "engine/module/kzf_simd.h"

#include <algorithm>

namespace
{
/** Mid gain of width w: 1 / max (w + 1, 2). */
inline float MidGain(float w) noexcept
{
    // Left out = g (l + r) - g w (r - l). Width 1: g = 0.5 and the outputs equal the inputs. Width
    // 3: g = 0.25 and left out = l - 0.5 r. Width -1: g = 0.5 and the channels swap.
    return 1.0f / std::max(w + 1.0f, 2.0f);
}

/** MidGain of V widths: std::max (a, b) is (a < b) ? b : a. */
template <typename V> KZF_INLINE V MidGain(V w) noexcept
{
    const V a = w + 1.0f;
    // This makes the same choice as the scalar form even for NaN, since a NaN compares false and
    // is kept, so vector lanes and the single-sample tail give identical numbers.
    return 1.0f / Select(a < 2.0f, V{} + 2.0f, a);
}

// The width law for samples from i on, V at a time, with a constant width (g and g w given) or the
// width input; returns the sample after the last whole vector.
template <typename V>
KZF_INLINE int SpreadConstant(const float* left, const float* right, float* __restrict outLeft,
                              float* __restrict outRight, float g, float gw, int i, int n) noexcept
{
    for (; i + kLanes<V> <= n; i += kLanes<V>)
    {
        const V l = LoadV<V>(left + i);
        const V r = LoadV<V>(right + i);
        const V mid = (l + r) * g;
        const V side = (r - l) * gw;
        StoreV(outLeft + i, mid - side);
        StoreV(outRight + i, mid + side);
    }
    return i;
}

template <typename V>
KZF_INLINE int SpreadVarying(const float* left, const float* right, const float* width, float offset,
                             float* __restrict outLeft, float* __restrict outRight, int i, int n) noexcept
{
    for (; i + kLanes<V> <= n; i += kLanes<V>)
    {
        const V w = offset + LoadV<V>(width + i);
        const V g = MidGain(w);
        const V l = LoadV<V>(left + i);
        const V r = LoadV<V>(right + i);
        const V mid = (l + r) * g;
        const V side = (r - l) * (g * w);
        StoreV(outLeft + i, mid - side);
        StoreV(outRight + i, mid + side);
    }
    return i;
}

KZF_WIDE int SpreadConstantWide(const float* left, const float* right, float* __restrict outLeft,
                                float* __restrict outRight, float g, float gw, int n) noexcept
{
    return SpreadConstant<Float8>(left, right, outLeft, outRight, g, gw, 0, n);
}

KZF_WIDE int SpreadVaryingWide(const float* left, const float* right, const float* width, float offset,
                               float* __restrict outLeft, float* __restrict outRight, int n) noexcept
{
    return SpreadVarying<Float8>(left, right, width, offset, outLeft, outRight, 0, n);
}
} // namespace

CModule_WidenStereo::CModule_WidenStereo()
{
    mNumInputs = 3;
    mNumOutputs = 2;
}

bool CModule_WidenStereo::BindPorts()
{
    mInputs.BindPort(0, &mInLeft);
    mInputs.BindPort(1, &mInRight);
    mInputs.BindPort(2, &mInWidth);
    mOutputs.BindPort(0, &mOutLeft);
    mOutputs.BindPort(1, &mOutRight);
    return true;
}

bool CModule_WidenStereo::Prepare() noexcept
{
    if (mInputs.IsSilent(0) && mInputs.IsSilent(1))
    {
        mOutputs.SetSilent(0);
        mOutputs.SetSilent(1);
    }
    else if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1))
    {
        mOutputs.SetAudioRate(0);
        mOutputs.SetAudioRate(1);
    }
    return true;
}

void CModule_WidenStereo::Process(int n) noexcept
{
    if (mInputs.IsSilent(0) && mInputs.IsSilent(1))
    {
        mOutputs.Skip(0, n);
        mOutputs.Skip(1, n);
    }
    else
    {
        const float* left = mInLeft;
        const float* right = mInRight;
        float* __restrict outLeft = mOutLeft;
        float* __restrict outRight = mOutRight;
        if (mInputs.IsConstant(2))
        {
            // A constant width is read once, from the first sample.
            const float w = mInWidth[0] + mWidthOffset;
            const float g = MidGain(w);
            const float gw = g * w;
            // Example: n = 23 with wide vectors gives 16 samples in eight-lane steps, 4 in one
            // four-lane step and 3 one by one.
            int i = UseWideVectors() ? SpreadConstantWide(left, right, outLeft, outRight, g, gw, n) : 0;
            i = SpreadConstant<Float4>(left, right, outLeft, outRight, g, gw, i, n);
            for (; i < n; ++i)
            {
                const float mid = (left[i] + right[i]) * g;
                const float side = (right[i] - left[i]) * gw;
                outLeft[i] = mid - side;
                outRight[i] = mid + side;
            }
        }
        else
        {
            const float* width = mInWidth;
            const float offset = mWidthOffset;
            int i =
                UseWideVectors() ? SpreadVaryingWide(left, right, width, offset, outLeft, outRight, n) : 0;
            i = SpreadVarying<Float4>(left, right, width, offset, outLeft, outRight, i, n);
            for (; i < n; ++i)
            {
                const float w = mWidthOffset + width[i];
                const float g = MidGain(w);
                const float mid = (left[i] + right[i]) * g;
                const float side = (right[i] - left[i]) * (g * w);
                outLeft[i] = mid - side;
                outRight[i] = mid + side;
            }
        }
        mOutLeft += n;
        mOutRight += n;
    }
    // The input pointers move by n in both branches, so a silent block keeps them in step with the
    // block.
    mInLeft += n;
    mInRight += n;
    mInWidth += n;
}

void CModule_WidenStereo::ProcessOneSample() noexcept
{
    if (!mOutputs.IsSilent(0))
    {
        Process(1);
        return;
    }
    *mOutLeft++ = 0.0f;
    *mOutRight++ = 0.0f;
    ++mInLeft;
    ++mInRight;
    ++mInWidth;
}

bool CModule_WidenStereo::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    // The offset is stored as sent and added to every width sample from the next Process call on.
    mWidthOffset = event.mValue;
    return true;
}
