#pragma once

// Windows that place themselves on the screen as they are made (AlertWindow) without an X server.

#include <juce_gui_basics/juce_gui_basics.h>

/** While it lives, JUCE's display list holds one 1024 x 768 display when it held none (no X server),
    so that an AlertWindow, which measures the screen as it is made, can be made and painted into an
    image; it still opens no window. Message thread. */
class HeadlessDisplay
{
public:
    HeadlessDisplay()
    {
        auto& list = Displays().displays;
        if (!list.isEmpty())
            return;
        juce::Displays::Display display{};
        display.isMain = true;
        display.totalArea = display.userArea = {0, 0, 1024, 768};
        display.scale = 1.0;
        display.dpi = 96.0;
        list.add(display);
        added = true;
    }

    ~HeadlessDisplay()
    {
        if (added)
            Displays().displays.clear();
    }

    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

private:
    static juce::Displays& Displays()
    {
        // JUCE hands the list out read-only; with no X server nothing else fills or reads it meanwhile.
        return const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    }

    bool added = false;
};
