#pragma once

#include "engine/module/kzf_module.h"

/** Sums up to 32 inputs into output 0 (type 20); silent inputs cost nothing. No settings, no events.
    Audio thread. */
class CModule_Mixer : public CModule
{
public:
    static constexpr int kNumInputs = 32;

    CModule_Mixer();

    bool BindPorts() override;
    /** Collects the inputs that are not silent and picks the routine that adds exactly that many; the
        output is audio-rate, and silent when none contributes. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    /** Sums the current sample of every contributing input (chosen by the last Prepare). */
    void ProcessOneSample() noexcept override;

    /** Adds count signals of n samples each into out. */
    using SumRoutine = void (*)(float* out, const float* const* inputs, int n) noexcept;

private:
    const float* mIn[kNumInputs] = {};
    float* mOut = nullptr;
    SumRoutine mSumRoutine = nullptr;
    const float* mActiveInputs[kNumInputs] = {};
    int mActiveCount = 0;
    int mActiveIndexes[kNumInputs] = {};
};
