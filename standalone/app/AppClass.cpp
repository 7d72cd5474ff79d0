#include "standalone/app/AppClass.h"

#include <cstdio>
#include <cstdlib>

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
    window = std::make_unique<StandaloneFilterWindow>("Quorvane", juce::Colour(255, 128, 64));
    if (window->getDeviceManager() != nullptr)
        window->setVisible(true);
}

void AppClass::shutdown()
{
    // The core keeps its own preferences file, closed with the core: no application properties.
    window.reset();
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
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new AppClass(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
