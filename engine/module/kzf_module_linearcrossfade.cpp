#include "engine/module/kzf_module_linearcrossfade.h"

#include "engine/module/kzf_simd.h"

namespace
{
/** p clamped to 0..1; 0 for NaN. */
inline float ClampPosition(float p) noexcept
{
    return p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
}

/** ClampPosition of four positions. */
inline Float4 ClampPosition(Float4 p) noexcept
{
    return Select(p > 0.0f, Select(p < 1.0f, p, Splat4(1.0f)), Splat4(0.0f));
}

/** out = in x weight. */
void Weigh(float* __restrict out, const float* in, float weight, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        Store4(out + i, Load4(in + i) * weight);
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

bool CModule_LinearCrossfade::Prepare()
{
    if (mInputs.IsSilent(0) && mInputs.IsSilent(1))
        mOutputs.SetSilent(0);
    else if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1) || mInputs.IsAudioRate(2))
        mOutputs.SetAudioRate(0);
    return true;
}

void CModule_LinearCrossfade::Process(int n)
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
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const Float4 x = ClampPosition(mPositionOffset + Load4(position + i));
            Store4(out + i, (1.0f - x) * Load4(a + i) + x * Load4(b + i));
        }
        for (; i < n; ++i)
        {
            const float x = ClampPosition(mPositionOffset + position[i]);
            out[i] = (1.0f - x) * a[i] + x * b[i];
        }
        mOut += n;
    }
    else
    {
        const float x = ClampPosition(mInPosition[0] + mPositionOffset);
        const float y = 1.0f - x;
        const int bytes = n * static_cast<int>(sizeof(float));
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
            BlockCopy(bytes, out, a);
        }
        else if (IsZero(x - 1.0f))
        {
            BlockCopy(bytes, out, b);
        }
        else
        {
            int i = 0;
            for (; i + 4 <= n; i += 4)
                Store4(out + i, Load4(a + i) * y + Load4(b + i) * x);
            for (; i < n; ++i)
                out[i] = a[i] * y + b[i] * x;
        }
        mOut += n;
    }
    mInA += n;
    mInB += n;
    mInPosition += n;
}

void CModule_LinearCrossfade::ProcessOneSample()
{
    if (!mOutputs.IsSilent(0))
    {
        Process(1);
        return;
    }
    *mOut++ = 0.0f;
    ++mInA;
    ++mInB;
    ++mInPosition;
}

bool CModule_LinearCrossfade::HandleEvent(const CEvent& event)
{
    if (event.mType != et_setValue)
        return false;
    mPositionOffset = event.mValue;
    return true;
}
