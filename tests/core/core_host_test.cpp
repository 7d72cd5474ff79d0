/*
 * Drives CVLTCore through the calls a host makes: name and channel queries, parameter texts and
 * ranges, program selection, and saving and loading state as a whole bank or as the current
 * program. Each test builds its own RecordingCore. It checks results through the host API, the
 * recorded message boxes and the log of calls made to the process (ProgramChanged among them).
 * Crafted state blocks use the layout that BankFixture::BlockFromText writes: the magic "VC2!", a
 * four-byte little-endian length, then UTF-8 XML. Rejected input must leave values, names, the
 * current program and the current slot's stored data unchanged, and must show exactly one message.
 */
#include "core_support.h"
#include "core/LanguageStrings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Reads names through getProgramName, so comparisons use exactly what a host would display.
std::vector<std::string> Names(CVLTCore& core)
{
    std::vector<std::string> names;
    for (int i = 0; i < core.getNumPrograms(); ++i)
        names.push_back(core.getProgramName(i).toStdString());
    return names;
}

juce::MemoryBlock Block(const juce::String& text)
{
    juce::MemoryBlock block;
    BankFixture::BlockFromText(text, block);
    return block;
}

// Takes the block by value and overwrites its first four bytes. Callers pass BlockFromText output,
// which always has at least eight bytes.
juce::MemoryBlock WithMagic(juce::MemoryBlock block, const char* magic)
{
    std::memcpy(block.getData(), magic, 4);
    return block;
}

// Looked up once; tests compare recorded message texts against it.
const std::string kNotLoaded = GetLanguageString(sid_programNotLoaded);
} // namespace

// Index 7 is one past the seven parameters and -1 is below them. The test expects empty names and
// texts and zero values there, including zero display bounds where the base default would be 1.
TEST(CoreHost, NamesTextsAndEdgesOfTheParameterAndChannelQuestions)
{
    RecordingCore f;
    CVLTCore& core = *f.core;
    EXPECT_EQ(core.getName(), "Quorvane");
    EXPECT_TRUE(core.acceptsMidi());
    EXPECT_FALSE(core.producesMidi());
    EXPECT_EQ(core.getInputChannelName(0), "1");
    EXPECT_EQ(core.getOutputChannelName(1), "2");
    EXPECT_EQ(core.getInputChannelName(2), "");
    EXPECT_EQ(core.getOutputChannelName(-1), "");
    EXPECT_TRUE(core.isOutputChannelStereoPair(0));
    EXPECT_FALSE(core.isInputChannelStereoPair(2));

    EXPECT_EQ(core.getParameterName(6), "Volume");
    EXPECT_EQ(core.getParameterName(7), "");
    core.setParameter(2, 0.5f);
    EXPECT_EQ(core.getParameterText(2), "12 Voices");
    core.setParameter(6, 0.8695f);
    EXPECT_EQ(core.getParameterText(6), "0.00dB");
    EXPECT_EQ(core.getParameterUnits(6), "dB");
    EXPECT_EQ(core.getParameterValueText(2, 4), "20 Voices");
    EXPECT_EQ(core.getParameterValueText(3, 0), "");
    char curve[CParameterManager::kCurveNameLength] = {};
    core.getParameterCurveName(6, curve);
    EXPECT_STREQ(curve, "logarithm");

    // 1.5 is out of the normalised range and reads back clamped to 1.0.
    core.setParameter(5, 1.5f);
    EXPECT_FLOAT_EQ(core.getParameter(5), 1.0f);
    EXPECT_EQ(core.getParameter(7), 0.0f);
    EXPECT_EQ(core.getParameter(-1), 0.0f);
    EXPECT_FLOAT_EQ(core.getParameterDisplayMaximum(6), 6.0f);
    EXPECT_FLOAT_EQ(core.getParameterDisplayMinimum(6), -40.0f);
    EXPECT_EQ(core.getParameterDisplayMaximum(7), 0.0f); // not the base default 1
    EXPECT_EQ(core.getParameterDisplayMinimum(7), 0.0f);
    EXPECT_FLOAT_EQ(core.getParameterDefaultValue(1), 1.0f);
    // A display value of 25 on parameter 0 maps to 0.25 normalised and reads back as 25.
    core.setParameterDisplayValue(0, 25.0f);
    EXPECT_FLOAT_EQ(core.getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(core.getParameterDisplayValue(0), 25.0f);
}

TEST(CoreHost, EveryFactoryProgramCanBeSelected)
{
    RecordingCore f;
    // The call log is cleared before each selection, so every selection must produce exactly one
    // ProgramChanged. All seven values must match that program's factory table entry.
    for (int p = 15; p >= 0; --p)
    {
        f.Process().calls.clear();
        f.core->setCurrentProgram(p);
        EXPECT_EQ(f.core->getCurrentProgram(), p);
        EXPECT_EQ(f.core->getProgramName(p), kFactoryNames[p]);
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(f.core->getParameter(i), kFactoryValues[p][i])
                << "program " << p << " parameter " << i;
        EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    }
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(CoreHost, SelectingAProgramOutsideTheBankReportsAndKeepsTheCurrentOne)
{
    RecordingCore f;
    f.core->setCurrentProgram(3);
    // Selecting a program clears the remembered path of a loaded program file.
    f.core->GetProgramBank().SetLastProgramPath("/tmp/x.xml");
    f.core->setCurrentProgram(5);
    EXPECT_EQ(f.core->GetProgramBank().GetLastProgramPath(), "");
    // 16 is one past the sixteen slots and -1 is below them. Each must show one not-loaded
    // message, keep program 5 and send no ProgramChanged.
    for (const int index : {16, -1})
    {
        f.messages.messages.clear();
        f.Process().calls.clear();
        f.core->setCurrentProgram(index);
        EXPECT_EQ(f.messages.messages, std::vector<std::string>{kNotLoaded});
        EXPECT_EQ(f.core->getCurrentProgram(), 5);
        EXPECT_TRUE(f.Process().Calls("ProgramChanged").empty());
    }
    // The bank lock is free again: another thread can take it.
    std::atomic<bool> took{false};
    // The probe runs on another thread because a re-entrant lock, as juce::CriticalSection is,
    // could be entered again by this thread even if a failed selection had left it held.
    std::thread other(
        [&]
        {
            took = f.core->GetProgramBank().GetLock().tryEnter();
            if (took)
                f.core->GetProgramBank().GetLock().exit();
        });
    other.join();
    EXPECT_TRUE(took);
}

TEST(CoreHost, BankStateRoundTripsIntoAFreshCore)
{
    RecordingCore a;
    a.core->setCurrentProgram(6);
    a.core->setParameter(3, 0.125f);
    a.core->changeProgramName(6, juce::String::fromUTF8("Edited here, with a name longer than the field"));
    juce::MemoryBlock state;
    a.core->getStateInformation(state);
    ASSERT_GT(state.getSize(), 8u);
    EXPECT_EQ(std::memcmp(state.getData(), "VC2!", 4), 0);
    // Saving the bank stores the current values into their slot, so the program no longer counts
    // as modified.
    EXPECT_FALSE(a.core->IsProgramModified());

    RecordingCore b;
    b.Process().calls.clear();
    b.core->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(b.core->getCurrentProgram(), 6);
    EXPECT_EQ(Names(*b.core), Names(*a.core));
    // The name is longer than a slot holds; only its first 23 characters survive the round trip.
    EXPECT_EQ(b.core->getProgramName(6), "Edited here, with a nam");
    EXPECT_EQ(b.Values(), a.Values());
    EXPECT_FLOAT_EQ(b.core->getParameter(3), 0.125f);
    // Loading a bank selects its saved current program with exactly one ProgramChanged.
    EXPECT_EQ(b.Process().Calls("ProgramChanged").size(), 1u);
    EXPECT_TRUE(b.messages.messages.empty());
}

TEST(CoreHost, ProgramStateRoundTripsIntoTheCurrentSlotOnly)
{
    RecordingCore a;
    a.core->setCurrentProgram(8);
    a.core->setParameter(4, 0.75f);
    juce::MemoryBlock program;
    a.core->getCurrentProgramStateInformation(program);
    EXPECT_TRUE(a.core->IsProgramModified()); // a program block stores nothing

    RecordingCore b;
    b.core->setCurrentProgram(2);
    const auto namesBefore = Names(*b.core);
    // A program block loads into b's current slot 2 and does not select 8. Only slot 2 takes the
    // loaded name, "Hazy", which is program 8's name.
    b.core->setCurrentProgramStateInformation(program.getData(), static_cast<int>(program.getSize()));
    EXPECT_EQ(b.core->getCurrentProgram(), 2);
    EXPECT_EQ(b.Values(), a.Values());
    auto expectedNames = namesBefore;
    expectedNames[2] = "Hazy";
    EXPECT_EQ(Names(*b.core), expectedNames);
    EXPECT_TRUE(b.messages.messages.empty());
}

TEST(CoreHost, StateThatIsNotOursChangesNothingAndIsReportedOnce)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        std::string message;
    };
    // Each case expects one specific message. "length beyond data" is 11 bytes: the magic, a
    // length field far larger than the data, and three bytes of text.
    const std::vector<Case> cases = {
        {"empty", juce::MemoryBlock(), kNotLoaded},
        {"short", juce::MemoryBlock("VC2!", 4), kNotLoaded},
        {"bad magic", WithMagic(Block(ProgramText("X", "Mix=\"0.1\"")), "VC3!"), kNotLoaded},
        {"not xml", Block("this is no xml <<"), kNotLoaded},
        // Only the 3 bytes present are read; JUCE takes them as an element of another product.
        {"length beyond data", juce::MemoryBlock("VC2!\xff\xff\x00\x00<Ba", 11),
         GetLanguageString(sid_otherApplication)},
        {"other product", Block(ProgramText("X", "Mix=\"0.1\"", "Elsewhere")),
         GetLanguageString(sid_otherApplication)},
        {"newer version", Block(ProgramText("X", "Mix=\"0.1\"", "Quorvane", "2")),
         GetLanguageString(sid_newerVersion)},
    };
    // Every case runs once as a bank and once as a program. For a bank, the application and
    // version checks read the Bank element, so those two cases are rebuilt as Bank elements with
    // the mismatching attribute.
    for (const bool wholeBank : {true, false})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (wholeBank ? " as bank" : " as program"));
            RecordingCore f;
            f.core->setCurrentProgram(4);
            f.core->setParameter(0, 0.3f);
            const auto values = f.Values();
            const auto names = Names(*f.core);
            juce::MemoryBlock slotBefore;
            f.core->GetProgramBank().GetCurrentSlotBlob(slotBefore);
            juce::MemoryBlock block = c.block;
            if (wholeBank && c.name == std::string("other product"))
                block = Block("<Bank Version=\"1\" Application=\"Elsewhere\">" + ProgramText("X", "") +
                              "</Bank>");
            if (wholeBank && c.name == std::string("newer version"))
                block =
                    Block("<Bank Version=\"2\" Application=\"Quorvane\">" + ProgramText("X", "") + "</Bank>");

            if (wholeBank)
                f.core->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
            else
                f.core->setCurrentProgramStateInformation(block.getData(), static_cast<int>(block.getSize()));

            EXPECT_EQ(f.messages.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(f.Values(), values);
            EXPECT_EQ(Names(*f.core), names);
            EXPECT_EQ(f.core->getCurrentProgram(), 4);
            juce::MemoryBlock slotAfter;
            f.core->GetProgramBank().GetCurrentSlotBlob(slotAfter);
            EXPECT_EQ(slotAfter, slotBefore);
            // A rejected load must not leave an error pending for later calls.
            EXPECT_FALSE(f.core->GetErrorState().HasError());
        }
    }
}

TEST(CoreHost, FrozenBankStateOfTodaysFormatLoads)
{
    RecordingCore f;
    juce::MemoryBlock bank;
    // A stored file in today's format guards against format changes that freshly saved blocks
    // would not catch.
    ASSERT_TRUE(CoreTestData("bank_edited.vc2").loadFileAsData(bank));
    f.core->setStateInformation(bank.getData(), static_cast<int>(bank.getSize()));
    EXPECT_TRUE(f.messages.messages.empty());
    EXPECT_EQ(f.core->getCurrentProgram(), 3);
    EXPECT_EQ(f.core->getProgramName(0), "Edited 0");
    EXPECT_FLOAT_EQ(f.core->getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(f.core->getParameter(2), 0.75f);
}

TEST(CoreHost, SavingStateNeverWaitsForARunningBlock)
{
    // JUCE's wrapper outputs silence while processing is suspended: a save during playback must not
    // suspend it, and so finishes while the host holds the callback lock for a block.
    RecordingCore f;
    juce::MemoryBlock state;
    // The helper runs the save while the callback lock is held for a block. The test expects that
    // the save finished during the hold, that the bank lock was free afterwards, that the save
    // completed, and that it wrote more than the 8-byte header.
    const auto run = RunSaveUnderCallbackLock(f, [&] { f.core->getStateInformation(state); });
    EXPECT_TRUE(run.doneWhileHeld);
    EXPECT_TRUE(run.bankFree);
    EXPECT_TRUE(run.done);
    EXPECT_GT(state.getSize(), 8u);
}

TEST(CoreHost, SavingTheBankStoresTheCurrentValuesFirst)
{
    RecordingCore f;
    f.core->setCurrentProgram(1);
    f.core->setParameter(5, 0.0625f);
    EXPECT_TRUE(f.core->IsProgramModified());
    juce::MemoryBlock state;
    f.core->getStateInformation(state);
    EXPECT_FALSE(f.core->IsProgramModified());
    // After the save, the value is changed and program 1 is selected again. Reading 0.0625 back
    // proves that the save wrote the current value into the slot.
    f.core->setParameter(5, 0.5f);
    f.core->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.0625f);
}

TEST(CoreHost, ARenamedProgramIsSavedUnderTheNameHostsShow)
{
    // Renamed from the host and from the editor, then another program selected: the name shown is
    // the name saved, and a fresh instance reads it back.
    using Rename = void (*)(CVLTCore&, const char*);
    const std::pair<const char*, Rename> paths[] = {
        {"host", [](CVLTCore& core, const char* name) { core.changeProgramName(core.getCurrentProgram(), name); }},
        {"editor", [](CVLTCore& core, const char* name) { core.SetCurrentProgramName(name); }},
    };
    for (const auto& [path, rename] : paths)
    {
        SCOPED_TRACE(path);
        RecordingCore f;
        f.core->setCurrentProgram(4);
        rename(*f.core, "Renamed Four");
        // Selecting another program shows that the rename went into slot 4 itself, not only into
        // the current name.
        f.core->setCurrentProgram(9);
        EXPECT_EQ(f.core->getProgramName(4), "Renamed Four");
        juce::MemoryBlock state;
        f.core->getStateInformation(state);

        RecordingCore fresh;
        fresh.core->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_EQ(fresh.core->getCurrentProgram(), 9);
        EXPECT_EQ(fresh.core->getProgramName(4), "Renamed Four");
        EXPECT_EQ(f.core->getProgramName(9), fresh.core->getProgramName(9));
        EXPECT_TRUE(fresh.messages.messages.empty());
    }
}
