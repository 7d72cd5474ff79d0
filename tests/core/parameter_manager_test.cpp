/*
 * Tests CParameterManager, the table that stores each parameter's normalised value, maps it
 * through a curve to an engine value and a text, and notifies a listener of changes. Most tests
 * use TableFixture, which attaches a ChangeRecorder and lets EffectParameters define the table, so
 * each later SetParameterValue reaches the recorder. The other tests build a bare table with
 * AllocateParameters and set up one parameter by hand. Covered are value texts, engine curves,
 * when notifications fire, clamping, display curves and their inverse, cutting texts to their
 * fields, data parameters and linked parameters.
 */
#include "core_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct TableFixture
{
    TableFixture()
    {
        table.SetListener(&recorder);
        parameters.Define(table);
    }
    // Sets the value at position 0 and returns the parameter's text. The buffer is filled with 'x'
    // first, so the result only matches if GetParameterText writes its own terminator.
    std::string Text(int index, float value)
    {
        table.SetParameterValue(0, index, value);
        char text[CParameterManager::kTextLength];
        std::memset(text, 'x', sizeof(text));
        table.GetParameterText(index, text);
        return std::string(text);
    }
    EffectParameters parameters;
    ChangeRecorder recorder;
    // The table is declared after the recorder, so it is destroyed first and never outlives the
    // listener it points to.
    CParameterManager table;
};
} // namespace

TEST(ParameterManager, ValueTextsOfTheEffectsParameters)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Parameters 0 and 3 show a percentage, 6 shows decibels and 2 shows a voice count. The voice
    // cases put 0.2 and 0.25 in the second step, 0.5 in the third, and both 0.99 and 1.0 in the
    // last.
    const Case cases[] = {
        {0, 0.5f, "50.00%"},    {0, 0.0f, "0.00%"},     {3, 0.15f, "15.00%"},    {6, 0.0f, "-40.00dB"},
        {6, 0.8695f, "0.00dB"}, {6, 1.0f, "6.00dB"},    {2, 0.0f, "4 Voices"},   {2, 0.2f, "8 Voices"},
        {2, 0.25f, "8 Voices"}, {2, 0.5f, "12 Voices"}, {2, 0.75f, "16 Voices"}, {2, 0.99f, "20 Voices"},
        {2, 1.0f, "20 Voices"},
    };
    TableFixture f;
    for (const Case& c : cases)
        EXPECT_EQ(f.Text(c.index, c.value), c.text) << "parameter " << c.index << " at " << c.value;
}

TEST(ParameterManager, EngineValuesFollowTheMappingCurves)
{
    struct Case
    {
        int index;
        float value;
        double engine;
    };
    // Closed formulas of the curves: linear -1 + 2.25 v, squared 0.15 + 1.35 v^2, cubed 0.01 + 1.99 v^3.
    const Case cases[] = {
        {0, 0.5f, 0.125}, {3, 0.5f, 0.4875}, {6, 0.8695f, 0.01 + 1.99 * std::pow(0.8695, 3.0)},
        {6, 1.0f, 2.0},   {4, 0.5f, 2.5},    {5, 0.3f, 0.3},
        {2, 0.4f, 2.0},   {2, 1.0f, 4.0},
    };
    // Each case gets a fresh fixture, so its set is the first one on that table and must produce
    // exactly one notification.
    for (const Case& c : cases)
    {
        TableFixture f;
        f.table.SetParameterValue(7, c.index, c.value);
        ASSERT_EQ(f.recorder.changes.size(), 1u);
        EXPECT_EQ(f.recorder.changes[0].position, 7);
        EXPECT_EQ(f.recorder.changes[0].index, c.index);
        // Engine values are doubles computed from a float input, hence the tolerance. The reported
        // normalised value is the value as it was set.
        EXPECT_NEAR(f.recorder.changes[0].engineValue, c.engine, 2e-6) << "parameter " << c.index;
        EXPECT_FLOAT_EQ(f.recorder.changes[0].normalisedValue, c.value);
    }
    // This pins the cubed curve at 0.8695 to a literal: 0.8695 cubed is about 0.657369, times 1.99
    // plus 0.01 gives about 1.31816.
    TableFixture f;
    f.table.SetParameterValue(0, 6, 0.8695f);
    EXPECT_NEAR(f.recorder.changes.at(0).engineValue, 1.318163, 1e-6);
}

TEST(ParameterManager, NotifiesOnTheFirstSetAndOnRealChangesOnly)
{
    TableFixture f;
    f.table.SetParameterValue(0, 0, 0.0f); // equals the stored 0, still the first set
    ASSERT_EQ(f.recorder.changes.size(), 1u);
    // Setting the same value again is not a change and stays silent.
    f.table.SetParameterValue(0, 0, 0.0f);
    EXPECT_EQ(f.recorder.changes.size(), 1u);
    f.table.SetParameterValue(0, 0, 0.25f);
    EXPECT_EQ(f.recorder.changes.size(), 2u);

    // "enum": a value inside the same step is stored silently, a new step notifies.
    f.table.SetParameterValue(0, 2, 0.25f);
    ASSERT_EQ(f.recorder.changes.size(), 3u);
    // 0.3 lies in the same step as 0.25, so it is stored without a call. 0.4 moves to the next
    // step, whose engine value is 2.
    f.table.SetParameterValue(0, 2, 0.3f);
    EXPECT_EQ(f.recorder.changes.size(), 3u);
    EXPECT_FLOAT_EQ(f.table.GetValue(2), 0.3f);
    f.table.SetParameterValue(0, 2, 0.4f);
    ASSERT_EQ(f.recorder.changes.size(), 4u);
    EXPECT_FLOAT_EQ(f.recorder.changes.back().engineValue, 2.0f);

    // No listener call for an index that is not a parameter.
    f.table.SetParameterValue(0, 7, 0.5f);
    // Both indices lie outside the table, so neither may reach the listener.
    f.table.SetParameterValue(0, -1, 0.5f);
    EXPECT_EQ(f.recorder.changes.size(), 4u);
}

TEST(ParameterManager, ClampsEveryValueIncludingNonNumbers)
{
    struct Case
    {
        float value;
        float stored;
    };
    // NaN clamps to 0 and each infinity to its nearer bound. Every case starts from 0.5, so the
    // clamped value is always a change and is always reported.
    const Case cases[] = {
        {-0.5f, 0.0f},
        {1.7f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const Case& c : cases)
    {
        TableFixture f;
        f.table.SetParameterValue(0, 5, 0.5f);
        f.table.SetParameterValue(0, 5, c.value);
        EXPECT_EQ(f.table.GetValue(5), c.stored) << c.value;
        EXPECT_EQ(f.recorder.changes.back().normalisedValue, c.stored);
        // Whatever the input, the engine value must be a number, so a NaN input never reaches the
        // engine.
        EXPECT_FALSE(std::isnan(f.recorder.changes.back().engineValue));
    }
}

TEST(ParameterManager, DisplayCurvesAndTheirInverse)
{
    struct Case
    {
        int curve;
        float value;
        float display;
    };
    // Range 0..1: the display value is the curve of v; SetDisplayValue must give v back.
    const Case cases[] = {
        {pc_linear, 0.25f, 0.25f},  {pc_squared, 0.5f, 0.25f},   {pc_squareRoot, 0.25f, 0.5f},
        {pc_cubed, 0.5f, 0.125f},   {pc_cubeRoot, 0.125f, 0.5f}, {pc_logarithm, 0.75f, 0.75f},
        {pc_described, 0.6f, 0.6f},
    };
    // Each curve gets its own one-parameter table over 0..1. The value is moved to 0.9 before
    // SetDisplayValue, so the inverse has to compute v rather than leave the stored value as it
    // was.
    for (const Case& c : cases)
    {
        CParameterManager table;
        table.AllocateParameters(1, 0);
        table.SetParameterDisplay(0, "", c.curve, 0.0f, 1.0f, 3);
        table.SetParameterValue(0, 0, c.value);
        EXPECT_NEAR(table.GetDisplayValue(0), c.display, 1e-6) << "curve " << c.curve;
        table.SetParameterValue(0, 0, 0.9f);
        table.SetDisplayValue(0, c.display);
        EXPECT_NEAR(table.GetValue(0), c.value, 1e-6) << "curve " << c.curve;
    }

    CParameterManager table;
    table.AllocateParameters(2, 0);
    // pc_enum over 0..4 has five values, one per integer. Curve number 12 is no known curve, so it
    // has no values, displays 0 and is named null.
    table.SetParameterDisplay(0, nullptr, pc_enum, 0.0f, 4.0f, 0);
    table.SetParameterDisplay(1, nullptr, 12, 0.0f, 4.0f, 0);
    EXPECT_EQ(table.GetNumValues(0), 5);
    EXPECT_EQ(table.GetNumValues(1), 0);
    EXPECT_EQ(table.GetDisplayValue(1), 0.0f);
    char name[CParameterManager::kCurveNameLength] = {};
    table.GetParameterCurveName(1, name);
    EXPECT_STREQ(name, "null");
    table.GetParameterCurveName(0, name);
    EXPECT_STREQ(name, "enum");
}

TEST(ParameterManager, NegativeZeroNeverShows)
{
    struct Case
    {
        float value;
        int decimals;
        const char* text;
    };
    // Linear -1..1: v = 0.4999 displays -0.0002.
    const Case cases[] = {
        {0.4999f, 2, "0.00dB"}, {0.4999f, 3, "0.000dB"}, {0.4999f, 4, "-0.0002dB"},
        {0.25f, 2, "-0.50dB"},  {0.4f, 0, "0dB"},
    };
    // Over -1..1, v = 0.4999 is -0.0002. Rounded to 2 or 3 decimals it must print without a minus
    // sign, while 4 decimals keep the sign. In the same way, 0.4 gives -0.2, which prints as 0dB
    // with no decimals.
    for (const Case& c : cases)
    {
        CParameterManager table;
        table.AllocateParameters(1, 0);
        table.SetParameterDisplay(0, "dB", pc_linear, -1.0f, 1.0f, c.decimals);
        table.SetParameterValue(0, 0, c.value);
        char text[CParameterManager::kTextLength] = {};
        table.GetParameterText(0, text);
        EXPECT_STREQ(text, c.text) << c.value << " with " << c.decimals;
    }
}

TEST(ParameterManager, TextsAreCutToTheirFieldsOnCharacterBoundaries)
{
    CParameterManager table;
    table.AllocateParameters(1, 0);
    // 14 ASCII bytes and a 2-byte character: the character does not fit into 15 bytes.
    table.SetParameterName(0, "abcdefghijklmn\xc3\xa9xyz");
    // The units are cut to the units field, giving "units t". The value text 1000000.000000 takes
    // 14 characters, so only the first unit character still fits in the text field.
    table.SetParameterDisplay(0, "units too long", pc_linear, 0.0f, 1000000.0f, 6);
    char name[CParameterRecord::kNameLength];
    // Filled with 'x', so the expected name only matches if a terminator follows right after the
    // cut.
    std::memset(name, 'x', sizeof(name));
    table.GetParameterName(0, name);
    EXPECT_STREQ(name, "abcdefghijklmn");
    char units[CParameterRecord::kUnitsLength] = {};
    table.GetParameterUnits(0, units);
    EXPECT_STREQ(units, "units t");
    table.SetParameterValue(0, 0, 1.0f);
    char text[CParameterManager::kTextLength];
    std::memset(text, 'x', sizeof(text));
    table.GetParameterText(0, text);
    EXPECT_STREQ(text, "1000000.000000u");
}

TEST(ParameterManager, DataParametersAndIndexBounds)
{
    CParameterManager table;
    ASSERT_TRUE(table.AllocateParameters(2, 1));
    // Index 2 is the only data parameter. It takes a name, but range and display settings are
    // refused for it.
    EXPECT_TRUE(table.SetParameterName(2, "Blob"));
    EXPECT_FALSE(table.SetParameterRange(2, pc_linear, 0.0f, 1.0f));
    EXPECT_FALSE(table.SetParameterDisplay(2, "u", pc_linear, 0.0f, 1.0f, 0));
    // SetDataSize accepts only the data parameter's index.
    EXPECT_FALSE(table.SetDataSize(1, 4));
    ASSERT_TRUE(table.SetDataSize(2, 4));
    char name[CParameterRecord::kNameLength] = {};
    table.GetParameterName(2, name);
    EXPECT_STREQ(name, "Blob");
    // A normalised value set on a data parameter is not stored, so GetValue stays 0.
    table.SetParameterValue(0, 2, 0.5f);
    EXPECT_EQ(table.GetValue(2), 0.0f);

    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Data calls must use exactly the size that was set. 3 bytes for a 4-byte parameter fail and
    // leave the output buffer untouched.
    EXPECT_FALSE(table.SetParameterData(2, 3, bytes));
    ASSERT_TRUE(table.SetParameterData(2, 4, bytes));
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(table.GetParameterData(2, 3, out));
    EXPECT_EQ(out[0], 9);
    ASSERT_TRUE(table.GetParameterData(2, 4, out));
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    // The default data differs from what was just stored: its last byte is 0, not 4.
    EXPECT_TRUE(table.GetDefaultData(2, 4, out));
    EXPECT_EQ(out[3], 0);

    // Without data parameters the first index past the automatable ones is refused everywhere.
    CParameterManager plain;
    plain.AllocateParameters(2, 0);
    EXPECT_FALSE(plain.SetParameterName(2, "x"));
    EXPECT_EQ(plain.GetDataLength(2), 0);
}

TEST(ParameterManager, LinkedParameterFollowsItsSource)
{
    CParameterManager table;
    ChangeRecorder recorder;
    table.SetListener(&recorder);
    table.AllocateParameters(2, 0);
    table.SetParameterRange(1, pc_enum, 0.0f, 4.0f);
    table.SetParameterValue(0, 0, 0.25f);
    ASSERT_TRUE(table.LinkParameter(1, 0)); // the target takes the source's value: step 1
    EXPECT_FLOAT_EQ(table.GetValue(1), 0.25f);
    recorder.changes.clear();

    table.SetParameterValue(0, 0, 0.3f); // target stays in step 1: keeps its value
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].index, 0);
    EXPECT_FLOAT_EQ(table.GetValue(1), 0.25f);
    table.SetParameterValue(0, 0, 0.8f); // step 4
    // The three changes are index 0 at 0.3, then index 0 at 0.8 and finally index 1, so the source
    // is notified before its linked target.
    ASSERT_EQ(recorder.changes.size(), 3u);
    EXPECT_EQ(recorder.changes[2].index, 1);
    EXPECT_FLOAT_EQ(recorder.changes[2].engineValue, 4.0f);
    // Unlinking here is called with the source index. Afterwards the target keeps 0.8, the last
    // value it followed.
    ASSERT_TRUE(table.UnlinkParameter(0));
    table.SetParameterValue(0, 0, 0.1f);
    EXPECT_FLOAT_EQ(table.GetValue(1), 0.8f);
}
