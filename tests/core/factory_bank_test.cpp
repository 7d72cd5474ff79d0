/*
 * Tests the factory-bank helpers on a BankFixture. NewProgram resets only the current slot to the
 * default values and the name "initial". NewBank does this for all sixteen slots and selects slot
 * 0. LoadStartupBank decides whether to pass the remembered bank path to a loader callback. Each
 * test loads or resets the bank, then checks the names, the activated values, the stored blocks
 * and the remembered paths.
 */
#include "core_fixtures.h"

#include "core/FactoryBank.h"
#include "core/LanguageStrings.h"

#include <gtest/gtest.h>

namespace
{
// The seven values, in parameter order, that NewProgram and NewBank leave activated; the
// comparisons are exact, so a change to the default table must be repeated here.
const std::vector<float> kDefaults = {0.0f, 1.0f, 0.0f, 0.15f, 0.5f, 0.5f, 0.8695f};
}

TEST(FactoryBank, NewProgramResetsOnlyTheCurrentSlot)
{
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    ASSERT_TRUE(f.bank.SetCurrentIndex(4));
    ASSERT_TRUE(f.bank.ActivateCurrentProgram(true));
    f.bank.SetLastProgramPath("/p/Frail.xml");
    f.bank.SetModified();
    // Stored blocks of every slot before the reset, so the loop below can show that only slot 4
    // changed.
    const auto before = f.Blocks();

    ASSERT_TRUE(NewProgram(f.bank));
    EXPECT_EQ(f.Values(), kDefaults);
    auto names = f.Names();
    EXPECT_EQ(names[4], "initial");
    EXPECT_EQ(names[3], "Replicant");
    EXPECT_EQ(names[5], "Interested in Strumming");
    // A fresh program clears the modified flag and the program path set above.
    EXPECT_FALSE(f.bank.IsModified());
    EXPECT_TRUE(f.bank.GetLastProgramPath().isEmpty());
    const auto after = f.Blocks();
    // Every slot except 4 must still equal its old block: i = 3 must compare equal, i = 4 must
    // differ.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[static_cast<size_t>(i)] == before[static_cast<size_t>(i)], i != 4) << i;

    // The stored program is the defaults: activating it again changes nothing.
    f.table.SetParameterValue(0, 0, 0.9f);
    ASSERT_TRUE(f.bank.ActivateCurrentProgram(true));
    EXPECT_EQ(f.Values(), kDefaults);
}

TEST(FactoryBank, NewBankNamesEverySlotInitial)
{
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    // Selecting slot 7 first shows that NewBank moves the selection back to 0.
    f.bank.SetCurrentIndex(7);
    f.bank.SetLastBankPath("/b/bank.xml");
    ASSERT_TRUE(NewBank(f.bank));
    EXPECT_EQ(f.Names(), std::vector<std::string>(16, "initial"));
    EXPECT_EQ(f.bank.GetCurrentIndex(), 0);
    EXPECT_EQ(f.Values(), kDefaults);
    EXPECT_TRUE(f.bank.GetLastBankPath().isEmpty());
    // Another slot, here the last one, also activates to the defaults.
    f.bank.SetCurrentIndex(15);
    ASSERT_TRUE(f.bank.ActivateCurrentProgram(true));
    EXPECT_EQ(f.Values(), kDefaults);
}

TEST(FactoryBank, StartupBank)
{
    struct Case
    {
        const char* what;
        juce::String path;
        bool fileLoads;
        bool expectCall;
        const char* keptPath;
        size_t messages;
    };
    // Each row gives the remembered path, whether the loader succeeds, whether the loader should
    // be called at all, the path left remembered and the number of messages. A relative path is
    // refused without calling the loader and shows one message.
    const Case cases[] = {
        {"no last bank", "", true, false, "", 0},
        {"last bank loads", "/banks/mine.xml", true, true, "/banks/mine.xml", 0},
        {"last bank fails", "/banks/gone.xml", false, true, "", 0},
        {"relative path", "banks/mine.xml", true, false, "", 1},
    };
    for (const Case& c : cases)
    {
        BankFixture f;
        MessageRecorder messages;
        juce::String lastOpenedBank = c.path;
        bool called = false;
        int saves = 0;
        const bool result = LoadStartupBank(
            f.bank, lastOpenedBank,
            [&](const juce::File& file)
            {
                called = true;
                EXPECT_EQ(file.getFullPathName(), c.path);
                return c.fileLoads;
            },
            [&] { ++saves; });
        EXPECT_TRUE(result) << c.what;
        EXPECT_EQ(called, c.expectCall) << c.what;
        EXPECT_EQ(lastOpenedBank, c.keptPath) << c.what;
        // The save callback runs once when a path was given but did not end in a successful load:
        // the failing and relative rows give 1, the empty and loading rows give 0.
        EXPECT_EQ(saves, (c.path.isNotEmpty() && !(c.fileLoads && c.expectCall)) ? 1 : 0) << c.what;
        EXPECT_EQ(messages.messages.size(), c.messages) << c.what;
        // When the remembered bank was not loaded, the factory bank stands with its first program
        // current.
        if (!(c.fileLoads && c.expectCall))
        {
            EXPECT_EQ(f.CurrentName(), "Pad Enhancer") << c.what;
            EXPECT_EQ(f.table.GetValue(1), 0.909999967f) << c.what;
        }
    }
}
