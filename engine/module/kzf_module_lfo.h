#pragma once

#include "engine/module/kzf_module.h"

/** Shapes a phase (input 0, cycles) into a waveform between -1 and 1 (output 0) (type 34). Shapes by
    et_setLFOShape: 0 smoothed ramp, 1 sine (parabolic), 2 triangle, 3 smoothed square; any other value
    keeps the shape. Audio thread. */
class CModule_LFO : public CModule
{
public:
    CModule_LFO();

    /** Binds the ports; the shape starts as the triangle. */
    bool BindPorts() override;
    /** Silent input: silent output; constant input: constant output. */
    bool Prepare() noexcept override;
    /** Runs the shape over all n samples, whatever the flags. */
    void Process(int n) noexcept override { (this->*mBlockRoutine)(n); }
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    using BlockRoutine = BlockRoutineOf<CModule_LFO>;
    using StepRoutine = StepRoutineOf<CModule_LFO>;

    template <typename Shape> void Block(int n) noexcept;
    template <typename Shape> void Step() noexcept;

    BlockRoutine mBlockRoutine = nullptr;
    StepRoutine mStepRoutine = nullptr;
    const float* mIn = nullptr;
    float* mOut = nullptr;
    float mLastOutput = 0.0f;
};
