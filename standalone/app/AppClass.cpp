#include "standalone/app/AppClass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace
{
constexpr const char* kNoDisplay =
    "Quorvane needs a graphical display: no X11 display could be opened (DISPLAY is \"%s\").\n"
    "Start it from a desktop session, or give it one (for example: Xvfb :1 & DISPLAY=:1 Quorvane).\n";

void ReportNoDisplay()
{
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, kNoDisplay, display != nullptr ? display : "");
}

bool AssertionsWanted()
{
    const char* wanted = std::getenv("QUORVANE_LOG_ASSERTIONS");
    return wanted != nullptr && *wanted != '\0' && std::strcmp(wanted, "0") != 0;
}

/** The program is built to log JUCE's assertions (JUCE_LOG_ASSERTIONS), but JUCE asserts on normal
    events too (a JACK server that ends): the reports reach stderr only when QUORVANE_LOG_ASSERTIONS
    asks for them, as the tests do. Other log lines pass. Any thread. */
class AssertionFilter final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (!message.startsWith("JUCE Assertion failure"))
            std::cerr << message << std::endl;
    }
};
} // namespace

void AppClass::initialise(const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        ReportNoDisplay();
        setApplicationReturnValue(1);
        quit();
        return;
    }
    quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
    window = std::make_unique<StandaloneFilterWindow>("Quorvane", juce::Colour(255, 128, 64));
    if (window->getDeviceManager() != nullptr)
        window->setVisible(true);
}

void AppClass::shutdown()
{
    // The core keeps its own preferences file, closed with the core: no application properties.
    window.reset();
    quitSignals.reset();
}

int main(int argc, char* argv[])
{
    // JUCE's X11 code crashes on its first window without a display: say so and stop first.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        ReportNoDisplay();
        return 1;
    }
    AssertionFilter filter;
    if (!AssertionsWanted())
        juce::Logger::setCurrentLogger(&filter);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new AppClass(); };
    const int code = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    juce::Logger::setCurrentLogger(nullptr);
    return code;
}
