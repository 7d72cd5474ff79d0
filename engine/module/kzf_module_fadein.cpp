/*
 * Fades input 0 in linearly after a gate-on event. The gate goes from closed to opening, and
 * Process raises the level by the step each sample until it reaches 1. The gate then stays open
 * and passes input unchanged; nothing here returns it to closed. Prepare marks a closed output
 * silent and decides pass-through for each block.
 */
#include "engine/module/kzf_module_fadein.h"

bool CModule_FadeIn::Prepare() noexcept
{
    if (mGateState == kClosed)
        mOutputs.SetSilent(0);
    PassWhileOpen(mGateState == kOpen);
    UpdateStep();
    return true;
}

void CModule_FadeIn::Process(int n) noexcept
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
        if (mGateState == kClosed)
        {
            for (; i < n; ++i)
                out[i] = 0.0f;
        }
        float level = mLevel;
        const float step = mStep;
        // The level rises before its first use. With a step of 0.25 from 0, the samples are scaled
        // by 0.25, 0.5, 0.75 and 1, and the gate opens on the fourth.
        while (i < n && mGateState == kOpening)
        {
            level += step;
            if (level >= 1.0f)
            {
                level = 1.0f;
                mGateState = kOpen;
            }
            out[i] = in[i] * level;
            ++i;
        }
        mLevel = level;
        for (; i < n; ++i)
            out[i] = in[i];
        mOut += n;
    }
    mIn += n;
}

bool CModule_FadeIn::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setAttack:
            mFadeTime = event.mValue;
            return true;
        case et_setGate:
            if (event.mIntValue != 0)
                mGateState = kOpening;
            return true;
        default:
            return false;
    }
}

void CModule_FadeIn::NotifyState(int state) noexcept
{
    if (state == ms_activated || state == ms_chainEnabled)
        mLevel = 0.0f;
}
