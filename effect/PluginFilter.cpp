#include "effect/PluginFilter.h"

#include "editor/Dialogs.h"
#include "editor/ImageList.h"
#include "editor/VLTEditor.h"
#include "editor/VLTLookAndFeel.h"
#include "effect/VLTProcess.h"

#include <memory>
#include <new>
#include <utility>

CVLTCoreOptions EffectCoreOptions()
{
    CVLTCoreOptions options;
    options.makeProcess = [] { return std::make_unique<CVLTProcess>(); };
    options.makeEditor = [](CVLTCore& core) -> juce::AudioProcessorEditor* { return new CVLTEditor(core); };
    options.lookAndFeel = [] { return GetSharedLookAndFeel(); };
    options.showAbout = [](juce::AudioProcessorEditor& editor)
    {
        auto* images = dynamic_cast<IImageManagerAccessor*>(&editor);
        ShowAboutBox(&editor, images != nullptr ? images->GetImageList() : nullptr);
    };
    options.openManual = [] { OpenManual(); };
    options.openWebsite = [] { OpenMakerWebSite(); };
    return options;
}

// The one factory of the plug-in core, called by every host shell; the shell owns the result. The
// effect hands the core its process, and its editor with what the core shows through it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new (std::nothrow) CVLTCore(EffectCoreOptions());
}
