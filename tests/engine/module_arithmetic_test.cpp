/*
 * Checks the arithmetic modules (two-input add, subtract and divide, four-input add, and copy) and
 * the compare module. Each case wires Feed inputs into a single-module ModuleGraph, sends a value
 * and runs blocks. Every output sample is compared with an independent formula, along with the
 * silent, constant and audio-rate flags. Further tests cover self-feedback, inputs from disabled
 * chains, which events each type accepts, the comparison operators, and hostile values that must
 * never give NaN.
 */
#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qtest;

namespace
{
// Flag order is silent, constant, audio-rate; every silent output is also flagged constant.
constexpr OutFlags kSilent{true, true, false};
constexpr OutFlags kConstant{false, true, false};
constexpr OutFlags kAudio{false, false, true};
// Silence and the audio-rate flag are decided apart: a silent output of an audio-rate input keeps both.
constexpr OutFlags kSilentAudio{true, true, true};

using Formula = std::function<float(float a, float b, float value)>;

// Reference division: a divisor within 1e-6 of zero gives 0 instead of a quotient, the rule the
// divide module must match.
float Quotient(float a, float b)
{
    return std::fabs(b) <= 1e-6f ? 0.0f : a / b;
}
} // namespace

TEST(ArithmeticModules, EachFormGivesItsNumbersAndFlags)
{
    const Channel wa = TestWave(300);
    Channel wb = TestWave(320);
    // B is the same test wave shifted by 20 samples, so A and B differ sample by sample.
    wb.erase(wb.begin(), wb.begin() + 20);
    wb[7] = 1e-6f;   // a divisor at the tolerance: 0
    wb[8] = 1.1e-6f; // just outside: the quotient
    // Each formula takes the A sample, the B sample and the sent value. The value stands in for an
    // unconnected input: plusValue for a missing B, valueMinus for a missing A.
    const Formula plusValue = [](float a, float, float v) { return a + v; };
    const Formula sum = [](float a, float b, float) { return a + b; };
    const Formula minusValue = [](float a, float, float v) { return a - v; };
    const Formula valueMinus = [](float, float b, float v) { return v - b; };
    const Formula difference = [](float a, float b, float) { return a - b; };
    const Formula overValue = [](float a, float, float v) { return Quotient(a, v); };
    const Formula valueOver = [](float, float b, float v) { return Quotient(v, b); };
    const Formula quotient = [](float a, float b, float) { return Quotient(a, b); };
    struct Case
    {
        const char* name;
        int type;
        Feed a;
        Feed b;
        float value;
        Formula formula;
        OutFlags flags;
    };
    // Worked: adding 5e-7 to silence still counts as silent, while adding 0.5 makes the output
    // constant. Dividing a wave by a value of 0 is silent, yet it keeps the audio-rate flag of its
    // input.
    const Case cases[] = {
        {"add: wave + value", mt_2add, Feed::Wave(wa), Feed::Unconnected(), 0.75f, plusValue, kAudio},
        {"add: silent + tiny value is silent", mt_2add, Feed::Quiet(), Feed::Unconnected(), 5e-7f, plusValue,
         kSilent},
        {"add: silent + value is constant", mt_2add, Feed::Quiet(), Feed::Unconnected(), 0.5f, plusValue,
         kConstant},
        {"add: nothing connected gives the value",
         mt_2add,
         {},
         Feed::Unconnected(),
         -2.0f,
         plusValue,
         kConstant},
        {"add: two waves", mt_2add, Feed::Wave(wa), Feed::Wave(wb), 9.0f, sum, kAudio},
        {"add: silent A copies B", mt_2add, Feed::Quiet(), Feed::Wave(wb), 9.0f, sum, kAudio},
        {"add: silent B copies A", mt_2add, Feed::Wave(wa), Feed::Quiet(), 9.0f, sum, kAudio},
        {"add: constant + wave", mt_2add, Feed::Of(1.5f), Feed::Wave(wb), 9.0f, sum, kAudio},
        {"add: two constants", mt_2add, Feed::Of(1.5f), Feed::Of(-0.25f), 9.0f, sum, kConstant},
        {"add: two silences", mt_2add, Feed::Quiet(), Feed::Quiet(), 9.0f, sum, kSilent},
        {"subtract: wave - value", mt_2subtract, Feed::Wave(wa), Feed::Unconnected(), 0.75f, minusValue,
         kAudio},
        {"subtract: wave - tiny value copies",
         mt_2subtract,
         Feed::Wave(wa),
         {},
         5e-7f,
         [](float a, float, float) { return a; },
         kAudio},
        {"subtract: value - wave", mt_2subtract, Feed::Unconnected(), Feed::Wave(wb), 2.0f, valueMinus,
         kAudio},
        {"subtract: value - silence", mt_2subtract, Feed::Unconnected(), Feed::Quiet(), 2.0f, valueMinus,
         kConstant},
        {"subtract: nothing connected, value 0", mt_2subtract, {}, {}, 0.0f, valueMinus, kSilent},
        {"subtract: two waves", mt_2subtract, Feed::Wave(wa), Feed::Wave(wb), 9.0f, difference, kAudio},
        {"subtract: constants", mt_2subtract, Feed::Of(3.0f), Feed::Of(0.5f), 9.0f, difference, kConstant},
        {"divide: wave / value", mt_2divide, Feed::Wave(wa), Feed::Unconnected(), 4.0f, overValue, kAudio},
        {"divide: wave / 0 is silent", mt_2divide, Feed::Wave(wa), Feed::Unconnected(), 0.0f, overValue,
         kSilentAudio},
        {"divide: value / wave", mt_2divide, Feed::Unconnected(), Feed::Wave(wb), 3.0f, valueOver, kAudio},
        {"divide: nothing connected is silent", mt_2divide, {}, {}, 3.0f, valueOver, kSilent},
        {"divide: two waves, small divisors", mt_2divide, Feed::Wave(wa), Feed::Wave(wb), 9.0f, quotient,
         kAudio},
        {"divide: constant by tiny constant is 0", mt_2divide, Feed::Of(3.0f), Feed::Of(5e-7f), 9.0f,
         quotient, kConstant},
        {"divide: silent divisor", mt_2divide, Feed::Wave(wa), Feed::Quiet(), 9.0f, quotient, kSilentAudio},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModuleGraph g(c.type, {c.a, c.b});
        g.Send(et_setValue, c.value);
        // Odd block sizes cross the sub-block boundaries of the loops.
        Channel out = g.f.RunBlocks(300, 77)[0];
        EXPECT_EQ(g.Flags(), c.flags);
        for (int i = 0; i < 300; ++i)
        {
            float expected = c.formula(c.a.At(i), c.b.At(i), c.value);
            // Where a case expects silence, the formula's result is replaced by 0, so every sample
            // must be exactly 0.
            if (c.flags.mSilent)
                expected = 0.0f;
            // ASSERT_FLOAT_EQ allows a difference of a few units in the last place, covering
            // rounding in the module's own arithmetic.
            ASSERT_FLOAT_EQ(out[i], expected) << "sample " << i;
        }
    }
}

TEST(ArithmeticModules, FourAddSumsConstantAndVaryingInputs)
{
    const Channel w1 = TestWave(256);
    Channel w3 = TestWave(300);
    // w3 is the wave shifted by 44 samples, so the two varying inputs differ.
    w3.erase(w3.begin(), w3.begin() + 44);
    struct Case
    {
        const char* name;
        Feed in[4];
        OutFlags flags;
    };
    const Case cases[] = {
        {"two constants, two waves",
         {Feed::Of(0.5f), Feed::Wave(w1), Feed::Of(-2.0f), Feed::Wave(w3)},
         kAudio},
        {"all waves", {Feed::Wave(w1), Feed::Wave(w3), Feed::Wave(w1), Feed::Wave(w3)}, kAudio},
        {"one wave", {{}, {}, Feed::Wave(w1), Feed::Of(1.0f)}, kAudio},
        {"all constant", {Feed::Of(1), Feed::Of(2), Feed::Of(3), Feed::Of(4)}, kConstant},
        {"all silent", {Feed::Quiet(), {}, Feed::Quiet(), {}}, kSilent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModuleGraph g(mt_4add, {c.in[0], c.in[1], c.in[2], c.in[3]});
        Channel out = g.f.RunBlocks(256, 100)[0];
        EXPECT_EQ(g.Flags(), c.flags);
        for (int i = 0; i < 256; ++i)
        {
            // The reference sum is computed in double and compared within 1e-5, so the module's
            // float rounding need not follow a particular addition order.
            const double expected = double(c.in[0].At(i)) + c.in[1].At(i) + c.in[2].At(i) + c.in[3].At(i);
            ASSERT_NEAR(out[i], expected, 1e-5) << i;
        }
    }
}

TEST(ArithmeticModules, CopyPassesItsInputAndItsKind)
{
    const Channel w = TestWave(200);
    for (const Feed& feed : {Feed::Wave(w), Feed::Of(0.3f), Feed::Quiet()})
    {
        ModuleGraph g(mt_copy, {feed});
        Channel out = g.f.RunBlocks(200, 64)[0];
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(out[i], feed.At(i)) << i;
        // A signal input gives audio-rate flags, a constant input gives constant flags, and a
        // quiet input gives silent plus constant.
        EXPECT_EQ(g.Flags(), (OutFlags{feed.mKind == Feed::Silent, feed.mKind != Feed::Signal,
                                       feed.mKind == Feed::Signal}));
    }
}

// A module feeding itself runs per sample: each step adds 1e-8 to the result of the last one.
TEST(ArithmeticModules, FeedbackStepsAddTheAntiDenormalOffset)
{
    for (int type : {mt_2add, mt_copy})
    {
        SCOPED_TRACE(type);
        EngineFixture f;
        f.Add(ct_post, type, 1);
        f.Connect(ct_post, 1, 0, ct_post, 1);
        f.BindOutput(0, 1);
        Channel out = f.Run(64)[0];
        // The first sample is 0 + 1e-8. Each later sample adds 1e-8 to the one before, in float
        // arithmetic.
        EXPECT_EQ(out[0], 1e-8f);
        for (int i = 1; i < 64; ++i)
            ASSERT_EQ(out[i], out[i - 1] + 1e-8f) << i;
    }
    // A zero divisor writes 0 without the offset.
    EngineFixture f;
    f.Add(ct_post, mt_2divide, 1);
    f.Connect(ct_post, 1, 0, ct_post, 1);
    f.Connect(ct_post, 1, 1, ct_post, 1);
    f.BindOutput(0, 1);
    EXPECT_EQ(f.Run(16)[0], Channel(16, 0.0f));
}

TEST(ArithmeticModules, AnInputFromADisabledChainIsConnectedAndReadsZero)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_dynamic, kTestSourceType, 11);
    f.Get<CTestSource>(ct_dynamic, 11)->SetConstant(2.0f);
    f.Add(ct_post, kTestSourceType, 10);
    f.Get<CTestSource>(ct_post, 10)->SetSignal(TestWave(64));
    f.Add(ct_post, mt_2add, 1);
    f.Connect(ct_post, 1, 0, ct_post, 10);
    // Input B reads module 11 of ct_dynamic, which this test never enables. B reads 0, so the sum
    // is the wave alone and the value 100 is ignored.
    f.Connect(ct_post, 1, 1, ct_dynamic, 11);
    f.BindOutput(0, 1);
    f.Apply(ValueEvent(ct_post, 1, 100.0f));
    EXPECT_EQ(f.Run(64)[0], TestWave(64)); // the value is not put in B's place
}

TEST(ArithmeticModules, AnswerOnlyTheirEvents)
{
    for (int type : {mt_copy, mt_2add, mt_4add, mt_2subtract, mt_2divide, mt_compare})
    {
        ModuleGraph g(type, {});
        for (int e = 0; e <= et_setDebugDumpMode; ++e)
        {
            // Compare accepts et_setValue and et_setComparisonOperator. 2-add, 2-subtract and
            // 2-divide accept only et_setValue. Copy and 4-add accept none of the events up to
            // et_setDebugDumpMode.
            const bool expected = type == mt_compare
                                      ? (e == et_setValue || e == et_setComparisonOperator)
                                      : (e == et_setValue && type != mt_copy && type != mt_4add);
            EXPECT_EQ(g.Module()->HandleEvent(ModuleEvent(e, ct_post, 1, 1.0f)), expected)
                << type << " " << e;
        }
    }
}

TEST(CompareModule, OperatorsOnWavesAndValues)
{
    // The pairs probe equality within 1e-6 (0.5 against 0.5000005), strict order, a NaN in A, and
    // small values on either side of the tolerance.
    Channel a = {0.5f, 0.5f, 1.0f, -2.0f, 3.0f, std::nanf(""), 0.0f, 1e-6f, 2e-6f};
    Channel b = {0.5000005f, 0.5f, 0.5f, -1.0f, 3.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    const int n = static_cast<int>(a.size());
    // Independent truth per operator; equality within 1e-6.
    const auto truth = [](int op, float x, float y)
    {
        // The extra 1e-12 absorbs rounding in the double difference, so 1e-6 against 0 counts as
        // equal while 2e-6 against 0 does not.
        const bool eq = std::fabs(double(x) - double(y)) <= 1e-6 + 1e-12;
        // Operator 1 is not-equal and is true for NaN. The comparisons are false for NaN.
        // Operators 0, 7 and -1 all fall back to equality, which is false for NaN.
        switch (op)
        {
            case 1:
                return !(eq && !std::isnan(x));
            case 2:
                return x < y;
            case 3:
                return x > y;
            case 4:
                return x <= y;
            case 5:
                return x >= y;
            default:
                return eq && !std::isnan(x);
        }
    };
    // Out-of-range operators 7 and -1 are expected to behave as operator 0.
    for (int op : {0, 1, 2, 3, 4, 5, 7, -1})
    {
        for (bool connected : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "operator " << op << (connected ? " B wave" : " value 0.5"));
            ModuleGraph g(mt_compare, {Feed::Wave(a), connected ? Feed::Wave(b) : Feed::Unconnected()});
            g.Send(et_setComparisonOperator, 0.0f, op);
            g.Send(et_setValue, 0.5f);
            Channel out = g.f.Run(n)[0];
            // With a wave on A, the output is flagged audio-rate for every operator.
            EXPECT_EQ(g.Flags(), kAudio);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(out[i], truth(op, a[i], connected ? b[i] : 0.5f) ? 1.0f : 0.0f) << i;
        }
    }
}

TEST(CompareModule, ConstantOperandsGiveAConstantNeverSilent)
{
    struct Case
    {
        Feed a;
        int op;
        float expected;
    };
    const Case cases[] = {
        {Feed::Quiet(), 0, 1.0f}, // defaults: silent A equals 0
        {Feed::Quiet(), 1, 0.0f},  {Feed::Of(2.0f), 3, 1.0f},  {Feed::Of(2.0f), 2, 0.0f},
        {Feed::Of(0.0f), 5, 1.0f}, {Feed::Of(-1.0f), 4, 1.0f},
    };
    for (const Case& c : cases)
    {
        ModuleGraph g(mt_compare, {c.a});
        g.Send(et_setComparisonOperator, 0.0f, c.op);
        // Each result is 1 or 0 on every sample, and even a result of 0 is flagged constant rather
        // than silent.
        EXPECT_EQ(g.f.Run(40)[0], Channel(40, c.expected)) << c.op;
        EXPECT_EQ(g.Flags(), kConstant);
    }
}

// Settings from events must not make a module write NaN: a NaN operand is ignored, infinities and huge
// values give infinities at worst.
TEST(ArithmeticModules, HostileEventValuesNeverGiveNaN)
{
    for (int type : {mt_2add, mt_2subtract, mt_2divide, mt_compare})
        for (float value : HostileValues())
            for (bool aConnected : {true, false})
            {
                // The wave is on A in one pass and on B in the other, so the value stands in for
                // each input in turn.
                ModuleGraph g(type, {aConnected ? Feed::Wave(TestWave(64)) : Feed::Unconnected(),
                                     aConnected ? Feed::Unconnected() : Feed::Wave(TestWave(64))});
                g.Send(et_setValue, value);
                g.Send(et_setComparisonOperator, value, value > 0 ? 3 : 9); // 9: equality
                EXPECT_TRUE(AllNumbers(g.f.Run(64)[0])) << type << " " << value;
            }
}
