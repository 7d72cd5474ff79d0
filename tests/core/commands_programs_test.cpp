/*
 * Tests the core's program commands: store, store to a slot, compare, stepping to the next or
 * previous program, and starting a new program or bank. Each test drives a fixture core and
 * compares its parameter values with rows of the factory table. It also checks what the editor and
 * processing side observe: program-name repaints, recorded names and ProgramChanged calls. Error
 * messages from programs that fail to activate are read through the fixture's message recorder.
 */
#include "files_support.h"

#include "core/LanguageStrings.h"

#include <gtest/gtest.h>

namespace
{
// Seven factory values of one program, the same length as the value lists the tests compare
// against.
std::vector<float> Row(int program)
{
    return std::vector<float>(kFactoryValues[program], kFactoryValues[program] + 7);
}

// The single editor event a store is expected to send: a repaint of the program-name widget.
std::vector<std::pair<int, int>> ProgramNameRepaint()
{
    return {{wid_programName, ge_repaint}};
}
} // namespace

TEST(CommandsPrograms, StoreKeepsTheEditedValuesInTheCurrentProgram)
{
    RecordingCore f(true);
    f.core->setCurrentProgram(2);
    // Any parameter edit marks the program modified, and storing clears the mark.
    f.core->setParameter(5, 0.3125f);
    ASSERT_TRUE(f.core->IsProgramModified());
    f.editor->Drain();
    EXPECT_TRUE(f.core->HandleCommand(cmd_store, 0));
    EXPECT_FALSE(f.core->IsProgramModified());
    EXPECT_EQ(f.editor->Drain(), ProgramNameRepaint());
    // Leaving program 2 and coming back reloads it from the bank, so the edit must have been
    // written there.
    f.core->setCurrentProgram(3);
    f.core->setCurrentProgram(2);
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.3125f);
    // Storing keeps the program's name.
    EXPECT_EQ(f.core->getProgramName(2), "Bass Exciter");
}

TEST(CommandsPrograms, StoreToGivesTheTargetTheNameAndValuesAndTheSourceKeepsItsStoredName)
{
    RecordingCore f(true);
    f.core->SetCurrentProgramName("Renamed");
    f.core->setParameter(0, 0.5f);
    f.core->setParameter(5, 0.0625f);
    const auto edited = f.Values();
    f.editor->Drain();
    f.Process().calls.clear();

    // Argument 3 lands on program index 2, which becomes current and takes the edited name and
    // values. Program 0 keeps its stored name and values, as the checks below show.
    EXPECT_TRUE(f.core->HandleCommand(cmd_storeTo, 3));
    EXPECT_EQ(f.core->getCurrentProgram(), 2);
    EXPECT_EQ(f.core->getProgramName(2), "Renamed");
    EXPECT_EQ(f.core->getProgramName(0), "Pad Enhancer");
    EXPECT_EQ(f.Values(), edited);
    EXPECT_FALSE(f.core->IsProgramModified());
    EXPECT_EQ(f.editor->Drain(), ProgramNameRepaint());
    // Processing is told once, for the switch to the target.
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    EXPECT_EQ(f.editor->names.back(), "Renamed");

    f.core->setCurrentProgram(0);
    EXPECT_EQ(f.Values(), Row(0));
    f.core->setCurrentProgram(2);
    EXPECT_EQ(f.Values(), edited);
    f.core->setCurrentProgram(1);
    EXPECT_EQ(f.Values(), Row(1));
}

TEST(CommandsPrograms, StoreToASlotBeyondTheBankStoresIntoTheCurrentOneUnderItsStoredName)
{
    RecordingCore f;
    f.core->setCurrentProgram(4);
    f.core->SetCurrentProgramName("Unsaved name");
    f.core->setParameter(5, 0.25f);
    // Slot 17 lies past the 16-program bank, so the edit is stored into the current program 4.
    // That program keeps its stored name rather than the unsaved one.
    EXPECT_TRUE(f.core->HandleCommand(cmd_storeTo, 17));
    EXPECT_EQ(f.core->getCurrentProgram(), 4);
    EXPECT_EQ(f.core->getProgramName(4), "Frail Picked Guitar");
    f.core->setCurrentProgram(0);
    f.core->setCurrentProgram(4);
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.25f);
    // No other slot changed its name.
    for (int p = 0; p < 16; ++p)
        if (p != 4)
            EXPECT_EQ(f.core->getProgramName(p), kFactoryNames[p]);
}

TEST(CommandsPrograms, CompareSwitchesBetweenStoredAndEditedValues)
{
    RecordingCore f;
    f.core->setCurrentProgram(1);
    f.core->setParameter(5, 0.125f);
    auto edited = Row(1);
    edited[5] = 0.125f;

    EXPECT_TRUE(f.core->HandleCommand(cmd_compare, 0)); // B: the stored program sounds
    EXPECT_EQ(f.Values(), Row(1));
    EXPECT_FALSE(f.core->IsProgramModified());
    // The edits are held in a compare block while the stored program sounds.
    EXPECT_TRUE(f.core->GetProgramBank().HasCompareBlock());

    EXPECT_TRUE(f.core->HandleCommand(cmd_compare, 0)); // A: the edits come back
    EXPECT_EQ(f.Values(), edited);
    EXPECT_TRUE(f.core->IsProgramModified());
    EXPECT_FALSE(f.core->GetProgramBank().HasCompareBlock());

    // Calling ToggleCompare directly sets the edits aside again, as cmd_compare did.
    EXPECT_TRUE(f.core->ToggleCompare()); // and aside again
    EXPECT_EQ(f.Values(), Row(1));

    // Storing ends the comparison: the edits set aside are gone.
    f.core->HandleCommand(cmd_store, 0);
    EXPECT_FALSE(f.core->GetProgramBank().HasCompareBlock());
    // The store wrote the values that were sounding, which were the unedited row. A fresh compare
    // therefore shows that row, and the edits that were set aside cannot return.
    EXPECT_TRUE(f.core->HandleCommand(cmd_compare, 0));
    EXPECT_EQ(f.Values(), Row(1));
}

TEST(CommandsPrograms, NextAndPreviousStepWithoutWrappingAround)
{
    RecordingCore f(true);
    // A program loaded from a file records its path, and stepping away must clear it.
    const juce::File file = f.home.folder.getChildFile("p.xml");
    file.replaceWithText(ProgramText("From file", "Mix=\"0.5\""));
    f.core->setCurrentProgram(3);
    ASSERT_TRUE(f.core->LoadFile(file));
    ASSERT_EQ(f.core->GetProgramBank().GetLastProgramPath(), file.getFullPathName());
    // An edit and a pending comparison, both of which stepping discards.
    f.core->setParameter(0, 0.75f);
    f.core->ToggleCompare();
    f.Process().calls.clear();

    EXPECT_TRUE(f.core->HandleCommand(cmd_nextProgram, 0));
    EXPECT_EQ(f.core->getCurrentProgram(), 4);
    EXPECT_EQ(f.Values(), Row(4));
    EXPECT_EQ(f.core->GetProgramBank().GetLastProgramPath(), "");
    EXPECT_FALSE(f.core->GetProgramBank().HasCompareBlock());
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    EXPECT_EQ(f.editor->names.back(), kFactoryNames[4]);

    // Two direct steps back from program 4 land on program 2.
    EXPECT_TRUE(f.core->PreviousProgram());
    EXPECT_TRUE(f.core->PreviousProgram());
    EXPECT_EQ(f.core->getCurrentProgram(), 2);
    EXPECT_EQ(f.Values(), Row(2));

    struct Edge
    {
        int program;
        int command;
    };
    // At the ends of the bank, 15 forward and 0 back, the command is still handled but nothing
    // moves. There is no wrap, the unsaved edit survives, and processing is told of no change.
    for (const Edge& e : {Edge{15, cmd_nextProgram}, Edge{0, cmd_previousProgram}})
    {
        f.core->setCurrentProgram(e.program);
        f.core->setParameter(6, 0.5f); // an edit that stepping would throw away
        f.Process().calls.clear();
        EXPECT_TRUE(f.core->HandleCommand(e.command, 0));
        EXPECT_EQ(f.core->getCurrentProgram(), e.program);
        EXPECT_FLOAT_EQ(f.core->getParameter(6), 0.5f);
        EXPECT_TRUE(f.Process().Calls("ProgramChanged").empty());
    }
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(CommandsPrograms, AProgramThatCannotBeActivatedReportsItsOwnError)
{
    RecordingCore f;
    // A bank whose second program was made by another product.
    juce::String text = BankText("Mixed ", 0)
                            .replace("Application=\"Quorvane\" Name=\"Mixed 1\"",
                                     "Application=\"Elsewhere\" Name=\"Mixed 1\"");
    juce::MemoryBlock block;
    BankFixture::BlockFromText(text, block);
    // The bank is loaded the way a host restores its state.
    f.core->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_EQ(f.core->getProgramName(0), "Mixed 0");
    const auto values = f.Values();

    // A stale pending error must not be the one reported. The activation failure replaces it, and
    // once reported the error state is empty.
    f.core->GetErrorState().SetError(sid_newerVersion); // left pending by an earlier failure
    // Program 1 came from another application, so stepping to it fails and the values stay as they
    // were.
    EXPECT_FALSE(f.core->NextProgram());
    EXPECT_EQ(f.messages.messages, std::vector<std::string>{MessageText(sid_otherApplication)});
    EXPECT_EQ(f.Values(), values);
    EXPECT_FALSE(f.core->GetErrorState().HasError());
    // Issued as a command, the step reports handled and, as the checks below show, ends on program
    // 2.
    EXPECT_TRUE(f.core->HandleCommand(cmd_nextProgram, 0)); // handled, whatever the outcome
    EXPECT_EQ(f.core->getProgramName(2), "Mixed 2");
    EXPECT_EQ(f.core->getCurrentProgram(), 2);
}

TEST(CommandsPrograms, NewProgramAndNewBankStartAfresh)
{
    RecordingCore f;
    // The values of a fresh program, which both commands are expected to produce.
    const float defaults[7] = {0.0f, 1.0f, 0.0f, 0.15f, 0.5f, 0.5f, 0.8695f};
    const std::vector<float> initial(defaults, defaults + 7);
    f.core->setCurrentProgram(4);
    f.Process().calls.clear();
    // Only the current slot, 4, is reset and renamed "initial"; the rest of the bank keeps its
    // factory names.
    EXPECT_TRUE(f.core->HandleCommand(cmd_newProgram, 0));
    EXPECT_EQ(f.core->getProgramName(4), "initial");
    EXPECT_EQ(f.Values(), initial);
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    EXPECT_FALSE(f.core->IsProgramModified());
    for (int p = 0; p < 16; ++p)
        if (p != 4)
            EXPECT_EQ(f.core->getProgramName(p), kFactoryNames[p]);

    f.core->setCurrentProgram(9);
    // A new bank resets all 16 slots and selects program 0.
    EXPECT_TRUE(f.core->HandleCommand(cmd_newBank, 0));
    EXPECT_EQ(f.core->getCurrentProgram(), 0);
    for (int p = 0; p < 16; ++p)
    {
        f.core->setCurrentProgram(p);
        EXPECT_EQ(f.core->getProgramName(p), "initial");
        EXPECT_EQ(f.Values(), initial) << p;
    }
}
