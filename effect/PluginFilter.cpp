#include "core/VLTCore.h"
#include "effect/VLTProcess.h"

#include <memory>
#include <new>
#include <utility>

// The one factory of the plug-in core, called by every host shell; the shell owns the result. The
// effect hands the core its process.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    CVLTCoreOptions options;
    options.makeProcess = [] { return std::make_unique<CVLTProcess>(); };
    return new (std::nothrow) CVLTCore(std::move(options));
}
