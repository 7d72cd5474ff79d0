#pragma once

// One plug-in core for a fuzz target, with its preferences in a private temporary home, message
// boxes counted instead of shown, and a snapshot of everything a refused input must leave alone.

#include "core/MessageBox.h"
#include "core/VLTCore.h"
#include "effect/PluginFilter.h"
#include "support/core_snapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz
{
/** Counts the message boxes instead of showing them. */
class CountingPresenter : public IMessageBoxPresenter
{
public:
    void ShowMessage(const juce::String&, const juce::String& text) override
    {
        ++shown;
        last = text;
    }
    int shown = 0;
    juce::String last;
};

using Snapshot = CoreSnapshot;

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "core left inconsistent: %s\n", what);
    std::abort();
}

/** The process-wide state of a fuzz target: JUCE, a private home and one core. */
struct Fixture
{
    Fixture()
    {
        std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("quorvane-fuzz-home-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("no home folder");
        home = juce::File(pattern);
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        SetMessageBoxPresenter(&messages);
        CPreferenceLocations locations;
        locations.preferred = home.getChildFile("Tralvek/Quorvane.xml");
        locations.perUser = home.getChildFile(".Tralvek/Quorvane.xml");
        locations.allUsers = home.getChildFile("var/Tralvek/Quorvane.xml");
        CVLTCoreOptions options = EffectCoreOptions();
        options.preferences = locations;
        core = std::make_unique<CVLTCore>(options);
        if (!core->IsSetUp())
            Fail("set-up");
    }

    ~Fixture()
    {
        core.reset();
        SetMessageBoxPresenter(nullptr);
        home.deleteRecursively();
    }

    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }

    /** Checks what every input must leave behind: one message for a refused input and none for an
        accepted one, no error pending, and either the input accepted with a whole bank and values
        in range, or everything as it was before. */
    void Check(bool accepted, const Snapshot& before, int messagesBefore)
    {
        if (core->GetErrorState().HasError())
            Fail("an error is still pending");
        const int shown = messages.shown - messagesBefore;
        if (!accepted)
        {
            if (shown != 1)
                Fail("a refused input showed other than one message");
            if (messages.last.contains("@@"))
                Fail("a message kept its placeholder");
            if (!(Snapshot::Of(*core) == before))
                Fail("a refused input changed the bank or the values");
            return;
        }
        if (shown != 0)
            Fail("an accepted input showed a message");
        const Snapshot after = Snapshot::Of(*core);
        if (after.bankText.empty())
            Fail("a slot no longer holds a readable program");
        if (after.current < 0 || after.current >= core->getNumPrograms())
            Fail("current program outside the bank");
        for (float v : after.values)
            if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
                Fail("a parameter outside 0..1");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    CountingPresenter messages;
    std::unique_ptr<CVLTCore> core;
};
} // namespace fuzz
