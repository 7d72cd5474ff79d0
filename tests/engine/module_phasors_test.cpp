#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include "engine/module/kzf_module_phasors.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
double Frac(double x)
{
    return x - std::floor(x);
}

CEvent IntEvent(int type, int moduleId, int value)
{
    return ModuleEvent(type, ct_post, moduleId, 0.0f, value);
}

// Signed distance between two phases on the circle.
double PhaseError(double a, double b)
{
    double d = Frac(a - b);
    return d > 0.5 ? d - 1.0 : d;
}
} // namespace

TEST(TunedPhasor, RunsAtThePitchFrequencyFromHalfAPeriod)
{
    for (float pitch : {0.0f, -0.5f, -0.2f, 0.1f})
    {
        SCOPED_TRACE(pitch);
        ModuleGraph g(mt_phasorTuned, {Feed::Of(pitch)}, 2);
        Channels out = g.f.RunBlocks(2000, 300);
        const double increment = PitchToHz(pitch) / 44100.0;
        EXPECT_NEAR(out[1][0], increment, increment * 3e-4);
        EXPECT_EQ(out[0][0], 0.5f);
        for (int k = 0; k < 2000; ++k)
        {
            ASSERT_GE(out[0][k], 0.0f);
            ASSERT_LT(out[0][k], 1.0f);
            ASSERT_NEAR(PhaseError(out[0][k], 0.5 + k * increment), 0.0, 3e-4 * k * increment + 1e-5) << k;
        }
        EXPECT_TRUE(g.Flags(1).mConstant);
    }
}

TEST(TunedPhasor, AboveHalfTheRateStepsByOneHalf)
{
    ModuleGraph g(mt_phasorTuned, {Feed::Of(1.0f)}, 2); // about 26 kHz
    Channels out = g.f.Run(8);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(out[1][k], 0.5f);
        EXPECT_EQ(out[0][k], k % 2 == 0 ? 0.5f : 0.0f);
    }
}

TEST(TunedPhasor, VaryingPitchWritesItsIncrementPerSample)
{
    const Channel pitch = {0.0f, 0.0f, -0.5f, -0.5f, 0.1f};
    ModuleGraph g(mt_phasorTuned, {Feed::Wave(pitch)}, 2);
    Channels out = g.f.Run(5);
    double phase = 0.5;
    for (int k = 0; k < 5; ++k)
    {
        const double inc = PitchToHz(pitch[k]) / 44100.0;
        EXPECT_NEAR(out[1][k], inc, inc * 3e-4) << k;
        EXPECT_NEAR(out[0][k], phase, 1e-5) << k;
        phase = Frac(phase + inc);
    }
}

TEST(TunedPhasor, SyncInputResetsThePhaseWhenItFalls)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 10);
    f.Get<CTestSource>(ct_post, 10)->SetConstant(1000.0f); // master at 1 kHz
    f.Add(ct_post, mt_phasorHz, 2);
    f.Connect(ct_post, 2, 0, ct_post, 10);
    f.Add(ct_post, kTestSourceType, 11);
    f.Get<CTestSource>(ct_post, 11)->SetConstant(-0.3f);
    f.Add(ct_post, mt_phasorTuned, 1);
    f.Connect(ct_post, 1, 0, ct_post, 11);
    f.Connect(ct_post, 1, 1, ct_post, 2);
    f.BindOutput(0, 1);
    f.BindOutput(1, 2);
    Channels out = f.Run(400);
    int resets = 0;
    for (int k = 1; k < 400; ++k)
        if (out[1][k] < out[1][k - 1])
        {
            ++resets;
            ASSERT_EQ(out[0][k], out[1][k]) << k; // the slave shows the master's wrapped phase
        }
    EXPECT_EQ(resets, 9);

    // A constant sync input never resets it.
    ModuleGraph g(mt_phasorTuned, {Feed::Of(-0.3f), Feed::Of(0.9f)});
    Channel phase = g.f.Run(400)[0];
    const double inc = PitchToHz(-0.3) / 44100.0;
    EXPECT_NEAR(PhaseError(phase[399], 0.5 + 399 * inc), 0.0, 1e-3);
}

TEST(TunedPhasor, PerSampleStepsInAFeedbackLoopMatchTheBlockPath)
{
    // With its sync input fed from its own phase times 0, the phasor lies on a loop and runs one sample
    // at a time; a sync input that never falls leaves the numbers of the block path.
    Channels results[2];
    for (int feedback = 0; feedback < 2; ++feedback)
    {
        EngineFixture f;
        f.Add(ct_post, kTestSourceType, 10);
        f.Get<CTestSource>(ct_post, 10)->SetSignal(Channel(600, -0.2f));
        f.Add(ct_post, mt_phasorTuned, 1);
        f.Connect(ct_post, 1, 0, ct_post, 10);
        if (feedback)
        {
            f.Add(ct_post, mt_multiply, 5); // factor 0
            f.Connect(ct_post, 5, 0, ct_post, 1);
            f.Connect(ct_post, 1, 1, ct_post, 5);
        }
        f.BindOutput(0, 1, 0);
        f.BindOutput(1, 1, 1);
        results[feedback] = f.RunBlocks(600, 256);
        EXPECT_EQ(f.Module(ct_post, 1)->GetZMode(), feedback == 1);
    }
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_EQ(results[0][1], results[1][1]);
}

TEST(TunedPhasor, StateChangesRestartAtOneHalfAndResumingRunsOn)
{
    const double increment = PitchToHz(0.0) / 44100.0;
    // Activation, deactivation, chain enabled and disabled restart the phase at 0.5.
    for (int state : {ms_activated, ms_deactivated, ms_chainEnabled, ms_chainDisabled})
    {
        ModuleGraph g(mt_phasorTuned, {Feed::Of(0.0f)}, 2);
        g.f.Run(100);
        g.Module()->NotifyState(state);
        EXPECT_EQ(g.f.Run(1)[0][0], 0.5f) << state;
    }
    // Processing resumed (the engine's notice when the host prepares it again): the phase runs on
    // from 0.5 + 100 increments.
    ModuleGraph g(mt_phasorTuned, {Feed::Of(0.0f)}, 2);
    g.f.Run(100);
    g.f.Engine().ClearNonFiniteState();
    EXPECT_NEAR(PhaseError(g.f.Run(1)[0][0], 0.5 + 100 * increment), 0.0, 3e-4 * 100 * increment + 1e-5);

    g.f.Engine().GetStream()->SetSampleRate(48000.0f);
    Channels out = g.f.Run(4);
    EXPECT_NEAR(out[1][0], PitchToHz(0.0) / 48000.0, 3e-4 * PitchToHz(0.0) / 48000.0);
}

TEST(TempoPhasor, QuarterNoteAt120BpmAndSongPositions)
{
    EngineFixture f(44100.0f);
    f.Add(ct_post, mt_phasorTempo, 1);
    f.BindOutput(0, 1, 0);
    f.BindOutput(1, 1, 1);
    CAudioStream& s = f.Stream();
    s.SetTempo(120.0f);
    s.SetTimeSignature(4, 4);
    s.SetSongPosition(0.0);
    Channels out = f.Run(64);
    EXPECT_EQ(out[1][0], static_cast<float>(1.0 / 22050.0));
    // Activation resyncs to the song position 0.
    for (int k = 0; k < 64; ++k)
        ASSERT_NEAR(out[0][k], k / 22050.0, 1e-9) << k;

    // The transport starts at 2.5 quarter notes: phase 0.5; at -0.25 (pre-roll): 0.75.
    struct Case
    {
        double position;
        int numerator, denominator;
        double phase;
    };
    const Case cases[] = {
        {2.5, 1, 4, 0.5}, {-0.25, 1, 4, 0.75}, {-5.0, 1, 1, 0.75}, {6.0, 4, 4, 0.5}, {2.25, 3, 8, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        f.Apply(IntEvent(et_setNumerator, 1, c.numerator));
        f.Apply(IntEvent(et_setDenominator, 1, c.denominator));
        s.SetTransportState(false, false);
        f.Run(16);
        s.SetSongPosition(c.position);
        s.SetTransportState(true, false);
        out = f.Run(16);
        EXPECT_NEAR(out[0][0], c.phase, 1e-6);
        const double beats = c.numerator * 4.0 / c.denominator;
        EXPECT_NEAR(out[1][0], 1.0 / (beats * 22050.0), 1e-12);
    }
}

TEST(TempoPhasor, IgnoresNonPositiveCycleAndFollowsTempoInSyncMode)
{
    EngineFixture f(44100.0f);
    f.Add(ct_post, mt_phasorTempo, 1);
    f.BindOutput(0, 1, 0);
    f.BindOutput(1, 1, 1);
    CAudioStream& s = f.Stream();
    s.SetTempo(120.0f);
    EXPECT_TRUE(f.Apply(IntEvent(et_setDenominator, 1, 0)));
    EXPECT_TRUE(f.Apply(IntEvent(et_setNumerator, 1, -3)));
    Channels out = f.Run(16);
    EXPECT_EQ(out[1][0], static_cast<float>(1.0 / 22050.0));

    // Sync mode 1: a tempo change relocks the phase to the song position.
    f.Apply(IntEvent(et_setSyncMode, 1, 1));
    s.SetSongPosition(0.25);
    f.Run(16);
    s.SetTempo(60.0f);
    s.SetSongPosition(0.5);
    out = f.Run(16);
    EXPECT_NEAR(out[0][0], 0.5, 1e-9);
    EXPECT_NEAR(out[1][0], 1.0 / 44100.0, 1e-12);
}

namespace
{
// A ramp at real-time speed (root pitch 0, pitch input unconnected) on host output 0.
struct RampGraph
{
    RampGraph(float rate = 44100.0f) : g(mt_phasorRamp, {}, 1, rate)
    {
        g.Send(et_setRootPitch, 0.0f);
        g.Send(et_setSize, 0.0f, 1000);
    }
    void Mode(int type, bool on) { g.Send(type, 0.0f, on ? 1 : 0); }
    void Marker(int index, float position) { g.Send(et_setMarker, position, index); }
    void Gate(bool on) { g.Send(et_setGate, 0.0f, on ? 1 : 0); }
    ModuleGraph g;
};
} // namespace

TEST(RampPhasor, RunsInRealTimeToItsEndAndGoesIdle)
{
    RampGraph r(1000.0f); // 1 ms per sample
    r.Gate(true);
    Channel out = r.g.f.RunBlocks(1100, 256)[0];
    for (int k = 0; k < 1000; ++k)
        ASSERT_NEAR(out[k], k, 1e-3) << k;
    EXPECT_EQ(out[1000], 0.0f); // the end is reached on sample 999 -> 1000: idle from then on
    EXPECT_EQ(out[1099], 0.0f);

    // Without complete mode a gate off stops it at once.
    r.Gate(true);
    r.g.f.Run(10);
    r.Gate(false);
    EXPECT_EQ(r.g.f.Run(4)[0], Channel(4, 0.0f));
}

TEST(RampPhasor, PitchAboveTheRootRunsFaster)
{
    RampGraph r(1000.0f);
    r.g.Attach(0, Feed::Of(12.0f / 64.0f)); // an octave up: 2 ms per sample
    r.Gate(true);
    Channel out = r.g.f.Run(100)[0];
    for (int k = 0; k < 100; ++k)
        ASSERT_NEAR(out[k], 2.0 * k, 2e-3 * k + 1e-4) << k;
}

TEST(RampPhasor, LoopsKeepTheOvershoot)
{
    RampGraph r(1000.0f);
    r.g.Attach(0, Feed::Of(std::log2(7.0f) * 12.0f / 64.0f)); // 7 ms per sample
    r.Mode(et_setLoopMode, true);
    r.Marker(2, 100.0f);
    r.Marker(3, 200.0f);
    r.Gate(true);
    Channel out = r.g.f.Run(200)[0];
    const double step = out[1] - out[0];
    ASSERT_NEAR(step, 7.0, 2e-3);
    // Reference: positions run from 0 and fold back into [100, 200) keeping the overshoot.
    double p = 0;
    for (int k = 0; k < 200; ++k)
    {
        ASSERT_NEAR(out[k], p, 1e-2) << k;
        p += step;
        if (p >= 200)
            p = 100 + std::fmod(p - 200, 100);
    }

    RampGraph b(1000.0f);
    b.g.Attach(0, Feed::Of(std::log2(7.0f) * 12.0f / 64.0f));
    b.Mode(et_setLoopMode, true);
    b.Mode(et_setLoopBidirectionalMode, true);
    b.Marker(2, 100.0f);
    b.Marker(3, 200.0f);
    b.Gate(true);
    out = b.g.f.Run(200)[0];
    p = 0;
    int direction = 1;
    for (int k = 0; k < 200; ++k)
    {
        ASSERT_NEAR(out[k], p, 1e-2) << k;
        p += direction * step;
        if (direction > 0 && p >= 200)
            p = 200 - (p - 200), direction = -1;
        else if (direction < 0 && p < 100)
            p = 100 + (100 - p), direction = 1;
    }
}

TEST(RampPhasor, CompleteModeLeavesABidirectionalLoopAtItsStart)
{
    RampGraph r(1000.0f);
    r.g.Attach(0, Feed::Of(std::log2(10.0f) * 12.0f / 64.0f)); // 10 ms per sample
    r.Mode(et_setLoopMode, true);
    r.Mode(et_setLoopBidirectionalMode, true);
    r.Mode(et_setCompleteMode, true);
    r.Marker(2, 100.0f);
    r.Marker(3, 200.0f);
    r.Gate(true);
    Channel out = r.g.f.Run(25)[0]; // 0 .. 200, turning back at 200 at sample 20
    ASSERT_GT(out[24], 150.0f);
    ASSERT_LT(out[24], out[23]); // moving backward
    r.Gate(false);
    out = r.g.f.Run(120)[0];
    // Backward to the loop start, turning there, then forward to the end marker and idle.
    int turn = -1;
    for (int k = 1; k < 120 && turn < 0; ++k)
        if (out[k] > out[k - 1])
            turn = k;
    ASSERT_GT(turn, 0);
    EXPECT_GE(out[turn - 1], 100.0f - 10.0f);
    int end = -1;
    for (int k = turn; k < 120 && end < 0; ++k)
        if (out[k] == 0.0f)
            end = k;
    ASSERT_GT(end, 0);
    EXPECT_GT(out[end - 1], 980.0f);
    EXPECT_LE(out[end - 1], 1000.0f);
}

TEST(RampPhasor, MarkersJumpsAndReverse)
{
    RampGraph r(1000.0f);
    r.Marker(1, 123.75f);
    r.Mode(et_setReverseMode, true);
    r.Gate(true);
    Channel out = r.g.f.Run(130)[0];
    EXPECT_EQ(out[0], 123.0f); // the end marker is a whole number
    EXPECT_NEAR(out[123], 0.0f, 1e-3);
    EXPECT_EQ(out[125], 0.0f); // idle after passing the start
    r.Gate(true);
    r.g.Send(et_setValue, 50.0f);
    EXPECT_NEAR(r.g.f.Run(1)[0][0], 50.0f, 1e-4);
    r.g.Send(et_setValue, 5000.0f);
    EXPECT_EQ(r.g.f.Run(1)[0][0], 123.0f);
    r.g.Send(et_setValue, -5.0f);
    EXPECT_EQ(r.g.f.Run(1)[0][0], 0.0f);
}

// A gate off after a reverse ramp has ended at its start does not play it forward again.
TEST(RampPhasor, GateOffAfterTheEndStaysIdleInCompleteMode)
{
    RampGraph r(1000.0f);
    r.Marker(1, 100.0f);
    r.Mode(et_setReverseMode, true);
    r.Mode(et_setCompleteMode, true);
    r.Gate(true);
    Channel out = r.g.f.Run(120)[0];
    EXPECT_EQ(out[0], 100.0f);
    EXPECT_EQ(out[110], 0.0f);
    r.Gate(false);
    EXPECT_EQ(r.g.f.Run(200)[0], Channel(200, 0.0f));
    // While it runs, a gate off in complete mode lets it run on to the start.
    r.Gate(true);
    r.g.f.Run(10);
    r.Gate(false);
    out = r.g.f.Run(100)[0];
    EXPECT_NEAR(out[0], 90.0f, 1e-3);
    EXPECT_NEAR(out[89], 1.0f, 1e-3);
    EXPECT_EQ(out[95], 0.0f);
}

// A loop of zero length (the markers of a new ramp) must not turn the position into NaN.
TEST(RampPhasor, ZeroLengthLoopStaysANumber)
{
    EXPECT_EQ(CModule_PhasorRamp::FloorMod(5.0f, 0.0f), 0.0f);
    EXPECT_EQ(CModule_PhasorRamp::FloorMod(-0.5f, 2.0f), 1.5f);
    EXPECT_EQ(CModule_PhasorRamp::FloorMod(2.5f, 2.0f), 0.5f);
    RampGraph r(1000.0f);
    r.Mode(et_setLoopMode, true);
    r.Mode(et_setLoopBidirectionalMode, true);
    r.Marker(2, 0.0f);
    r.Marker(3, 0.0f);
    r.Gate(true);
    Channel out = r.g.f.RunBlocks(1024, 256)[0];
    EXPECT_TRUE(AllNumbers(out));
    r.Mode(et_setLoopBidirectionalMode, false);
    r.Marker(2, 300.0f);
    r.Marker(3, 300.0f);
    r.Gate(true);
    out = r.g.f.RunBlocks(1024, 256)[0];
    EXPECT_TRUE(AllNumbers(out));
    EXPECT_EQ(out[1023], 300.0f); // held at the empty loop
}

TEST(Phasors, HostileEventValuesNeverGiveNaN)
{
    for (float value : HostileValues())
    {
        for (int type : {et_setValue, et_setRootPitch, et_setMarker, et_setSize})
            for (int index : {0, 1, 2, 3})
            {
                RampGraph r(44100.0f);
                r.Mode(et_setLoopMode, true);
                r.Mode(et_setLoopBidirectionalMode, index % 2 == 0);
                r.Marker(2, 100.0f);
                r.Marker(3, 200.0f);
                r.Gate(true);
                r.g.Send(type, value,
                         type == et_setSize ? static_cast<int>(std::fmin(std::fmax(value, -1e9f), 1e9f))
                                            : index);
                r.Gate(true);
                EXPECT_TRUE(AllNumbers(r.g.f.RunBlocks(2048, 256)[0])) << type << " " << value;
            }
        ModuleGraph t(mt_phasorTempo, {}, 2);
        t.Send(et_setNumerator, value, static_cast<int>(std::fmin(std::fmax(value, -2e9f), 2e9f)));
        t.Send(et_setDenominator, value, 2147483647);
        t.Send(et_setSyncMode, value, 1);
        EXPECT_TRUE(AllNumbers(t.f.RunBlocks(1024, 256)[0])) << value;
    }
}

// A stream may have no tuner: the pitch-driven modules then keep their last speed (none at first).
TEST(Phasors, WithoutATunerTheLastSpeedStays)
{
    ModuleGraph tuned(mt_phasorTuned, {Feed::Of(0.0f)}, 2);
    const float increment = tuned.f.Run(16)[1][0];
    EXPECT_GT(increment, 0.0f);
    EXPECT_FALSE(tuned.f.Stream().SetTuner(1));
    tuned.f.Get<CTestSource>(ct_post, 10)->SetConstant(0.5f); // a new pitch cannot be converted
    Channels out = tuned.f.Run(16);
    EXPECT_EQ(out[1][0], increment);
    EXPECT_NEAR(out[0][1] - out[0][0], increment, 1e-6);

    RampGraph ramp(1000.0f);
    EXPECT_FALSE(ramp.g.f.Stream().SetTuner(1));
    ramp.Gate(true);
    EXPECT_EQ(ramp.g.f.Run(8)[0], Channel(8, 0.0f)); // at its start marker, not moving
}
