#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
CEvent Gate(int chain, bool on, int delta = 0)
{
    return ModuleEvent(et_setGate, chain, 2, 0.0f, on ? 1 : 0, delta);
}

// A source of ones (1) -> fade module (2) in chain; a post-chain recorder (3) carries it to host
// output 0.
struct FadeGraph
{
    FadeGraph(float rate, int type, int chain) : f(rate), chain(chain)
    {
        if (chain >= ct_dynamic)
            f.CreateVoiceChains();
        f.Add(chain, kTestSourceType, 1);
        f.Get<CTestSource>(chain, 1)->SetSignal(Channel(100000, 1.0f));
        f.Add(chain, type, 2);
        f.Connect(chain, 2, 0, chain, 1);
        f.Add(ct_post, kTestRecorderType, 3);
        f.Connect(ct_post, 3, 0, chain, 2);
        f.BindOutput(0, 3);
    }
    CModule* Fade() { return f.Module(chain, 2); }
    const CVoiceRecord* Record() { return f.Stream().GetVoiceManager()->GetRecord(chain); }
    bool ChainEnabled() { return f.Stream().GetChain(chain)->IsEnabled(); }
    void AllocateVoice()
    {
        CEvent e = MakeTestEvent(et_allocateVoice, ct_null, 0);
        e.mVoiceId = 7;
        e.mIntValue = 7;
        f.Post(e);
    }
    EngineFixture f;
    int chain;
};

// Index of the first sample equal to 1 (or 0), or -1.
int FirstAt(const Channel& v, float value)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == value)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(FadeInModule, OpensAfterTheFadeTime)
{
    struct Case
    {
        float rate, ms;
        int openAt; // first sample at full level
    };
    // 15 ms at 44.1 kHz: step 1 / 661.5, full after 662 samples; 35 ms at 48 kHz: step 1 / 1680.
    for (const Case& c : {Case{44100.0f, 15.0f, 661}, Case{48000.0f, 35.0f, 1680}, Case{44100.0f, 0.0f, 0}})
    {
        SCOPED_TRACE(c.ms);
        FadeGraph g(c.rate, mt_fadeIn, ct_post);
        g.f.Post(ModuleEvent(et_setAttack, ct_post, 2, c.ms));
        EXPECT_EQ(g.f.Run(300)[0], Channel(300, 0.0f)); // closed: silent
        EXPECT_TRUE(g.Fade()->IsOutputSilent(0));
        g.f.Post(Gate(ct_post, true));
        Channel out = g.f.RunBlocks(3000, 256)[0];
        EXPECT_EQ(FirstAt(out, 1.0f), c.openAt);
        const double step = c.ms > 0.0f ? 1000.0 / (c.ms * c.rate) : 1.0;
        for (int k = 0; k < c.openAt; ++k)
            ASSERT_NEAR(out[k], (k + 1) * step, 1e-4) << "sample " << k; // the first sample carries a step
        for (int k = c.openAt; k < 3000; ++k)
            ASSERT_EQ(out[k], 1.0f) << "sample " << k;
        g.f.Post(Gate(ct_post, false)); // answered, changes nothing
        EXPECT_EQ(g.f.Run(64)[0], Channel(64, 1.0f));
    }
}

TEST(FadeInModule, ReenabledChainPassesUntilTheNextGate)
{
    FadeGraph g(48000.0f, mt_fadeIn, ct_dynamic);
    g.f.EnableChain(ct_dynamic, true);
    g.f.Post(ModuleEvent(et_setAttack, ct_dynamic, 2, 1.0f)); // 48 samples
    g.f.Post(Gate(ct_dynamic, true));
    EXPECT_EQ(g.f.Run(100)[0][99], 1.0f);
    g.f.EnableChain(ct_dynamic, false);
    g.f.EnableChain(ct_dynamic, true); // level 0, but the gate stays open
    EXPECT_EQ(g.f.Run(64)[0], Channel(64, 1.0f));
    g.f.Post(Gate(ct_dynamic, true)); // fades in from 0
    Channel out = g.f.Run(64)[0];
    EXPECT_NEAR(out[0], 1.0 / 48.0, 1e-6);
    EXPECT_NEAR(FirstAt(out, 1.0f), 47, 1); // about 48 steps
}

TEST(FadeOutModule, FadesOutAndEndsItsVoiceOnce)
{
    FadeGraph g(44100.0f, mt_fadeOut, ct_dynamic);
    g.f.Post(ModuleEvent(et_setVoiceControl, ct_dynamic, 2, 0.0f, 1));
    g.f.Post(ModuleEvent(et_setRelease, ct_dynamic, 2, 35.0f));
    g.AllocateVoice();
    g.f.Post(Gate(ct_dynamic, true));
    EXPECT_EQ(g.f.Run(256)[0], Channel(256, 1.0f));
    ASSERT_TRUE(g.ChainEnabled());
    EXPECT_EQ(g.Record()->mState, vs_active);

    g.f.Post(Gate(ct_dynamic, false));
    Channel out;
    for (int block = 0; block < 8; ++block)
    {
        Channel part = g.f.Run(200)[0];
        out.insert(out.end(), part.begin(), part.end());
        EXPECT_EQ(g.Record()->mState, vs_released) << block; // released once: the first stamp
        EXPECT_EQ(g.Record()->mReleaseStamp, 1) << block;
    }
    // 35 ms at 44.1 kHz: step 1 / 1543.5, silent after 1544 samples.
    EXPECT_EQ(FirstAt(out, 0.0f), 1543);
    for (int k = 0; k < 1543; ++k)
        ASSERT_NEAR(out[k], 1.0 - (k + 1) / 1543.5, 1e-4) << "sample " << k;
    EXPECT_EQ(out[1599], 0.0f);
    EXPECT_TRUE(g.ChainEnabled()); // the end is reported at the next sub-block
    EXPECT_FALSE(g.Fade()->HasVoiceEnded());

    g.f.Run(10);
    EXPECT_FALSE(g.ChainEnabled());
    EXPECT_TRUE(g.Fade()->HasVoiceEnded());
    EXPECT_EQ(g.Record()->mState, vs_free);
    // The next release gets the next stamp: nothing else was released meanwhile.
    g.AllocateVoice();
    g.f.Post(Gate(ct_dynamic, true));
    g.f.Run(10);
    EXPECT_FALSE(g.Fade()->HasVoiceEnded());
    g.f.Post(Gate(ct_dynamic, false));
    g.f.Run(10);
    EXPECT_EQ(g.Record()->mReleaseStamp, 2);
}

TEST(FadeOutModule, GateOffAtLevelZeroEndsAtOnce)
{
    FadeGraph g(44100.0f, mt_fadeOut, ct_dynamic);
    g.f.Post(ModuleEvent(et_setVoiceControl, ct_dynamic, 2, 0.0f, 1));
    g.f.Post(Gate(ct_dynamic, true)); // before any activation: level 0
    g.f.Post(Gate(ct_dynamic, false));
    g.AllocateVoice();
    EXPECT_EQ(g.f.Run(64, {}, 3.0f)[0], Channel(64, 0.0f));
    EXPECT_TRUE(g.Fade()->HasVoiceEnded()); // ended without a release
    EXPECT_FALSE(g.ChainEnabled());
    EXPECT_EQ(g.Record()->mState, vs_free);
    g.AllocateVoice();
    g.f.Post(Gate(ct_dynamic, true));
    g.f.Run(10);
    g.f.Post(Gate(ct_dynamic, false));
    g.f.Run(10);
    EXPECT_EQ(g.Record()->mReleaseStamp, 1);
}

TEST(FadeOutModule, ZeroTimeAndReopening)
{
    // Fade time 0: the first closing sample is input x 0.
    FadeGraph zero(44100.0f, mt_fadeOut, ct_post);
    zero.f.Post(ModuleEvent(et_setRelease, ct_post, 2, 0.0f));
    zero.f.Post(Gate(ct_post, true));
    zero.f.Run(16); // activation sets the level to 1
    zero.f.Post(Gate(ct_post, false, 5));
    Channel out = zero.f.Run(16)[0];
    EXPECT_EQ(out[4], 1.0f);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_FALSE(zero.Fade()->IsOutputSilent(0));
    zero.f.Run(1);
    EXPECT_TRUE(zero.Fade()->IsOutputSilent(0));

    // Gate on while closing reopens at full signal; a later gate off fades from the level reached.
    FadeGraph g(48000.0f, mt_fadeOut, ct_post);
    g.f.Post(ModuleEvent(et_setRelease, ct_post, 2, 1.0f)); // 48 samples
    g.f.Post(Gate(ct_post, true));
    g.f.Run(16);
    g.f.Post(Gate(ct_post, false));
    g.f.Post(Gate(ct_post, true, 24));
    g.f.Post(Gate(ct_post, false, 40));
    out = g.f.Run(80)[0];
    EXPECT_NEAR(out[23], 0.5, 1e-6);
    EXPECT_EQ(out[24], 1.0f);
    EXPECT_EQ(out[39], 1.0f);
    EXPECT_NEAR(out[40], 0.5 - 1.0 / 48.0, 1e-6);
    EXPECT_NEAR(out[63], 0.0, 1e-5); // 24 more steps
    EXPECT_EQ(out[70], 0.0f);
}

TEST(FadeModules, AnswerOnlyTheirEvents)
{
    FadeGraph in(44100.0f, mt_fadeIn, ct_post);
    FadeGraph out(44100.0f, mt_fadeOut, ct_post);
    for (int type = 0; type <= et_setDebugDumpMode; ++type)
    {
        EXPECT_EQ(in.Fade()->HandleEvent(ModuleEvent(type, ct_post, 2, 1.0f)),
                  type == et_setAttack || type == et_setGate)
            << type;
        EXPECT_EQ(out.Fade()->HandleEvent(ModuleEvent(type, ct_post, 2, 1.0f)),
                  type == et_setRelease || type == et_setGate || type == et_setVoiceControl)
            << type;
    }
}

TEST(FadeModules, AnOpenGateGivesEveryReaderTheSamplesOfItsOwnSubBlock)
{
    // An open fade-in in voice chain 6 fed from the pre chain. The post chain reads it after it ran,
    // voice chain 5 before it ran in each sub-block, so 5 must read the previous sub-block's samples
    // however the fade hands its output on.
    const int early = ct_dynamic, fadeChain = ct_dynamic + 1;
    EngineFixture f(48000.0f);
    ASSERT_TRUE(f.CreateVoiceChains());
    const Channel x = Noise(1024, 5u);
    f.Add(ct_pre, kTestSourceType, 1);
    f.Get<CTestSource>(ct_pre, 1)->SetSignal(x);
    f.Add(fadeChain, mt_fadeIn, 2);
    f.Connect(fadeChain, 2, 0, ct_pre, 1);
    f.Add(early, kTestRecorderType, 3);
    f.Connect(early, 3, 0, fadeChain, 2);
    f.Add(ct_post, kTestRecorderType, 4);
    f.Connect(ct_post, 4, 0, fadeChain, 2);
    f.Connect(ct_post, 4, 1, early, 3);
    f.BindOutput(0, 4);
    f.EnableChain(early, true);
    f.EnableChain(fadeChain, true);
    f.Post(ModuleEvent(et_setAttack, fadeChain, 2, 0.0f)); // opens on its first sample
    f.Post(Gate(fadeChain, true));
    f.RunBlocks(1024, 256);

    const Channel& late = f.Get<CTestRecorder>(ct_post, 4)->mInput0;
    const Channel& before = f.Get<CTestRecorder>(early, 3)->mInput0;
    ASSERT_EQ(late, x);
    ASSERT_EQ(before.size(), x.size());
    for (int k = 256; k < 1024; ++k)
        ASSERT_EQ(before[k], x[k - 256]) << "sample " << k;
}
