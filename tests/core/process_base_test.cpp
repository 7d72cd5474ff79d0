/*
 * Tests three core pieces: the process base class, the value helpers, and the channel name list.
 * The first test connects a subclass to a parameter table and checks that the table then asks the
 * connected process for the text of enum values. The other tests cover the unconnected base
 * class's defaults, the rescaling of stored step values inside XML parameter elements, the numeric
 * and text helpers, and name truncation and index bounds in the channel list. Each test builds its
 * own table and process, so the tests share no state.
 */
#include "core_fixtures.h"

#include "core/ChannelNameList.h"
#include "core/ValueFunctions.h"
#include "core/VLTProcessBase.h"

#include <gtest/gtest.h>

namespace
{
// Only DescribeValue is overridden, so the first test can tell whether text requests for a
// parameter reach the connected process.
class VoicesProcess : public CVLTProcessBase
{
public:
    void DescribeValue(int index, int valueIndex, char* buffer) override
    {
        // Only parameter 0 gets text; any other index leaves the buffer as it was. The 16 matches
        // the size of the callers' buffers.
        if (index == 0)
            std::snprintf(buffer, 16, "step %d", valueIndex);
    }
};
} // namespace

TEST(VLTProcessBase, ConnectMakesTheProcessTheDescriber)
{
    CParameterManager table;
    table.AllocateParameters(2, 0);
    table.SetParameterDisplay(0, nullptr, pc_enum, 0.0f, 4.0f, 0);
    VoicesProcess process;
    CChannelNameList inputs, outputs;
    ASSERT_TRUE(process.Connect(&table, nullptr, &inputs, &outputs, nullptr));
    // The enum runs from 0 to 4, so a value of 0.5 is step 0.5 * 4 = 2, and the table's text for
    // it must come from VoicesProcess as "step 2".
    table.SetParameterValue(0, 0, 0.5f);
    char text[16] = {};
    table.GetParameterText(0, text);
    EXPECT_STREQ(text, "step 2");
    // The range 0..4 holds five values. Parameter 1 was given no enum display, so it has none.
    EXPECT_EQ(process.GetNumValues(0), 5);
    EXPECT_EQ(process.GetNumValues(1), 0);
    // The comma operator first lets DescribeValueText fill text, then yields text for the
    // comparison.
    EXPECT_STREQ((process.DescribeValueText(0, 3, text), text), "step 3");
}

TEST(VLTProcessBase, BaseDefaults)
{
    CVLTProcessBase process;
    EXPECT_EQ(process.GetNumInputs(), 0);
    EXPECT_EQ(process.GetNumOutputs(), 0);
    EXPECT_EQ(process.GetNumPrograms(), 0);
    EXPECT_EQ(process.GetMidiPositionGranularity(), 1);
    EXPECT_EQ(process.GetBeatWrap(), 16);
    EXPECT_FALSE(process.GetAccumulateOutput());
    EXPECT_TRUE(process.DefineParameters());
    EXPECT_TRUE(process.DefineChannels());
    EXPECT_TRUE(process.BuildGraph(0.0f));
    EXPECT_FALSE(process.HandleCommand(100003, 0));
    juce::XmlElement program("Program");
    EXPECT_FALSE(process.UpgradeProgram(&program, 0, 1));
    // Without Connect there is no table to ask, so the value count is 0 and DescribeValue leaves
    // the buffer unchanged.
    EXPECT_EQ(process.GetNumValues(0), 0) << "unconnected";
    char text[16] = "untouched";
    process.DescribeValue(0, 0, text);
    EXPECT_STREQ(text, "untouched");
}

TEST(VLTProcessBase, RescaleStepParameter)
{
    struct Case
    {
        const char* stored;
        float rescaled;
    };
    // Each case pairs a stored fraction of the 5-step range (0..4) with its place in the 9-step
    // range (0..8). For example, 0.5 is step 2 and becomes 2/8 = 0.25, 1 is step 4 and becomes 4/8
    // = 0.5, and 0.99 also lands on step 4.
    const Case cases[] = {{"0.5", 0.25f}, {"1", 0.5f}, {"0", 0.0f}, {"0.99", 0.5f}};
    CParameterManager table;
    EffectParameters parameters;
    parameters.Define(table);
    CVLTProcessBase process;
    process.Connect(&table, nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases)
    {
        juce::XmlElement element("Parameters");
        element.setAttribute("Voices", c.stored);
        ASSERT_TRUE(process.RescaleStepParameter(&element, 2, 5, 9));
        EXPECT_FLOAT_EQ(static_cast<float>(element.getDoubleAttribute("Voices")), c.rescaled) << c.stored;
    }
    juce::XmlElement element("Parameters");
    element.setAttribute("Voices", "0.5");
    // The remap moves each step by 4: 0.5 is step 2, which becomes step 6, and 6/8 = 0.75.
    ASSERT_TRUE(process.RemapStepParameter(&element, 2, 5, 9, [](int step) { return step + 4; }));
    EXPECT_FLOAT_EQ(static_cast<float>(element.getDoubleAttribute("Voices")), 0.75f);
    EXPECT_FALSE(process.RescaleStepParameter(&element, 3, 5, 9)) << "no Detune attribute";
}

TEST(ValueFunctions, Table)
{
    // StepIndex examples on 0..4: 1.0 gives 4, 0.5 gives 2, and 0.19 gives 0. StepToValue(1, 4)
    // gives 1/4.
    EXPECT_EQ(StepIndex(1.0f, 0, 4), 4);
    EXPECT_EQ(StepIndex(0.5f, 0, 4), 2);
    EXPECT_EQ(StepIndex(0.19f, 0, 4), 0);
    EXPECT_FLOAT_EQ(StepToValue(1, 4), 0.25f);
    EXPECT_FLOAT_EQ(ToBipolar64(32.0f), -0.5f);
    EXPECT_FLOAT_EQ(ToScale64(32.0f), 0.5f);
    const int data = 0x01020304;
    // ReadIntData returns the integer only for a 4-byte size; a size of 3 or a null pointer both
    // give 0.
    EXPECT_EQ(ReadIntData(&data, 4), data);
    EXPECT_EQ(ReadIntData(&data, 3), 0);
    EXPECT_EQ(ReadIntData(nullptr, 4), 0);
    int stored = 0;
    StoreInt(&stored, 9);
    EXPECT_EQ(stored, 9);

    char buffer[8] = "keep";
    // CopyText leaves the buffer alone when the source is null. Otherwise it copies at most size -
    // 1 bytes and never splits a multi-byte UTF-8 character.
    CopyText(buffer, nullptr, 8);
    EXPECT_STREQ(buffer, "keep");
    CopyText(buffer, "abcdefghij", 8);
    EXPECT_STREQ(buffer, "abcdefg");
    // Here the 6 bytes plus 2 more would need 9 with the terminator, so the whole character is
    // dropped rather than cut in half.
    CopyText(buffer, "abcdef\xc3\xa9", 8); // 6 bytes and a 2-byte character
    EXPECT_STREQ(buffer, "abcdef");
    CopyText(buffer, "ab\xc3\xa9", 8);
    EXPECT_STREQ(buffer, "ab\xc3\xa9");
}

TEST(ChannelNameList, NamesAndStereoPairs)
{
    CChannelNameList list;
    ASSERT_TRUE(list.AddChannel("1"));
    // A 70-byte name is cut to 63 bytes plus the terminator, and a null name is stored as an empty
    // one; both adds still succeed.
    ASSERT_TRUE(list.AddChannel(std::string(70, 'n').c_str()));
    ASSERT_TRUE(list.AddChannel(nullptr));
    EXPECT_EQ(list.GetCount(), 3);
    char name[CChannelNameList::kNameLength] = "untouched";
    list.GetChannelName(1, name);
    EXPECT_EQ(std::string(name), std::string(63, 'n'));
    list.GetChannelName(2, name);
    EXPECT_STREQ(name, "");
    std::strcpy(name, "untouched");
    // Index 3 (one past the last) and -1 are out of range, so both calls leave the buffer
    // untouched.
    list.GetChannelName(3, name);
    list.GetChannelName(-1, name);
    EXPECT_STREQ(name, "untouched");
    // Channel 0 starts a stereo pair; the out-of-range index 3 and -1 do not.
    EXPECT_TRUE(list.IsStereoPair(0));
    EXPECT_FALSE(list.IsStereoPair(3));
    EXPECT_FALSE(list.IsStereoPair(-1));
    EXPECT_STREQ(CChannelNameList::GetMidiInputPortName(), "Quorvane Midi Input");
}
