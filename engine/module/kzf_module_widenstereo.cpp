#include "engine/module/kzf_module_widenstereo.h"

#include "engine/module/kzf_simd.h"

#include <algorithm>

namespace
{
/** Mid gain of width w: 1 / max (w + 1, 2). */
inline float MidGain(float w) noexcept
{
    return 1.0f / std::max(w + 1.0f, 2.0f);
}

/** MidGain of four widths: std::max (a, b) is (a < b) ? b : a. */
inline Float4 MidGain(Float4 w) noexcept
{
    const Float4 a = w + 1.0f;
    return 1.0f / Select(a < 2.0f, Splat4(2.0f), a);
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

bool CModule_WidenStereo::Prepare()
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

void CModule_WidenStereo::Process(int n)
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
            const float w = mInWidth[0] + mWidthOffset;
            const float g = MidGain(w);
            const float gw = g * w;
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                const Float4 l = Load4(left + i);
                const Float4 r = Load4(right + i);
                const Float4 mid = (l + r) * g;
                const Float4 side = (r - l) * gw;
                Store4(outLeft + i, mid - side);
                Store4(outRight + i, mid + side);
            }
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
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                const Float4 w = mWidthOffset + Load4(width + i);
                const Float4 g = MidGain(w);
                const Float4 l = Load4(left + i);
                const Float4 r = Load4(right + i);
                const Float4 mid = (l + r) * g;
                const Float4 side = (r - l) * (g * w);
                Store4(outLeft + i, mid - side);
                Store4(outRight + i, mid + side);
            }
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
    mInLeft += n;
    mInRight += n;
    mInWidth += n;
}

void CModule_WidenStereo::ProcessOneSample()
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

bool CModule_WidenStereo::HandleEvent(const CEvent& event)
{
    if (event.mType != et_setValue)
        return false;
    mWidthOffset = event.mValue;
    return true;
}
