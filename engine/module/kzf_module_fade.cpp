#include "engine/module/kzf_module_fade.h"

#include "engine/voice/kzf_audiostream.h"

CModule_Fade::CModule_Fade()
{
    mNumInputs = 1;
    mNumOutputs = 1;
}

bool CModule_Fade::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    mOutputs.BindPort(0, &mOut);
    return true;
}

void CModule_Fade::UpdateStep()
{
    mStep = mFadeTime > 0.0f ? 1.0f / (mFadeTime * 0.001f * mStream->GetSampleRate()) : 1.0f;
}

void CModule_Fade::PassWhileOpen(bool open) noexcept
{
    // The samples stay where they are for every reader until this module's next rewind: a source in
    // this chain is rewritten only after that, one in a chain that runs earlier only after the readers
    // that run before this module in the next sub-block, of which there must be none.
    const int source = mInputs.GetPort(0).mSourceChain;
    mPassing = open && !mZMode &&
               (source == mChainIndex || (source != 0 && RunsBefore(source, mChainIndex) && !mReadEarlier));
    if (mPassing)
        mOutputs.PassThrough(0, mIn);
}

void CModule_Fade::ProcessOneSample() noexcept
{
    if (!mOutputs.IsSilent(0))
    {
        Process(1);
        return;
    }
    *mOut++ = 0.0f;
    ++mIn;
}
