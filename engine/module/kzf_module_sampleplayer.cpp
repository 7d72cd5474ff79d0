#include "engine/module/kzf_module_sampleplayer.h"

#include "engine/voice/kzf_audiostream.h"

CModule_PhSamplePlayer::CModule_PhSamplePlayer()
{
    mNumInputs = 1;
    mNumOutputs = 1;
}

bool CModule_PhSamplePlayer::BindPorts()
{
    mReader.Init(mStream != nullptr ? mStream->GetSampleCache() : nullptr);
    mInputs.BindPort(0, &mIn);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_PhSamplePlayer::Prepare() noexcept
{
    mOutputs.SetAudioRate(0);
    mSampleRate = mStream->GetSampleRate();
    return true;
}

void CModule_PhSamplePlayer::Process(int n) noexcept
{
    // Seconds first, then samples: 1000 ms at 48 kHz is sample 48000 exactly, which a factor
    // 0.001 x rate made beforehand (48.0000038) misses.
    const float rate = mSampleRate;
    if (mInputs.IsConstant(0))
        BlockFill(n, mReader.Read(mIn[0] * 0.001f * rate), mOut);
    else
        for (int i = 0; i < n; ++i)
            mOut[i] = mReader.Read(mIn[i] * 0.001f * rate);
    mIn += n;
    mOut += n;
}

bool CModule_PhSamplePlayer::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setResource:
            mReader.ReleaseBlock();
            mReader.SetSample(event.mIntValue);
            return true;
        case et_setInterpolator:
            // The cubic interpolator in place, bound to the held block, reads exactly what a new one
            // would; making one here would allocate on the audio thread.
            return true;
        default:
            return false;
    }
}

void CModule_PhSamplePlayer::NotifyState(int state) noexcept
{
    if (state == ms_deactivated || state == ms_chainDisabled)
        mReader.ReleaseBlock();
}
