#pragma once

/** Makes sure the X server knows the window-manager atoms JUCE's windows use (WM_PROTOCOLS and the
    others JUCE looks up only if they already exist), and that JUCE holds their values, before the
    editor's first window is made. On a bare X server without a window manager nobody has made them
    yet: JUCE would then set a property named by atom 0, an X error that ends a host without an error
    handler of its own. Nothing without an X display. Message thread. */
void EnsureWindowSystemAtoms();
