/*
 * Holds three phase generators that follow one pattern: Prepare takes the stream's rate and sets
 * output rates and step routines, Process writes a block, and events or state notices change
 * settings between blocks. The tuned phasor gets its increment from the stream's tuner, which is
 * refreshed each host block, and advances with its sync input. The tempo phasor derives its
 * increment from the transport tempo and a numerator/denominator cycle, and realigns to the song
 * position on play start or a pending resync. The ramp moves a position between markers,
 * optionally looping inside loop markers.
 */
#include "engine/module/kzf_module_phasors.h"

#include "engine/voice/kzf_audiostream.h"

#include <cmath>

namespace
{
// A pitch far from this one forces the next Refresh to recompute the increment.
constexpr float kUnsetPitch = -100.0f;

// 1 / the stream's rate into inverse. Any change of rate forces a new increment (a tolerance on
// 1 / rate would miss neighbouring high rates): lastPitch is then unset.
void TakeInverseRate(const CAudioStream* stream, float& inverse, float& lastPitch) noexcept
{
    const float rate = stream->GetSampleRate();
    // A rate of 0 or less gives an inverse of 0, so every increment built on it is 0 and the phase
    // stands still.
    const float x = rate > 0.0f ? 1.0f / rate : 0.0f;
    if (x != inverse)
        lastPitch = kUnsetPitch;
    inverse = x;
}
} // namespace

// ---- CModule_PhasorTuned ----

CModule_PhasorTuned::CModule_PhasorTuned()
{
    mNumInputs = 2;
    mNumOutputs = 2;
    // Asks for BeginHostBlock calls so that the tuner pointer is taken from the stream again each
    // host block.
    mWantsHostBlockCalls = true;
}

bool CModule_PhasorTuned::BindPorts()
{
    mInputs.BindPort(0, &mPitch);
    mInputs.BindPort(1, &mSync);
    mOutputs.BindPort(0, &mOut0);
    mOutputs.BindPort(1, &mOut1);
    // With no stream yet, the tuner stays null and Refresh keeps the old increment until
    // BeginHostBlock supplies one.
    mTuner = mStream != nullptr ? mStream->GetTuner() : nullptr;
    return true;
}

bool CModule_PhasorTuned::BeginHostBlock() noexcept
{
    mTuner = mStream->GetTuner();
    return true;
}

void CModule_PhasorTuned::Refresh(float pitch) noexcept
{
    if (std::fabs(pitch - mLastPitch) > kControlTolerance && mTuner != nullptr)
    {
        mLastPitch = pitch;
        // fmin caps the increment at 0.5 and also returns 0.5 for a NaN product. With no tuner,
        // mLastPitch is not updated, so the first call that has a tuner recomputes.
        mIncrement = std::fmin(mTuner->NoteToHz(pitch) * mInvSampleRate, 0.5f);
    }
}

bool CModule_PhasorTuned::Prepare() noexcept
{
    // A constant pitch gives a constant increment, so output 1 is declared constant and Process
    // writes it once through WriteConstant.
    if (mInputs.IsConstant(0))
        mOutputs.SetConstant(1);
    TakeInverseRate(mStream, mInvSampleRate, mLastPitch);
    if (mZMode)
        mStepRoutine =
            mInputs.IsConstant(1) ? &CModule_PhasorTuned::Step<true> : &CModule_PhasorTuned::Step<false>;
    mOutputs.SetAudioRate(0);
    return true;
}

void CModule_PhasorTuned::Process(int n) noexcept
{
    const bool pitchConstant = mInputs.IsConstant(0);
    const bool syncConstant = mInputs.IsConstant(1);
    if (pitchConstant)
    {
        Refresh(mPitch[0]);
        mOutputs.WriteConstant(1, mIncrement, n);
    }
    for (int i = 0; i < n; ++i)
    {
        if (!pitchConstant)
        {
            Refresh(mPitch[i]);
            mOut1[i] = mIncrement;
        }
        mOut0[i] = syncConstant ? Advance<true>(mSync[i]) : Advance<false>(mSync[i]);
    }
    mOut0 += n;
    // Output 1 moves on only when it was written sample by sample.
    if (!pitchConstant)
        mOut1 += n;
    mPitch += n;
    mSync += n;
}

template <bool SyncConstant> void CModule_PhasorTuned::Step() noexcept
{
    Refresh(*mPitch++);
    *mOut1++ = mIncrement;
    *mOut0++ = Advance<SyncConstant>(*mSync++);
}

void CModule_PhasorTuned::NotifyState(int state) noexcept
{
    // Resuming after a pause is no new start: the phase runs on.
    if (state >= ms_activated && state <= ms_chainDisabled)
        mPhase = 0.5f;
}

// ---- CModule_PhasorTempo ----

CModule_PhasorTempo::CModule_PhasorTempo()
{
    mNumOutputs = 2;
}

bool CModule_PhasorTempo::BindPorts()
{
    mOutputs.BindPort(0, &mOut0);
    mOutputs.BindPort(1, &mOut1);
    return true;
}

bool CModule_PhasorTempo::Prepare() noexcept
{
    const CTransportState& transport = *mStream->GetTransport();
    // Cycle length in beats: 3/4 gives 3, 6/8 gives 3, and 1/1 gives 4.
    const double beats = mCycleNumerator * 4.0 / mCycleDenominator;
    const double samplesPerBeat = mStream->GetSampleRate() / transport.mTempo * 60.0;
    // E.g. 48000 Hz at tempo 120: 24000 samples per beat, so a 3-beat cycle advances by 1 / 72000
    // per sample.
    const double increment = 1.0 / (beats * samplesPerBeat);
    // Without a rate the phase stands still.
    mIncrement = samplesPerBeat > 0.0 ? std::fmin(increment, 0.5) : 0.0;
    // In sync mode 1, a change of the transport's signature or tempo since the last Prepare forces
    // a realignment.
    if (mSyncMode == 1)
    {
        if (transport.mNumerator != mCopyNumerator || transport.mDenominator != mCopyDenominator ||
            std::fabs(transport.mTempo - mCopyTempo) > kControlTolerance)
            mResync = true;
        mCopyNumerator = transport.mNumerator;
        mCopyDenominator = transport.mDenominator;
        mCopyTempo = transport.mTempo;
    }
    if ((!mWasPlaying && transport.mPlaying) || mResync)
    {
        // floor, so that a song position before 0 (a pre-roll) still gives a phase in [0, 1).
        const double position = transport.mSongPosition;
        const double k = std::floor(position / beats);
        // Position 7 in a 3-beat cycle: k = 2, target 1/3; position -1: k = -1, target 2/3.
        const double target = (position - beats * k) / beats;
        // A non-finite target leaves the phase alone. A phase within 0.001 of the target is kept
        // unless a resync was requested, so small drift causes no jump.
        if (std::isfinite(target) && (std::fabs(mPhase - target) >= 0.001 || mResync))
            mPhase = target >= 1.0 ? 0.0 : target;
        mResync = false;
    }
    mWasPlaying = transport.mPlaying;
    mOutputs.SetAudioRate(0);
    mOutputs.SetConstant(1);
    return true;
}

void CModule_PhasorTempo::Process(int n) noexcept
{
    // Output 1 was declared constant in Prepare, so the increment is written once per block.
    mOutputs.WriteConstant(1, static_cast<float>(mIncrement), n);
    for (int i = 0; i < n; ++i)
    {
        mOut0[i] = static_cast<float>(mPhase);
        mPhase += mIncrement;
        // One subtraction is enough because the increment never exceeds 0.5.
        if (mPhase >= 1.0)
            mPhase -= 1.0;
    }
    mOut0 += n;
}

bool CModule_PhasorTempo::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setNumerator:
        case et_setDenominator:
        {
            // Both fields share this branch. Values of 0 or less are ignored, and only an actual
            // change requests a resync.
            int& field = event.mType == et_setNumerator ? mCycleNumerator : mCycleDenominator;
            if (event.mIntValue > 0)
            {
                if (event.mIntValue != field)
                    mResync = true;
                field = event.mIntValue;
            }
            return true;
        }
        case et_setSyncMode:
            // Only a switch into mode 1 resyncs; from then on, Prepare also compares the transport
            // fields each block.
            if (mSyncMode != 1 && event.mIntValue == 1)
                mResync = true;
            mSyncMode = event.mIntValue;
            return true;
        default:
            return false;
    }
}

void CModule_PhasorTempo::NotifyState(int state) noexcept
{
    // Activation or re-enabling realigns the phase at the next Prepare.
    if (state == ms_activated || state == ms_chainEnabled)
        mResync = true;
}

// ---- CModule_PhasorRamp ----

CModule_PhasorRamp::CModule_PhasorRamp()
{
    mNumInputs = 3;
    mNumOutputs = 1;
    mWantsHostBlockCalls = true;
}

bool CModule_PhasorRamp::BindPorts()
{
    mInputs.BindPort(0, &mPitch);
    mInputs.BindPort(1, &mLoopStartOffset);
    mInputs.BindPort(2, &mLoopEndOffset);
    mOutputs.BindPort(0, &mOut);
    mTuner = mStream != nullptr ? mStream->GetTuner() : nullptr;
    return true;
}

bool CModule_PhasorRamp::BeginHostBlock() noexcept
{
    mTuner = mStream->GetTuner();
    return true;
}

float CModule_PhasorRamp::FloorMod(float a, float b) noexcept
{
    // A zero-length loop has nothing to wrap into: 0 rather than the NaN of a / 0.
    if (b == 0.0f)
        return 0.0f;
    // The remainder takes the sign of b: a = 7, b = 3 gives 1; a = -1, b = 3 gives -1, then 2 once
    // b is added. A non-finite result reads 0.
    float r = a - std::trunc(a / b) * b;
    if (a * b < 0.0f)
        r += b;
    return std::isfinite(r) ? r : 0.0f;
}

void CModule_PhasorRamp::Refresh(float pitch) noexcept
{
    // The pitch is taken relative to the root pitch, and the increment is the tuner's ratio for
    // that interval times 1000 times the inverse rate.
    const float p = pitch - mRootPitch;
    if (std::fabs(p - mLastPitch) > kControlTolerance && mTuner != nullptr)
    {
        mLastPitch = p;
        mIncrement = mTuner->Ratio(p) * mInvSampleRate * 1000.0f;
    }
}

bool CModule_PhasorRamp::Prepare() noexcept
{
    TakeInverseRate(mStream, mInvSampleRate, mLastPitch);
    mOutputs.SetAudioRate(0);
    // Reselected every Prepare so the routine matches the current state and loop flag.
    SelectStepRoutine();
    return true;
}

void CModule_PhasorRamp::Process(int n) noexcept
{
    const bool pitchConstant = mInputs.IsConstant(0);
    if (pitchConstant)
        Refresh(mPitch[0]);
    for (int i = 0; i < n; ++i)
    {
        if (!pitchConstant)
            Refresh(mPitch[i]);
        (this->*mStepRoutine)(mLoopStartOffset[i], mLoopEndOffset[i]);
    }
    mPitch += n;
    mLoopStartOffset += n;
    mLoopEndOffset += n;
}

void CModule_PhasorRamp::ProcessOneSample() noexcept
{
    Refresh(*mPitch++);
    (this->*mStepRoutine)(*mLoopStartOffset++, *mLoopEndOffset++);
}

void CModule_PhasorRamp::SelectStepRoutine() noexcept
{
    // Without looping, held and released states share StepForward or StepBackward. With looping,
    // the Released variant chooses whether to leave the loop. Every other state writes zeros
    // through StepIdle.
    switch (mState)
    {
        case kForward:
            mStepRoutine =
                mLoop ? &CModule_PhasorRamp::StepForwardLoop<false> : &CModule_PhasorRamp::StepForward;
            break;
        case kBackward:
            mStepRoutine =
                mLoop ? &CModule_PhasorRamp::StepBackwardLoop<false> : &CModule_PhasorRamp::StepBackward;
            break;
        case kReleasedForward:
            mStepRoutine =
                mLoop ? &CModule_PhasorRamp::StepForwardLoop<true> : &CModule_PhasorRamp::StepForward;
            break;
        case kReleasedBackward:
            mStepRoutine =
                mLoop ? &CModule_PhasorRamp::StepBackwardLoop<true> : &CModule_PhasorRamp::StepBackward;
            break;
        default:
            mStepRoutine = &CModule_PhasorRamp::StepIdle;
            break;
    }
}

void CModule_PhasorRamp::Loop(float startOffset, float endOffset, float& ls, float& le,
                              float& len) const noexcept
{
    // Loop markers 10 and 20 with offsets 2 and -1 give ls 12, le 19, len 7. An end at or before
    // the start, or NaN, collapses to ls, and le never passes the end marker.
    ls = mLoopStartMarker + startOffset;
    le = mLoopEndMarker + endOffset;
    if (!(le > ls))
        le = ls;
    if (!(mEndMarker > le))
        le = mEndMarker;
    len = le - ls;
}

bool CModule_PhasorRamp::EndReached() noexcept
{
    // The negated compare makes a NaN position count as not having reached the end.
    if (!(mPosition >= mEndMarker))
        return false;
    mPosition = mEndMarker;
    SetState(kIdle);
    return true;
}

bool CModule_PhasorRamp::StartReached() noexcept
{
    if (!(mPosition < mStartMarker))
        return false;
    mPosition = mStartMarker;
    SetState(kIdle);
    return true;
}

void CModule_PhasorRamp::StepIdle(float, float) noexcept
{
    *mOut++ = 0.0f;
}

void CModule_PhasorRamp::StepForward(float, float) noexcept
{
    *mOut++ = static_cast<float>(mPosition);
    mPosition += mIncrement;
    EndReached();
}

void CModule_PhasorRamp::StepBackward(float, float) noexcept
{
    *mOut++ = static_cast<float>(mPosition);
    mPosition -= mIncrement;
    StartReached();
}

// Held, the ramp stays in its loop, wrapping or (bidirectional) turning at its ends; released, it
// runs on to its end marker and turns back into the loop only where reverse play meets a
// bidirectional loop.
template <bool Released> void CModule_PhasorRamp::StepForwardLoop(float startOffset, float endOffset) noexcept
{
    float ls, le, len;
    Loop(startOffset, endOffset, ls, le, len);
    *mOut++ = static_cast<float>(mPosition);
    mPosition += mIncrement;
    const bool stays = Released ? mReverse && mBidirectional : true;
    if (stays && mPosition >= le)
    {
        // ls 10, le 20, position 19.5 plus 1 gives 20.5, so d = 0.5: a plain loop goes to 10.5,
        // while a bidirectional one turns to 19.5 and runs backward.
        const float d = static_cast<float>(mPosition - le);
        if (mBidirectional)
        {
            SetState(Released ? kReleasedBackward : kBackward);
            mPosition = le - FloorMod(d, len);
        }
        else
            mPosition = ls + FloorMod(d, len);
        if (mPosition < 0.0)
            mPosition = 0.0;
    }
    // Checked after every step, so a released ramp that has left the loop stops at the end marker.
    EndReached();
}

template <bool Released>
void CModule_PhasorRamp::StepBackwardLoop(float startOffset, float endOffset) noexcept
{
    float ls, le, len;
    Loop(startOffset, endOffset, ls, le, len);
    *mOut++ = static_cast<float>(mPosition);
    mPosition -= mIncrement;
    const bool stays = Released ? !mReverse && mBidirectional : true;
    if (stays && mPosition < ls)
    {
        // Mirror case: ls 10, le 20, position 10.5 minus 1 gives 9.5, so d = 0.5: a plain loop
        // goes to 19.5, while a bidirectional one turns to 10.5 and runs forward.
        const float d = static_cast<float>(ls - mPosition);
        if (mBidirectional)
        {
            SetState(Released ? kReleasedForward : kForward);
            mPosition = ls + FloorMod(d, len);
        }
        else
            mPosition = le - FloorMod(d, len);
        if (mPosition >= mEndMarker)
            mPosition = mEndMarker;
    }
    StartReached();
}

bool CModule_PhasorRamp::HandleEvent(const CEvent& event) noexcept
{
    // Positions that are not numbers are ignored: they would stick in the position for good.
    const bool number = !std::isnan(event.mValue);
    switch (event.mType)
    {
        case et_setGate:
            if (event.mIntValue != 0)
            {
                // Gate-on restarts from the end marker in reverse mode, otherwise from the start
                // marker.
                mPosition = mReverse ? mEndMarker : mStartMarker;
                mState = mReverse ? kBackward : kForward;
            }
            else if (mComplete && mState != kIdle)
                mState = mState == kBackward ? kReleasedBackward : kReleasedForward;
            else
                mState = kIdle; // a ramp that has already ended stays ended
            // Reselected at once, so the change takes effect on the next sample rather than at the
            // next Prepare.
            SelectStepRoutine();
            return true;
        case et_setValue:
            if (number)
            {
                const float v = event.mValue;
                // Clamped to the markers: with start 0 and end 100, 150 gives 100 and -5 gives 0.
                mPosition = v >= mEndMarker ? mEndMarker : (v > mStartMarker ? v : mStartMarker);
            }
            return true;
        case et_setSize:
            // A new size resets the position and all four markers to cover 0..size.
            mSize = static_cast<float>(event.mIntValue);
            mPosition = 0.0;
            mStartMarker = 0.0f;
            mEndMarker = mSize;
            mLoopStartMarker = 0.0f;
            mLoopEndMarker = mSize;
            return true;
        case et_setRootPitch:
            if (number)
                mRootPitch = event.mValue;
            return true;
        case et_setReverseMode:
            mReverse = event.mIntValue != 0;
            return true;
        case et_setCompleteMode:
            mComplete = event.mIntValue != 0;
            return true;
        case et_setLoopMode:
            mLoop = event.mIntValue != 0;
            return true;
        case et_setLoopBidirectionalMode:
            mBidirectional = event.mIntValue != 0;
            return true;
        case et_setMarker:
            if (!number)
                return true;
            switch (event.mIntValue)
            {
                case 0:
                    mStartMarker = event.mValue;
                    break;
                case 1:
                    // The end marker is truncated to a whole number, so 99.7 becomes 99.
                    mEndMarker = std::trunc(event.mValue);
                    break;
                case 2:
                    mLoopStartMarker = event.mValue;
                    break;
                case 3:
                    mLoopEndMarker = event.mValue;
                    break;
                // Unknown marker indexes are ignored but still count as handled.
                default:
                    break;
            }
            return true;
        default:
            return false;
    }
}
