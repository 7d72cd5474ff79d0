#include "engine/module/kzf_module_smoother.h"

#include <cmath>

namespace
{
// Above 2 the lag's overshoot grows every step until it is infinite and then NaN.
constexpr float kMaxLagCoefficient = 2.0f;
} // namespace

// ---- CModule_Smoother ----

bool CModule_Smoother::Prepare() noexcept
{
    if (mInputs.IsSilent(0) && std::fabs(mLastOutput) <= kControlTolerance)
        mOutputs.SetSilent(0);
    return true;
}

void CModule_Smoother::Process(int n) noexcept
{
    if (mOutputs.IsSilent(0))
        mOutputs.Skip(0, n);
    else
    {
        for (int i = 0; i < n; ++i)
            mOut[i] = mLag.Step(mIn[i]);
        mLastOutput = mLag.mValue;
        mOut += n;
    }
    mIn += n;
}

void CModule_Smoother::ProcessOneSample() noexcept
{
    mLastOutput = mLag.Step(*mIn++);
    *mOut++ = mLastOutput;
}

bool CModule_Smoother::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setLag)
        return false;
    // Stored as given, except what would drive the lag to infinity or NaN: NaN is ignored and the
    // fraction is kept within [0, 2].
    if (!std::isnan(event.mValue))
        mLag.SetCoefficient(std::fmin(std::fmax(event.mValue, 0.0f), kMaxLagCoefficient));
    return true;
}

// ---- CModule_Pan ----

CModule_Pan::CModule_Pan()
{
    mNumInputs = 2;
    mNumOutputs = 2;
}

bool CModule_Pan::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    mInputs.BindPort(1, &mOffset);
    mOutputs.BindPort(0, &mOut0);
    mOutputs.BindPort(1, &mOut1);
    return true;
}

bool CModule_Pan::Prepare() noexcept
{
    if (mInputs.IsSilent(0))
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

float CModule_Pan::Target(float offset) const noexcept
{
    const float t = mPan + offset;
    if (!(t > 0.0f))
        return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

void CModule_Pan::Write(float x, float p) noexcept
{
    const float q = 1.0f - p;
    *mOut0++ = x * (1.0f - p * p);
    *mOut1++ = x * (1.0f - q * q);
}

void CModule_Pan::Process(int n) noexcept
{
    if (mInputs.IsSilent(0))
    {
        mOutputs.Skip(0, n);
        mOutputs.Skip(1, n);
    }
    else if (mInputs.IsConstant(1))
    {
        const float t = Target(mOffset[0]);
        int i = 0;
        // The lag is stepped before the test for a sample left, so an unsettled lag takes n + 1 steps.
        for (;;)
        {
            const float p = mPanLag.Step(t);
            if (std::fabs(p - t) <= kControlTolerance || i == n)
                break;
            Write(mIn[i], p);
            ++i;
        }
        for (; i < n; ++i)
            Write(mIn[i], t);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            Write(mIn[i], mPanLag.Step(Target(mOffset[i])));
    }
    mIn += n;
    mOffset += n;
}

bool CModule_Pan::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    mPan = event.mValue;
    return true;
}
