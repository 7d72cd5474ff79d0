#pragma once

#include "engine/module/kzf_module.h"

/** Turns a frequency in Hz (input 0, sign ignored) into a phase 0 <= p < 1 (output 0) and its
    increment per sample, at most 0.5 (output 1) (type 15). Answers no event. Audio thread. */
class CModule_PhasorHz : public CModule
{
public:
    CModule_PhasorHz();

    bool BindPorts() override;
    /** Output 0 audio-rate, output 1 constant for a constant frequency; refreshes 1 / rate. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }

private:
    using StepRoutine = StepRoutineOf<CModule_PhasorHz>;

    /** Recomputes the increment when the frequency moved by more than 4e-5 Hz. */
    void Refresh(float frequency) noexcept;
    void ProcessConstant(int n) noexcept;
    void ProcessVarying(int n) noexcept;
    void StepVarying() noexcept;
    void StepConstantFirst() noexcept;
    void StepConstantRest() noexcept;

    StepRoutine mStepRoutine = &CModule_PhasorHz::StepVarying;
    float mPhase = 0.0f;
    float mIncrement = 0.0f;
    const float* mIn = nullptr;
    float* mOut0 = nullptr;
    float* mOut1 = nullptr;
    float mLastFrequency = -100.0f;
    float mInverseRate = 0.0f;
};
