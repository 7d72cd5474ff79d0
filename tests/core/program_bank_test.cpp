/*
 * Tests the program bank, which holds one stored program block per slot and moves values between
 * those slots and the live parameter table. It covers loading the built-in factory bank, exact
 * state blocks and byte-stable round trips between fresh instances, and malformed or oversized
 * input that must leave every slot, name and value unchanged. It also covers error reporting,
 * clamping of the current program, sanitising of stored values, the compare toggle, name
 * truncation, and data parameters. BankFixture comes from core_fixtures and owns the table, bank
 * and error state, so each test builds its own and nothing carries over between tests.
 */
#include "core_fixtures.h"

#include "core/FactoryBank.h"
#include "core/LanguageStrings.h"
#include "core/ValueFunctions.h"

#include <gtest/gtest.h>

namespace
{
// The values are kept as text and parsed with strtof, so the test can demand exact float equality
// with what activation puts in the table.
struct FactoryRow
{
    const char* name;
    const char* values[7];
};

// The factory programs as shipped: names and stored values.
const FactoryRow kFactory[16] = {
    {"Pad Enhancer",
     {"0.180000111", "0.909999967", "0.25", "0.265000194", "1", "0.699999988", "0.869499981"}},
    {"Blur High End", {"0.61500001", "1", "0.5", "0.272500128", "0.887500048", "0.670000076", "0.869499981"}},
    {"Bass Exciter", {"0", "0.504999995", "0", "0.272500098", "0", "0.752500176", "0.869499981"}},
    {"Replicant", {"0", "1", "0.25", "0.505000114", "0.505000055", "0.67750001", "0.644500256"}},
    {"Frail Picked Guitar", {"0.660000086", "1", "0", "0.532500029", "0.250000119", "1", "0.869499981"}},
    {"Interested in Strumming",
     {"0.494999379", "1", "0.25", "0.112500243", "0.684999943", "0.242500067", "0.869499981"}},
    {"Major low-cut", {"0.569999874", "1", "0", "0.299999952", "0.500000179", "1", "0.869499981"}},
    {"Major high-cut", {"0", "0.452500075", "0", "0.735000193", "0.0500000119", "1", "0.869499981"}},
    {"Hazy", {"0.382500023", "0.662499964", "0.25", "1", "0.827499926", "0.714999855", "0.771999836"}},
    {"From Sawtooth to String", {"0", "0.422500521", "1", "0.129999995", "0.0600000098", "1", "0.869499981"}},
    {"Fat body",
     {"0.142500088", "0.977499962", "0.25", "0.369999945", "0.785000086", "0.460000336", "0.869499981"}},
    {"Energise Percussion",
     {"0.337500155", "0.857500017", "0", "0.262500137", "0.810000122", "0.752499998", "0.869499981"}},
    {"Big Metallic Room",
     {"0.0149999931", "0.977500021", "1", "0.367499948", "0.100000173", "1", "0.869499981"}},
    {"Snares Awash", {"0.352500051", "0.722500026", "0", "1", "0.452500135", "0.392500013", "0.869499981"}},
    {"Thinly Veiled", {"0.667499959", "0.527500153", "0", "1", "1", "1", "1"}},
    {"Cheap Reverb", {"0.0674999952", "0.970000029", "1", "1", "1", "0.422500134", "0.869499981"}},
};

// This is the exact text the first factory program serialises to, with attributes in parameter
// order; the byte test below wraps it in the block header.
const char* const kProgram1Text =
    "<Program Version=\"1\" Application=\"Quorvane\" Name=\"Pad Enhancer\"><Parameters "
    "Highpass=\"0.180000111\" "
    "Lowpass=\"0.909999967\" Voices=\"0.25\" Detune=\"0.265000194\" Stereo=\"1\" Mix=\"0.699999988\" "
    "Volume=\"0.869499981\"/></Program>";

// Bytes copies a block into a vector, so whole blocks compare with EXPECT_EQ and any differences
// get printed.
std::vector<uint8_t> Bytes(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(p, p + block.getSize());
}

// A bank whose programs are named and valued by slot, so that every slot is distinguishable.
juce::String EditedBankText(int programs, const juce::String& current = "3")
{
    // Slot i gets the name "Edited i" and Highpass i/100, so a single table value shows which slot
    // became current; slot 3, for example, reads 0.03.
    juce::String text = "<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"" + current + "\">";
    for (int i = 0; i < programs; ++i)
        text += ProgramText("Edited " + juce::String(i),
                            "Highpass=\"" + juce::String(i / 100.0) +
                                "\" Lowpass=\"0.5\" Voices=\"0.75\" Detune=\"0.125\" "
                                "Stereo=\"0.25\" Mix=\"0.375\" Volume=\"0.625\"");
    return text + "</Bank>";
}
} // namespace

TEST(ProgramBank, EveryFactoryProgramLoadsWithItsNameAndValues)
{
    BankFixture f;
    MessageRecorder messages;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    EXPECT_EQ(f.bank.GetCurrentIndex(), 0);
    EXPECT_EQ(f.CurrentName(), "Pad Enhancer");
    for (int slot = 0; slot < 16; ++slot)
    {
        ASSERT_TRUE(f.bank.SetCurrentIndex(slot));
        // Activation pushes the slot's stored values into the table, so the table must then match
        // the row parsed from the same text.
        ASSERT_TRUE(f.bank.ActivateCurrentProgram(true)) << slot;
        EXPECT_EQ(f.CurrentName(), kFactory[slot].name);
        for (int p = 0; p < 7; ++p)
            EXPECT_EQ(f.table.GetValue(p), std::strtof(kFactory[slot].values[p], nullptr))
                << kFactory[slot].name << " parameter " << p;
    }
    // Loading and activating the factory programs must raise no message.
    EXPECT_TRUE(messages.messages.empty());
    // The factory bank text has a fixed length, so any change to the factory programs shows up
    // here.
    EXPECT_EQ(GetFactoryBankText().length(), 3442);
}

TEST(ProgramBank, StateBlockOfFactoryProgramOneHasExactBytes)
{
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    juce::MemoryBlock block;
    ASSERT_TRUE(f.bank.GetCurrentProgramBlob(block));

    const std::string text = kProgram1Text;
    // The header is four magic bytes followed by the text length in four bytes, low byte first.
    // The text is short enough that its length fits in the first of those bytes, so the other
    // three are zero.
    std::vector<uint8_t> expected = {'V', 'C', '2', '!', static_cast<uint8_t>(text.size()), 0, 0, 0};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(Bytes(block), expected);

    // The stored block is the same, and so is the frozen file of today's format.
    ASSERT_TRUE(f.bank.StoreCurrentSlot());
    juce::MemoryBlock stored;
    f.bank.GetCurrentSlotBlob(stored);
    EXPECT_EQ(Bytes(stored), expected);
    juce::MemoryBlock frozen;
    ASSERT_TRUE(CoreTestData("factory_program1.vc2").loadFileAsData(frozen));
    EXPECT_EQ(Bytes(frozen), expected);
}

TEST(ProgramBank, BankAndProgramBlocksRoundTripBetweenFreshInstances)
{
    BankFixture source;
    ASSERT_TRUE(source.LoadBankText(EditedBankText(16, "5")));
    // This edit is stored into slot 5 before the save, so the saved bank must carry 0.123456789
    // exactly.
    source.table.SetParameterValue(0, 0, 0.123456789f);
    // A non-ASCII name checks that UTF-8 survives both the bank and the single-program blocks.
    source.bank.SetProgramName(5, "Nüance");
    source.bank.StoreCurrentSlot();
    juce::MemoryBlock bankBlock;
    ASSERT_TRUE(source.bank.SaveBank(bankBlock));

    BankFixture target;
    ASSERT_TRUE(target.bank.LoadBank(bankBlock.getData(), bankBlock.getSize()));
    EXPECT_EQ(target.Names(), source.Names());
    EXPECT_EQ(target.bank.GetCurrentIndex(), 5);
    EXPECT_EQ(target.Values(), source.Values());
    EXPECT_EQ(target.table.GetValue(0), 0.123456789f);
    juce::MemoryBlock again;
    ASSERT_TRUE(target.bank.SaveBank(again));
    // Saving what was loaded must reproduce the same bytes, so a load followed by a save never
    // drifts.
    EXPECT_EQ(Bytes(again), Bytes(bankBlock));

    // One program: the current values travel, the other slots stay.
    source.table.SetParameterValue(0, 6, 0.3f);
    juce::MemoryBlock programBlock;
    ASSERT_TRUE(source.bank.GetCurrentProgramBlob(programBlock));
    BankFixture single;
    ASSERT_TRUE(LoadFactoryBank(single.bank));
    // Only the current slot (0 of the factory bank) takes the block; slot 1 keeps its factory
    // name, as the last check shows.
    ASSERT_TRUE(single.bank.SetCurrentSlotData(programBlock.getSize(), programBlock.getData()));
    ASSERT_TRUE(single.bank.ActivateCurrentProgram(true));
    EXPECT_EQ(single.Values(), source.Values());
    EXPECT_EQ(single.CurrentName(), "Nüance");
    EXPECT_EQ(single.Names()[1], "Blur High End");
}

TEST(ProgramBank, GarbageBlocksChangeNothing)
{
    // These inputs must all be refused: 50000 unclosed nested elements, a bank padded with
    // comments past the size limit, and a document type that defines entities.
    const juce::String deep =
        "<Bank Version=\"1\" Application=\"Quorvane\">" + juce::String::repeatedString("<a>", 50000);
    juce::String large = "<Bank Version=\"1\" Application=\"Quorvane\">" +
                         juce::String::repeatedString("<!-- padding -->", 40000) + "</Bank>";
    juce::String entities = "<!DOCTYPE Bank [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                            "<Bank Version=\"1\" Application=\"&b;\"/>";

    // Line breaks in a name are read as one byte each and written again as "&#10;": banks that fit
    // the reader but whose own saved block would not.
    const juce::String breaks = juce::String::repeatedString("\n", 60000);
    // Either two names of 60000 breaks or one of 120000 stay within the reader's limit, but would
    // exceed it once each break is written back in its longer escaped form.
    const juce::String growing = "<Bank Version=\"1\" Application=\"Quorvane\">" + ProgramText("A", "") +
                                 ProgramText("B" + breaks, "") + ProgramText("C" + breaks, "") + "</Bank>";
    const juce::String growingOne = "<Bank Version=\"1\" Application=\"Quorvane\">" + ProgramText("A", "") +
                                    ProgramText("B" + breaks + breaks, "") + "</Bank>";

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto block = [](const juce::String& text)
    {
        juce::MemoryBlock b;
        BankFixture::BlockFromText(text, b);
        return Bytes(b);
    };
    std::vector<uint8_t> lengthTooLarge = block(EditedBankText(2));
    // Byte 7 is the highest of the four length bytes. After that the block is halved, so the
    // claimed length runs far past the data actually present.
    lengthTooLarge[7] = 0x7f; // claims 2 GB of text
    lengthTooLarge.resize(lengthTooLarge.size() / 2);
    std::vector<uint8_t> random(400);
    // The bytes are fixed by the formula, so a failure repeats on every run.
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    std::vector<uint8_t> otherMagic = block(EditedBankText(2));
    // Only the first magic byte differs from a valid bank block.
    otherMagic[0] = 'X';
    const Case cases[] = {
        {"empty", {}},
        {"header only", {'V', 'C', '2', '!', 0, 0, 0, 0}},
        {"other magic", otherMagic},
        {"length beyond the block", lengthTooLarge},
        {"random bytes", random},
        {"not XML", block("this is not a bank")},
        {"deeply nested", block(deep)},
        {"too large", block(large)},
        {"document type", block(entities)},
        {"programs that grow past the limit when saved", block(growing)},
        {"one program that grows past the limit when saved", block(growingOne)},
    };

    for (const Case& c : cases)
    {
        // Each case starts from the factory bank with slot 4 active and takes snapshots of names,
        // values and per-slot blocks, which must all be unchanged after the refused load.
        BankFixture f;
        ASSERT_TRUE(LoadFactoryBank(f.bank));
        f.bank.SetCurrentIndex(4);
        ASSERT_TRUE(f.bank.ActivateCurrentProgram(true));
        const auto names = f.Names();
        const auto values = f.Values();
        const auto blocks = f.Blocks();
        EXPECT_FALSE(f.bank.LoadBank(c.bytes.data(), c.bytes.size())) << c.what;
        // LoadBank records no specific error for these inputs.
        EXPECT_FALSE(f.errors.HasError()) << c.what << ": the caller reports its general error";
        EXPECT_EQ(f.Names(), names) << c.what;
        EXPECT_EQ(f.Values(), values) << c.what;
        EXPECT_EQ(f.bank.GetCurrentIndex(), 4) << c.what;
        const auto after = f.Blocks();
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(after[i], blocks[i]) << c.what << " slot " << i;
        juce::MemoryBlock saved;
        // Even after the refusal the bank must still save, so no slot was left half written.
        EXPECT_TRUE(f.bank.SaveBank(saved)) << c.what;
    }
}

TEST(ProgramBank, AProgramWhoseBankCouldNotBeReadBackIsRefused)
{
    // The host hands over one program; every later whole-state save must still read back.
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    const auto blocks = f.Blocks();
    juce::MemoryBlock program;
    BankFixture::BlockFromText(ProgramText("P" + juce::String::repeatedString("\n", 120000), "Mix=\"0.1\""),
                               program);
    // This name would grow past the limit when the whole bank is saved, so the slot refuses it and
    // keeps its block. The bank saved afterwards then loads in a fresh fixture.
    EXPECT_FALSE(f.bank.SetCurrentSlotData(program.getSize(), program.getData()));
    EXPECT_EQ(f.Blocks(), blocks);
    juce::MemoryBlock saved;
    ASSERT_TRUE(f.bank.SaveBank(saved));
    BankFixture g;
    EXPECT_TRUE(g.bank.LoadBank(saved.getData(), saved.getSize()));

    // A block that does not read at all is still taken: activation refuses it with its error.
    juce::MemoryBlock garbage;
    BankFixture::BlockFromText("no XML", garbage);
    // A block that does not parse is accepted, because no growth can be measured; the failure
    // comes only at activation.
    EXPECT_TRUE(f.bank.SetCurrentSlotData(garbage.getSize(), garbage.getData()));
    EXPECT_FALSE(f.bank.ActivateCurrentProgram(true));
}

TEST(ProgramBank, RejectedLoadsRecordOneErrorAndChangeNothing)
{
    struct Case
    {
        const char* what;
        bool asBank;
        juce::String text;
        int error;
    };
    const juce::String params = "Highpass=\"0.9\" Mix=\"0.1\"";
    // Each case holds a block's text, whether it goes through the bank or the program path, and
    // the language string id of the one message expected.
    const Case cases[] = {
        {"bank of another product", true,
         "<Bank Version=\"1\" Application=\"Other\">" + ProgramText("X", params) + "</Bank>",
         sid_otherApplication},
        {"bank of a newer version", true,
         "<Bank Version=\"2\" Application=\"Quorvane\">" + ProgramText("X", params) + "</Bank>",
         sid_newerVersion},
        {"program of another product", false, ProgramText("X", params, "Other"), sid_otherApplication},
        {"program of a newer version", false, ProgramText("X", params, "Quorvane", "2"), sid_newerVersion},
        {"program of an old version without upgrade", false, ProgramText("X", params, "Quorvane", "0"),
         sid_invalidProgramData},
        {"program without Parameters", false, "<Program Version=\"1\" Application=\"Quorvane\" Name=\"X\"/>",
         sid_invalidProgramData},
        {"element that is no program", false,
         "<Other Version=\"1\" Application=\"Quorvane\" Name=\"X\"><Parameters/></Other>",
         sid_invalidProgramData},
        {"unreadable block", false, "no XML at all", sid_programNotLoaded},
    };
    for (const Case& c : cases)
    {
        BankFixture f;
        MessageRecorder messages;
        ASSERT_TRUE(LoadFactoryBank(f.bank));
        const auto names = f.Names();
        const auto values = f.Values();
        juce::MemoryBlock block;
        BankFixture::BlockFromText(c.text, block);
        bool loaded = false;
        if (c.asBank)
            loaded = f.bank.LoadBank(block.getData(), block.getSize());
        else
        {
            // What the core does for a program state: the slot takes the block, activation decides.
            juce::MemoryBlock previous;
            f.bank.GetCurrentSlotBlob(previous);
            f.bank.SetCurrentSlotData(block.getSize(), block.getData());
            loaded = f.bank.ActivateCurrentProgram(true);
            if (!loaded)
                f.bank.SetCurrentSlotData(previous.getSize(), previous.getData());
        }
        EXPECT_FALSE(loaded) << c.what;
        // The core's reporting: the first recorded error, else the general one, shown once.
        if (!f.errors.HasError())
            f.errors.SetError(sid_programNotLoaded);
        f.errors.Report();
        // Two Report calls must still show a single message: the error is shown once.
        f.errors.Report();
        ASSERT_EQ(messages.messages.size(), 1u) << c.what;
        EXPECT_EQ(messages.messages[0], GetLanguageString(c.error)) << c.what;
        // The message title is the application name.
        EXPECT_EQ(messages.titles[0], "Quorvane");
        EXPECT_EQ(f.Names(), names) << c.what;
        EXPECT_EQ(f.Values(), values) << c.what;
    }
}

TEST(ProgramBank, CurrentProgramOfABankIsClamped)
{
    struct Case
    {
        const char* attribute;
        int current;
    };
    // An absent attribute gives slot 0, 99 is clamped to the last slot (15), -3 is clamped to 0,
    // and in-range values are kept.
    const Case cases[] = {{nullptr, 0}, {"99", 15}, {"-3", 0}, {"3", 3}, {"15", 15}};
    for (const Case& c : cases)
    {
        BankFixture f;
        juce::String text = EditedBankText(16);
        text = c.attribute == nullptr ? text.replace(" CurrentProgram=\"3\"", "")
                                      : text.replace("CurrentProgram=\"3\"",
                                                     "CurrentProgram=\"" + juce::String(c.attribute) + "\"");
        ASSERT_TRUE(f.LoadBankText(text));
        EXPECT_EQ(f.bank.GetCurrentIndex(), c.current) << (c.attribute ? c.attribute : "absent");
        EXPECT_EQ(f.CurrentName(), ("Edited " + juce::String(c.current)).toStdString());
        // Highpass of slot n is n/100, so the table shows that the clamped slot was the one
        // activated.
        EXPECT_FLOAT_EQ(f.table.GetValue(0), static_cast<float>(c.current / 100.0));
    }
}

TEST(ProgramBank, BanksFillAsManySlotsAsTheyHavePrograms)
{
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    // Of the 20 programs only the first 16 fit, so slot 15 gets "Edited 15" and the rest are
    // ignored.
    ASSERT_TRUE(f.LoadBankText(EditedBankText(20, "0")));
    EXPECT_EQ(f.Names()[15], "Edited 15");

    BankFixture g;
    ASSERT_TRUE(LoadFactoryBank(g.bank));
    // The lower-case tag, the upper-case application name and a non-program child are all
    // accepted. The three programs fill slots 0 to 2, and slot 3 keeps its factory program.
    ASSERT_TRUE(g.LoadBankText("<bank Version=\"1\" Application=\"QUORVANE\"><Other/>" +
                               ProgramText("A", "") + ProgramText("B", "") + ProgramText("C", "") +
                               "</bank>"));
    const auto names = g.Names();
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[2], "C");
    EXPECT_EQ(names[3], "Replicant");
    // Attributes missing from a program take the parameters' defaults.
    EXPECT_EQ(g.Values(), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.15f, 0.5f, 0.5f, 0.8695f}));

    // A current program past the bank's programs is the slot's own: factory program 5 here.
    BankFixture h;
    ASSERT_TRUE(LoadFactoryBank(h.bank));
    // This unstored edit is discarded: the current slot 4 is activated from its factory block, so
    // Highpass reads 0.660000086 rather than 0.5.
    h.table.SetParameterValue(0, 0, 0.5f);
    ASSERT_TRUE(h.LoadBankText("<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"4\">" +
                               ProgramText("A", "") + "</Bank>"));
    EXPECT_EQ(h.bank.GetCurrentIndex(), 4);
    EXPECT_EQ(h.CurrentName(), "Frail Picked Guitar");
    EXPECT_EQ(h.table.GetValue(0), 0.660000086f);

    // A slot past them that no longer reads would make the bank unsaveable: the load is refused.
    BankFixture k;
    ASSERT_TRUE(LoadFactoryBank(k.bank));
    juce::MemoryBlock garbage;
    BankFixture::BlockFromText("no XML", garbage);
    // Slot 9 lies past the one program in the bank about to be loaded, so the load would keep its
    // unreadable block.
    k.bank.SetCurrentIndex(9);
    ASSERT_TRUE(k.bank.SetCurrentSlotData(garbage.getSize(), garbage.getData()));
    k.bank.SetCurrentIndex(0);
    const auto blocks = k.Blocks();
    EXPECT_FALSE(
        k.LoadBankText("<Bank Version=\"1\" Application=\"Quorvane\">" + ProgramText("A", "") + "</Bank>"));
    // The refused load leaves every block and the current slot 0 as they were.
    EXPECT_EQ(k.Blocks(), blocks);
    EXPECT_EQ(k.CurrentName(), "Pad Enhancer");
}

TEST(ProgramBank, ParameterValuesReadFromProgramsAreSanitised)
{
    struct Case
    {
        const char* mix;
        float value;
    };
    // An absent Mix takes its default of 0.5. Unparsable text, NaN, -inf and negative values
    // become 0, while +inf and overflow become 1.
    const Case cases[] = {{nullptr, 0.5f}, {"abc", 0.0f},   {"nan", 0.0f},   {"inf", 1.0f},
                          {"-inf", 0.0f},  {"1e300", 1.0f}, {"0.25", 0.25f}, {"-2", 0.0f}};
    for (const Case& c : cases)
    {
        BankFixture f;
        const juce::String mix = c.mix != nullptr ? " Mix=\"" + juce::String(c.mix) + "\"" : "";
        ASSERT_TRUE(f.LoadBankText("<Bank Version=\"1\" Application=\"Quorvane\">" +
                                   ProgramText("P", "Highpass=\"0.5\"" + mix) + "</Bank>"));
        EXPECT_EQ(f.table.GetValue(5), c.value) << (c.mix ? c.mix : "absent");
        // hostValues records every value sent to the host while loading.
        for (float v : f.hostValues)
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "the host is never told a value outside 0..1";
    }
}

TEST(ProgramBank, CompareTogglesBetweenStoredAndEditedValues)
{
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    const auto stored = f.Values();
    // Mix (parameter 5) is edited and the bank marked modified, so the edited and stored values
    // differ.
    f.table.SetParameterValue(0, 5, 0.1f);
    f.bank.SetModified();
    const auto edited = f.Values();

    // The first toggle keeps the edited values as the compare copy, brings back the stored ones
    // and clears the modified mark; the second toggle reverses this and drops the copy.
    ASSERT_TRUE(f.bank.ToggleCompare());
    EXPECT_EQ(f.Values(), stored);
    EXPECT_TRUE(f.bank.HasCompareBlock());
    EXPECT_FALSE(f.bank.IsModified());

    ASSERT_TRUE(f.bank.ToggleCompare());
    EXPECT_EQ(f.Values(), edited);
    EXPECT_FALSE(f.bank.HasCompareBlock());
    EXPECT_TRUE(f.bank.IsModified());

    ASSERT_TRUE(f.bank.ToggleCompare());
    EXPECT_EQ(f.Values(), stored);
    EXPECT_TRUE(f.bank.HasCompareBlock());

    // A stored value that is not a number compares as the 0 that activation sets.
    BankFixture n;
    ASSERT_TRUE(n.LoadBankText("<Bank Version=\"1\" Application=\"Quorvane\">" +
                               ProgramText("P", "Mix=\"nan\" Stereo=\"inf\"") + "</Bank>"));
    const auto loaded = n.Values();
    // The table already holds the sanitised stored values, so the toggle finds no difference and
    // keeps no compare copy.
    ASSERT_TRUE(n.bank.ToggleCompare());
    EXPECT_FALSE(n.bank.HasCompareBlock()) << "nothing was edited";
    n.table.SetParameterValue(0, 5, 0.4f);
    ASSERT_TRUE(n.bank.ToggleCompare());
    EXPECT_TRUE(n.bank.HasCompareBlock());
    EXPECT_EQ(n.Values(), loaded);

    // Differences of at most 1e-6 count as equal: with no compare copy nothing changes.
    BankFixture g;
    ASSERT_TRUE(LoadFactoryBank(g.bank));
    // The value is off by 5e-7, which is within the 1e-6 tolerance.
    g.table.SetParameterValue(0, 5, 0.699999988f + 5e-7f);
    const auto nearly = g.Values();
    ASSERT_TRUE(g.bank.ToggleCompare());
    EXPECT_EQ(g.Values(), nearly);
    EXPECT_FALSE(g.bank.HasCompareBlock());

    // A store clears the compare slot and the modified mark.
    ASSERT_TRUE(f.bank.StoreCurrentSlot());
    EXPECT_FALSE(f.bank.HasCompareBlock());
    EXPECT_FALSE(f.bank.IsModified());
}

TEST(ProgramBank, SlotIndexesAndNames)
{
    BankFixture f;
    ASSERT_TRUE(LoadFactoryBank(f.bank));
    // The path survives the two refused index changes and is cleared by the successful one.
    f.bank.SetLastProgramPath("/tmp/p.xml");
    EXPECT_FALSE(f.bank.SetCurrentIndex(-1));
    EXPECT_FALSE(f.bank.SetCurrentIndex(16));
    EXPECT_EQ(f.bank.GetCurrentIndex(), 0);
    EXPECT_EQ(f.bank.GetLastProgramPath(), "/tmp/p.xml");
    EXPECT_TRUE(f.bank.SetCurrentIndex(3));
    EXPECT_TRUE(f.bank.GetLastProgramPath().isEmpty());

    struct Case
    {
        const char* name;
        const char* stored;
    };
    // Names keep at most 23 bytes. Eleven Ü take 22 bytes, so the twelfth does not fit; likewise
    // 22 bytes plus a 3-byte character would need 25.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw"},
        {"ÜÜÜÜÜÜÜÜÜÜÜÜ", "ÜÜÜÜÜÜÜÜÜÜÜ"},                                  // 24 bytes: the last one goes whole
        {"1234567890123456789012\xe2\x82\xac", "1234567890123456789012"}, // a 3-byte character does not fit
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(f.bank.SetProgramName(3, c.name));
        EXPECT_EQ(f.CurrentName(), c.stored);
        // stateNames records each name the core was told about.
        EXPECT_EQ(f.stateNames.back(), c.stored) << "renaming the current slot tells the core";
    }
    EXPECT_TRUE(f.bank.SetProgramName(3, nullptr));
    EXPECT_FALSE(f.bank.SetProgramName(16, "x"));
    char untouched[CProgramSlot::kNameLength] = "keep";
    // For an out-of-range slot the buffer is left untouched.
    f.bank.GetProgramName(16, untouched);
    EXPECT_STREQ(untouched, "keep");

    // An unsaved rename is dropped by reading the name back from the stored program.
    ASSERT_TRUE(f.bank.ReadNameFromSlot());
    EXPECT_EQ(f.CurrentName(), "Replicant");
}

TEST(ProgramBank, FreshSlotsHoldTheDefaultProgram)
{
    BankFixture f;
    // A fresh fixture has 16 slots, each holding the default program named "initial".
    EXPECT_EQ(f.Names(), std::vector<std::string>(16, "initial"));
    juce::MemoryBlock saved;
    ASSERT_TRUE(f.bank.SaveBank(saved)) << "a bank is saved even before any program was loaded";

    // A start-up bank with fewer programs leaves the other slots loadable and saveable.
    ASSERT_TRUE(f.LoadBankText(EditedBankText(3, "0")));
    ASSERT_TRUE(f.bank.SaveBank(saved));
    ASSERT_TRUE(f.bank.SetCurrentIndex(10));
    ASSERT_TRUE(f.bank.ActivateCurrentProgram(true));
    EXPECT_EQ(f.Values(), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.15f, 0.5f, 0.5f, 0.8695f}));
    EXPECT_EQ(f.CurrentName(), "initial");
}

TEST(ProgramBank, ABankWithoutSlotsRefusesEverySlotOperation)
{
    // With zero slots every slot operation fails, while NewBank and NewProgram still succeed.
    BankFixture f(0);
    const auto block = [&]
    {
        juce::MemoryBlock b;
        BankFixture::BlockFromText(EditedBankText(2), b);
        return b;
    }();
    EXPECT_FALSE(f.bank.LoadBank(block.getData(), block.getSize()));
    EXPECT_FALSE(f.bank.StoreCurrentSlot());
    EXPECT_FALSE(f.bank.StoreCurrentProgram(0, true));
    EXPECT_FALSE(f.bank.ActivateCurrentProgram(true));
    juce::MemoryBlock out;
    EXPECT_FALSE(f.bank.SaveBank(out));
    EXPECT_FALSE(f.bank.GetCurrentProgramBlob(out));
    EXPECT_FALSE(f.bank.ToggleCompare());
    EXPECT_FALSE(f.bank.SetProgramName(0, "x"));
    EXPECT_TRUE(NewBank(f.bank));
    EXPECT_TRUE(NewProgram(f.bank));
}

TEST(ProgramBank, FrozenFilesOfTodaysFormatLoad)
{
    // A host block that keeps the text's terminating zero and a stray byte, as older writers left it.
    BankFixture f;
    juce::MemoryBlock withZero;
    ASSERT_TRUE(CoreTestData("program_hazy_with_zero.vc2").loadFileAsData(withZero));
    // The trailing zero and stray byte after the text do not stop the block from loading.
    ASSERT_TRUE(f.bank.SetCurrentSlotData(withZero.getSize(), withZero.getData()));
    ASSERT_TRUE(f.bank.ActivateCurrentProgram(true));
    EXPECT_EQ(f.CurrentName(), "Hazy");
    EXPECT_EQ(f.table.GetValue(3), 1.0f);

    BankFixture g;
    juce::MemoryBlock bank;
    ASSERT_TRUE(CoreTestData("bank_edited.vc2").loadFileAsData(bank));
    ASSERT_TRUE(g.bank.LoadBank(bank.getData(), bank.getSize()));
    // The file's current program is 3, so Highpass reads 3/100.
    EXPECT_EQ(g.bank.GetCurrentIndex(), 3);
    EXPECT_EQ(g.Names()[15], "Edited 15");
    EXPECT_EQ(g.table.GetValue(0), 0.03f);
    // Saved again, it gives the same bytes.
    juce::MemoryBlock saved;
    ASSERT_TRUE(g.bank.SaveBank(saved));
    EXPECT_EQ(Bytes(saved), Bytes(bank));

    // Bank and program files are the same elements as text.
    for (const char* name : {"bank_file.xml", "program_file.xml"})
    {
        const auto element = ParseXmlText(CoreTestData(name).loadFileAsString());
        ASSERT_NE(element, nullptr) << name;
        juce::MemoryBlock block;
        // Each text file is converted to the same block format the host uses; the saved bank must
        // reproduce that block byte for byte.
        CopyXmlToBinaryTrimmed(*element, block);
        BankFixture h;
        if (element->hasTagName("Bank"))
        {
            ASSERT_TRUE(h.bank.LoadBank(block.getData(), block.getSize()));
            EXPECT_EQ(h.Names()[1], "Edited 1");
            juce::MemoryBlock saved;
            ASSERT_TRUE(h.bank.SaveBank(saved));
            EXPECT_EQ(Bytes(saved), Bytes(block));
        }
        else
        {
            ASSERT_TRUE(h.bank.SetCurrentSlotData(block.getSize(), block.getData()));
            ASSERT_TRUE(h.bank.ActivateCurrentProgram(true));
            EXPECT_EQ(h.CurrentName(), "Frail Picked Guitar");
            EXPECT_EQ(h.table.GetValue(0), 0.660000086f);
        }
    }
}

TEST(ProgramBank, DataParametersTravelAsIntegersOrEncodedText)
{
    // A table with one value, a 4-byte and a 3-byte data parameter.
    struct DataBank
    {
        // The table has one value parameter (0) and two data parameters: 1 holds 4 bytes and 2
        // holds 3 bytes with the default 7, 8, 9. The bank has two slots.
        DataBank()
        {
            table.AllocateParameters(1, 2);
            table.SetParameterName(0, "Mix");
            table.SetParameterName(1, "Mode");
            table.SetParameterName(2, "Blob");
            table.SetDataSize(1, 4);
            table.SetDataSize(2, 3);
            const uint8_t blobDefault[3] = {7, 8, 9};
            table.SetDataDefault(2, 3, blobDefault);
            bank.AllocateSlots(&table, nullptr, 2, nullptr, nullptr, nullptr, &errors);
        }
        std::vector<uint8_t> Blob() const
        {
            const auto* p = static_cast<const uint8_t*>(table.GetDataPointer(2));
            return std::vector<uint8_t>(p, p + 3);
        }
        CParameterManager table;
        CErrorState errors;
        CProgramBank bank;
    };

    DataBank source;
    const int mode = -123456;
    const uint8_t blob[3] = {0xff, 0x00, 0x41};
    source.table.SetParameterData(1, 4, &mode);
    source.table.SetParameterData(2, 3, blob);
    source.table.SetParameterValue(0, 0, 0.5f);
    juce::MemoryBlock block;
    ASSERT_TRUE(source.bank.GetCurrentProgramBlob(block));
    const auto element = ParseStateBlock(block.getData(), block.getSize());
    ASSERT_NE(element, nullptr);
    const auto* parameters = element->getChildByName("Parameters");
    ASSERT_NE(parameters, nullptr);
    // The 4-byte parameter is written as a signed decimal integer, and the 3-byte one in JUCE's
    // base64 form, which puts the byte count before a dot.
    EXPECT_EQ(parameters->getStringAttribute("Mode"), "-123456");
    juce::MemoryBlock expected(blob, 3);
    EXPECT_EQ(parameters->getStringAttribute("Blob"), expected.toBase64Encoding());

    DataBank target;
    ASSERT_TRUE(target.bank.SetCurrentSlotData(block.getSize(), block.getData()));
    ASSERT_TRUE(target.bank.ActivateCurrentProgram(true));
    // The negative integer survives the round trip through text and back.
    EXPECT_EQ(ReadIntData(target.table.GetDataPointer(1), 4), mode);
    EXPECT_EQ(target.Blob(), (std::vector<uint8_t>{0xff, 0x00, 0x41}));

    // Encoded text of another size, or a size that is no size at all, gives the default data.
    for (const char* text : {"2.AAA", "-1.AAAA", "2000000000.AAAA", "x.AAAA", "no dot"})
    {
        DataBank d;
        juce::MemoryBlock b;
        BankFixture::BlockFromText(ProgramText("P", "Mix=\"0.25\" Blob=\"" + juce::String(text) + "\""), b);
        ASSERT_TRUE(d.bank.SetCurrentSlotData(b.getSize(), b.getData()));
        ASSERT_TRUE(d.bank.ActivateCurrentProgram(true)) << text;
        EXPECT_EQ(d.Blob(), (std::vector<uint8_t>{7, 8, 9})) << text;
        EXPECT_EQ(d.table.GetValue(0), 0.25f);
    }
}
