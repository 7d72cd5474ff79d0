/*
 * Checks the inertia module, a slew that ramps its output toward each target set by et_setValue,
 * along with the static and buffer modules. SlewGraph puts one module with id 1 in the post chain
 * and binds it to host output 0. Events set the up and down times in milliseconds, the mode, the
 * target and jump-on-enable. The first value jumps. Later values ramp, and delayed events and
 * sub-block runs place target changes inside a run. Each test then checks the output sample by
 * sample and reads the module's output flags.
 */
#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qtest;

namespace
{
// A slew module in the post chain on host output 0.
struct SlewGraph
{
    explicit SlewGraph(float rate) : f(rate)
    {
        f.Add(ct_post, mt_inertiaV, 1);
        f.BindOutput(0, 1);
    }
    CModule* Slew() { return f.Module(ct_post, 1); }
    EngineFixture f;
};
} // namespace

TEST(InertiaModule, RampsLinearlyToItsTargetAndHoldsIt)
{
    struct Case
    {
        const char* name;
        float from, to, upMs, downMs;
        int mode;
        // In mode 0, a ramp takes the whole up or down time whatever its distance. For example, 25
        // ms at 48 kHz is 1200 samples, so a rise of 1 steps 1/1200, and 10 ms is 480 samples.
        double expectedStep; // per sample, at 48 kHz
    };
    const Case cases[] = {
        {"rise 25 ms", 0.0f, 1.0f, 25.0f, 1.0f, 0, 1.0 / 1200.0},
        {"fall 10 ms", 1.0f, 0.0f, 1.0f, 10.0f, 0, -1.0 / 480.0},
        {"rise uses the up time", -0.5f, 0.5f, 5.0f, 50.0f, 0, 1.0 / 240.0},
        // Distance-dependent law: d = 0.5 over 25 ms takes d^2 x 25 ms = 300 samples.
        {"mode 1", 0.0f, 0.5f, 25.0f, 25.0f, 1, 0.5 / 300.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlewGraph g(48000.0f);
        g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 1, c.upMs));
        g.f.Post(ModuleEvent(et_setSlewDownTime, ct_post, 1, c.downMs));
        // The mode goes in the event's integer field.
        g.f.Post(ModuleEvent(et_setInertiaMode, ct_post, 1, 0.0f, c.mode));
        g.f.Post(ModuleEvent(et_setValue, ct_post, 1, c.from)); // the first value jumps
        Channel first = g.f.Run(64)[0];
        EXPECT_EQ(first[0], c.from);
        EXPECT_TRUE(g.Slew()->IsOutputConstant(0));

        g.f.Post(ModuleEvent(et_setValue, ct_post, 1, c.to));
        // The results are 1200, 480, 240 and 300 samples for the four cases, since the distance
        // divided by the step gives the sample count.
        const int rampLength = static_cast<int>(std::lround((c.to - c.from) / c.expectedStep));
        // Sub-blocks of 128 let the flags be checked after a later sub-block, and 300 extra
        // samples show the hold.
        Channel out = g.f.RunBlocks(rampLength + 300, 128)[0];
        // Sample 0 of the ramp still holds the old value (k = 0), so the output reaches the target
        // at sample rampLength.
        for (int k = 0; k < rampLength; ++k)
            ASSERT_NEAR(out[k], c.from + k * c.expectedStep, 1e-4) << "sample " << k;
        // The sample that reaches the target holds it exactly; nothing overshoots.
        for (int k = rampLength + 1; k < rampLength + 300; ++k)
            ASSERT_EQ(out[k], c.to) << "sample " << k;
        for (float v : out)
            ASSERT_TRUE(c.to > c.from ? v <= c.to : v >= c.to);
        EXPECT_TRUE(g.Slew()->IsOutputConstant(0)); // settled: constant from the next sub-block
        EXPECT_FALSE(g.Slew()->IsOutputAudioRate(0));
    }
}

TEST(InertiaModule, NewTargetHalfwayReplansFromThePresentValue)
{
    SlewGraph g(48000.0f);
    g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 1, 25.0f));
    g.f.Post(ModuleEvent(et_setSlewDownTime, ct_post, 1, 25.0f));
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 0.0f));
    g.f.Run(16);
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 1.0f));
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 0.0f, 0, 600)); // halfway: 0.5, back down over 25 ms
    Channel out = g.f.Run(2048)[0];
    EXPECT_NEAR(out[599], 599.0 / 1200.0, 1e-4);
    const double top = out[600];
    EXPECT_NEAR(top, 0.5, 1e-4);
    // The step is top/1200, so the half-size fall still takes the full 1200 samples of 25 ms and
    // reaches 0 at sample 1800.
    for (int k = 0; k < 1200; ++k)
        ASSERT_NEAR(out[600 + k], top - k * top / 1200.0, 1e-4) << k;
    EXPECT_EQ(out[1801], 0.0f);
    // Settling exactly on 0 flags the output silent.
    EXPECT_TRUE(g.Slew()->IsOutputSilent(0));
}

TEST(InertiaModule, ZeroSlewTimeStepsOnTheSecondSample)
{
    SlewGraph g(44100.0f);
    g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 1, 0.0f));
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 0.25f));
    g.f.Run(8);
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 0.75f));
    Channel out = g.f.Run(8)[0];
    // With zero time, the first sample still holds the old value and the target appears from
    // sample 1, as the first sample of any ramp does.
    EXPECT_EQ(out[0], 0.25f);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(out[k], 0.75f);
}

TEST(InertiaModule, JumpsInImmediateSubBlocksAndRampsOtherwise)
{
    SlewGraph g(48000.0f);
    g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 1, 25.0f));
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 0.0f));
    g.f.Run(32);
    g.f.Stream().SkipSmoothing();
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 1.0f)); // first sub-block after SkipSmoothing: jumps
    g.f.Post(ModuleEvent(et_setValue, ct_post, 1, 2.0f, 0, 300)); // a later sub-block: ramps
    Channel out = g.f.Run(512)[0];
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[299], 1.0f);
    // The event delayed to sample 300 lands in a later sub-block, so it ramps by 1/1200 per sample
    // from 1, starting after sample 300.
    EXPECT_EQ(out[300], 1.0f);
    EXPECT_NEAR(out[301], 1.0 + 1.0 / 1200.0, 1e-6);
    EXPECT_NEAR(out[511], 1.0 + 211.0 / 1200.0, 5e-5); // float sums near 1
}

TEST(InertiaModule, JumpsToItsTargetWhenItsChainIsEnabledAgain)
{
    for (bool jumpOnEnable : {true, false})
    {
        SCOPED_TRACE(jumpOnEnable ? "jump on enable" : "no jump on enable");
        EngineFixture f(48000.0f);
        ASSERT_TRUE(f.CreateVoiceChains());
        const int voice = ct_dynamic;
        f.Add(voice, mt_inertiaV, 1);
        f.Add(ct_post, kTestRecorderType, 2);
        // The recorder in the post chain reads the voice chain's module 1 and plays it on host
        // output 0.
        f.Connect(ct_post, 2, 0, voice, 1);
        f.BindOutput(0, 2);
        f.EnableChain(voice, true);
        f.Post(ModuleEvent(et_setJumpOnEnable, voice, 1, 0.0f, jumpOnEnable ? 1 : 0));
        f.Post(ModuleEvent(et_setSlewUpTime, voice, 1, 25.0f));
        f.Post(ModuleEvent(et_setValue, voice, 1, 0.0f));
        f.Run(64);
        f.Post(ModuleEvent(et_setValue, voice, 1, 1.0f));
        Channel ramp = f.Run(120)[0]; // a tenth of the way
        // After 120 samples, sample 119 sits at 119/1200.
        EXPECT_NEAR(ramp[119], 119.0 / 1200.0, 1e-5);

        f.EnableChain(voice, false);
        EXPECT_EQ(f.Run(64)[0][0], 0.0f); // a disabled chain reads as silence
        // The 64 disabled samples do not advance the ramp, so without jump-on-enable it resumes at
        // 120/1200.
        f.EnableChain(voice, true);
        Channel again = f.Run(64)[0];
        if (jumpOnEnable)
        {
            EXPECT_EQ(again[0], 1.0f);
            EXPECT_EQ(again[63], 1.0f);
        }
        else
        {
            EXPECT_NEAR(again[0], 120.0 / 1200.0, 1e-5); // the ramp goes on where it stopped
            EXPECT_NEAR(again[63], 183.0 / 1200.0, 1e-5);
        }
    }
}

TEST(InertiaModule, SettledOutputIsConstantAndSilentNearZero)
{
    struct Case
    {
        float value;
        bool silent;
    };
    for (const Case& c :
         {Case{0.0f, true}, Case{5e-7f, true}, Case{-5e-7f, true}, Case{2e-6f, false}, Case{0.3f, false}})
    {
        SCOPED_TRACE(c.value);
        SlewGraph g(44100.0f);
        g.f.Post(ModuleEvent(et_setValue, ct_post, 1, c.value));
        g.f.Run(64);
        g.f.Post(ModuleEvent(et_setValue, ct_post, 1, c.value)); // the same target again: stays settled
        Channel out = g.f.Run(64)[0];
        EXPECT_TRUE(g.Slew()->IsOutputConstant(0));
        EXPECT_EQ(g.Slew()->IsOutputSilent(0), c.silent);
        EXPECT_EQ(out[63], c.silent ? 0.0f : c.value);
    }
}

TEST(InertiaModule, AnswersOnlyItsOwnEvents)
{
    SlewGraph g(44100.0f);
    // Every event type from 0 through et_setDebugDumpMode is sent, and HandleEvent returns true
    // only for the five the inertia module takes.
    for (int type = 0; type <= et_setDebugDumpMode; ++type)
    {
        const bool own = type == et_setValue || type == et_setSlewUpTime || type == et_setSlewDownTime ||
                         type == et_setInertiaMode || type == et_setJumpOnEnable;
        EXPECT_EQ(g.Slew()->HandleEvent(ModuleEvent(type, ct_post, 1, 0.0f)), own) << type;
    }
}

TEST(StaticModule, OutputsItsValueFlaggedConstantOrSilent)
{
    struct Case
    {
        float value;
        bool silent;
    };
    for (const Case& c : {Case{0.0f, true}, Case{5e-7f, true}, Case{1.5f, false}, Case{-2.0f, false}})
    {
        SCOPED_TRACE(c.value);
        EngineFixture f(44100.0f);
        f.Add(ct_post, mt_static, 1);
        f.BindOutput(0, 1);
        f.Post(ModuleEvent(et_setValue, ct_post, 1, c.value));
        Channel out = f.Run(100)[0];
        CModule* m = f.Module(ct_post, 1);
        EXPECT_TRUE(m->IsOutputConstant(0));
        EXPECT_EQ(m->IsOutputSilent(0), c.silent);
        EXPECT_EQ(out[99], c.silent ? 0.0f : c.value); // consumers of a silent output read zeros
        EXPECT_EQ(m->GetOutputBuffer(0)[99], c.value); // while the buffer holds the value itself
        // The static module does not take a slew time.
        EXPECT_FALSE(m->HandleEvent(ModuleEvent(et_setSlewUpTime, ct_post, 1, 1.0f)));
    }
}

TEST(BufferModule, CarriesTheHostInputWithoutFlags)
{
    EngineFixture f(44100.0f, 2, 1);
    f.Add(ct_pre, mt_buffer, 1);
    // The buffer module with id 1 is bound to host input 0 and marked connected, so Run's input
    // channel reaches it.
    f.Stream().SetInputModule(0, 1);
    f.Stream().SetInputConnected(0, true);
    f.Add(ct_post, kTestRecorderType, 2);
    f.Connect(ct_post, 2, 0, ct_pre, 1);
    f.BindOutput(0, 2);
    Channel in(300);
    // The input runs from -1 to 1.99 in steps of 0.01, so output that merely equals the input's
    // start or a constant would fail.
    for (int i = 0; i < 300; ++i)
        in[i] = 0.01f * static_cast<float>(i) - 1.0f;
    EXPECT_EQ(f.Run(300, {in})[0], in);

    Channel silence = f.Run(64, {Channel(64, 0.0f)})[0];
    EXPECT_EQ(silence, Channel(64, 0.0f));
    CModule* buffer = f.Module(ct_pre, 1);
    EXPECT_FALSE(buffer->IsOutputSilent(0)); // zeros from the host are not flagged silent
    EXPECT_FALSE(buffer->IsOutputConstant(0));
    EXPECT_FALSE(buffer->IsOutputAudioRate(0));
    // The buffer module rejects every event type in the range.
    for (int type = 0; type <= et_setDebugDumpMode; ++type)
        EXPECT_FALSE(buffer->HandleEvent(ModuleEvent(type, ct_pre, 1, 1.0f, 1))) << type;
}

TEST(InertiaModule, ATimeThatIsNotPositiveAndFiniteJumpsAsZeroDoes)
{
    // Such a time used to step away from the target for ever (a 0 to 1 ramp at -10 ms read -213
    // after 100k samples).
    for (float time : {-10.0f, -1e-3f, std::nanf(""), INFINITY, -INFINITY})
    {
        SCOPED_TRACE(time);
        // One rise and one fall, so both the up time and the down time are used.
        for (const auto& [from, to] : {std::pair<float, float>{0.0f, 1.0f}, {1.0f, -0.5f}})
        {
            SlewGraph g(48000.0f);
            g.f.Post(ModuleEvent(et_setSlewUpTime, ct_post, 1, time));
            g.f.Post(ModuleEvent(et_setSlewDownTime, ct_post, 1, time));
            g.f.Post(ModuleEvent(et_setValue, ct_post, 1, from));
            g.f.Run(8);
            g.f.Post(ModuleEvent(et_setValue, ct_post, 1, to));
            // Runs of 100 samples over 1000 check that the jump holds across sub-block boundaries.
            Channel out = g.f.RunBlocks(1000, 100)[0];
            EXPECT_EQ(out[0], from);
            for (int k = 1; k < 1000; ++k)
                ASSERT_EQ(out[k], to) << "sample " << k;
        }
    }
}
