#pragma once

#include "standalone/QuitSignals.h"
#include "standalone/StandaloneFilterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The standalone program: one window that runs the core. Message thread. */
class AppClass : public juce::JUCEApplication
{
public:
    /** Opens the window (it places itself); without a display says so and quits with code 1.
        From here on SIGTERM and SIGINT quit as the close button does. */
    void initialise(const juce::String& commandLine) override;
    /** Deletes the window, which saves the settings and deletes the core. */
    void shutdown() override;
    const juce::String getApplicationName() override { return "Quorvane"; }
    const juce::String getApplicationVersion() override { return "1.3.2"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

private:
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<StandaloneFilterWindow> window;
};
