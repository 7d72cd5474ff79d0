#pragma once

#include "engine/module/kzf_module_fade.h"

/** Passes input 0 while its gate is on and fades it out linearly on gate off (type 3). Output 0: input
    times the fade level. With voice control on it reports the release and the end of its sound to the
    stream's voice bookkeeping. Events: et_setRelease (ms), et_setGate, et_setVoiceControl. Audio
    thread. */
class CModule_FadeOut : public CModule_Fade
{
public:
    /** Reports release and end (with voice control), silences a closed output, computes the step. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Activation and chain enabling set the level to 1 (the gate state stays). */
    void NotifyState(int state) noexcept override;

private:
    enum : int
    {
        kClosed = kVoiceSilent,
        kOpen = kVoiceHeld,
        kClosing = kVoiceReleased,
    };

    int mGateState = kClosed;
    int mPreviousState = kClosed;
};
