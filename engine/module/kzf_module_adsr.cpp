/*
 * Produces an envelope through a small state machine. HandleEvent changes mState on gate and
 * sustain events. Prepare turns that state into stage lengths in samples, output flags and the
 * routine that Process calls. Each stage routine writes into mOut and, when its sample count runs
 * out, hands the rest of the sub-block to the next stage. The one CEnvelopeSegment carries the
 * level across all stages: attack moves its square root, while decay, release and glide move the
 * level itself. mStageCounter counts samples into the current stage and is reset on every gate
 * event and stage change.
 */
#include "engine/module/kzf_module_adsr.h"

#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Bound applied to sustain levels in et_setSustain.
constexpr float kMaxSustain = 1e6f;

// trunc(time x rate / 1000) samples; 0 for a time that is not positive, capped to an int.
int StageSamples(float timeMs, float rate) noexcept
{
    // Computed in double: 10 ms at 48000 Hz gives 480 samples.
    const double samples = static_cast<double>(timeMs) * rate * 0.001;
    // Written as a negated comparison, so NaN also returns 0.
    if (!(samples > 0.0))
        return 0;
    return samples >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(samples);
}

// A time that is not a number counts as 0, as a negative one does.
float Time(float value) noexcept
{
    return std::isnan(value) ? 0.0f : value;
}
} // namespace

void CEnvelopeSegment::UpdateCoefficient() noexcept
{
    // With 10 ms at 48000 Hz, c is about 0.0104, and (1 - c)^480 is about e^-5. A time of 0 gives
    // 1, which reaches the target in one sample.
    const float c = mTime > 0.0f ? 5000.0f / mTime / mSampleRate : 1.0f;
    // A rate of 0 would give an infinity here; it falls back to 1.
    mCoefficient = std::isfinite(c) ? c : 1.0f;
}

void CEnvelopeSegment::RunLinear(int n, float* out) noexcept
{
    float value = mValue;
    for (int i = 0; i < n; ++i)
    {
        value += (mTarget - value) * mCoefficient;
        out[i] = value;
    }
    // mRoot is recomputed so that an attack following a linear stage continues from the current
    // level.
    mValue = value;
    // A coefficient above 1 (very short stages) or a negative target can leave the level below 0.
    mRoot = std::sqrt(std::max(mValue, 0.0f));
}

void CEnvelopeSegment::RunRoot(int n, float* out) noexcept
{
    float root = mRoot;
    for (int i = 0; i < n; ++i)
    {
        // With target 1 the root ends at 1, so its square, the level, also ends at 1.
        root += (mTarget - root) * mCoefficient;
        out[i] = root * root;
    }
    mRoot = root;
    // Keeps mValue in step so a following linear stage starts where the attack left off.
    mValue = root * root;
}

CModule_ADSR::CModule_ADSR()
{
    mNumOutputs = 1;
}

bool CModule_ADSR::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_ADSR::Prepare() noexcept
{
    const float rate = mStream->GetSampleRate();
    mAttackSamples = StageSamples(mAttackTime, rate);
    mDecaySamples = StageSamples(mDecayTime, rate);
    mReleaseSamples = StageSamples(mReleaseTime, rate);
    // Glide has a fixed 25 ms length, 1200 samples at 48000 Hz, matching the 25 ms passed to
    // SetTarget for kGlide.
    mGlideSamples = static_cast<int>(rate * 0.025f);
    // Reports the transition from mPrevState before mPrevState is overwritten.
    ReportVoiceStage(VoiceStage(mPrevState), VoiceStage(mState));
    if (mState == kSustain)
        mOutputs.SetConstant(0);
    else if (mState == kIdle || mState < 0 || mState > kGlide)
        mOutputs.SetSilent(0);
    mPrevState = mState;
    // The rate is set before SetTarget so the coefficient uses the current rate.
    mSegment.SetSampleRate(rate);
    switch (mState)
    {
        case kAttack:
            // The target and time are set again on each Prepare without touching mStageCounter, so
            // changed times apply to a stage that is already running.
            mSegment.SetTarget(1.0f, mAttackTime);
            mStageRoutine = &CModule_ADSR::Attack;
            break;
        case kDecay:
            mSegment.SetTarget(mSustainLevel, mDecayTime);
            mStageRoutine = &CModule_ADSR::Decay;
            break;
        case kSustain:
            mLevel = mSustainLevel;
            mStageRoutine = &CModule_ADSR::Sustain;
            break;
        case kRelease:
            mSegment.SetTarget(0.0f, mReleaseTime);
            mStageRoutine = &CModule_ADSR::Release;
            break;
        case kGlide:
            mSegment.SetTarget(mSustainLevel, 25.0f);
            mStageRoutine = &CModule_ADSR::Glide;
            break;
        default:
            mLevel = 0.0f;
            mStageRoutine = &CModule_ADSR::Idle;
            break;
    }
    return true;
}

void CModule_ADSR::Fill(int n, float value) noexcept
{
    // n is 0 when a stage ended exactly at the end of the sub-block.
    if (n > 0)
    {
        BlockFill(n, value, mOut);
        mOut += n;
    }
}

void CModule_ADSR::Attack(int n) noexcept
{
    // k is the number of samples left in the stage, clamped to 0..n. With 480 attack samples, a
    // counter of 450 and n of 64, k is 30 and decay gets the other 34.
    const int k = std::min(std::max(mAttackSamples - mStageCounter, 0), n);
    mSegment.RunRoot(k, mOut);
    mOut += k;
    mStageCounter += k;
    mLevel = mSegment.mValue;
    if (mStageCounter < mAttackSamples)
        return;
    // The one-pole only comes within e^-5 of its target, so the level is snapped to exactly 1.
    mLevel = 1.0f;
    mSegment.mValue = 1.0f;
    mSegment.SetTarget(mSustainLevel, mDecayTime);
    mState = kDecay;
    mStageCounter = 0;
    // The rest of this sub-block continues in decay directly; later, Prepare picks Decay from
    // mState.
    if (n > k)
        Decay(n - k);
}

void CModule_ADSR::RunLinearStage(int n, int length, float endLevel) noexcept
{
    const int k = std::min(std::max(length - mStageCounter, 0), n);
    mSegment.RunLinear(k, mOut);
    mOut += k;
    mStageCounter += k;
    mLevel = mSegment.mValue;
    if (mStageCounter < length)
        return;
    // Snaps to the end level for the same reason the attack snaps to 1.
    mLevel = endLevel;
    mSegment.mValue = endLevel;
    mStageCounter = 0;
    mSegment.UpdateCoefficient();
    // A release, or a decay to a sustain of 0 or below, ends idle.
    if (mLevel > 0.0f)
    {
        mState = kSustain;
        Fill(n - k, endLevel);
    }
    else
    {
        mState = kIdle;
        Fill(n - k, 0.0f);
    }
}

void CModule_ADSR::Decay(int n) noexcept
{
    RunLinearStage(n, mDecaySamples, mSustainLevel);
}

void CModule_ADSR::Glide(int n) noexcept
{
    RunLinearStage(n, mGlideSamples, mSustainLevel);
}

void CModule_ADSR::Sustain(int n) noexcept
{
    mOutputs.WriteConstant(0, mSustainLevel, n);
}

void CModule_ADSR::Release(int n) noexcept
{
    RunLinearStage(n, mReleaseSamples, 0.0f);
}

void CModule_ADSR::Idle(int n) noexcept
{
    mOutputs.Skip(0, n);
}

bool CModule_ADSR::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setVoiceControl:
            mVoiceControl = event.mIntValue != 0;
            return true;
        case et_setGate:
            // Recorded so Prepare can report this transition.
            mPrevState = mState;
            mStageCounter = 0;
            // Gate on restarts the attack from the current level, since the segment is not reset.
            // Gate off releases, or goes straight to idle when the level is already 0 or below.
            if (event.mIntValue != 0)
            {
                mVoiceEnded = false;
                mState = kAttack;
            }
            else
                mState = mLevel <= 0.0f ? kIdle : kRelease;
            return true;
        case et_setAttack:
            mAttackTime = Time(event.mValue);
            return true;
        case et_setDecay:
            mDecayTime = Time(event.mValue);
            return true;
        case et_setSustain:
            // A level that is not a number is ignored, and huge ones are limited: beyond them the
            // overshoot of a very short stage reaches infinity and then NaN.
            if (std::isnan(event.mValue))
                return true;
            // Clamped to ±1e6.
            mSustainLevel = std::min(std::max(event.mValue, -kMaxSustain), kMaxSustain);
            // Changing sustain while sustaining glides to the new level over 25 ms, or goes idle
            // for a level of 0 or below.
            if (mState == kSustain)
                mState = event.mValue <= 0.0f ? kIdle : kGlide;
            return true;
        case et_setRelease:
            mReleaseTime = Time(event.mValue);
            return true;
        default:
            return false;
    }
}

void CModule_ADSR::NotifyState(int state) noexcept
{
    if (!StopsVoice(state))
        return;
    mState = kIdle;
    mPrevState = kIdle;
    // Resets the segment level so the next attack starts from 0.
    mSegment.SetValue(0.0f);
    mLevel = 0.0f;
}
