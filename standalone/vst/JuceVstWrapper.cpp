// JUCE's VST 2 wrapper, compiled here instead of as juce_add_plugin's own source, so that the
// plug-in's entry (VstEntry.cpp) stands between hosts and the wrapper: the wrapper's VSTPluginMain
// is renamed and its main made weak, and the entry's own two take their names.
#pragma redefine_extname VSTPluginMain quorvaneJuceVSTPluginMain
#pragma weak main_plugin
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>

#include "VstEntry.h"

// The header marks the numbers it does not know as deprecated.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
int quorvane::vst::WrapperNumber(Operation operation) noexcept
{
    switch (operation)
    {
        case Operation::setBypass:
            return Vst2::effSetBypass;
        case Operation::getTailSize:
            return Vst2::effGetTailSize;
        case Operation::keysRequired:
            return Vst2::effKeysRequired;
        case Operation::getNumMidiInputChannels:
            return Vst2::effGetNumMidiInputChannels;
        case Operation::getNumMidiOutputChannels:
            return Vst2::effGetNumMidiOutputChannels;
        case Operation::ioChanged:
            return Vst2::audioMasterIOChanged;
        case Operation::vendorSpecific:
            return Vst2::audioMasterVendorSpecific;
        case Operation::updateDisplay:
            return Vst2::audioMasterUpdateDisplay;
    }
    return -1;
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
