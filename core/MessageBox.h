#pragma once

#include <juce_core/juce_core.h>

// Every message box of the system goes through this seam, so that a test can record the
// messages instead of showing them.

/** Shows a message to the user. */
class IMessageBoxPresenter
{
public:
    virtual ~IMessageBoxPresenter() = default;
    /** Shows text in an OK-only box titled title. Called on the thread that reports: a host thread,
        the message thread or the thread that builds the core. */
    virtual void ShowMessage(const juce::String& title, const juce::String& text) = 0;
};

/** Installs presenter for every later message box; null restores the default: an OK-only box
    posted to the message loop without waiting for it, or a line on standard error where there is no
    display. Returns the presenter that was installed before (null for the default). Any thread. */
IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter);

/** Shows text in a box titled "Quorvane" through the installed presenter. Any thread. */
void ShowMessageBox(const juce::String& text);
