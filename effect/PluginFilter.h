#pragma once

#include "core/VLTCore.h"

/** The product's core options: the effect's process and its editor, the preferences in their usual
    places. createPluginFilter builds every host shell's core from them; tests that need the product
    start from them too. Any thread. */
CVLTCoreOptions EffectCoreOptions();
