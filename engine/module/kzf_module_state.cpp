/*
 * Two modules expose context as constant outputs: transport tempo, playing, recording and sample
 * rate, or the chain's number and sub-index. Values are computed in Prepare, and the chain number
 * once in BindPorts. Process only writes them as constants.
 */
#include "engine/module/kzf_module_state.h"

#include "engine/voice/kzf_audiostream.h"

// ---- CModule_State ----

CModule_State::CModule_State()
{
    mNumOutputs = 5;
}

bool CModule_State::BindPorts()
{
    for (int i = 0; i < 5; ++i)
        mOutputs.BindPort(i, &mOut[i]);
    return true;
}

bool CModule_State::Prepare() noexcept
{
    const CTransportState& transport = *mStream->GetTransport();
    const float tempo = transport.mTempo;
    mValues[0] = tempo;
    // tempo × 1/15 is sixteenths per second, and 1000 over it gives ms per sixteenth: 120 bpm
    // gives 8 per second, so 125 ms. A tempo of 0 gives an infinite length.
    mValues[1] = 1000.0f / (tempo * 0.06666667f);
    mValues[2] = transport.mPlaying ? 1.0f : 0.0f;
    mValues[3] = transport.mRecording ? 1.0f : 0.0f;
    mValues[4] = mStream->GetSampleRate();
    for (int i = 0; i < 5; ++i)
        mOutputs.SetConstant(i);
    return true;
}

void CModule_State::Process(int n) noexcept
{
    for (int i = 0; i < 5; ++i)
        mOutputs.WriteConstant(i, mValues[i], n);
}

// ---- CModule_ChainState ----

CModule_ChainState::CModule_ChainState()
{
    mNumOutputs = 2;
}

bool CModule_ChainState::BindPorts()
{
    mOutputs.BindPort(0, &mOut[0]);
    mOutputs.BindPort(1, &mOut[1]);
    // The offset makes the first dynamic chain read 0.
    mChainNumber = static_cast<float>(mChainIndex - CAudioStream::kFirstDynamicChain);
    return true;
}

bool CModule_ChainState::Prepare() noexcept
{
    // Without a chain the sub-index reads 0.
    mChainSubIndex = mChain != nullptr ? static_cast<float>(mChain->GetSubIndex()) : 0.0f;
    mOutputs.SetConstant(0);
    mOutputs.SetConstant(1);
    return true;
}

void CModule_ChainState::Process(int n) noexcept
{
    mOutputs.WriteConstant(0, mChainNumber, n);
    mOutputs.WriteConstant(1, mChainSubIndex, n);
}
