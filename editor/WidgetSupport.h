#pragma once

#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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

/** A text editor laid over owner (its height less one pixel) for typing a value in place: owner's
    font, no pop-up menu, listener told of Return, Escape and focus loss, text selected when
    focused. The caller adds it, shows it and owns it. */
inline std::unique_ptr<juce::TextEditor> MakeInlineEditor(const juce::Component& owner,
                                                          juce::TextEditor::Listener* listener,
                                                          const juce::Font& font, const juce::String& text)
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setFont(font);
    editor->setPopupMenuEnabled(false);
    editor->addListener(listener);
    editor->setBounds(0, 0, owner.getWidth(), owner.getHeight() - 1);
    editor->setSelectAllWhenFocused(true);
    editor->setText(text, false);
    return editor;
}
