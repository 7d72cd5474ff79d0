/*
 * Ramps its single output linearly from the present value to a target. HandleEvent sets the target
 * or the slew settings, and PlanRamp records the direction and signed distance. Prepare turns that
 * distance into a per-sample step for the block, and Process walks the value and settles exactly
 * on the target. A settled value is written as constant, or as silent at zero.
 */
#include "engine/module/kzf_module_inertiav.h"

#include "engine/voice/kzf_audiostream.h"

#include <cmath>

CModule_InertiaV::CModule_InertiaV()
{
    mNumOutputs = 1;
}

bool CModule_InertiaV::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

void CModule_InertiaV::PlanRamp() noexcept
{
    if (mTarget > mCurrent)
        mState = kRising;
    else if (mTarget < mCurrent)
        mState = kFalling;
    else
        mState = kSettled;
    // The distance is signed, so steps computed from it carry the ramp's direction. It is taken at
    // planning time and stays fixed until the next plan.
    mDistance = mTarget - mCurrent;
}

bool CModule_InertiaV::Prepare() noexcept
{
    mJumpPending = false;
    if (mState == kSettled)
    {
        // The step is not used while settled; the next ramp's Prepare computes it.
        mOutputs.SetConstant(0);
        if (IsZero(mCurrent))
            mOutputs.SetSilent(0);
        return true;
    }
    const float fs = mStream->GetSampleRate();
    // The up time applies when rising, the down time otherwise. Mode 0 spreads the distance over t
    // ms of samples: 1 over 10 ms at 48000 Hz is 480 samples, a step of about 0.00208. Other modes
    // divide 1 / fs by the distance times t in seconds, so a distance of 2 over 10 ms gives about
    // 0.00104.
    const float t = mTarget > mCurrent ? mSlewUpTime : mSlewDownTime;
    // A time that is not positive and finite would step away from the target for ever: it jumps.
    if (IsZero(t) || !(t > 0.0f) || std::isinf(t))
        mStep = mDistance;
    else if (mInertiaMode == 0)
        mStep = mDistance / (fs * t * 0.001f);
    else
        mStep = (1.0f / fs) / (mDistance * t * 0.001f);
    return true;
}

void CModule_InertiaV::Process(int n) noexcept
{
    if (mOutputs.IsSilent(0))
    {
        mOutputs.Skip(0, n);
        return;
    }
    if (mOutputs.IsConstant(0))
    {
        mOutputs.WriteConstant(0, mCurrent, n);
        return;
    }
    float* const out = mOut;
    float current = mCurrent;
    const float step = mStep;
    const float target = mTarget;
    int i = 0;
    if (mState == kRising)
    {
        while (i < n)
        {
            // Each sample is written before the step, so the block starts on the present value.
            // Reaching or passing the target clamps to it and settles.
            out[i++] = current;
            current += step;
            if (current >= target)
            {
                current = target;
                mState = kSettled;
                mStep = 0.0f;
                break;
            }
        }
    }
    else if (mState == kFalling)
    {
        while (i < n)
        {
            out[i++] = current;
            current += step;
            if (current <= target)
            {
                current = target;
                mState = kSettled;
                mStep = 0.0f;
                break;
            }
        }
    }
    for (; i < n; ++i)
        out[i] = current;
    mCurrent = current;
    mOut = out + n;
}

bool CModule_InertiaV::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setValue:
            // After an enable with jump-on-enable, until the next Prepare, or in an immediate
            // stream, the value jumps and settles. mJumpPending starts true, so values before the
            // first Prepare also jump. Otherwise a ramp is planned from where the output is.
            if (mJumpPending || (mStream != nullptr && mStream->IsImmediate()))
            {
                mCurrent = mTarget = event.mValue;
                mState = kSettled;
            }
            else
            {
                mTarget = event.mValue;
                PlanRamp();
            }
            return true;
        case et_setSlewUpTime:
            mSlewUpTime = event.mValue;
            PlanRamp();
            return true;
        case et_setSlewDownTime:
            mSlewDownTime = event.mValue;
            PlanRamp();
            return true;
        case et_setInertiaMode:
            mInertiaMode = event.mIntValue;
            PlanRamp();
            return true;
        case et_setJumpOnEnable:
            mJumpOnEnable = event.mIntValue != 0;
            return true;
        default:
            return false;
    }
}

void CModule_InertiaV::NotifyState(int state) noexcept
{
    if (state == ms_resumed)
    {
        float values[] = {mTarget, mCurrent, mStep, mDistance};
        if (ClearNonFinite(values, 4))
        {
            // Settle on the target, or on 0 when that went too.
            mTarget = values[0];
            mCurrent = mTarget;
            mStep = 0.0f;
            mDistance = 0.0f;
            mState = kSettled;
        }
        return;
    }
    if ((state == ms_activated || state == ms_chainEnabled) && mJumpOnEnable)
    {
        // Snapping here and flagging the jump lets value events that arrive before the next
        // Prepare land without a ramp.
        mCurrent = mTarget;
        mState = kSettled;
        mDistance = 0.0f;
        mJumpPending = true;
    }
}
