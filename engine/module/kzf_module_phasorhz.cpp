#include "engine/module/kzf_module_phasorhz.h"

#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kUnsetFrequency = -100.0f;
}

CModule_PhasorHz::CModule_PhasorHz()
{
    mNumInputs = 1;
    mNumOutputs = 2;
}

bool CModule_PhasorHz::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    mOutputs.BindPort(0, &mOut0);
    mOutputs.BindPort(1, &mOut1);
    return true;
}

void CModule_PhasorHz::Refresh(float frequency) noexcept
{
    if (std::fabs(mLastFrequency - frequency) > kControlTolerance)
    {
        mLastFrequency = frequency;
        mIncrement = std::min(0.5f, std::fabs(mInverseRate * frequency)); // a NaN product gives 0.5
    }
}

bool CModule_PhasorHz::Prepare()
{
    const bool constant = mInputs.IsConstant(0);
    if (constant)
        mOutputs.SetConstant(1);
    if (mZMode)
        mStepRoutine = constant ? &CModule_PhasorHz::StepConstantFirst : &CModule_PhasorHz::StepVarying;
    // Without a rate the phase stands still. Any change of rate forces a new increment: a tolerance
    // on 1 / rate would miss neighbouring high rates (88.2 and 96 kHz differ by less than 1e-6).
    const float fs = mStream->GetSampleRate();
    const float r = fs > 0.0f ? 1.0f / fs : 0.0f;
    if (r != mInverseRate)
        mLastFrequency = kUnsetFrequency;
    mInverseRate = r;
    mOutputs.SetAudioRate(0);
    return true;
}

void CModule_PhasorHz::Process(int n)
{
    if (mInputs.IsConstant(0))
        ProcessConstant(n);
    else
        ProcessVarying(n);
    mIn += n;
}

void CModule_PhasorHz::ProcessConstant(int n) noexcept
{
    Refresh(mIn[0]);
    mOutputs.WriteConstant(1, mIncrement, n);
    const float increment = mIncrement;
    float* out = mOut0;
    float phase = mPhase;
    if (static_cast<float>(n) * increment + phase < 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            out[i] = phase;
            phase += increment;
        }
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    else
    {
        // Here increment >= (1 - phase) / n > 0, so a run is at most n samples long.
        int left = n;
        while (left > 0)
        {
            int j = static_cast<int>((1.0f - phase) / increment);
            if (static_cast<float>(j) * increment + phase < 1.0f)
                ++j;
            const int m = std::min(j, left);
            for (int i = 0; i < m; ++i)
                out[i] = phase + static_cast<float>(i) * increment;
            out += m;
            left -= m;
            phase = phase + static_cast<float>(m) * increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }
    mPhase = phase;
    mOut0 += n;
}

void CModule_PhasorHz::ProcessVarying(int n) noexcept
{
    const float* in = mIn;
    float* out0 = mOut0;
    float* out1 = mOut1;
    float phase = mPhase;
    for (int i = 0; i < n; ++i)
    {
        Refresh(in[i]);
        out0[i] = phase;
        out1[i] = mIncrement;
        phase += mIncrement;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    mPhase = phase;
    mOut0 += n;
    mOut1 += n;
}

void CModule_PhasorHz::StepVarying() noexcept
{
    Refresh(*mIn++);
    StepConstantRest();
}

void CModule_PhasorHz::StepConstantFirst() noexcept
{
    Refresh(*mIn);
    mStepRoutine = &CModule_PhasorHz::StepConstantRest;
    StepConstantRest();
}

void CModule_PhasorHz::StepConstantRest() noexcept
{
    *mOut0++ = mPhase;
    *mOut1++ = mIncrement;
    mPhase += mIncrement;
    if (mPhase >= 1.0f)
        mPhase -= 1.0f;
}
