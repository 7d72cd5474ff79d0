#pragma once

#include "engine/module/kzf_module.h"

/** Changes the width of a stereo pair by mid/side weighting (type 35). Inputs: 0 left, 1 right, 2 width
    (added to the et_setValue offset). Outputs: 0 left, 1 right. Width 1 passes the pair, 0 gives the
    mono mean, above 1 widens at level 1 / (w + 1), -1 exchanges the channels. Audio thread. */
class CModule_WidenStereo : public CModule
{
public:
    CModule_WidenStereo();

    bool BindPorts() override;
    /** Both signal inputs silent: both outputs silent; either audio-rate: both audio-rate. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    /** One step; a silent output writes 0, since feedback readers read its buffer. */
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    const float* mInLeft = nullptr;
    const float* mInRight = nullptr;
    const float* mInWidth = nullptr;
    float* mOutLeft = nullptr;
    float* mOutRight = nullptr;
    float mWidthOffset = 0.0f;
};
