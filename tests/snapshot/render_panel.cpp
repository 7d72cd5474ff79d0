// Renders the effect's editor at the default program into a PNG, without a display, and the About
// box and the program name dialog beside it (about.png, program-name.png in the same folder).
// Usage: render_panel <output.png>
#include "core/VLTCore.h"
#include "editor/Dialogs.h"
#include "editor/VLTEditor.h"
#include "effect/PluginFilter.h"
#include "editor/VLTProgramName.h"
#include "engine/voice/kzf_audioengine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
bool WritePng(const juce::Image& image, const juce::File& out)
{
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
        return false;
    std::printf("%s: %d x %d\n", out.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return true;
}

juce::Image Snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: render_panel <output.png>\n");
        return 2;
    }
    // A fresh home: the start-up bank is the factory bank, whatever the user's preferences say.
    const juce::File home = juce::File::createTempFile("quorvane-render");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    int status = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        CVLTCoreOptions options = EffectCoreOptions();
        auto core = std::make_unique<CVLTCore>(std::move(options));
        core->prepareToPlay(48000.0, 256);
        std::unique_ptr<juce::AudioProcessorEditor> editor(core->createEditorIfNeeded());
        auto* panel = dynamic_cast<CVLTEditor*>(editor.get());
        if (panel != nullptr)
        {
            // A little signal so that the meters show a level.
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            for (int block = 0, n = 0; block < 40; ++block)
            {
                for (int i = 0; i < 256; ++i, ++n)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample(c, i, 0.4f * std::sin(2.0f * 3.14159265f * 220.0f * n / 48000.0f));
                const juce::ScopedLock lock(core->getCallbackLock());
                core->processBlock(buffer, midi);
            }
            panel->DispatchGuiEvents(false);
            const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
            CAboutDialogComponent about(panel->GetImageList(), CAudioEngine::GetVersion());
            CProgramNameDialog rename("Pad Enhancer");
            rename.setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
            if (WritePng(Snapshot(*panel), out) &&
                WritePng(Snapshot(about), out.getSiblingFile("about.png")) &&
                WritePng(Snapshot(rename), out.getSiblingFile("program-name.png")))
                status = 0;
        }
        if (editor != nullptr)
        {
            juce::AudioProcessor& base = *core;
            base.editorBeingDeleted(editor.get());
            editor.reset();
        }
        core.reset();
    }
    home.deleteRecursively();
    return status;
}
