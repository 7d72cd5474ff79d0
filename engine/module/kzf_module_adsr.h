#pragma once

#include "engine/module/kzf_module.h"

/** One-pole envelope segment: each sample covers mCoefficient of the distance left to mTarget, so the
    distance shrinks by e^-5 over mTime. The attack runs on the square root of the level. */
struct CEnvelopeSegment
{
    float mSampleRate = 44100.0f;
    float mValue = 0.0f;
    float mRoot = 0.0f;
    float mTarget = 1.0f;
    float mCoefficient = 0.0f;
    float mTime = 0.0f;

    void SetSampleRate(float rate) noexcept { mSampleRate = rate; }
    /** 5000 / time / rate; 1 for a time of 0 or less (or a rate that gives no finite value). */
    void UpdateCoefficient() noexcept;
    void SetValue(float level) noexcept
    {
        mValue = level;
        UpdateCoefficient();
    }
    void SetTarget(float level, float time) noexcept
    {
        mTarget = level;
        mTime = time;
        UpdateCoefficient();
    }
    /** n samples moving the level toward the target; the root follows. */
    void RunLinear(int n, float* out) noexcept;
    /** n samples moving the root toward the target, writing its square. */
    void RunRoot(int n, float* out) noexcept;
};

/** Attack-decay-sustain-release envelope on output 0 (type 1). et_setGate starts and releases it;
    et_setAttack, et_setDecay, et_setRelease (ms) and et_setSustain (level) take effect at the next
    sub-block. With et_setVoiceControl it tells the stream when its release begins and when its sound
    has ended. Audio thread. */
class CModule_ADSR : public CModule
{
public:
    CModule_ADSR();

    bool BindPorts() override;
    /** Stage lengths, voice reports, output flags and the routine of the present stage. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override { (this->*mStageRoutine)(n); }
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Deactivation or a disabled chain ends the envelope at 0. */
    void NotifyState(int state) noexcept override;

private:
    using StageRoutine = BlockRoutineOf<CModule_ADSR>;

    enum : int
    {
        kIdle = 0,
        kAttack = 1,
        kDecay = 2,
        kSustain = 3,
        kRelease = 4,
        kGlide = 5,
    };

    /** Release is the released stage, idle silent, every other stage held. */
    static int VoiceStage(int state) noexcept
    {
        return state == kIdle ? kVoiceSilent : state == kRelease ? kVoiceReleased : kVoiceHeld;
    }
    void Attack(int n) noexcept;
    void Decay(int n) noexcept;
    void Sustain(int n) noexcept;
    void Release(int n) noexcept;
    void Glide(int n) noexcept;
    void Idle(int n) noexcept;
    /** The linear stages: run toward the target for what is left of length, then settle at endLevel:
        sustain when it is above 0, else idle. */
    void RunLinearStage(int n, int length, float endLevel) noexcept;
    /** Fills the rest of a sub-block after a stage ended. */
    void Fill(int n, float value) noexcept;

    float mAttackTime = 0.0f;
    float mDecayTime = 0.0f;
    float mSustainLevel = 0.0f;
    float mReleaseTime = 0.0f;
    int mState = kIdle;
    int mPrevState = kIdle;
    float* mOut = nullptr;
    CEnvelopeSegment mSegment;
    float mLevel = 0.0f;
    StageRoutine mStageRoutine = &CModule_ADSR::Idle;
    int mStageCounter = 0;
    int mAttackSamples = 0;
    int mDecaySamples = 0;
    int mReleaseSamples = 0;
    int mGlideSamples = 0;
};
