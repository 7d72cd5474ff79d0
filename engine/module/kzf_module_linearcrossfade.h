#pragma once

#include "engine/module/kzf_module.h"

/** Blends input 0 (position 0) and input 1 (position 1) linearly by a position: input 2 plus the
    et_setValue offset (default 0.5), clamped to 0..1, NaN reading 0 (type 14). Output 0: the blend.
    Audio thread. */
class CModule_LinearCrossfade : public CModule
{
public:
    CModule_LinearCrossfade();

    bool BindPorts() override;
    /** Both signals silent: silent output; any input audio-rate: audio-rate output. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    /** One step; a silent output writes 0, since feedback readers read its buffer. */
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    const float* mInA = nullptr;
    const float* mInB = nullptr;
    const float* mInPosition = nullptr;
    float* mOut = nullptr;
    float mPositionOffset = 0.5f;
};
