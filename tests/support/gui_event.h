#pragma once

// GUI events as the tests post them: a widget, a kind and up to three payload ints.

#include "core/GuiEventQueue.h"

namespace gui_test
{
inline CGuiEvent Event(int widgetId, int kind, int a = 0, int b = 0, int c = 0)
{
    CGuiEvent event(widgetId, kind);
    event.SetPayloadInt(0, a);
    event.SetPayloadInt(1, b);
    event.SetPayloadInt(2, c);
    return event;
}
} // namespace gui_test
