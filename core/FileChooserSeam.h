#pragma once

#include <juce_core/juce_core.h>

// Every file chooser of the system goes through this seam, so that a test can answer the dialogs
// instead of a user.

/** Asks the user for a file to open or to save. */
class IFileChooserPresenter
{
public:
    virtual ~IFileChooserPresenter() = default;
    /** Shows an open dialog titled title, starting at start (a file or a folder), offering patterns
        (such as "*.xml"). True with result set when the user chose a file; false when cancelled.
        Message thread; blocks until the dialog closes. */
    virtual bool ChooseFileToOpen(const juce::String& title, const juce::File& start,
                                  const juce::String& patterns, juce::File& result) = 0;
    /** As ChooseFileToOpen, for a file to save; asks nothing about an existing file of that name
        (ConfirmOverwrite does, for the name the file is finally given). */
    virtual bool ChooseFileToSave(const juce::String& title, const juce::File& start,
                                  const juce::String& patterns, juce::File& result) = 0;
    /** Asks whether the existing file may be replaced; true to replace it. Message thread; blocks
        until answered. */
    virtual bool ConfirmOverwrite(const juce::File& file) = 0;
};

/** Installs presenter for every later file chooser; null restores the default (JUCE's own file
    browser, run modally). Returns the presenter that was installed before (null for the default).
    Any thread. */
IFileChooserPresenter* SetFileChooserPresenter(IFileChooserPresenter* presenter);

/** Asks for a file to open through the installed presenter. Message thread. */
bool ChooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& patterns,
                      juce::File& result);

/** Asks for a file to save through the installed presenter. A name without an extension gets the
    one of the first pattern ("*.xml" gives ".xml"), so that the open dialog lists the file; a name
    with an extension of its own keeps it. When a file of the final name exists the presenter is
    asked to confirm replacing it; a refusal shows the dialog again, starting at that file. Message
    thread. */
bool ChooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& patterns,
                      juce::File& result);
