#pragma once

#include "engine/module/kzf_module.h"

#include <cstdint>

/** Phase-to-wave shapes of the phase-driven oscillators: p is a phase 0..1, i the phase increment per
    sample (over which corners and jumps are smoothed), w a pulse width. */
struct COscillatorShapes
{
    /** A saw from -1 to 1 whose wrap is rounded over 2i on each side. */
    static float Saw(float p, float i) noexcept;
    /** The polynomial sine of 2 pi p for 0 <= p <= 1 (phases above 1 wrap, negative ones do not). */
    static float Sine(float p) noexcept;
    /** A triangle (0 at 0, 1 at 0.25, -1 at 0.75) with its peaks rounded over 4i. */
    static float Triangle(float p, float i) noexcept;
    /** The difference of two saws w apart: 2 - 2w during the last fraction w of the period, -2w
        otherwise. */
    static float Pulse(float p, float i, float w) noexcept;
};

/** Saw from a phase (input 0) and its increment (input 1) (type 22). Audio thread. */
class CModule_PhOscillatorZarnSaw : public CModule
{
public:
    CModule_PhOscillatorZarnSaw();
    bool BindPorts() override;
    bool Prepare() override;
    void Process(int n) override;
    void ProcessOneSample() override;

private:
    float* mPhase = nullptr;
    float* mIncrement = nullptr;
    float* mOut = nullptr;
};

/** Sine from a phase (input 0) (type 23). Audio thread. */
class CModule_PhOscillatorZarnSine : public CModule
{
public:
    CModule_PhOscillatorZarnSine();
    bool BindPorts() override;
    bool Prepare() override;
    void Process(int n) override;
    void ProcessOneSample() override;

private:
    float* mPhase = nullptr;
    float* mOut = nullptr;
};

/** Triangle from a phase (input 0) and its increment (input 1) (type 24). Audio thread. */
class CModule_PhOscillatorZarnTri : public CModule
{
public:
    CModule_PhOscillatorZarnTri();
    bool BindPorts() override;
    bool Prepare() override;
    void Process(int n) override;
    void ProcessOneSample() override;

private:
    float* mPhase = nullptr;
    float* mIncrement = nullptr;
    float* mOut = nullptr;
};

/** Pulse from a phase (input 0), its increment (input 1) and a width (input 2, the fraction of the
    period at the high level) (type 25). Audio thread. */
class CModule_PhOscillatorZarnPulse : public CModule
{
public:
    CModule_PhOscillatorZarnPulse();
    bool BindPorts() override;
    bool Prepare() override;
    void Process(int n) override;
    void ProcessOneSample() override;

private:
    float* mPhase = nullptr;
    float* mIncrement = nullptr;
    float* mWidth = nullptr;
    float* mOut = nullptr;
};

/** White noise from -1 to 1 by a linear congruential generator (type 8). Each noise module of the
    process starts from the next seed: 1647348, 1647349, ... Audio thread. */
class CModule_Noise : public CModule
{
public:
    CModule_Noise();
    bool BindPorts() override;
    void Process(int n) override;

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
