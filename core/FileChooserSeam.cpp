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
        juce::FileChooser chooser(title, start, patterns, false);
        if (!chooser.browseForFileToSave(true))
            return false;
        result = chooser.getResult();
        return true;
    }
};

std::atomic<IFileChooserPresenter*> gPresenter{nullptr};

IFileChooserPresenter& Presenter()
{
    static BrowserFileChooserPresenter browser;
    IFileChooserPresenter* presenter = gPresenter.load();
    return presenter != nullptr ? *presenter : browser;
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
    return Presenter().ChooseFileToSave(title, start, patterns, result);
}
