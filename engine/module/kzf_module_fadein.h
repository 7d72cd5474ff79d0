#pragma once

#include "engine/module/kzf_module_fade.h"

/** Gates input 0 with a linear fade-in that starts on gate on (type 2). Output 0: input times the fade
    level. Events: et_setAttack (ms), et_setGate (on opens; off changes nothing). Audio thread. */
class CModule_FadeIn : public CModule_Fade
{
public:
    /** Closed: silent output; computes the step for the fade time and rate. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Activation and chain enabling reset the level to 0 (the gate state stays). */
    void NotifyState(int state) noexcept override;

private:
    enum : int
    {
        kClosed = 0,
        kOpening = 1,
        kOpen = 2,
    };

    int mGateState = kClosed;
};
