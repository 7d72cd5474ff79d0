#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// Reads every output of the state module through a recorder per output.
std::vector<float> StateOutputs(EngineFixture& f, int chain, int id, int outputs)
{
    std::vector<float> values;
    for (int o = 0; o < outputs; ++o)
    {
        CModule* m = f.Module(chain, id);
        EXPECT_TRUE(m->IsOutputConstant(o));
        EXPECT_FALSE(m->IsOutputSilent(o));
        EXPECT_FALSE(m->IsOutputAudioRate(o));
        values.push_back(m->GetOutputBuffer(o)[0]);
    }
    return values;
}
} // namespace

TEST(StateModule, OutputsTheTransportAndTheRate)
{
    EngineFixture f(44100.0f);
    f.Add(ct_post, mt_state, 1);
    f.Add(ct_post, kTestSinkType, 2);
    for (int o = 0; o < 5; ++o)
        f.Add(ct_post, kTestSinkType, 20 + o), f.Connect(ct_post, 20 + o, 0, ct_post, 1, o);
    CAudioStream& s = f.Stream();
    s.SetTempo(120.0f);
    s.SetTransportState(false, false);
    f.Run(64);
    std::vector<float> v = StateOutputs(f, ct_post, 1, 5);
    EXPECT_EQ(v[0], 120.0f);
    EXPECT_NEAR(v[1], 125.0f, 1e-4);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[4], 44100.0f);
    // What a reader sees is the whole sub-block of the constant.
    EXPECT_EQ(f.Get<CTestRecorder>(ct_post, 24)->mInput0, Channel(64, 44100.0f));

    s.SetTempo(90.0f);
    s.SetTransportState(true, true);
    f.Run(64);
    v = StateOutputs(f, ct_post, 1, 5);
    EXPECT_EQ(v[0], 90.0f);
    EXPECT_NEAR(v[1], 60000.0 / 90.0 / 4.0, 1e-3);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 1.0f);
}

TEST(StateModule, RateIsZeroUntilSet)
{
    CAudioEngine engine;
    CAudioStream& s = *engine.GetStream();
    RegisterTestModules(s);
    ASSERT_TRUE(s.AddModule(ct_post, mt_state, 1));
    ASSERT_TRUE(s.AddModule(ct_post, kTestSinkType, 2));
    ASSERT_TRUE(s.Connect(ct_post, ct_post, 1, 4, 2, 0));
    s.SetGraphReady();
    float out[2][16] = {};
    float* outs[2] = {out[0], out[1]};
    s.ProcessBlock(nullptr, outs, 16, false);
    auto* sink = dynamic_cast<CTestRecorder*>(s.GetChain(ct_post)->GetModule(2));
    ASSERT_NE(sink, nullptr);
    ASSERT_FALSE(sink->mInput0.empty());
    EXPECT_EQ(sink->mInput0[0], 0.0f);
}

TEST(ChainStateModule, ChainNumberAndSubIndex)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, mt_chainState, 3);
    f.Add(ct_allDynamic, kTestSinkType, 4);
    f.Connect(ct_allDynamic, 4, 0, ct_allDynamic, 3, 0);
    f.Connect(ct_allDynamic, 4, 1, ct_allDynamic, 3, 1);
    f.Add(ct_pre, mt_chainState, 3);
    f.Add(ct_pre, kTestSinkType, 4);
    f.Connect(ct_pre, 4, 0, ct_pre, 3, 0);
    f.Add(ct_post, mt_chainState, 3);
    f.Add(ct_post, kTestSinkType, 4);
    f.Connect(ct_post, 4, 0, ct_post, 3, 0);
    // Three chains per voice: the voice's chains get sub-indexes 0, 1, 2.
    f.Apply(ModuleEvent(et_setChainsPerVoice, ct_null, 0, 0.0f, 3));
    CEvent alloc = MakeTestEvent(et_allocateVoice, ct_null, 0);
    alloc.mVoiceId = 1;
    ASSERT_TRUE(f.Apply(alloc));
    f.Run(32);
    f.Run(32);
    EXPECT_EQ(f.Get<CTestRecorder>(ct_pre, 4)->mInput0.back(), -2.0f);
    EXPECT_EQ(f.Get<CTestRecorder>(ct_post, 4)->mInput0.back(), -1.0f);
    for (int k = 0; k < 3; ++k)
    {
        auto* sink = f.Get<CTestRecorder>(5 + k, 4);
        ASSERT_FALSE(sink->mInput0.empty()) << k;
        EXPECT_EQ(sink->mInput0.back(), static_cast<float>(k));
        EXPECT_EQ(sink->mInput1.back(), static_cast<float>(k));
    }
    EXPECT_EQ(f.Module(12, 3)->IsOutputConstant(0), true);
    // Chain 12 was never run, but its number is fixed when the module is made.
    EXPECT_TRUE(f.Module(12, 3)->HandleEvent(MakeTestEvent(et_setValue, 12, 3)) == false);
}
