/*
 * Builds the editor's set of core interfaces by asking a processor, with one dynamic_cast per
 * interface, which of the seven it implements.
 */
#include "editor/CoreLinks.h"

#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

CCoreInterfaces CCoreInterfaces::Of(juce::AudioProcessor* processor)
{
    CCoreInterfaces interfaces;
    // Each cast is independent: a processor may offer some interfaces and not others, and a null
    // processor yields null for all seven.
    interfaces.hostNotifier = dynamic_cast<IHostParameterChangeNotifier*>(processor);
    interfaces.internalNotifier = dynamic_cast<IInternalParameterChangeNotifier*>(processor);
    interfaces.parameterReader = dynamic_cast<IGetParameterValue*>(processor);
    interfaces.stateReader = dynamic_cast<IGetStateValue*>(processor);
    interfaces.commandHandler = dynamic_cast<ICommandHandler*>(processor);
    interfaces.engineStatus = dynamic_cast<IKZFStatus*>(processor);
    interfaces.valueDescriber = dynamic_cast<IParameterValueDescriber*>(processor);
    return interfaces;
}
