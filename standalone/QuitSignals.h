#pragma once

// The standalone program's answer to SIGTERM (a desktop session that ends) and SIGINT (Ctrl-C in
// its terminal): the same quit as the close button, so the window position and the device setup
// are saved.

#include <csignal>
#include <functional>

/** While it lives, SIGTERM and SIGINT call onQuit on the message thread instead of ending the
    process. The signal handler only writes a byte to a pipe that the message loop watches; each
    handler acts once, so a second signal of the same kind ends the process at once, as it would
    have without this (a program stuck in its quit can still be stopped). */
class QuitSignals
{
public:
    /** Message thread, once JUCE's message manager exists (it replaces JUCE's own SIGINT handler).
        Without a pipe the signals keep their actions. */
    explicit QuitSignals(std::function<void()> onQuit);
    /** Gives both signals back the actions they had before. Message thread. */
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void drain();

    std::function<void()> onQuit;
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    bool installed = false;
};
