#pragma once

#include "engine/module/kzf_module.h"

/** What the gated linear fades share: one input, one output, the fade time and its per-sample step,
    the level, and the per-sample routine. Audio thread. */
class CModule_Fade : public CModule
{
public:
    bool BindPorts() override;
    /** One step; a silent output writes 0, since feedback readers read its buffer. */
    void ProcessOneSample() noexcept override;

protected:
    CModule_Fade();

    /** Sets the step that covers the fade time at the stream's rate (one step when the time is 0). */
    void UpdateStep();
    /** While the gate lets the input through unchanged (open), and the module runs by blocks, the
        output passes the input's samples on instead of copying them where no reader can tell: the
        source is in this chain, or in an earlier one while no earlier chain reads this module. */
    void PassWhileOpen(bool open) noexcept;

    float mFadeTime = 15.0f;
    float mStep = 0.0f;
    float mLevel = 0.0f;
    /** This sub-block the output passes the input through (PassWhileOpen). */
    bool mPassing = false;
    const float* mIn = nullptr;
    float* mOut = nullptr;
};
