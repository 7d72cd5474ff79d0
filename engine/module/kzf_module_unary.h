#pragma once

#include "engine/module/kzf_module.h"

/** Base of the modules that map one input to one output sample by sample: ports, and output flags that
    follow the input's (silent, else constant; audio-rate independently). Audio thread. */
class CUnaryModule : public CModule
{
public:
    CUnaryModule()
    {
        mNumInputs = 1;
        mNumOutputs = 1;
    }
    bool BindPorts() override
    {
        mInputs.BindPort(0, &mIn);
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    bool Prepare() noexcept override
    {
        if (mInputs.IsSilent(0))
            mOutputs.SetSilent(0);
        else if (mInputs.IsConstant(0))
            mOutputs.SetConstant(0);
        if (mInputs.IsAudioRate(0))
            mOutputs.SetAudioRate(0);
        return true;
    }

protected:
    const float* mIn = nullptr;
    float* mOut = nullptr;
};
