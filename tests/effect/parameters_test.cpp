// The effect's parameters, texts, channels and constants as the core and hosts see them.

#include "effect_rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace etest;

namespace
{

// Reads a parameter's display text into a zeroed buffer of the manager's text length, so text that
// is never written comes back empty.
std::string Text(CParameterManager& table, int index)
{
    char buffer[CParameterManager::kTextLength] = {};
    table.GetParameterText(index, buffer);
    return buffer;
}

// Options for a rig whose graph is not built, for tests that only query the process.
EffectRig::Options Unbuilt()
{
    EffectRig::Options o;
    o.build = false;
    return o;
}

} // namespace

TEST(EffectParameters, NamesUnitsCurvesAndDefaults)
{
    EffectRig rig;
    CParameterManager& t = rig.parameters;
    // Seven automatable parameters and no data parameters.
    ASSERT_EQ(t.GetAutomatableCount(), 7);
    EXPECT_EQ(t.GetDataCount(), 0);

    struct Row
    {
        const char* name;
        const char* units;
        const char* displayCurve;
        float displayMin, displayMax, defaultValue;
    };
    // Voices is the only enum, with display range 0 to 4 for its five steps. Volume's default of
    // 0.8695 reads 0.00 dB (see DisplayTexts).
    const Row rows[] = {
        {"Highpass", "%", "linear", 0.0f, 100.0f, 0.0f},
        {"Lowpass", "%", "linear", 0.0f, 100.0f, 1.0f},
        {"Voices", "??", "enum", 0.0f, 4.0f, 0.0f},
        {"Detune", "%", "linear", 0.0f, 100.0f, 0.15f},
        {"Stereo", "%", "linear", 0.0f, 100.0f, 0.5f},
        {"Mix", "%", "linear", 0.0f, 100.0f, 0.5f},
        {"Volume", "dB", "logarithm", -40.0f, 6.0f, 0.86949998f},
    };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        char name[16] = {}, units[8] = {}, curve[32] = {};
        t.GetParameterName(i, name);
        t.GetParameterUnits(i, units);
        t.GetParameterCurveName(i, curve);
        EXPECT_STREQ(name, rows[i].name);
        EXPECT_STREQ(units, rows[i].units);
        EXPECT_STREQ(curve, rows[i].displayCurve);
        EXPECT_EQ(t.GetDisplayMinimum(i), rows[i].displayMin);
        EXPECT_EQ(t.GetDisplayMaximum(i), rows[i].displayMax);
        EXPECT_EQ(t.GetDefaultValue(i), rows[i].defaultValue);
        // Only Voices has a list of value names, five of them.
        EXPECT_EQ(rig.process.GetNumValues(i), i == CVLTProcess::kVoices ? 5 : 0);
    }
}

TEST(EffectParameters, EngineValuesFollowEachMapping)
{
    // (index, normalised, engine value computed from the parameter's curve and range)
    struct Case
    {
        int index;
        float normalised;
        float engineValue;
    };
    // Voices rounds four times the value to the nearest step, so 0.99 gives 3.96, which rounds to
    // 4. Detune 0.5 gives 0.15 + 1.35 * 0.25 = 0.4875 and Stereo 0.5 gives 10 * 0.25, so both are
    // squared. Volume 0.5 uses 0.5 cubed (0.125).
    const Case cases[] = {
        {0, 0.0f, -1.0f},   {0, 0.5f, 0.125f},
        {1, 1.0f, 1.25f},   {2, 0.25f, 1.0f},
        {2, 0.99f, 4.0f},   {2, 1.0f, 4.0f},
        {3, 0.5f, 0.4875f}, {3, 1.0f, 1.5f},
        {4, 1.0f, 10.0f},   {4, 0.5f, 2.5f},
        {5, 0.3f, 0.3f},    {6, 0.0f, 0.01f},
        {6, 1.0f, 2.0f},    {6, 0.5f, 0.01f + 1.99f * 0.125f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " at " << c.normalised);
        EffectRig rig;
        // Leave the value once so the next set notifies for every curve.
        rig.Set(c.index, c.normalised == 0.0f ? 1.0f : 0.0f);
        rig.changes.clear();
        rig.Set(c.index, c.normalised);
        // Exactly one change notification per set, carrying the engine value rather than the
        // normalised one.
        ASSERT_EQ(rig.changes.size(), 1u);
        EXPECT_EQ(rig.changes[0].index, c.index);
        EXPECT_NEAR(rig.changes[0].engineValue, c.engineValue, 1e-6f);
    }
}

TEST(EffectParameters, DisplayTexts)
{
    EffectRig rig;
    struct Case
    {
        int index;
        float normalised;
        const char* text;
    };
    // Voices texts count four voices per step, so 0.2 rounds to step 1 (8 Voices). Percentages
    // show two decimals, and Volume at 0.8695 reads 0.00 dB.
    const Case cases[] = {
        {2, 0.0f, "4 Voices"},   {2, 0.2f, "8 Voices"},   {2, 0.25f, "8 Voices"}, {2, 0.5f, "12 Voices"},
        {2, 0.75f, "16 Voices"}, {2, 0.99f, "20 Voices"}, {2, 1.0f, "20 Voices"}, {0, 0.5f, "50.00%"},
        {3, 0.15f, "15.00%"},    {6, 0.0f, "-40.00dB"},   {6, 0.8695f, "0.00dB"}, {6, 1.0f, "6.00dB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " at " << c.normalised);
        rig.Set(c.index, c.normalised);
        EXPECT_EQ(Text(rig.parameters, c.index), c.text);
    }
}

TEST(EffectParameters, VoicesTextsOnlyForValidSteps)
{
    EffectRig rig(Unbuilt());
    const char* expected[] = {"4 Voices", "8 Voices", "12 Voices", "16 Voices", "20 Voices"};
    for (int step = 0; step < 5; ++step)
    {
        char buffer[16] = {};
        rig.process.DescribeValueText(CVLTProcess::kVoices, step, buffer);
        EXPECT_STREQ(buffer, expected[step]);
    }
    // Other parameters and steps leave the buffer alone.
    for (auto [index, step] :
         {std::pair{2, 5}, std::pair{2, -1}, std::pair{0, 0}, std::pair{6, 1}, std::pair{7, 0}})
    {
        // Steps 5 and -1 lie outside Voices' five steps, indexes 0 and 6 have no value list, and 7
        // is past the seven parameters.
        char buffer[16] = "untouched";
        rig.process.DescribeValue(index, step, buffer);
        EXPECT_STREQ(buffer, "untouched") << index << " " << step;
    }
}

TEST(EffectParameters, ChannelsConstantsAndCommands)
{
    EffectRig rig(Unbuilt());
    // Fixed stereo input and output, sixteen programs, the core's timing constants, and accumulate
    // output off.
    EXPECT_EQ(rig.process.GetNumInputs(), 2);
    EXPECT_EQ(rig.process.GetNumOutputs(), 2);
    EXPECT_EQ(rig.process.GetNumPrograms(), 16);
    EXPECT_EQ(rig.process.GetMidiPositionGranularity(), 16);
    EXPECT_EQ(rig.process.GetBeatWrap(), 16);
    EXPECT_FALSE(rig.process.GetAccumulateOutput());

    EXPECT_TRUE(rig.process.DefineParameters());
    EXPECT_TRUE(rig.process.DefineChannels());
    // Both host channel lists name their channels "1" and "2" and mark each as part of a stereo
    // pair.
    for (CChannelNameList* list : {&rig.inputNames, &rig.outputNames})
    {
        ASSERT_EQ(list->GetCount(), 2);
        char name[CChannelNameList::kNameLength] = {};
        list->GetChannelName(0, name);
        EXPECT_STREQ(name, "1");
        list->GetChannelName(1, name);
        EXPECT_STREQ(name, "2");
        EXPECT_TRUE(list->IsStereoPair(0));
        EXPECT_TRUE(list->IsStereoPair(1));
    }

    // None of these command ids is handled, and program upgrade declines, here with a null
    // program.
    for (int id : {0, 100003, 100033, -1})
        EXPECT_FALSE(rig.process.HandleCommand(id, 0));
    EXPECT_FALSE(rig.process.UpgradeProgram(nullptr, 0, 1));
}

TEST(EffectParameters, UnconnectedProcessDefinesNothingAndStillSucceeds)
{
    // A process with no core attached: every define and build call must still report success, and
    // the later change calls need only return.
    CVLTProcess process;
    EXPECT_TRUE(process.DefineParameters());
    EXPECT_TRUE(process.DefineChannels());
    EXPECT_TRUE(process.BuildGraph(48000.0f));
    process.SetChannelConfiguration(2, 2);
    process.ParameterChanged(0, CVLTProcess::kVoices, 4.0f);
    process.ProgramChanged(nullptr);
}
