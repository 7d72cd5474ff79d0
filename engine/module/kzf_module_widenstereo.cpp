#include "engine/module/kzf_module_widenstereo.h"

#include <algorithm>

namespace
{
/** Mid gain of width w: 1 / max (w + 1, 2). */
inline float MidGain(float w) noexcept
{
    return 1.0f / std::max(w + 1.0f, 2.0f);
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
            for (int i = 0; i < n; ++i)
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
            for (int i = 0; i < n; ++i)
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

bool CModule_WidenStereo::HandleEvent(const CEvent& event)
{
    if (event.mType != et_setValue)
        return false;
    mWidthOffset = event.mValue;
    return true;
}
