/*
 * Tests how the core's HandleCommand routes command ids. Ids the core owns are acted on in place.
 * Any other id goes to the editor when there is one and is refused when there is none. Two stubs
 * stand in for the outside world: one installs itself as modal presenter and external opener for
 * its lifetime, answering every dialog with 0 and recording each address it is asked to open, and
 * one counts requests for the audio settings window. The fixture's editor records each id it
 * receives, so every case can check which side took it.
 */
#include "files_support.h"

#include "editor/Dialogs.h"
#include "editor/ModalSeam.h"
#include "effect/PluginFilter.h"

#include <gtest/gtest.h>

namespace
{
/** Answers every modal dialog with 0 and records the addresses the core opens instead of starting
    a browser. */
class OutsideWorldStub : public IModalPresenter
{
public:
    // This object becomes the presenter in the initializer, and the previous presenter and opener
    // are kept so the destructor can restore them. Nested stubs must therefore be destroyed in
    // reverse order of creation.
    OutsideWorldStub() : previousPresenter(SetModalPresenter(this))
    {
        previousOpener = SetExternalOpener({[this](const juce::URL& url)
                                            {
                                                // URLs are recorded with their parameters
                                                // (toString(true)), so any query the core appends
                                                // appears in the recorded text.
                                                opened.push_back(url.toString(true).toStdString());
                                                return true;
                                            },
                                            [this](const juce::File& file)
                                            {
                                                opened.push_back(file.getFullPathName().toStdString());
                                                return true;
                                            }});
    }
    ~OutsideWorldStub() override
    {
        SetModalPresenter(previousPresenter);
        SetExternalOpener(previousOpener);
    }
    int ShowMenu(const juce::PopupMenu&, const juce::PopupMenu::Options&) override { return 0; }
    // Dialogs are counted so a test can tell whether an About box was shown. Returning 0 ends the
    // dialog without running the content callback.
    int RunDialog(const juce::String&, juce::Component&, const std::function<int()>&) override
    {
        ++dialogs;
        return 0;
    }
    int RunModalLoop(juce::Component&) override { return 0; }

    std::vector<std::string> opened;
    int dialogs = 0;

private:
    IModalPresenter* previousPresenter;
    CExternalOpener previousOpener;
};

// Stands in for a window that registers to show the audio settings, and counts how often it is
// asked.
class SettingsWindow : public IAudioSettingsHandler
{
public:
    void showAudioSettingsDialog() override { ++shown; }
    int shown = 0;
};

// Ids the editor's frame sends to open its menus; the core hands them back.
constexpr int kFileMenu = 100007;
constexpr int kProgramMenu = 100009;
constexpr int kOptionsMenu = 100016;
} // namespace

// Each case gives an id, an argument and whether the editor should receive it. cmd_storeTo with
// argument 2 is taken by the core, while 0 and -5 are passed on. Menu ids and unknown ids are
// forwarded unchanged, and every case reports handled.
TEST(CommandsDispatch, CoreIdsAreHandledHereAndEveryOtherIdGoesToTheEditor)
{
    RecordingCore f(true);
    ASSERT_NE(f.editor, nullptr);
    ChooserStub chooser; // every file dialog is cancelled
    OutsideWorldStub outside;
    struct Case
    {
        int id;
        int argument;
        bool reachesEditor;
    };
    const Case cases[] = {
        {cmd_store, 0, false},
        {cmd_storeTo, 2, false},
        {cmd_storeTo, 0, true},
        {cmd_storeTo, -5, true},
        {cmd_previousProgram, 0, false},
        {cmd_nextProgram, 0, false},
        {cmd_open, 0, false},
        {cmd_saveBank, 0, false},
        {cmd_saveProgram, 0, false},
        {cmd_newBank, 0, false},
        {cmd_newProgram, 0, false},
        {cmd_startMidiLearn, 0, false},
        {cmd_stopMidiLearn, 0, false},
        {cmd_audioMidiConfiguration, 0, false},
        {cmd_about, 0, false},
        {cmd_manual, 0, false},
        {cmd_visitWebsite, 0, false},
        {cmd_compare, 0, false},
        {kFileMenu, 0, true},
        {kProgramMenu, 0, true},
        {kOptionsMenu, 0, true},
        {100020, 0, true},
        {42, 7, true},
    };
    for (const Case& c : cases)
    {
        // The recorded ids are cleared for each case, so the check sees only what this case sent.
        f.editor->commands.clear();
        EXPECT_TRUE(f.core->HandleCommand(c.id, c.argument)) << c.id << " " << c.argument;
        EXPECT_EQ(f.editor->commands, c.reachesEditor ? std::vector<int>{c.id} : std::vector<int>{})
            << c.id << " " << c.argument;
    }
    EXPECT_EQ(chooser.requests.size(), 3u); // open, save bank, save program
    // No error message was raised, even though every file dialog was cancelled.
    EXPECT_TRUE(f.messages.messages.empty());
}

// The core knows the About box, the manual and the web site only through its options: with the
// product's it shows and opens them; made without them (headless) it does nothing, and still answers
// that it handled the command.
TEST(CommandsDispatch, AboutManualAndWebSiteComeFromTheOptionsAndAHeadlessCoreDoesNothing)
{
    // The core appends this query to the links it opens, so each expected address carries it.
    const std::string website = std::string(CProductLinks::kWebsite) + "?from=Quorvane";
    const std::string manual = std::string(CProductLinks::kOnlineManual) + "?from=Quorvane";
    struct Case
    {
        const char* name;
        bool productOptions;
        int command;
        int dialogs;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"About", true, cmd_about, 1, {}},
        {"manual", true, cmd_manual, 0, {manual}},
        {"web site", true, cmd_visitWebsite, 0, {website}},
        {"About, headless", false, cmd_about, 0, {}},
        {"manual, headless", false, cmd_manual, 0, {}},
        {"web site, headless", false, cmd_visitWebsite, 0, {}},
    };
    // With no local manual file present, the expected manual address is the online one. These
    // asserts keep a stray local copy from changing the outcome.
    ASSERT_FALSE(juce::File(CProductLinks::kMakerManual).exists());
    ASSERT_FALSE(juce::File(CProductLinks::kSharedManual).exists());
    for (const Case& c : cases)
    {
        // The hook copies only the three product callbacks. Without it the options keep their
        // defaults, under which these commands show and open nothing.
        RecordingCore f(true, true,
                        [&c](CVLTCoreOptions& options)
                        {
                            if (!c.productOptions)
                                return;
                            const CVLTCoreOptions product = EffectCoreOptions();
                            options.showAbout = product.showAbout;
                            options.openManual = product.openManual;
                            options.openWebsite = product.openWebsite;
                        });
        // A fresh stub is installed for each case after the core is built, so its counts start at
        // zero for every command.
        OutsideWorldStub outside;
        EXPECT_TRUE(f.core->HandleCommand(c.command, 0)) << c.name;
        EXPECT_EQ(outside.dialogs, c.dialogs) << c.name;
        EXPECT_EQ(outside.opened, c.opened) << c.name;
        EXPECT_TRUE(f.editor->commands.empty()) << c.name;
    }
}

TEST(CommandsDispatch, WithoutAnEditorOnlyCoreIdsAreHandled)
{
    RecordingCore f;
    OutsideWorldStub outside;
    // Without an editor, ids the core does not own are refused rather than reported as handled.
    EXPECT_FALSE(f.core->HandleCommand(kFileMenu, 0));
    EXPECT_FALSE(f.core->HandleCommand(cmd_storeTo, 0));
    EXPECT_FALSE(f.core->HandleCommand(12345, 0));
    // cmd_about is still a core id and reports handled.
    EXPECT_TRUE(f.core->HandleCommand(cmd_about, 0));
    EXPECT_EQ(outside.dialogs, 0) << "no editor, no About box";

    // The audio settings open only where a window registered for them (the standalone program).
    EXPECT_TRUE(f.core->HandleCommand(cmd_audioMidiConfiguration, 0));
    SettingsWindow window;
    f.core->SetAudioSettingsHandler(&window);
    // Once a handler is registered, the same command reaches it.
    EXPECT_TRUE(f.core->HandleCommand(cmd_audioMidiConfiguration, 0));
    EXPECT_EQ(window.shown, 1);
    // The handler is unregistered before the window goes out of scope, so the core keeps no
    // pointer to a destroyed object.
    f.core->SetAudioSettingsHandler(nullptr);
}

TEST(CommandsDispatch, MidiLearnOnAndOffRepaintsEverythingAndKeepsAssignments)
{
    RecordingCore f(true);
    // The queue is drained first, so each later drain holds only what one command sent.
    f.editor->Drain();
    f.core->GetMidiLearnMap().Assign(21, 5);
    f.core->SetMidiLearnTarget(3);
    EXPECT_TRUE(f.core->HandleCommand(cmd_startMidiLearn, 0));
    EXPECT_TRUE(f.core->IsMidiLearnOn());
    // Switching learn mode on sends exactly one repaint of the editor's root.
    EXPECT_EQ(f.editor->Drain(), (std::vector<std::pair<int, int>>{{wid_root, ge_repaint}}));
    EXPECT_TRUE(f.core->HandleCommand(cmd_stopMidiLearn, 0));
    EXPECT_FALSE(f.core->IsMidiLearnOn());
    EXPECT_EQ(f.editor->Drain(), (std::vector<std::pair<int, int>>{{wid_root, ge_repaint}}));
    // The assignment made before learning began survived both switches.
    EXPECT_EQ(f.core->GetMidiLearnController(5), 21);

    // The target chosen before learning started is still the one a controller goes to.
    f.core->HandleCommand(cmd_startMidiLearn, 0);
    // The core is prepared for stereo 64-sample blocks at 48 kHz so that a block carrying MIDI can
    // be processed.
    f.core->setPlayConfigDetails(2, 2, 48000.0, 64);
    f.core->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> audio(2, 64);
    audio.clear();
    juce::MidiBuffer midi;
    // While learning, controller 30 at value 127 on channel 1 is learned to target 3 and drives
    // that parameter to 1.0.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 30, 127), 0);
    f.core->processBlock(audio, midi);
    EXPECT_EQ(f.core->GetMidiLearnController(3), 30);
    EXPECT_FLOAT_EQ(f.core->getParameter(3), 1.0f);
}
