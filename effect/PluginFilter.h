#pragma once

#include "core/VLTCore.h"

/** The product's core options: the effect's process; its editor, the shared look-and-feel, the About
    box, the manual and the web site; the preferences in their usual places. createPluginFilter builds
    every host shell's core from them; tests that need the product start from them too. Any thread. */
CVLTCoreOptions EffectCoreOptions();
