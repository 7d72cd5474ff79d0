#include "core/MessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
void WriteToStandardError(const juce::String& title, const juce::String& text)
{
    std::fprintf(stderr, "%s: %s\n", title.toRawUTF8(), text.toRawUTF8());
    std::fflush(stderr);
}

bool MayHaveDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != 0;
#else
    return true;
#endif
}

// Hosts call the state operations on threads of their own, often with no display (a render server,
// CI) or with a message loop that is not running. A modal box there crashes the host or holds its
// thread, so the box is posted to the message loop and shown when, and only if, that loop runs and
// one of our windows is on a display (the editor, the standalone window): only then is the display
// known to take windows (a bare X server without a window manager makes Xlib end the process).
// Otherwise the text goes to standard error.
class NativeMessageBoxPresenter final : public IMessageBoxPresenter
{
public:
    void ShowMessage(const juce::String& title, const juce::String& text) override
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || !MayHaveDisplay())
        {
            WriteToStandardError(title, text);
            return;
        }
        juce::MessageManager::callAsync(
            [title, text]
            {
                auto& desktop = juce::Desktop::getInstance();
                if (desktop.getNumComponents() == 0 || desktop.getDisplays().getPrimaryDisplay() == nullptr)
                    WriteToStandardError(title, text);
                else
                    juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, title, text);
            });
    }
};

std::atomic<IMessageBoxPresenter*> gPresenter{nullptr};
} // namespace

IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter)
{
    return gPresenter.exchange(presenter);
}

void ShowMessageBox(const juce::String& text)
{
    static NativeMessageBoxPresenter native;
    IMessageBoxPresenter* presenter = gPresenter.load();
    (presenter != nullptr ? *presenter : static_cast<IMessageBoxPresenter&>(native))
        .ShowMessage("Quorvane", text);
}
