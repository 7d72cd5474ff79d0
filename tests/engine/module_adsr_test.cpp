/*
 * Checks the ADSR envelope module against closed-form one-pole curves. The Envelope helper wraps a
 * single-module ModuleGraph, sends stage settings and gate events, and returns output 0 of a run.
 * Attack is checked as the square of a one-pole curve. Decay, release and sustain glides are
 * checked on the output directly. Further tests cover zero stage times, retriggering during
 * release, ending a voice, hostile settings that must never give NaN, and deactivation.
 */
#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// The one-pole segment in closed form: after k + 1 steps from v0 toward t with fraction c.
double Segment(double v0, double t, double c, int k)
{
    // Each step covers the fraction c of the remaining distance, leaving a gap of (v0 - t)(1 -
    // c)^(k + 1). For example, v0 0, t 1, c 0.5 and k 1 give 0.75.
    return t + (v0 - t) * std::pow(1.0 - c, k + 1);
}

struct Envelope
{
    explicit Envelope(float rate = 44100.0f) : g(mt_adsr, {}, 1, rate) {}
    void Set(int type, float value) { g.Send(type, value); }
    void Gate(bool on) { g.Send(et_setGate, 0.0f, on ? 1 : 0); }
    Channel Run(int n, int block = 256) { return g.f.RunBlocks(n, block)[0]; }
    ModuleGraph g;
};
} // namespace

TEST(AdsrModule, StagesFollowTheirCurvesAndLengths)
{
    const double rate = 44100.0;
    Envelope e;
    e.Set(et_setAttack, 10.0f);
    e.Set(et_setDecay, 20.0f);
    e.Set(et_setSustain, 0.5f);
    e.Set(et_setRelease, 5.0f);
    e.Gate(true);
    Channel out = e.Run(2048, 100);
    // The per-sample fraction is 5000 / time in ms / rate; 10 ms at 44100 Hz gives about 0.01134.
    const double ca = 5000.0 / 10.0 / rate;
    const double cd = 5000.0 / 20.0 / rate;
    // Stage lengths in samples: 10 ms and 20 ms at 44.1 samples per ms give 441 and 882.
    const int attack = 441, decay = 882;
    for (int k = 0; k < attack; ++k) // the root rises from 0 toward 1
        ASSERT_NEAR(out[k], std::pow(Segment(0.0, 1.0, ca, k), 2), 1e-5) << k;
    // After 441 steps the root is 1 - (1 - ca)^441, about 0.9935, so the squared output is about
    // 0.987.
    EXPECT_NEAR(out[440], 0.987, 1e-3);
    for (int k = 0; k < decay; ++k) // from exactly 1 toward the sustain level
        ASSERT_NEAR(out[attack + k], Segment(1.0, 0.5, cd, k), 1e-5) << k;
    for (int k = attack + decay; k < 2048; ++k)
        ASSERT_EQ(out[k], 0.5f) << k;
    // Holding the sustain level is flagged constant, neither silent nor audio-rate.
    EXPECT_EQ(e.g.Flags(), (OutFlags{false, true, false}));

    e.Gate(false);
    out = e.Run(512, 128);
    const double cr = 5000.0 / 5.0 / rate;
    // A 5 ms release at 44100 Hz lasts about 220 samples. After that the output is exactly 0 and
    // flagged silent.
    for (int k = 0; k < 220; ++k)
        ASSERT_NEAR(out[k], Segment(0.5, 0.0, cr, k), 1e-5) << k;
    for (int k = 220; k < 512; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_TRUE(e.g.Flags().mSilent);
}

TEST(AdsrModule, ZeroTimesJumpAndDecayToZeroEndsIdle)
{
    Envelope e;
    e.Set(et_setDecay, 1.0f); // 44 samples
    e.Gate(true);
    Channel out = e.Run(64, 64);
    EXPECT_NEAR(out[0], Segment(1.0, 0.0, 5000.0 / 44100.0, 0), 1e-6); // a zero attack starts the decay
    // From sample 44 the decay has ended, and the output stays at 0.
    for (int k = 44; k < 64; ++k)
        ASSERT_EQ(out[k], 0.0f);
    e.Run(64);
    EXPECT_TRUE(e.g.Flags().mSilent);

    // Gate off while the level is 0 goes straight to idle.
    Envelope never;
    never.Gate(false);
    never.Run(16);
    EXPECT_TRUE(never.g.Flags().mSilent);
}

TEST(AdsrModule, NewSustainLevelGlidesOver25Ms)
{
    Envelope e(1000.0f); // 25 samples of glide
    e.Set(et_setSustain, 0.8f);
    e.Gate(true);
    e.Run(64);
    // Within 64 samples the output has reached the 0.8 sustain exactly.
    ASSERT_EQ(e.Run(8)[7], 0.8f);
    e.Set(et_setSustain, 0.5f);
    Channel out = e.Run(64, 64);
    // 25 ms at 1000 Hz is 25 samples, so c is 5000 / 25 / 1000 = 0.2 per sample.
    const double c = 5000.0 / 25.0 / 1000.0;
    for (int k = 0; k < 25; ++k)
        ASSERT_NEAR(out[k], Segment(0.8, 0.5, c, k), 1e-6) << k;
    for (int k = 25; k < 64; ++k)
        ASSERT_EQ(out[k], 0.5f);
    e.Run(8);
    EXPECT_TRUE(e.g.Flags().mConstant);
}

TEST(AdsrModule, GateOnDuringReleaseRisesFromTheLevelReached)
{
    Envelope e;
    e.Set(et_setSustain, 1.0f);
    e.Set(et_setRelease, 100.0f);
    e.Gate(true);
    e.Run(256);
    e.Gate(false);
    // With c = 5000 / 100 / 44100, about 0.00113, the one-pole formula puts the level after 256
    // release samples near 0.75, well above 0.
    const float reached = e.Run(256).back();
    e.Set(et_setAttack, 10.0f);
    e.Gate(true);
    Channel out = e.Run(64, 64);
    const double c = 5000.0 / 10.0 / 44100.0;
    // The new attack resumes from the square root of the reached output rather than restarting
    // from 0.
    const double root = std::sqrt(static_cast<double>(reached));
    for (int k = 0; k < 64; ++k)
        ASSERT_NEAR(out[k], std::pow(Segment(root, 1.0, c, k), 2), 1e-5) << k;
}

TEST(AdsrModule, ControlsItsVoiceThroughReleaseAndEnd)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, mt_adsr, 20);
    f.Add(ct_post, kTestRecorderType, 1);
    f.Connect(ct_post, 1, 0, 5, 20);
    f.BindOutput(0, 1);
    CAudioStream& s = f.Stream();
    CEvent alloc = MakeTestEvent(et_allocateVoice, ct_null, 0);
    alloc.mVoiceId = 4;
    f.Apply(alloc);
    // Events addressed to ct_voice with voice id 4 reach module 20 in the chain allocated to that
    // voice, which the checks find as chain 5.
    const auto voice = [](int type, float value, int intValue)
    {
        CEvent e = ModuleEvent(type, ct_voice, 20, value, intValue);
        e.mVoiceId = 4;
        return e;
    };
    f.Apply(voice(et_setVoiceControl, 0, 1));
    f.Apply(voice(et_setSustain, 0.5f, 0));
    f.Apply(voice(et_setRelease, 2.0f, 0)); // 88 samples
    f.Apply(voice(et_setGate, 0, 1));
    f.Run(128);
    ASSERT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_active);
    f.Apply(voice(et_setGate, 0, 0));
    f.Run(64);
    // Gate off moves the voice record to vs_released while its chain stays enabled.
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_released);
    EXPECT_TRUE(s.GetChain(5)->IsEnabled());
    f.Run(64); // the release ends in this sub-block ...
    EXPECT_TRUE(s.GetChain(5)->IsEnabled());
    f.Run(64); // ... and the next Prepare ends the voice
    EXPECT_FALSE(s.GetChain(5)->IsEnabled());
    // The ended voice's chain is disabled, and its record returns to vs_free.
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_free);
}

// Negative sustain levels, very short stages and hostile event values: never a NaN, also in the next
// attack.
TEST(AdsrModule, HostileSettingsNeverGiveNaN)
{
    // Each hostile value replaces one stage setting on top of very short stages. Three gate cycles
    // check that no NaN carries from one release into the following attack.
    for (float value : HostileValues())
        for (int type : {et_setAttack, et_setDecay, et_setSustain, et_setRelease})
        {
            Envelope e;
            e.Set(et_setAttack, 0.05f);
            e.Set(et_setDecay, 0.05f);
            e.Set(et_setRelease, 0.05f);
            e.Set(et_setSustain, -0.5f);
            e.Set(type, value);
            Channel all;
            for (int round = 0; round < 3; ++round)
            {
                e.Gate(true);
                Channel a = e.Run(300, 100);
                e.Gate(false);
                Channel b = e.Run(300, 100);
                all.insert(all.end(), a.begin(), a.end());
                all.insert(all.end(), b.begin(), b.end());
            }
            EXPECT_TRUE(AllNumbers(all)) << type << " " << value;
        }
}

TEST(AdsrModule, DeactivationEndsAtZero)
{
    Envelope e;
    e.Set(et_setSustain, 0.7f);
    e.Gate(true);
    e.Run(64);
    // Disabling the chain makes the module report its voice ended at once. Its output is then
    // silent after one short run.
    e.g.Module()->NotifyState(ms_chainDisabled);
    EXPECT_TRUE(e.g.Module()->HasVoiceEnded());
    e.Run(16);
    EXPECT_TRUE(e.g.Flags().mSilent);
}
