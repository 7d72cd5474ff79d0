#include "engine/module/kzf_module_phasorhz.h"

#include "engine/module/kzf_simd.h"
#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float kUnsetFrequency = -100.0f;
// Below this the grid of a phase's binade could be a denormal: such phases are stepped one by one.
constexpr float kSmallestRunPhase = 7.88860905e-31f; // 2^-100

inline std::uint32_t Bits(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline float FromBits(std::uint32_t bits) noexcept
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// out[k] = p + k x d for k from k on, V at a time, as far as whole vectors go; returns the k after.
template <typename V> KZF_INLINE int RampLoop(float* out, float p, float d, int k, int m) noexcept
{
    for (V lane = Lanes<V>() + static_cast<float>(k); k + kLanes<V> <= m; k += kLanes<V>, lane += kLanes<V>)
        StoreV(out + k, p + lane * d);
    return k;
}

KZF_WIDE int RampWide(float* out, float p, float d, int m) noexcept
{
    return RampLoop<Float8>(out, p, d, 0, m);
}

// out[k] = p + k x d for k = 0 .. m - 1.
void Ramp(float* out, float p, float d, int m) noexcept
{
    int k = UseWideVectors() ? RampWide(out, p, d, m) : 0;
    k = RampLoop<Float4>(out, p, d, k, m);
    for (; k < m; ++k)
        out[k] = p + static_cast<float>(k) * d;
}

// Writes n phases, each the previous one plus increment c in single precision, from phase on, and
// returns the phase after the last: the numbers of the plain loop "out = p; p += c". While the sums
// stay below the top of p's binade [B, 2B), each rounds to the binade's grid u, so each adds the same
// d = c rounded to a multiple of u (unless c lies exactly halfway between two, when rounding to even
// depends on p): then p + k d is exact, and such a run is written four samples at a time. A step that
// reaches the next binade is taken on its own.
float Accumulate(float* out, float phase, float c, int n) noexcept
{
    float p = phase;
    int i = 0;
    while (i < n)
    {
        const float next = p + c;
        if (p >= kSmallestRunPhase && p < 1.0f)
        {
            const std::uint32_t exponent = Bits(p) & 0x7f800000u;
            const float top = 2.0f * FromBits(exponent);
            const float u = FromBits(exponent - (23u << 23));
            const float d = next - p; // exact: both on the grid
            const float e = c - d;    // exact
            if (next < top && e != 0.5f * u && e != -0.5f * u)
            {
                // Lanes k = 0 .. m - 1 with p + k d < top; the grid counts are exact integers.
                const int steps = static_cast<int>((top - p) / u);
                const int stride = static_cast<int>(d / u);
                int m = n - i;
                if (stride > 0)
                    m = std::min(m, (steps + stride - 1) / stride);
                float* run = out + i;
                Ramp(run, p, d, m);
                p = run[m - 1] + c;
                i += m;
                continue;
            }
        }
        out[i++] = p;
        p = next;
    }
    return p;
}
} // namespace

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

bool CModule_PhasorHz::Prepare() noexcept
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

void CModule_PhasorHz::Process(int n) noexcept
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
        phase = Accumulate(out, phase, increment, n);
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
            Ramp(out, phase, increment, m);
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
