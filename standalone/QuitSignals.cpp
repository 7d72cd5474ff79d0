/*
 * Turns SIGTERM and SIGINT into a call on the message thread through a pipe. The constructor makes
 * the pipe, gives its write end to the handler through gWriteEnd, and watches the read end with
 * JUCE's Linux event loop before it installs the handler. The handler writes one byte per signal,
 * and drain empties the pipe and calls onQuit once per wake-up, however many bytes arrived. The
 * destructor restores the previous actions before it stops watching and closes the pipe.
 */
#include "standalone/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{
// Read by the handler, which may run on any thread; set before the handler is installed.
volatile std::sig_atomic_t gWriteEnd = -1;

void OnQuitSignal(int signal)
{
    // Only async-signal-safe calls here: write, and errno kept for the interrupted code.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(gWriteEnd, &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> callback) : onQuit(std::move(callback))
{
    int ends[2];
    // Non-blocking ends mean a full pipe makes the handler's write fail instead of hanging inside
    // the signal, and drain's read loop ends once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    gWriteEnd = writeEnd;
    juce::LinuxEventLoop::registerFdCallback(readEnd, [this](int) { drain(); });

    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (installed)
    {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGINT, &previousInt, nullptr);
    }
    if (readEnd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback(readEnd);
        gWriteEnd = -1;
        ::close(readEnd);
        ::close(writeEnd);
    }
}

void QuitSignals::drain()
{
    unsigned char bytes[16];
    bool signalled = false;
    while (::read(readEnd, bytes, sizeof bytes) > 0)
        signalled = true;
    if (signalled && onQuit)
        onQuit();
}
