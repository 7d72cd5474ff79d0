#include "effect/PluginFilter.h"

#include "editor/VLTEditor.h"
#include "effect/VLTProcess.h"

#include <memory>
#include <new>
#include <utility>

CVLTCoreOptions EffectCoreOptions()
{
    CVLTCoreOptions options;
    options.makeProcess = [] { return std::make_unique<CVLTProcess>(); };
    options.makeEditor = [](CVLTCore& core) -> juce::AudioProcessorEditor* { return new CVLTEditor(core); };
    return options;
}

// The one factory of the plug-in core, called by every host shell; the shell owns the result. The
// effect hands the core its process and its editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new (std::nothrow) CVLTCore(EffectCoreOptions());
}
