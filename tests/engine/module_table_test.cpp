#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include "engine/module/kzf_module_table.h"

#include <gtest/gtest.h>

#include <random>

using namespace qtest;

namespace
{
constexpr int kEnd = 0, kHold = 1, kLinear = 2, kCurve = 3;

struct Point
{
    int type;
    float duration, level, shape;
};

CEvent PointEvent(int type, int index, const Point& p)
{
    CEvent e = ModuleEvent(type, ct_post, 1, static_cast<float>(index), p.type);
    e.mArg1Float = p.duration;
    e.mArg2Float = p.level;
    e.mArg3 = p.shape;
    return e;
}

// A table at a 1 kHz rate (one sample per ms) on host output 0.
struct Table
{
    explicit Table(std::initializer_list<Point> points, float rate = 1000.0f) : g(mt_table, {}, 1, rate)
    {
        int i = 0;
        for (const Point& p : points)
            Set(i++, p);
    }
    void Set(int i, const Point& p) { g.f.Apply(PointEvent(et_setTablePoint, i, p)); }
    void Gate(bool on) { g.Send(et_setGate, 0.0f, on ? 1 : 0); }
    void Sustain(int i, bool flag) { g.Send(et_setTableSustainPoint, static_cast<float>(i), flag ? 1 : 0); }
    Channel Run(int n, int block = 256) { return g.f.RunBlocks(n, block)[0]; }
    CModule_Table* Module() { return dynamic_cast<CModule_Table*>(g.Module()); }
    ModuleGraph g;
};
} // namespace

TEST(TableModule, RampHoldAndEnd)
{
    Table t({{kLinear, 1000, 1.0f, 0}, {kHold, 500, 1.0f, 0}, {kEnd, 0, 0, 0}});
    t.Gate(true);
    Channel out = t.Run(1000);
    for (int k = 0; k < 1000; ++k) // trails the line by one step per run (four runs of 256)
        ASSERT_NEAR(out[k], k / 1000.0, 0.005) << k;
    out = t.Run(512, 128);
    for (int k = 0; k < 500; ++k)
        ASSERT_EQ(out[k], 1.0f) << k;
    for (int k = 500; k < 512; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    t.Run(128, 128);
    EXPECT_TRUE(t.g.Flags().mSilent); // ended

    // A sub-block inside the hold point is one constant.
    t.Gate(true);
    t.Run(1024, 128);
    t.Gate(true);
    t.Run(1024);
    t.Run(128, 128);
    EXPECT_EQ(t.g.Flags(), (OutFlags{false, true, false}));
}

TEST(TableModule, SustainLoopRepeatsUntilGateOff)
{
    Table t({{kLinear, 100, 1.0f, 0}, {kLinear, 100, 0.0f, 0}, {kLinear, 100, -1.0f, 0}, {kEnd, 0, 0, 0}});
    t.Sustain(1, true);  // release at 2
    t.Sustain(0, false); // loop back to 0
    t.Gate(true);
    Channel out = t.Run(1000, 50);
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        EXPECT_NEAR(out[cycle * 200 + 99], 1.0f, 0.03) << cycle;
        EXPECT_NEAR(out[cycle * 200 + 199], 0.0f, 0.03) << cycle;
    }
    t.Gate(false);
    out = t.Run(200, 50);
    EXPECT_NEAR(out[99], -1.0f, 0.03);
    EXPECT_EQ(out[150], 0.0f);
    EXPECT_TRUE(t.g.Flags().mSilent);

    // Without a sustain point a gate off restarts at point 0, released.
    Table r({{kHold, 10, 0.5f, 0}, {kHold, 10, 0.25f, 0}, {kEnd, 0, 0, 0}});
    r.Gate(true);
    r.Run(5);
    r.Gate(false);
    out = r.Run(30, 30);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[10], 0.25f);
    EXPECT_EQ(out[20], 0.0f);
}

TEST(TableModule, CurveShapesBendTheWay)
{
    for (float shape : {0.25f, 0.5f, 0.75f})
    {
        Table t({{kCurve, 1000, 1.0f, shape}, {kHold, 100, 1.0f, 0}});
        t.Gate(true);
        Channel out = t.Run(1000);
        // Through (1 - shape of the time, shape of the way); straight at 0.5.
        EXPECT_NEAR(out[static_cast<int>((1 - shape) * 1000)], shape, 0.01) << shape;
        const double exponent = std::log(shape) / std::log(1.0 - shape);
        for (int k = 0; k < 1000; k += 37)
            ASSERT_NEAR(out[k], std::pow(k / 1000.0, exponent), 0.02) << shape << " " << k;
    }
}

TEST(TableModule, TempoSyncCountsThousandthsOfABeat)
{
    Table t({{kHold, 1000, 0.5f, 0}, {kEnd, 0, 0, 0}});
    t.g.Send(et_setTableTempoSync, 0.0f, 1);
    t.g.f.Stream().SetTempo(120.0f);
    t.Gate(true);
    Channel out = t.Run(600, 100);
    EXPECT_EQ(out[499], 0.5f);
    EXPECT_EQ(out[500], 0.0f);
}

TEST(TableModule, EditingWhilePlaying)
{
    // Deleting the present point moves back one point and its duration in time.
    Table t({{kHold, 100, 0.1f, 0}, {kHold, 100, 0.2f, 0}, {kHold, 100, 0.3f, 0}, {kEnd, 0, 0, 0}});
    t.Gate(true);
    t.Run(150, 50); // in point 1 at 150 ms
    t.g.f.Apply(PointEvent(et_deleteTablePoint, 1, {}));
    EXPECT_EQ(t.Module()->GetPoint(1).mValue, 0.3f);
    EXPECT_EQ(t.Module()->GetPoint(2).mType, kEnd);
    EXPECT_EQ(t.Module()->GetPoint(2).mStart, 200.0f);
    Channel out = t.Run(200, 50);
    EXPECT_EQ(out[0], 0.2f); // the level held; position 50 in point 0
    EXPECT_EQ(out[50], 0.3f);
    EXPECT_EQ(out[150], 0.0f);

    // Inserting at 0 into a full table loses point 127 and shifts every start.
    Table full({});
    for (int i = 0; i < 128; ++i)
        full.Set(i, {kHold, 10, static_cast<float>(i), 0});
    full.g.f.Apply(PointEvent(et_insertTablePoint, 0, {kLinear, 7, 9.0f, 0}));
    EXPECT_EQ(full.Module()->GetPoint(0).mType, kLinear);
    EXPECT_EQ(full.Module()->GetPoint(127).mValue, 126.0f);
    EXPECT_EQ(full.Module()->GetPoint(1).mStart, 7.0f);
    EXPECT_EQ(full.Module()->GetPoint(127).mStart, 7.0f + 126 * 10.0f);
}

// Edits that move or replace the point being played, while a linear or curve point plays: the output
// goes on from the level it has reached, without NaN and without a jump (each table ends on a hold at
// the level its edited curve reaches).
TEST(TableModule, EditsWhileACurvePlaysKeepTheOutputFiniteAndContinuous)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Point> points;
        int before; // ms played before the edit
        int event;
        int index;
        Point edit;
    };
    // clang-format off
    const Case cases[] = {
        {"delete the point before a curve that has just begun",
         {{kHold, 100, 0.0f, 0}, {kCurve, 1000, 1.0f, 0.6f}, {kHold, 100, 1.0f, 0}},
         150, et_deleteTablePoint, 0, {}},
        {"delete a playing curve after another curve",
         {{kCurve, 500, 0.5f, 0.4f}, {kCurve, 500, 1.0f, 0.6f}, {kHold, 100, 0.5f, 0}},
         700, et_deleteTablePoint, 1, {}},
        {"delete a playing linear point after a curve",
         {{kCurve, 500, 0.5f, 0.4f}, {kLinear, 500, 1.0f, 0}, {kHold, 100, 0.5f, 0}},
         600, et_deleteTablePoint, 1, {}},
        {"insert before the curve that plays",
         {{kCurve, 100, 0.2f, 0.6f}, {kCurve, 1000, 1.0f, 0.4f}, {kHold, 100, 1.0f, 0}},
         150, et_insertTablePoint, 0, {kHold, 200, 0.2f, 0}},
        {"insert a curve at the playing index",
         {{kLinear, 100, 0.2f, 0}, {kLinear, 1000, 1.0f, 0}, {kHold, 100, 1.0f, 0}},
         300, et_insertTablePoint, 1, {kCurve, 1000, 0.0f, 0.6f}},
        {"move the curve that plays to later",
         {{kHold, 100, 0.0f, 0}, {kCurve, 1000, 1.0f, 0.6f}, {kHold, 100, 1.0f, 0}},
         300, et_setTablePoint, 0, {kHold, 400, 0.0f, 0}},
        {"move the curve that plays to earlier",
         {{kHold, 300, 0.0f, 0}, {kCurve, 1000, 1.0f, 0.4f}, {kHold, 100, 1.0f, 0}},
         400, et_setTablePoint, 0, {kHold, 50, 0.0f, 0}},
        {"turn the playing linear point into a curve",
         {{kLinear, 1000, 1.0f, 0}, {kHold, 100, 1.0f, 0}},
         300, et_setTablePoint, 0, {kCurve, 1000, 1.0f, 0.6f}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        Table t(c.points);
        t.Gate(true);
        Channel out = t.Run(c.before, 50);
        t.g.f.Apply(PointEvent(c.event, c.index, c.edit));
        const Channel after = t.Run(2500, 50);
        out.insert(out.end(), after.begin(), after.end());
        // The fastest of these curves rises by 1 over 1000 ms at 1 kHz, its steepest 16-sample chunk
        // by about 0.1 (0.016 to the power 0.56); an end point drops to 0 at once.
        std::size_t bad = 0;
        for (std::size_t k = 1; k < out.size() && bad == 0; ++k)
            if (!std::isfinite(out[k]) || (out[k] != 0.0f && !(std::fabs(out[k] - out[k - 1]) <= 0.02f)))
                bad = k;
        EXPECT_EQ(bad, 0u) << c.what << ": " << out[bad - 1] << " then " << out[bad];
        EXPECT_EQ(out.back(), 0.0f) << c.what; // and it still reaches its end
    }
}

TEST(TableModule, ReportsReleaseAndEndOfItsVoice)
{
    EngineFixture f(1000.0f);
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, mt_table, 20);
    f.Add(ct_post, kTestRecorderType, 1);
    f.Connect(ct_post, 1, 0, 5, 20);
    f.BindOutput(0, 1);
    CAudioStream& s = f.Stream();
    CEvent alloc = MakeTestEvent(et_allocateVoice, ct_null, 0);
    alloc.mVoiceId = 2;
    f.Apply(alloc);
    const auto voice = [](CEvent e)
    {
        e.mChainType = ct_voice;
        e.mModuleId = 20;
        e.mVoiceId = 2;
        return e;
    };
    f.Apply(voice(PointEvent(et_setTablePoint, 0, {kHold, 10, 1.0f, 0})));
    f.Apply(voice(PointEvent(et_setTablePoint, 1, {kHold, 30, 0.5f, 0})));
    f.Apply(voice(ModuleEvent(et_setTableSustainPoint, ct_voice, 20, 0.0f, 1)));
    f.Apply(voice(ModuleEvent(et_setVoiceControl, ct_voice, 20, 0.0f, 1)));
    f.Apply(voice(ModuleEvent(et_setGate, ct_voice, 20, 0.0f, 1)));
    f.Run(64);
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_active);
    f.Apply(voice(ModuleEvent(et_setGate, ct_voice, 20, 0.0f, 0)));
    f.Run(16);
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_released);
    f.Run(16); // 30 ms of release run out in this block ...
    f.Run(16); // ... and the next Prepare ends the voice
    EXPECT_FALSE(s.GetChain(5)->IsEnabled());
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_free);
}

// Indexes outside the table, points shortened while they play, loops of zero length and curve shapes
// of 0 must neither hang the audio thread nor write outside the table or write NaN.
TEST(TableModule, BadEditsAreSafe)
{
    Table t({{kHold, 1000, 0.5f, 0}, {kEnd, 0, 0, 0}});
    for (float index : {128.0f, -1.0f, 1e9f, std::nanf("")})
        for (int type : {et_setTablePoint, et_insertTablePoint, et_deleteTablePoint})
        {
            CEvent e = PointEvent(type, 0, {kHold, 10, 9.0f, 0});
            e.mValue = index;
            t.g.f.Apply(e);
        }
    EXPECT_EQ(t.Module()->GetPoint(0).mValue, 0.5f); // NaN reads as index 0 and is refused as well
    EXPECT_EQ(t.Module()->GetPoint(1).mType, kEnd);
    t.Sustain(127, true); // would release at 128: ignored
    t.Gate(true);
    t.Run(100);
    t.Gate(false);
    EXPECT_TRUE(AllNumbers(t.Run(100)));

    // Shortened behind the position while it plays.
    Table s({{kHold, 1000, 0.5f, 0}, {kHold, 1000, 0.25f, 0}, {kEnd, 0, 0, 0}});
    s.Gate(true);
    s.Run(500);
    s.Set(0, {kHold, 100, 0.5f, 0}); // point 1 now runs from 100 to 1100
    Channel out = s.Run(700, 100);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[599], 0.25f);
    EXPECT_EQ(out[600], 0.0f);

    // A sustain loop of points without length.
    Table z({{kHold, 0, 0.5f, 0}, {kLinear, 0, 1.0f, 0}, {kEnd, 0, 0, 0}});
    z.Sustain(1, true);
    z.Gate(true);
    out = z.Run(512);
    EXPECT_TRUE(AllNumbers(out));
    EXPECT_EQ(out[511], 0.5f);

    // Curve shapes 0 and 1 give finite levels.
    for (float shape : {0.0f, 1.0f, -3.0f, std::nanf("")})
    {
        Table c({{kCurve, 100, 1.0f, shape}, {kHold, 100, 1.0f, 0}});
        c.Gate(true);
        out = c.Run(200, 64);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x)) << shape;
    }
}

TEST(TableModule, RandomEditsWithHostileNumbersNeverHangOrGiveNaN)
{
    std::mt19937 random(17);
    const std::vector<float> hostile = HostileValues();
    const auto pick = [&]() -> float
    {
        if (random() % 3 == 0)
            return hostile[random() % hostile.size()];
        return static_cast<float>(random() % 2000) - 500.0f;
    };
    Table t({}, 44100.0f);
    for (int round = 0; round < 300; ++round)
    {
        const int kinds[] = {et_setTablePoint,        et_insertTablePoint,  et_deleteTablePoint, et_setGate,
                             et_setTableSustainPoint, et_setTableTempoSync, et_clearTable,       et_setValue};
        const int type = kinds[random() % 8];
        CEvent e = PointEvent(type, 0, {static_cast<int>(random() % 5), pick(), pick(), pick() / 100.0f});
        e.mValue = random() % 4 == 0 ? pick() : static_cast<float>(random() % 8);
        if (type == et_setGate || type == et_setTableSustainPoint || type == et_setTableTempoSync)
            e.mIntValue = static_cast<int>(random() % 2);
        t.g.f.Apply(e);
        ASSERT_TRUE(AllNumbers(t.Run(64 + random() % 300, 100))) << round;
    }
}
