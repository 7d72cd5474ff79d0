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
    for (int chain : {ct_pre, ct_post})
    {
        f.Add(chain, mt_chainState, 3);
        f.Add(chain, kTestSinkType, 4);
        f.Connect(chain, 4, 0, chain, 3, 0);
        f.Connect(chain, 4, 1, chain, 3, 1);
    }
    // Three chains per voice; voices 1, 2 and 3 take chains 5-7, 8-10 and 11-13, the k-th chain of
    // each voice sub-index k.
    f.Apply(ModuleEvent(et_setChainsPerVoice, ct_null, 0, 0.0f, 3));
    for (int voice : {1, 2, 3})
    {
        CEvent alloc = MakeTestEvent(et_allocateVoice, ct_null, 0);
        alloc.mVoiceId = voice;
        ASSERT_TRUE(f.Apply(alloc));
    }
    f.Run(32);
    f.Run(32);
    struct Case
    {
        int chain;
        float number, subIndex;
    };
    // Chains whose number and sub-index differ, so that swapped outputs show.
    const Case cases[] = {{ct_pre, -2, 0}, {ct_post, -1, 0}, {8, 3, 0},  {9, 4, 1},
                          {10, 5, 2},      {11, 6, 0},       {12, 7, 1}, {13, 8, 2}};
    for (const Case& c : cases)
    {
        auto* sink = f.Get<CTestRecorder>(c.chain, 4);
        ASSERT_FALSE(sink->mInput0.empty()) << c.chain;
        EXPECT_EQ(sink->mInput0.back(), c.number) << c.chain;
        EXPECT_EQ(sink->mInput1.back(), c.subIndex) << c.chain;
        // Both outputs constant in every sub-block, never silent (not even for 0): the flags are
        // cleared before each sub-block, so these come from the module.
        const PortFlags seen = sink->mFlags0.back();
        EXPECT_TRUE(seen.mConstant && !seen.mSilent && !seen.mAudioRate) << c.chain;
        const CModule* m = f.Module(c.chain, 3);
        EXPECT_TRUE(m->IsOutputConstant(1) && !m->IsOutputSilent(1) && !m->IsOutputAudioRate(1)) << c.chain;
    }

    // Events that set other modules' values are refused and change nothing.
    for (int type : {et_setValue, et_setSize, et_setGate, et_setNumerator})
        EXPECT_FALSE(f.Apply(ModuleEvent(type, 12, 3, 3.0f, 3))) << type;
    CTestRecorder* sink = f.Get<CTestRecorder>(12, 4);
    sink->mInput0.clear();
    sink->mInput1.clear();
    f.Run(32);
    EXPECT_EQ(sink->mInput0, Channel(32, 7.0f));
    EXPECT_EQ(sink->mInput1, Channel(32, 1.0f));
}
