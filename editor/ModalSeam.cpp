/*
 * Routes every modal menu, dialog and modal loop to one presenter. That is the installed
 * presenter, swapped atomically, when one is set, and otherwise a JUCE-backed one. The JUCE-backed
 * one answers 0 when there is no primary display or when modal loops are not compiled in.
 */
#include "editor/ModalSeam.h"

#include <atomic>

namespace
{
bool HasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** JUCE's own modal calls; with no display there is nothing to show them on, and JUCE would crash
    looking for a monitor, so they answer "dismissed". */
class CJuceModalPresenter : public IModalPresenter
{
public:
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
#if JUCE_MODAL_LOOPS_PERMITTED
        if (HasDisplay())
            return juce::PopupMenu(menu).showMenu(options);
#else
        juce::ignoreUnused(menu, options);
#endif
        return 0;
    }

    int RunDialog(const juce::String&, juce::Component&, const std::function<int()>& show) override
    {
        // An empty show function or a missing display answers 0, the same as a cancelled dialog.
        return HasDisplay() && show ? show() : 0;
    }

    int RunModalLoop(juce::Component& component) override
    {
#if JUCE_MODAL_LOOPS_PERMITTED
        if (HasDisplay())
            return component.runModalLoop();
#else
        juce::ignoreUnused(component);
#endif
        return 0;
    }
};

CJuceModalPresenter juceModalPresenter;
std::atomic<IModalPresenter*> installedPresenter{nullptr};

IModalPresenter& Presenter()
{
    IModalPresenter* presenter = installedPresenter.load();
    // After SetModalPresenter(nullptr) this falls back to the JUCE presenter, so callers always
    // get a presenter.
    return presenter != nullptr ? *presenter : juceModalPresenter;
}
} // namespace

IModalPresenter* SetModalPresenter(IModalPresenter* presenter)
{
    // exchange answers the previous presenter, which ScopedModalPresenter puts back in its
    // destructor.
    return installedPresenter.exchange(presenter);
}

int ShowModalMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    return Presenter().ShowMenu(menu, options);
}

int RunModalDialog(const juce::String& title, juce::Component& content, const std::function<int()>& show)
{
    return Presenter().RunDialog(title, content, show);
}

int RunComponentModalLoop(juce::Component& component)
{
    return Presenter().RunModalLoop(component);
}
