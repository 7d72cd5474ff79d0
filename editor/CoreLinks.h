#pragma once

#include "editor/RelaxedAtomic.h"

// The seven interfaces of the plug-in core that the editor takes and hands to every widget.

namespace juce
{
class AudioProcessor;
}

class IHostParameterChangeNotifier;
class IInternalParameterChangeNotifier;
class IGetParameterValue;
class IGetStateValue;
class ICommandHandler;
class IKZFStatus;
class IParameterValueDescriber;

/** The seven interface pointers, each null when the core does not offer it. */
struct CCoreInterfaces
{
    IHostParameterChangeNotifier* hostNotifier = nullptr;         ///< set parameters, gestures
    IInternalParameterChangeNotifier* internalNotifier = nullptr; ///< change data parameters
    IGetParameterValue* parameterReader = nullptr;                ///< normalised values
    IGetStateValue* stateReader = nullptr;              ///< program names, MIDI learn, texts, defaults, tempo
    ICommandHandler* commandHandler = nullptr;          ///< commands
    IKZFStatus* engineStatus = nullptr;                 ///< CPU load, results, voice count
    IParameterValueDescriber* valueDescriber = nullptr; ///< steps of stepped parameters

    /** The interfaces that processor implements (all null for a null processor or one that is not
        a core). */
    static CCoreInterfaces Of(juce::AudioProcessor* processor);
};

/** Seven interface pointers that one thread may clear (the core's destructor, through
    IVLTInternal::ReleaseCore) while the message thread reads them: each is a relaxed atomic. */
class CCoreLinks
{
public:
    /** Sets all seven. */
    void Set(const CCoreInterfaces& interfaces) noexcept
    {
        hostNotifier = interfaces.hostNotifier;
        internalNotifier = interfaces.internalNotifier;
        parameterReader = interfaces.parameterReader;
        stateReader = interfaces.stateReader;
        commandHandler = interfaces.commandHandler;
        engineStatus = interfaces.engineStatus;
        valueDescriber = interfaces.valueDescriber;
    }
    /** Nulls all seven. */
    void Clear() noexcept { Set(CCoreInterfaces{}); }
    /** A copy of all seven. */
    CCoreInterfaces Get() const noexcept
    {
        CCoreInterfaces copy;
        copy.hostNotifier = hostNotifier;
        copy.internalNotifier = internalNotifier;
        copy.parameterReader = parameterReader;
        copy.stateReader = stateReader;
        copy.commandHandler = commandHandler;
        copy.engineStatus = engineStatus;
        copy.valueDescriber = valueDescriber;
        return copy;
    }

    CRelaxed<IHostParameterChangeNotifier*> hostNotifier;
    CRelaxed<IInternalParameterChangeNotifier*> internalNotifier;
    CRelaxed<IGetParameterValue*> parameterReader;
    CRelaxed<IGetStateValue*> stateReader;
    CRelaxed<ICommandHandler*> commandHandler;
    CRelaxed<IKZFStatus*> engineStatus;
    CRelaxed<IParameterValueDescriber*> valueDescriber;
};
