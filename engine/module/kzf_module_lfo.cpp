#include "engine/module/kzf_module_lfo.h"

#include "engine/module/kzf_simd.h"

#include <cmath>

namespace
{
// Each shape maps a phase x and the previous output p to the next output. Shapes without state also
// map four phases at once (Wave), with the same operations lane by lane.
struct SmoothedRamp
{
    static constexpr bool kStateless = false;
    static float Value(float x, float p) noexcept { return p + (2.0f * x - 1.0f - p) * 0.25f; }
};

struct Sine
{
    static constexpr bool kStateless = true;
    static float Value(float x, float) noexcept
    {
        // sin (2 pi x) by two parabolas: 4/pi^2 t |t| - 4/pi t, t = (x - 0.5) 2 pi.
        const float t = (x - 0.5f) * 6.2831855f;
        return 0.4052847f * t * std::fabs(t) - 1.2732395f * t;
    }
    static Float4 Wave(Float4 x) noexcept
    {
        const Float4 t = (x - 0.5f) * 6.2831855f;
        return 0.4052847f * t * Abs(t) - 1.2732395f * t;
    }
};

struct Triangle
{
    static constexpr bool kStateless = true;
    static float Value(float x, float) noexcept { return x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x; }
    static Float4 Wave(Float4 x) noexcept { return Select(x < 0.5f, 4.0f * x - 1.0f, 3.0f - 4.0f * x); }
};

struct SmoothedSquare
{
    static constexpr bool kStateless = false;
    static float Value(float x, float p) noexcept
    {
        const float s = x < 0.5f ? -1.0f : 1.0f;
        return p + (s - p) * 0.2f;
    }
};
} // namespace

CModule_LFO::CModule_LFO()
{
    mNumInputs = 1;
    mNumOutputs = 1;
}

bool CModule_LFO::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    mOutputs.BindPort(0, &mOut);
    mBlockRoutine = &CModule_LFO::Block<Triangle>;
    mStepRoutine = &CModule_LFO::Step<Triangle>;
    return true;
}

bool CModule_LFO::Prepare()
{
    if (mInputs.IsSilent(0))
        mOutputs.SetSilent(0);
    else if (mInputs.IsConstant(0))
        mOutputs.SetConstant(0);
    return true;
}

template <typename Shape> void CModule_LFO::Block(int n) noexcept
{
    const float* in = mIn;
    float* out = mOut;
    float p = mLastOutput;
    int i = 0;
    if constexpr (Shape::kStateless)
    {
        for (; i + 4 <= n; i += 4)
            Store4(out + i, Shape::Wave(Load4(in + i)));
        if (i > 0)
            p = out[i - 1];
    }
    for (; i < n; ++i)
    {
        p = Shape::Value(in[i], p);
        out[i] = p;
    }
    mLastOutput = p;
    mIn += n;
    mOut += n;
}

template <typename Shape> void CModule_LFO::Step() noexcept
{
    mLastOutput = Shape::Value(*mIn++, mLastOutput);
    *mOut++ = mLastOutput;
}

bool CModule_LFO::HandleEvent(const CEvent& event)
{
    if (event.mType != et_setLFOShape)
        return false;
    switch (event.mIntValue)
    {
        case 0:
            mBlockRoutine = &CModule_LFO::Block<SmoothedRamp>;
            mStepRoutine = &CModule_LFO::Step<SmoothedRamp>;
            break;
        case 1:
            mBlockRoutine = &CModule_LFO::Block<Sine>;
            mStepRoutine = &CModule_LFO::Step<Sine>;
            break;
        case 2:
            mBlockRoutine = &CModule_LFO::Block<Triangle>;
            mStepRoutine = &CModule_LFO::Step<Triangle>;
            break;
        case 3:
            mBlockRoutine = &CModule_LFO::Block<SmoothedSquare>;
            mStepRoutine = &CModule_LFO::Step<SmoothedSquare>;
            break;
        default:
            break;
    }
    return true;
}
