#pragma once

#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Small rules that the parameter widgets (knob, button, combo) share.

/** A press with ctrl or alt held sets the parameter to its default. */
inline bool IsDefaultClick(const juce::MouseEvent& e)
{
    return e.mods.isCtrlDown() || e.mods.isAltDown();
}

/** True when there is a state reader and MIDI learn is on. */
inline bool IsLearning(IGetStateValue* state)
{
    return state != nullptr && state->IsMidiLearnOn();
}

/** What a parameter widget shows while MIDI learn is on: the controller learned to parameter
    (prefixed "CC " when withPrefix), or "-" when it has none. */
inline juce::String LearnText(IGetStateValue* state, int parameter, bool withPrefix)
{
    const int controller = state != nullptr ? state->GetMidiLearnController(parameter) : -1;
    if (controller == -1)
        return "-";
    return (withPrefix ? "CC " : "") + juce::String(controller);
}

/** v limited to 0..1. */
inline float ClampUnit(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}
