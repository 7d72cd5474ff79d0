/*
 * Exercises the core's interfaces beyond the host API: the program upgrade hook, including
 * upgrades inside a loaded program or bank, and window state stored in the preferences file. It
 * also covers MIDI learn through processBlock, small queries and settings, and command and
 * state-change dispatch to the audio settings handler and the editor. RecordingCore provides a
 * recording process whose upgradeAnswer and upgradeRequests control and count upgrade replies.
 * SettingsWindow only counts how often the audio settings dialog is asked for.
 */
#include "core_support.h"
#include "core/LanguageStrings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class SettingsWindow : public IAudioSettingsHandler
{
public:
    void showAudioSettingsDialog() override { ++shown; }
    int shown = 0;
};
} // namespace

TEST(CoreInterfaces, UpgradeAsksTheProcessOnlyForOlderVersions)
{
    RecordingCore f;
    juce::XmlElement program("Program");
    program.setAttribute("Version", 0);

    // A null element, or one already at the target version, returns false without asking the
    // process.
    EXPECT_FALSE(f.core->UpgradeProgram(nullptr, 0, 1));
    EXPECT_FALSE(f.core->UpgradeProgram(&program, 1, 1));
    EXPECT_EQ(f.Process().upgradeRequests, 0);

    // An older element is passed to the process. On refusal its Version stays 0; on acceptance it
    // becomes the target version 1.
    EXPECT_FALSE(f.core->UpgradeProgram(&program, 0, 1));
    EXPECT_EQ(f.Process().upgradeRequests, 1);
    EXPECT_EQ(program.getIntAttribute("Version"), 0);

    f.Process().upgradeAnswer = true;
    EXPECT_TRUE(f.core->UpgradeProgram(&program, 0, 1));
    EXPECT_EQ(program.getIntAttribute("Version"), 1);

    // An old program in a state block goes through the upgrade and then loads.
    f.Process().upgradeAnswer = true;
    juce::MemoryBlock block;
    BankFixture::BlockFromText(ProgramText("Old", "Mix=\"0.25\"", "Quorvane", "0"), block);
    // The version-0 program is upgraded, then loaded: Mix 0.25 reaches parameter 5, and no message
    // is shown.
    f.core->setCurrentProgramStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.25f);
    EXPECT_TRUE(f.messages.messages.empty());

    // In a bank, the current program is upgraded and stored upgraded; the others wait for their
    // own activation. A refused upgrade refuses the bank.
    const juce::String oldBank = "<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"1\">" +
                                 ProgramText("Old 0", "Mix=\"0.125\"", "Quorvane", "0") +
                                 ProgramText("Old 1", "Mix=\"0.375\"", "Quorvane", "0") + "</Bank>";
    BankFixture::BlockFromText(oldBank, block);
    // The same old bank is tried refused, then accepted. Refusal must show the invalid-data
    // message and leave the saved bank byte-identical. Acceptance selects program 1 and stores it
    // as version 1, while program 0 keeps version 0.
    for (const bool answer : {false, true})
    {
        SCOPED_TRACE(answer ? "upgraded" : "refused");
        f.Process().upgradeAnswer = answer;
        f.messages.messages.clear();
        juce::MemoryBlock before;
        f.core->GetProgramBank().SaveBank(before);
        EXPECT_EQ(f.core->LoadBankState(block.getData(), static_cast<int>(block.getSize())), answer);
        juce::MemoryBlock after;
        f.core->GetProgramBank().SaveBank(after);
        // The saved XML text starts after the 8-byte magic and length header.
        const juce::String text(static_cast<const char*>(after.getData()) + 8, after.getSize() - 8);
        if (!answer)
        {
            EXPECT_EQ(f.messages.messages,
                      std::vector<std::string>{GetLanguageString(sid_invalidProgramData)});
            EXPECT_TRUE(after == before);
            continue;
        }
        EXPECT_TRUE(f.messages.messages.empty());
        EXPECT_EQ(f.core->getCurrentProgram(), 1);
        EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.375f);
        EXPECT_TRUE(text.contains("<Program Version=\"0\" Application=\"Quorvane\" Name=\"Old 0\">"));
        EXPECT_TRUE(text.contains("<Program Version=\"1\" Application=\"Quorvane\" Name=\"Old 1\">"));
    }
}

TEST(CoreInterfaces, WindowStateNeedsAnOpenPreferencesFile)
{
    TemporaryHome home;
    MessageRecorder messages;
    // An unwritable home gives the core no preferences file to read or write.
    CVLTCoreOptions options = RecordingOptions(home.Unwritable());
    CVLTCore core(options);
    int x = 7, y = 8;
    // A non-null marker that is only compared, never dereferenced, so the test can tell that
    // GetWindowState left setup untouched.
    auto* untouched = reinterpret_cast<juce::XmlElement*>(0x1);
    juce::XmlElement* setup = untouched;
    EXPECT_FALSE(core.GetWindowState(&x, &y, &setup));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(setup, untouched);
    EXPECT_FALSE(core.SetWindowState(1, 2, nullptr));

    // With a file: a null setup clears the stored one.
    RecordingCore f;
    juce::XmlElement stored("DEVICESETUP");
    ASSERT_TRUE(f.core->SetWindowState(10, 20, &stored));
    // With a file, storing a null setup after a real one clears it, and GetWindowState then
    // returns null.
    ASSERT_TRUE(f.core->SetWindowState(11, 21, nullptr));
    ASSERT_TRUE(f.core->GetWindowState(&x, &y, &setup));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 21);
    EXPECT_EQ(setup, nullptr);
}

TEST(CoreInterfaces, LearnTargetWaitsForLearningToBeTurnedOn)
{
    RecordingCore f;
    f.core->setPlayConfigDetails(2, 2, 48000.0, 64);
    f.core->prepareToPlay(48000.0, 64);
    // Binds controller 40 to parameter 4. Naming a learn target while learning is off changes
    // nothing.
    f.core->GetMidiLearnMap().Assign(40, 4);
    f.core->SetMidiLearnTarget(4); // learning is off: the old pair stays
    EXPECT_EQ(f.core->GetMidiLearnController(4), 40);

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // Controller 41 arrives while learning is off and must not rebind parameter 4. After
    // cmd_startMidiLearn, the same controller takes over the target.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 41, 127), 0);
    f.core->processBlock(buffer, midi);
    EXPECT_EQ(f.core->GetMidiLearnController(4), 40);

    f.core->HandleCommand(cmd_startMidiLearn, 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 41, 127), 0);
    f.core->processBlock(buffer, midi);
    EXPECT_EQ(f.core->GetMidiLearnController(4), 41);
}

TEST(CoreInterfaces, SmallQueriesAndSettings)
{
    RecordingCore f;
    CVLTCore& core = *f.core;

    char text[32];
    // Filling with 'x' shows how far GetParameterTextAt writes: bytes 16 to 31 must stay
    // untouched. A null buffer must be tolerated.
    std::memset(text, 'x', sizeof(text));
    core.setParameter(6, 0.0f);
    core.GetParameterTextAt(6, text);
    EXPECT_STREQ(text, "-40.00dB");
    core.GetParameterTextAt(6, nullptr);
    core.setParameter(2, 1.0f);
    std::memset(text, 'x', sizeof(text));
    core.GetParameterTextAt(2, text);
    EXPECT_STREQ(text, "20 Voices");
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(text[i], 'x');

    EXPECT_FLOAT_EQ(core.GetParameterDefault(6), 0.8695f);
    EXPECT_EQ(core.GetParameterDefault(7), 0.0f);
    EXPECT_EQ(core.GetProgramCount(), 16);
    EXPECT_EQ(core.GetNumValues(2), 5);
    EXPECT_EQ(core.GetNumValues(3), 0);

    EXPECT_FLOAT_EQ(core.GetTempo(), 120.0f);
    core.SetTempo(93.5f);
    EXPECT_FLOAT_EQ(core.GetTempo(), 93.5f);

    // With no editor attached, StateChanged returns true.
    EXPECT_TRUE(core.StateChanged("anything")); // no editor

    char name[CProgramSlot::kNameLength] = {};
    core.SelectProgram(8);
    core.GetCurrentProgramName(name);
    EXPECT_STREQ(name, "Hazy");
    core.GetProgramNameAt(15, name);
    EXPECT_STREQ(name, "Cheap Reverb");
    EXPECT_EQ(core.GetCurrentProgramIndex(), 8);
    EXPECT_FALSE(core.IsProgramModified());
    // Renaming through the editor path changes slot 8's name and marks the program modified.
    core.SetCurrentProgramName("Misty");
    EXPECT_EQ(core.getProgramName(8), "Misty");
    EXPECT_TRUE(core.IsProgramModified());

    // Commands: nobody handles an unknown id; the audio settings command is always handled.
    EXPECT_FALSE(core.HandleCommand(123456, 0));
    // The audio settings command is handled even with no handler. With one set, it opens the
    // dialog once.
    EXPECT_TRUE(core.HandleCommand(cmd_audioMidiConfiguration, 0));
    SettingsWindow window;
    core.SetAudioSettingsHandler(&window);
    EXPECT_TRUE(core.HandleCommand(cmd_audioMidiConfiguration, 0));
    EXPECT_EQ(window.shown, 1);
    // The handler is cleared before the local window is destroyed, so the core keeps no pointer to
    // it.
    core.SetAudioSettingsHandler(nullptr);
}

TEST(CoreInterfaces, EditorGetsCommandsAndStateChangesNobodyElseHandles)
{
    // RecordingCore(true) attaches an editor. An unknown command then goes to the editor and
    // returns true, StateChanged returns the editor's false answer, and parameter changes reach
    // the editor by index.
    RecordingCore f(true);
    ASSERT_NE(f.editor, nullptr);
    EXPECT_TRUE(f.core->HandleCommand(100007, 0));
    EXPECT_EQ(f.editor->commands, std::vector<int>{100007});
    EXPECT_FALSE(f.core->StateChanged("New name")); // the editor's answer
    EXPECT_EQ(f.editor->names.back(), "New name");
    f.core->setParameter(4, 0.2f);
    EXPECT_EQ(f.editor->changedParameters.back(), 4);
}
