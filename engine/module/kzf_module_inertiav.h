#pragma once

#include "engine/module/kzf_module.h"

/** Moves its output linearly from the present value to a target (type 0). Output 0: the slewed value.
    Events: et_setValue (target), et_setSlewUpTime, et_setSlewDownTime (ms), et_setInertiaMode,
    et_setJumpOnEnable. Audio thread unless stated. */
class CModule_InertiaV : public CModule
{
public:
    CModule_InertiaV();

    bool BindPorts() override;
    /** Settled: constant (silent at zero); recomputes the step from the planned distance and the rate. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Activation or chain enabling jumps to the target when jump-on-enable is on. */
    void NotifyState(int state) noexcept override;

private:
    enum : int
    {
        kSettled = 1,
        kRising = 2,
        kFalling = 3,
    };

    /** Plans a ramp from the present value to the target. */
    void PlanRamp() noexcept;

    float mSlewUpTime = 1.0f;
    float mSlewDownTime = 1.0f;
    float mTarget = 0.0f;
    int mInertiaMode = 0;
    float mDistance = 0.0f;
    float mStep = 0.0f;
    int mState = kSettled;
    float mCurrent = 0.0f;
    float* mOut = nullptr;
    bool mJumpPending = true;
    bool mJumpOnEnable = true;
};
