#pragma once

#include "engine/module/kzf_module.h"

class CTuner;

/** Turns a pitch (input 0, tuner units) into a phase 0 <= p < 1 (output 0) and its increment per
    sample, at most 0.5 (output 1); the phase jumps to the sync input's value (input 1) whenever that
    input falls (type 16). Starts, and restarts on every state change, at phase 0.5. Without a tuner the
    last increment stays. Audio thread. */
class CModule_PhasorTuned : public CModule
{
public:
    CModule_PhasorTuned();

    bool BindPorts() override;
    /** Takes the stream's tuner. */
    bool BeginHostBlock() noexcept override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }
    /** Activation, deactivation, chain enabling and disabling set the phase to 0.5; the resumed
        notice leaves it running. */
    void NotifyState(int state) noexcept override;

private:
    using StepRoutine = StepRoutineOf<CModule_PhasorTuned>;

    /** Recomputes the increment when the pitch moved by more than 4e-5. */
    void Refresh(float pitch) noexcept;
    /** One sample: a falling sync input (unless constant) sets the phase to its value; returns the
        phase and moves it by the increment, wrapping once at 1. */
    template <bool SyncConstant> float Advance(float sync) noexcept
    {
        if (!SyncConstant && mLastSync > sync)
            mPhase = sync;
        mLastSync = sync;
        const float phase = mPhase;
        mPhase += mIncrement;
        if (mPhase >= 1.0f)
            mPhase -= 1.0f;
        return phase;
    }
    template <bool SyncConstant> void Step() noexcept;

    StepRoutine mStepRoutine = &CModule_PhasorTuned::Step<false>;
    float mPhase = 0.5f;
    CTuner* mTuner = nullptr;
    const float* mPitch = nullptr;
    const float* mSync = nullptr;
    float* mOut0 = nullptr;
    float* mOut1 = nullptr;
    float mLastPitch = -100.0f;
    float mLastSync = 0.0f;
    float mInvSampleRate = 0.0f;
    float mIncrement = 0.0f;
};

/** A phase (output 0) that runs once per note value of the host tempo (et_setNumerator and
    et_setDenominator: a fraction of a whole note, default 1/4) and locks to the song position at a
    transport start, on activation and when its cycle changes; in sync mode 1 also on tempo and time
    signature changes. Output 1: the increment per sample (type 17). Audio thread. */
class CModule_PhasorTempo : public CModule
{
public:
    CModule_PhasorTempo();

    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Activation and chain enabling resync to the song position. */
    void NotifyState(int state) noexcept override;

private:
    int mCycleNumerator = 1;
    int mCycleDenominator = 4;
    double mIncrement = 0.0;
    double mPhase = 0.0;
    float* mOut0 = nullptr;
    float* mOut1 = nullptr;
    bool mWasPlaying = false;
    bool mResync = false;
    int mSyncMode = 0;
    // The transport's time signature and tempo at the last Prepare (sync mode 1).
    int mCopyNumerator = 0;
    int mCopyDenominator = 0;
    float mCopyTempo = 0.0f;
};

/** A position in milliseconds (output 0) that runs through a stretch of a sample: from the start marker
    to the end marker (or back in reverse mode), optionally looping between the loop markers plus the
    offsets of inputs 1 and 2, at a speed set by the pitch (input 0) against a root pitch (type 18).
    Gate-driven; 0 while idle. Without a tuner the last speed stays. Audio thread. */
class CModule_PhasorRamp : public CModule
{
public:
    CModule_PhasorRamp();

    bool BindPorts() override;
    /** Takes the stream's tuner. */
    bool BeginHostBlock() noexcept override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

    /** a - trunc(a / b) b, plus b when a and b differ in sign; 0 for b = 0 or a result that is not
        finite. */
    static float FloorMod(float a, float b) noexcept;

private:
    using StepRoutine = void (CModule_PhasorRamp::*)(float loopStartOffset, float loopEndOffset) noexcept;

    enum : int
    {
        kIdle = 0,
        kForward = 1,
        kBackward = 2,
        kReleasedForward = 3,
        kReleasedBackward = 4,
    };

    void Refresh(float pitch) noexcept;
    void SelectStepRoutine() noexcept;
    void SetState(int state) noexcept
    {
        mState = state;
        SelectStepRoutine();
    }
    /** The loop of this sample: start, end and length. */
    void Loop(float startOffset, float endOffset, float& ls, float& le, float& len) const noexcept;
    bool EndReached() noexcept;
    bool StartReached() noexcept;

    void StepIdle(float, float) noexcept;
    void StepForward(float, float) noexcept;
    void StepBackward(float, float) noexcept;
    /** The loop forms, while the gate is held and, with complete mode, after its release. */
    template <bool Released> void StepForwardLoop(float startOffset, float endOffset) noexcept;
    template <bool Released> void StepBackwardLoop(float startOffset, float endOffset) noexcept;

    double mPosition = 0.0;
    CTuner* mTuner = nullptr;
    const float* mPitch = nullptr;
    const float* mLoopStartOffset = nullptr;
    const float* mLoopEndOffset = nullptr;
    float* mOut = nullptr;
    float mLastPitch = -9999.0f;
    float mInvSampleRate = 0.0f;
    float mIncrement = 0.0f;
    float mRootPitch = 0.078125f;
    float mSize = 0.0f;
    float mStartMarker = 0.0f;
    float mEndMarker = 0.0f;
    float mLoopStartMarker = 0.0f;
    float mLoopEndMarker = 0.0f;
    int mState = kIdle;
    bool mReverse = false;
    bool mComplete = false;
    bool mLoop = false;
    bool mBidirectional = false;
    StepRoutine mStepRoutine = &CModule_PhasorRamp::StepIdle;
};
