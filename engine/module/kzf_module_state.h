#pragma once

#include "engine/module/kzf_module.h"

/** The host transport as constant outputs (type 36): 0 tempo (bpm), 1 length of a sixteenth note (ms),
    2 playing (1 or 0), 3 recording (1 or 0), 4 the stream's sample rate (Hz, 0 until set). Audio
    thread. */
class CModule_State : public CModule
{
public:
    CModule_State();

    bool BindPorts() override;
    /** Reads the transport and the rate; every output constant. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;

private:
    float* mOut[5] = {};
    float mValues[5] = {};
};

/** Where the module sits, as constant outputs (type 37): 0 the chain index - 5 (0..19 in the voice
    chains, -2 pre, -1 post), 1 the chain's place within its voice (sub-index). Audio thread. */
class CModule_ChainState : public CModule
{
public:
    CModule_ChainState();

    /** Binds the outputs and fixes the chain number. */
    bool BindPorts() override;
    /** Reads the chain's sub-index; both outputs constant. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;

private:
    float* mOut[2] = {};
    float mChainNumber = 0.0f;
    float mChainSubIndex = 0.0f;
};
