#include "core/FileChooserSeam.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace
{
class BrowserFileChooserPresenter final : public IFileChooserPresenter
{
public:
    bool ChooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& patterns,
                          juce::File& result) override
    {
        // JUCE's own browser: the platform's one on Linux depends on zenity or kdialog being installed.
        juce::FileChooser chooser(title, start, patterns, false);
        if (!chooser.browseForFileToOpen())
            return false;
        result = chooser.getResult();
        return true;
    }

    bool ChooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& patterns,
                          juce::File& result) override
    {
        // The browser would ask about the typed name, not the one the file is given.
        juce::FileChooser chooser(title, start, patterns, false);
        if (!chooser.browseForFileToSave(false))
            return false;
        result = chooser.getResult();
        return true;
    }

    bool ConfirmOverwrite(const juce::File& file) override
    {
        // The browser's own question, in its words.
        return juce::AlertWindow::showOkCancelBox(
            juce::MessageBoxIconType::WarningIcon, TRANS("File already exists"),
            TRANS("There's already a file called: FLNM").replace("FLNM", file.getFullPathName()) + "\n\n" +
                TRANS("Are you sure you want to overwrite it?"),
            TRANS("Overwrite"), TRANS("Cancel"));
    }
};

std::atomic<IFileChooserPresenter*> gPresenter{nullptr};

IFileChooserPresenter& Presenter()
{
    static BrowserFileChooserPresenter browser;
    IFileChooserPresenter* presenter = gPresenter.load();
    return presenter != nullptr ? *presenter : browser;
}

/** chosen with the extension of the first of patterns when its name has none. */
juce::File WithPatternExtension(const juce::File& chosen, const juce::String& patterns)
{
    const juce::String first = patterns.upToFirstOccurrenceOf(";", false, false).trim();
    const juce::String extension = first.fromFirstOccurrenceOf("*.", false, false);
    // A name ending in a dot has no extension either (withFileExtension replaces the dot). A folder
    // names no file to save: writing to it fails as before instead of saving beside it.
    if (!first.startsWith("*.") || extension.isEmpty() || extension.containsAnyOf("*?.") ||
        chosen == juce::File() || chosen.isDirectory() || chosen.getFileExtension().length() > 1)
        return chosen;
    return chosen.withFileExtension(extension);
}
} // namespace

IFileChooserPresenter* SetFileChooserPresenter(IFileChooserPresenter* presenter)
{
    return gPresenter.exchange(presenter);
}

bool ChooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& patterns,
                      juce::File& result)
{
    return Presenter().ChooseFileToOpen(title, start, patterns, result);
}

bool ChooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& patterns,
                      juce::File& result)
{
    IFileChooserPresenter& presenter = Presenter();
    juce::File from = start;
    for (;;)
    {
        juce::File chosen;
        if (!presenter.ChooseFileToSave(title, from, patterns, chosen))
            return false;
        chosen = WithPatternExtension(chosen, patterns);
        if (!chosen.exists() || presenter.ConfirmOverwrite(chosen))
        {
            result = chosen;
            return true;
        }
        from = chosen;
    }
}
