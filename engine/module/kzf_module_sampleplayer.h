#pragma once

#include "engine/module/kzf_module.h"
#include "engine/sample/kzf_samplestreamreader.h"

/** Plays a sample of the stream's sample cache (et_setResource: its id) at the position that input 0
    gives in milliseconds, interpolating cubically (type 26). Output 0: the sample value, 0 before the
    start, past the end, at a position that is not finite and while no sample is set. Audio thread. */
class CModule_PhSamplePlayer : public CModule
{
public:
    CModule_PhSamplePlayer();

    /** Ties the reader to the stream's sample cache (with its interpolator) and binds the ports. */
    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Deactivation or a disabled chain gives the held block back to the cache. */
    void NotifyState(int state) noexcept override;

    const CSampleStreamReader& GetReader() const { return mReader; }

private:
    CSampleStreamReader mReader;
    const float* mIn = nullptr;
    float* mOut = nullptr;
    float mSampleRate = 0.0f;
};
