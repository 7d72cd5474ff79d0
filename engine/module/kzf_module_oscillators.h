#pragma once

#include "engine/module/kzf_module.h"

#include <cstdint>

/** Phase-to-wave shapes of the phase-driven oscillators: p is a phase 0..1, i the phase increment per
    sample (over which corners and jumps are smoothed), w a pulse width. */
struct COscillatorShapes
{
    /** A saw from -1 to 1 whose wrap is rounded over 2i on each side. */
    static float Saw(float p, float i) noexcept;
    /** The polynomial sine of 2 pi p for 0 <= p <= 1; other phases wrap into 0..1, a non-finite one
        reads as 0. */
    static float Sine(float p) noexcept;
    /** A triangle (0 at 0, 1 at 0.25, -1 at 0.75) with its peaks rounded over 4i. */
    static float Triangle(float p, float i) noexcept;
    /** The difference of two saws w apart: 2 - 2w during the last fraction w of the period, -2w
        otherwise. */
    static float Pulse(float p, float i, float w) noexcept;
};

/** A phase-driven oscillator: Shape::kInputs inputs (0 phase, then increment and width as the shape
    needs them), output 0 the shape of them, audio-rate. Inputs that are constant this sub-block are read
    once. Answers no event. Audio thread. */
template <typename Shape> class CPhaseOscillator : public CModule
{
public:
    CPhaseOscillator()
    {
        mNumInputs = Shape::kInputs;
        mNumOutputs = 1;
    }
    bool BindPorts() override
    {
        for (int i = 0; i < 3; ++i)
        {
            if (i < Shape::kInputs)
                mInputs.BindPort(i, &mIn[i]);
            else
                mIn[i] = &mUnused; // read with stride 0, never advanced
        }
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    bool Prepare() noexcept override
    {
        mOutputs.SetAudioRate(0);
        return true;
    }
    void Process(int n) noexcept override
    {
        // Stride 0 reads a constant input's first sample for the whole sub-block.
        int stride[3] = {1, 0, 0};
        for (int i = 1; i < Shape::kInputs; ++i)
            stride[i] = mInputs.IsConstant(i) ? 0 : 1;
        for (int k = 0; k < n; ++k)
            mOut[k] = Shape::Value(mIn[0][k], mIn[1][k * stride[1]], mIn[2][k * stride[2]]);
        Advance(n);
    }
    void ProcessOneSample() noexcept override
    {
        mOut[0] = Shape::Value(mIn[0][0], mIn[1][0], mIn[2][0]);
        Advance(1);
    }

private:
    void Advance(int n) noexcept
    {
        mOut += n;
        for (int i = 0; i < Shape::kInputs; ++i)
            mIn[i] += n;
    }

    const float* mIn[3] = {};
    float* mOut = nullptr;
    float mUnused = 0.0f; ///< what the inputs a shape does not have read
};

struct CSawShape
{
    static constexpr int kInputs = 2;
    static float Value(float p, float i, float) noexcept { return COscillatorShapes::Saw(p, i); }
};
struct CSineShape
{
    static constexpr int kInputs = 1;
    static float Value(float p, float, float) noexcept { return COscillatorShapes::Sine(p); }
};
struct CTriangleShape
{
    static constexpr int kInputs = 2;
    static float Value(float p, float i, float) noexcept { return COscillatorShapes::Triangle(p, i); }
};
struct CPulseShape
{
    static constexpr int kInputs = 3;
    static float Value(float p, float i, float w) noexcept { return COscillatorShapes::Pulse(p, i, w); }
};

/** Saw from a phase (input 0) and its increment (input 1) (type 22). */
class CModule_PhOscillatorZarnSaw : public CPhaseOscillator<CSawShape>
{
};
/** Sine from a phase (input 0) (type 23). */
class CModule_PhOscillatorZarnSine : public CPhaseOscillator<CSineShape>
{
};
/** Triangle from a phase (input 0) and its increment (input 1) (type 24). */
class CModule_PhOscillatorZarnTri : public CPhaseOscillator<CTriangleShape>
{
};
/** Pulse from a phase (input 0), its increment (input 1) and a width (input 2, the fraction of the
    period at the high level) (type 25). */
class CModule_PhOscillatorZarnPulse : public CPhaseOscillator<CPulseShape>
{
};

/** White noise from -1 to 1 by a linear congruential generator (type 8). Each noise module of the
    process starts from the next seed: 1647348, 1647349, ... Audio thread. */
class CModule_Noise : public CModule
{
public:
    CModule_Noise();
    bool BindPorts() override;
    void Process(int n) noexcept override;

    /** One step of the generator: the next seed. */
    static uint32_t NextSeed(uint32_t seed) noexcept
    {
        const uint32_t s = seed * 69069u + 1u;
        return s == 0xFFFFFFFFu ? 0u : s;
    }

private:
    uint32_t mSeed;
    float* mOut = nullptr;
};
