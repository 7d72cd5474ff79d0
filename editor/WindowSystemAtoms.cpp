// Compiled on its own and without the precompiled header: it needs JUCE's X11 declarations, which
// bring Xlib's macros along.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/WindowSystemAtoms.h"

#include <algorithm>
#include <iterator>

void EnsureWindowSystemAtoms()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    const Atoms& atoms = windowSystem->getAtoms();
    const Atom known[] = {atoms.protocols,
                          atoms.protocolList[Atoms::TAKE_FOCUS],
                          atoms.protocolList[Atoms::DELETE_WINDOW],
                          atoms.protocolList[Atoms::PING],
                          atoms.changeState,
                          atoms.state,
                          atoms.windowType,
                          atoms.windowState,
                          atoms.windowStateHidden};
    if (std::find(std::begin(known), std::end(known), static_cast<Atom>(None)) == std::end(known))
        return;

    // The names JUCE's Atoms constructor asks for only if they exist.
    static const char* const names[] = {"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                        "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (const char* name : names)
        juce::X11Symbols::getInstance()->xInternAtom(display, name, False);
    // JUCE read its atoms once, when it opened the display (in a plug-in, before the host made the
    // first instance) and offers no way to read them again; they are its own plain member, so they
    // are refreshed in place.
    const_cast<Atoms&>(atoms) = Atoms(display);
#endif
}
