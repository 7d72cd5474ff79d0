/*
 * Computes the shared wave shapes and the noise module. Saw and Pulse bend the saw's wrap with a
 * quadratic over a band set by the increment, and Pulse subtracts a copy shifted by the width.
 * Triangle folds the phase and rounds its peaks the same way. Each noise module takes a distinct
 * seed from a process-wide counter.
 */
#include "engine/module/kzf_module_oscillators.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
std::atomic<uint32_t> gNextNoiseSeed{1647348u};

float SawCorner(float c, float i) noexcept
{
    const float a = 2.0f * i;
    const float b = 1.0f - a;
    if (c > b)
    {
        // E.g. i = 0.05, c = 0.95: a = 0.1, b = 0.9, d = -0.5, so the result is 0.95 - 0.25 = 0.7.
        const float d = (b - c) / a;
        return std::fabs(d) * d + c;
    }
    if (c < -b)
    {
        const float d = (-b - c) / a;
        return std::fabs(d) * d + c;
    }
    return c;
}

} // namespace

float COscillatorShapes::Saw(float p, float i) noexcept
{
    return SawCorner(2.0f * p - 1.0f, i);
}

float COscillatorShapes::Sine(float p) noexcept
{
    if (!std::isfinite(p))
        p = 0.0f;
    float a = p + 0.5f;
    // Outside 0..1 wrap with floor: subtracting 1 at a time never ends once a - 1 rounds back
    // to a. Inside, a stays as it is (1 included), so those phases keep their exact values.
    if (a > 1.0f || a < 0.0f)
        a -= std::floor(a);
    const float c = a - 0.5f;
    const float b = std::fabs(c);
    return ((b - 2.05802f) * b + 1.21551f) * ((b + 1.05802f) * b + 0.436501f) * (b - 0.5f) * (b - 0.924933f) *
           (b + 0.424933f) * c * 60.2522f;
}

float COscillatorShapes::Triangle(float p, float i) noexcept
{
    float t;
    if (p < 0.25f)
        t = 4.0f * p;
    else if (p < 0.75f)
        t = 1.0f - 4.0f * (p - 0.25f);
    else
        t = 4.0f * (p - 0.75f) - 1.0f;
    const float k = 1.0f - 4.0f * i;
    const float d = 8.0f * i;
    if (t > k)
    {
        const float x = (k - t) / d;
        return d * std::fabs(x) * x + t;
    }
    if (t < -k)
    {
        const float x = (-k - t) / d;
        return d * std::fabs(x) * x + t;
    }
    return t;
}

float COscillatorShapes::Pulse(float p, float i, float w) noexcept
{
    const float e = p + w;
    // trunc leaves a negative fraction for a negative e, hence the added 1: e = -0.3 gives 0.7.
    float f = e - std::trunc(e);
    if (e < 0.0f)
        f += 1.0f;
    return SawCorner(2.0f * p - 1.0f, i) - SawCorner(2.0f * f - 1.0f, i);
}

// ---- Noise ----

CModule_Noise::CModule_Noise() : mSeed(gNextNoiseSeed.fetch_add(1u, std::memory_order_relaxed))
{
    mNumOutputs = 1;
}

bool CModule_Noise::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

void CModule_Noise::Process(int n) noexcept
{
    uint32_t seed = mSeed;
    for (int k = 0; k < n; ++k)
    {
        seed = NextSeed(seed);
        int32_t s;
        // The bits are read as signed so that samples fall on both sides of 0.
        std::memcpy(&s, &seed, sizeof s);
        mOut[k] = static_cast<float>(s) * 4.656613e-10f;
    }
    // Stored back once per block, so the next block continues the same sequence.
    mSeed = seed;
    mOut += n;
}
