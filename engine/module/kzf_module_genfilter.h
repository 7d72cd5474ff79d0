#pragma once

#include "engine/module/kzf_module.h"
#include "engine/module/kzf_tuner.h"

/** A low-order filter with a moving cutoff (type 42): type 0 one-pole low-pass, type 1 one-pole
    high-pass (bilinear, no pre-warping), type 2 two-zero notch. Input 0: signal; input 1: cutoff as a
    pitch value (the stream's tuner gives Hz); input 2: notch depth 0..1. Output 0: filtered signal,
    always audio-rate. Event: et_setFilterType. Audio thread. */
class CModule_GenFilter : public CModule
{
public:
    CModule_GenFilter();

    bool BindPorts() override;
    /** Fetches the tuner, rate and control interval; a new rate forces new coefficients. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override { (this->*mBlockRoutine)(n); }
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }
    bool HandleEvent(const CEvent& event) noexcept override;
    /** On resume, history, smoothed controls and coefficients that are not finite start again. */
    void NotifyState(int state) noexcept override;

private:
    using BlockRoutine = BlockRoutineOf<CModule_GenFilter>;
    using StepRoutine = StepRoutineOf<CModule_GenFilter>;

    /** Installs the routines of the one-pole (false) or the notch (true) filter. */
    void InstallRoutines(bool notch) noexcept;

    template <bool Notch> float Tick(float x) noexcept;
    /** n steps with the coefficients as they stand. */
    template <bool Notch> void Run(const float* in, float* out, int n) noexcept;
    /** New coefficients from a cutoff pitch value (and depth for the notch). */
    template <bool Notch> void Update(float cutoff, float depth) noexcept;
    void UpdateOnePole(float hz) noexcept;
    void UpdateNotch(float hz, float depth) noexcept;
    void SmoothCutoff(float target) noexcept;
    void SmoothDepth(float target) noexcept;

    template <bool Notch> void Block(int n) noexcept;
    template <bool Notch> void StepAudioRate() noexcept;
    template <bool Notch> void StepConstant() noexcept;
    template <bool Notch> void StepPlain() noexcept;
    template <bool Notch> void StepControlRate() noexcept;

    const float* mIn0 = nullptr;
    const float* mIn1 = nullptr;
    const float* mIn2 = nullptr;
    float* mOut = nullptr;
    float mCutoff = 0.0f;
    float mCutoffSlew = 0.0085f;
    float mDepth = 0.0f;
    float mDepthSmoothing = 0.0085f;
    CTuner* mTuner = nullptr;
    int mFilterType = 0;
    float mCoef0 = 0.0f;
    float mCoef1 = 0.0f;
    float mCoef2 = 0.0f;
    float mHistory1 = 0.0f;
    float mHistory2 = 0.0f;
    BlockRoutine mBlockRoutine = nullptr;
    StepRoutine mStepRoutine = nullptr;
    StepRoutine mAudioRateStep = nullptr;
    StepRoutine mConstantStep = nullptr;
    StepRoutine mPlainStep = nullptr;
    StepRoutine mControlRateStep = nullptr;
    int mCountdown = 0;
    int mControlInterval = 0;
    float mLastOmega = 0.0f;
    /** Rate that the coefficients were computed for. */
    float mSampleRate = 0.0f;
};
