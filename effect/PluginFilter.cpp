#include "core/VLTCore.h"

#include <new>

// The one factory of the plug-in core, called by every host shell; the shell owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new (std::nothrow) CVLTCore();
}
