#pragma once

// A module with one audio-rate output whose samples come from its own Next, and nothing else: no log
// and no heap, unlike the fixture's test modules, for heap counts and benchmarks.

#include "engine/module/kzf_module.h"

namespace qtest
{

/** Output 0, audio-rate: Derived::Next () noexcept gives each sample, in the block and per-sample paths
    alike. */
template <typename Derived> class CSignalSource : public CModule
{
public:
    CSignalSource() { mNumOutputs = 1; }
    bool BindPorts() override
    {
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    bool Prepare() noexcept override
    {
        mOutputs.SetAudioRate(0);
        return true;
    }
    void Process(int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
            *mOut++ = static_cast<Derived*>(this)->Next();
    }
    void ProcessOneSample() noexcept override { *mOut++ = static_cast<Derived*>(this)->Next(); }

private:
    float* mOut = nullptr;
};

} // namespace qtest
