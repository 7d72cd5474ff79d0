#pragma once

#include "engine/module/kzf_module.h"

/** Gates input 0 with a linear fade-in that starts on gate on (type 2). Output 0: input times the fade
    level. Events: et_setAttack (ms), et_setGate (on opens; off changes nothing). Audio thread. */
class CModule_FadeIn : public CModule
{
public:
    CModule_FadeIn();

    bool BindPorts() override;
    /** Closed: silent output; computes the step for the fade time and rate. */
    bool Prepare() override;
    void Process(int n) override;
    /** One step; a silent output writes 0, since feedback readers read its buffer. */
    void ProcessOneSample() override;
    bool HandleEvent(const CEvent& event) override;
    /** Activation and chain enabling reset the level to 0 (the gate state stays). */
    void NotifyState(int state) override;

private:
    enum : int
    {
        kClosed = 0,
        kOpening = 1,
        kOpen = 2,
    };

    float mFadeTime = 15.0f;
    float mStep = 0.0f;
    int mGateState = kClosed;
    float mLevel = 0.0f;
    float* mIn = nullptr;
    float* mOut = nullptr;
};
