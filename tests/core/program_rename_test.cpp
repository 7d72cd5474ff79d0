/*
 * Each of the ten paths renames program 1 and may add one extra step. It then checks the name in
 * three places: this instance, a fresh instance restored from getStateInformation, and a fresh
 * instance that loaded the bank file written by cmd_saveBank. Select drives a program change in
 * one of three ways: a host call, a MIDI program change passed through processBlock, or
 * next/previous commands. Shown reads the name from getProgramName and NameSaved reads it from the
 * parsed state block, so a name kept in only one of the two fails.
 */
#include "files_support.h"

#include <gtest/gtest.h>

// A renamed program keeps its name: what a host shows, what it saves and what comes back when the
// program is selected again are one name, however it was renamed and selected, in this instance, in
// one restored from its state and in one that opened its bank file.

namespace
{
// The program every path renames; program 0 is the other program that ExpectNameKeptOnReselecting
// switches to and back from.
constexpr int kRenamedProgram = 1;
const std::string kNewName = "Renamed One";

enum class RenameBy
{
    hostWhileCurrent,
    hostWhileAnotherIsCurrent,
    editor,
};

enum class SelectBy
{
    host,
    midiProgramChange,
    editorSteps,
};

// An extra step run after the rename and before any check, to see whether it disturbs the name.
enum class Then
{
    nothing,
    refusedProgramLoad,
    compareTwice,
};

struct RenamePath
{
    const char* what;
    RenameBy rename;
    SelectBy select;
    Then then;
};

// The closing ASSERT_EQ makes a selection that lands elsewhere a fatal failure, which returns from
// this helper only.
void Select(CVLTCore& core, SelectBy how, int program)
{
    switch (how)
    {
        case SelectBy::host:
            core.setCurrentProgram(program);
            break;
        case SelectBy::midiProgramChange:
        {
            // The MIDI path prepares stereo at 44.1 kHz with 256-sample blocks before processing
            // one silent block that holds a program change on channel 1 at sample 0.
            core.setPlayConfigDetails(2, 2, 44100.0, 256);
            core.prepareToPlay(44100.0, 256);
            juce::AudioBuffer<float> buffer(2, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::programChange(1, program), 0);
            core.processBlock(buffer, midi);
            break;
        }
        case SelectBy::editorSteps:
            // Moves one program per command. For example, going from 1 to 0 takes a single
            // cmd_previousProgram and never enters the first loop.
            while (core.getCurrentProgram() < program)
                core.HandleCommand(cmd_nextProgram, 0);
            while (core.getCurrentProgram() > program)
                core.HandleCommand(cmd_previousProgram, 0);
            break;
    }
    ASSERT_EQ(core.getCurrentProgram(), program);
}

std::string Shown(CVLTCore& core, int program)
{
    return core.getProgramName(program).toStdString();
}

/** The name a host's save of the whole state gives program. */
std::string NameSaved(CVLTCore& core, int program)
{
    juce::MemoryBlock block;
    core.getStateInformation(block);
    const auto bank = ParseStateBlock(block.getData(), block.getSize());
    // A failed parse or a missing child gives "(no program)", which never equals kNewName, so the
    // check fails instead of crashing.
    const auto* element = bank != nullptr ? bank->getChildElement(program) : nullptr;
    return element != nullptr ? element->getStringAttribute("Name").toStdString() : "(no program)";
}

/** Selects another program and the renamed one again, twice, checking the name each time. */
void ExpectNameKeptOnReselecting(CVLTCore& core, SelectBy how, const std::string& where)
{
    // Two rounds, so a name lost only on the second switch away and back is still caught.
    for (int round = 0; round < 2; ++round)
    {
        Select(core, how, 0);
        EXPECT_EQ(Shown(core, kRenamedProgram), kNewName) << where << ", another program selected";
        EXPECT_EQ(NameSaved(core, kRenamedProgram), kNewName) << where << ", saved with another selected";
        Select(core, how, kRenamedProgram);
        EXPECT_EQ(Shown(core, kRenamedProgram), kNewName) << where << ", selected again";
        // Reads the name through getCurrentProgram, so it also confirms that the selection landed
        // on the renamed program.
        EXPECT_EQ(Shown(core, core.getCurrentProgram()), kNewName) << where << ", selected again";
    }
    EXPECT_EQ(NameSaved(core, kRenamedProgram), kNewName) << where << ", saved while selected";
}
} // namespace

TEST(ProgramRename, ANameGivenByTheHostOrTheEditorStaysWhateverHappensNext)
{
    const RenamePath paths[] = {
        {"host renames the current program, host selects", RenameBy::hostWhileCurrent, SelectBy::host, Then::nothing},
        {"host renames the current program, MIDI selects", RenameBy::hostWhileCurrent, SelectBy::midiProgramChange,
         Then::nothing},
        {"host renames the current program, editor steps", RenameBy::hostWhileCurrent, SelectBy::editorSteps,
         Then::nothing},
        {"host renames another program, host selects", RenameBy::hostWhileAnotherIsCurrent, SelectBy::host,
         Then::nothing},
        {"host renames another program, MIDI selects", RenameBy::hostWhileAnotherIsCurrent,
         SelectBy::midiProgramChange, Then::nothing},
        {"editor renames, host selects", RenameBy::editor, SelectBy::host, Then::nothing},
        {"editor renames, MIDI selects", RenameBy::editor, SelectBy::midiProgramChange, Then::nothing},
        {"editor renames, editor steps", RenameBy::editor, SelectBy::editorSteps, Then::nothing},
        {"host renames, a program load is refused", RenameBy::hostWhileCurrent, SelectBy::host,
         Then::refusedProgramLoad},
        {"editor renames, A|B twice", RenameBy::editor, SelectBy::host, Then::compareTwice},
    };
    for (const RenamePath& path : paths)
    {
        SCOPED_TRACE(path.what);
        RecordingCore f;
        ChooserStub chooser;
        // In the hostWhileAnotherIsCurrent paths, program 0 is current, so changeProgramName
        // targets a program that is not current. SetCurrentProgramName takes no index, so the
        // editor paths need program 1 to be current first.
        f.core->setCurrentProgram(path.rename == RenameBy::hostWhileAnotherIsCurrent ? 0 : kRenamedProgram);
        if (path.rename == RenameBy::editor)
            f.core->SetCurrentProgramName(kNewName.c_str());
        else
            f.core->changeProgramName(kRenamedProgram, juce::String(kNewName));
        EXPECT_EQ(Shown(*f.core, kRenamedProgram), kNewName);

        if (path.then == Then::refusedProgramLoad)
        {
            juce::MemoryBlock other;
            // Builds a program block named "Other". The core must refuse to load it, recording
            // exactly one message, and the check below requires that the name survives the
            // refusal.
            BankFixture::BlockFromText(ProgramText("Other", "Mix=\"0.5\"", "Elsewhere"), other);
            f.core->setCurrentProgramStateInformation(other.getData(), static_cast<int>(other.getSize()));
            EXPECT_EQ(f.messages.messages.size(), 1u);
        }
        else if (path.then == Then::compareTwice)
        {
            // Parameter 5 is set to 0.0625, and two cmd_compare commands must bring it back to
            // that value, with the rename intact.
            f.core->setParameter(5, 0.0625f);
            f.core->HandleCommand(cmd_compare, 0);
            f.core->HandleCommand(cmd_compare, 0);
            EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.0625f);
        }
        EXPECT_EQ(Shown(*f.core, kRenamedProgram), kNewName);
        ExpectNameKeptOnReselecting(*f.core, path.select, "this instance");

        // A fresh instance restored from the host's saved state.
        juce::MemoryBlock state;
        // The state written by this instance already holds the name, so the restored instance must
        // show it before any reselection.
        f.core->getStateInformation(state);
        RecordingCore restored;
        restored.core->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_EQ(Shown(*restored.core, kRenamedProgram), kNewName);
        ExpectNameKeptOnReselecting(*restored.core, path.select, "restored instance");

        // The bank written to a file and opened by a fresh instance.
        const juce::File file = f.home.folder.getChildFile("renamed.xml");
        // The chooser stub is given the file as its answer, so cmd_saveBank writes there without
        // asking.
        chooser.answer = file;
        ASSERT_TRUE(f.core->HandleCommand(cmd_saveBank, 0));
        // Checks the raw file text as well, requiring the attribute exactly as Name="Renamed One".
        EXPECT_TRUE(file.loadFileAsString().contains("Name=\"Renamed One\""));
        RecordingCore opened;
        ASSERT_TRUE(opened.core->LoadFile(file));
        EXPECT_EQ(Shown(*opened.core, kRenamedProgram), kNewName);
        ExpectNameKeptOnReselecting(*opened.core, path.select, "instance that opened the bank file");
    }
}
