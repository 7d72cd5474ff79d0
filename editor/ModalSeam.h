#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Every modal call of the editor (popup menus, modal dialogs, modal loops of inline editors) goes
// through this seam, so that a test can answer them without a display.

/** Runs the editor's modal calls. */
class IModalPresenter
{
public:
    virtual ~IModalPresenter() = default;
    /** Shows menu as options say (target component, deletion check, minimum width, visible item)
        and blocks until it closes; answers the chosen item id, 0 when it was dismissed. */
    virtual int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;
    /** Runs content in a modal dialog titled title; show runs it with JUCE and answers its modal
        result. Answers the dialog's result (0 for closed or cancelled). */
    virtual int RunDialog(const juce::String& title, juce::Component& content,
                          const std::function<int()>& show) = 0;
    /** Runs component's own modal loop (an inline editor that must be answered before anything
        else); answers its result. */
    virtual int RunModalLoop(juce::Component& component) = 0;
};

/** Installs presenter for every later modal call; null restores the default (JUCE, which answers
    0 without showing anything when there is no display). Returns the presenter installed before
    (null for the default). Message thread. */
IModalPresenter* SetModalPresenter(IModalPresenter* presenter);

/** Shows a popup menu through the installed presenter; the chosen item id or 0. Message thread. */
int ShowModalMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options);

/** Runs a modal dialog through the installed presenter. Message thread. */
int RunModalDialog(const juce::String& title, juce::Component& content, const std::function<int()>& show);

/** Runs a component's modal loop through the installed presenter. Message thread. */
int RunComponentModalLoop(juce::Component& component);

/** Installs a presenter for its own lifetime (tests). */
class ScopedModalPresenter
{
public:
    explicit ScopedModalPresenter(IModalPresenter& presenter) : previous(SetModalPresenter(&presenter)) {}
    ~ScopedModalPresenter() { SetModalPresenter(previous); }
    ScopedModalPresenter(const ScopedModalPresenter&) = delete;
    ScopedModalPresenter& operator=(const ScopedModalPresenter&) = delete;

private:
    IModalPresenter* previous;
};
