/*
 * Passes input 0 at full level while the gate is held and ramps it down to silence after gate off.
 * The gate states double as the voice stages that Prepare hands to ReportVoiceStage, together with
 * the stage seen at the previous report. HandleEvent changes the gate, Process walks a closing
 * gate down to closed, and Prepare reports and then records the present stage, so a change is
 * reported at the next block start.
 */
#include "engine/module/kzf_module_fadeout.h"

#include "engine/voice/kzf_audiostream.h"

bool CModule_FadeOut::Prepare() noexcept
{
    ReportVoiceStage(mPreviousState, mGateState);
    if (mGateState == kClosed)
        mOutputs.SetSilent(0);
    PassWhileOpen(mGateState == kOpen);
    mPreviousState = mGateState;
    UpdateStep();
    return true;
}

void CModule_FadeOut::Process(int n) noexcept
{
    const float* in = mIn;
    float* out = mOut;
    if (mOutputs.IsSilent(0))
    {
        mOutputs.Skip(0, n);
    }
    else if (mGateState == kOpen)
    {
        if (!mPassing)
            BlockCopy(n * static_cast<int>(sizeof(float)), out, in);
        mOut += n;
    }
    else
    {
        int i = 0;
        float level = mLevel;
        const float step = mStep;
        // The level falls before its first use, and once it reaches 0 the gate closes and the rest
        // of the block is zeroed.
        while (i < n && mGateState == kClosing)
        {
            level -= step;
            if (level <= 0.0f)
            {
                level = 0.0f;
                mGateState = kClosed;
            }
            out[i] = in[i] * level;
            ++i;
        }
        mLevel = level;
        if (mGateState == kOpen)
        {
            for (; i < n; ++i)
                out[i] = in[i];
        }
        for (; i < n; ++i)
            out[i] = 0.0f;
        mOut += n;
    }
    mIn += n;
}

bool CModule_FadeOut::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setRelease:
            mFadeTime = event.mValue;
            return true;
        case et_setGate:
            mPreviousState = mGateState;
            if (event.mIntValue != 0)
            {
                mVoiceEnded = false;
                mGateState = kOpen;
            }
            else
            {
                // Gate off closes at once when the level is already at or below 0. Otherwise the
                // fade starts from the stored level, which gate on leaves as it was.
                mGateState = mLevel <= 0.0f ? kClosed : kClosing;
            }
            return true;
        case et_setVoiceControl:
            mVoiceControl = event.mIntValue != 0;
            return true;
        default:
            return false;
    }
}

void CModule_FadeOut::NotifyState(int state) noexcept
{
    if (state == ms_activated || state == ms_chainEnabled)
        mLevel = 1.0f;
}
