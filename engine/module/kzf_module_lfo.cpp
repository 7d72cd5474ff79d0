/*
 * Maps a phase on input 0 to one of four waveform shapes, chosen at run time by swapping member
 * pointers to Block and Step instantiations. The stateless shapes (sine and triangle) are computed
 * vector-wide where possible. The smoothed ramp and square feed each output into the next, so they
 * run sample by sample. mLastOutput carries the previous output across blocks and across shape
 * changes.
 */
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
    // Moves a quarter of the way toward the ramp 2x - 1 each sample, so from 0 with x = 1 the
    // output is 0.25.
    static float Value(float x, float p) noexcept { return p + (2.0f * x - 1.0f - p) * 0.25f; }
};

struct Sine
{
    static constexpr bool kStateless = true;
    static float Value(float x, float) noexcept
    {
        // sin (2 pi x) by two parabolas: 4/pi^2 t |t| - 4/pi t, t = (x - 0.5) 2 pi.
        const float t = (x - 0.5f) * 6.2831855f;
        // x = 0.25 gives t = -pi/2 and an output of 1; x = 0.75 gives -1. Phases outside 0..1
        // leave the -1..1 range: x = 1.5 gives 8.
        return 0.4052847f * t * std::fabs(t) - 1.2732395f * t;
    }
    template <typename V> KZF_INLINE static V Wave(V x) noexcept
    {
        const V t = (x - 0.5f) * 6.2831855f;
        return 0.4052847f * t * Abs(t) - 1.2732395f * t;
    }
};

struct Triangle
{
    static constexpr bool kStateless = true;
    // Reaches -1 at x = 0 and x = 1, and 1 at x = 0.5.
    static float Value(float x, float) noexcept { return x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x; }
    template <typename V> KZF_INLINE static V Wave(V x) noexcept
    {
        return Select(x < 0.5f, 4.0f * x - 1.0f, 3.0f - 4.0f * x);
    }
};

struct SmoothedSquare
{
    static constexpr bool kStateless = false;
    static float Value(float x, float p) noexcept
    {
        const float s = x < 0.5f ? -1.0f : 1.0f;
        // Moves a fifth of the way toward -1 in the first half cycle and toward 1 in the second.
        return p + (s - p) * 0.2f;
    }
};
// Samples 0 .. i - 1 of a stateless shape, V at a time; returns i.
template <typename V, typename Shape> KZF_INLINE int Waves(const float* in, float* out, int n) noexcept
{
    int i = 0;
    for (; i + kLanes<V> <= n; i += kLanes<V>)
        StoreV(out + i, Shape::template Wave<V>(LoadV<V>(in + i)));
    return i;
}

template <typename Shape> KZF_WIDE int WavesWide(const float* in, float* out, int n) noexcept
{
    return Waves<Float8, Shape>(in, out, n);
}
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

bool CModule_LFO::Prepare() noexcept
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
        if (UseWideVectors())
            i = WavesWide<Shape>(in, out, n);
        // The four-wide pass starts where the wide one stopped, and its return counts only its own
        // samples, hence the +=.
        i += Waves<Float4, Shape>(in + i, out + i, n - i);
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

bool CModule_LFO::HandleEvent(const CEvent& event) noexcept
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
    // Unknown shape values are still consumed, leaving the shape unchanged.
    return true;
}
