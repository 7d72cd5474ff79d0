/*
 * Checks a mixer module with 32 inputs: its sum for every count of live inputs, exact copying of a
 * single input, constant and silent feeds, per-sub-block dropping of silent inputs, and the
 * unconnected case. MixerGraph places mixer 1 on host output 0, and Feed adds test source 100 +
 * input, wires it to that input and returns it so a case can set its signal before running.
 */
#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
constexpr int kMixerInputs = 32;

// Deterministic samples in -1 .. 1 in steps of 0.125; for example i = 0, seed = 1 gives 18 % 17 =
// 1, so -0.875.
Channel Wave(int n, int seed)
{
    Channel v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = 0.125f * static_cast<float>(((i + 3) * (seed + 5)) % 17) - 1.0f;
    return v;
}

// Mixer 1 in the post chain on host output 0; source 100 + i can feed input i.
struct MixerGraph
{
    MixerGraph() : f(44100.0f)
    {
        f.Add(ct_post, mt_mixer, 1);
        f.BindOutput(0, 1);
    }
    CTestSource* Feed(int input)
    {
        f.Add(ct_post, kTestSourceType, 100 + input);
        f.Connect(ct_post, 1, input, ct_post, 100 + input);
        return f.Get<CTestSource>(ct_post, 100 + input);
    }
    CModule* Mixer() { return f.Module(ct_post, 1); }
    EngineFixture f;
};
} // namespace

TEST(MixerModule, SumsEveryCountOfInputs)
{
    // Each count of contributing inputs runs a routine of its own.
    for (int count = 1; count <= kMixerInputs; ++count)
    {
        SCOPED_TRACE(count);
        MixerGraph g;
        std::vector<Channel> waves;
        for (int k = 0; k < count; ++k)
        {
            // Because 5 and 32 share no factor, the count values of k land on distinct inputs;
            // count 3 uses inputs 3, 8 and 13.
            const int input = (k * 5 + count) % kMixerInputs; // spread over the inputs, any order
            waves.push_back(Wave(100, input));
            g.Feed(input)->SetSignal(waves.back());
        }
        Channel out = g.f.Run(100)[0];
        for (int i = 0; i < 100; ++i)
        {
            double sum = 0.0;
            for (const Channel& w : waves)
                sum += w[i];
            // A tolerance rather than equality, since the reference sums in double and in its own
            // order.
            ASSERT_NEAR(out[i], sum, 1e-5) << "sample " << i;
        }
        EXPECT_TRUE(g.Mixer()->IsOutputAudioRate(0));
        EXPECT_FALSE(g.Mixer()->IsOutputSilent(0));
    }
}

TEST(MixerModule, OneInputIsCopiedExactly)
{
    MixerGraph g;
    const Channel wave = Wave(300, 1);
    g.Feed(17)->SetSignal(wave);
    // Exact equality: with one live input the output must match the input bit for bit.
    EXPECT_EQ(g.f.Run(300)[0], wave);
}

TEST(MixerModule, ConstantsContributeButTheSumIsAudioRate)
{
    MixerGraph g;
    g.Feed(3)->SetConstant(0.25f);
    g.Feed(30)->SetConstant(0.5f);
    g.Feed(12)->SetSilent();
    // The two constants add to 0.75 and the silent input adds nothing.
    EXPECT_EQ(g.f.Run(64)[0], Channel(64, 0.75f));
    EXPECT_TRUE(g.Mixer()->IsOutputAudioRate(0));
    EXPECT_FALSE(g.Mixer()->IsOutputConstant(0));
}

TEST(MixerModule, SilentInputsAreDroppedPerSubBlock)
{
    MixerGraph g;
    const Channel wave = Wave(64, 2);
    CTestSource* a = g.Feed(0);
    CTestSource* b = g.Feed(31);
    a->SetSignal(Channel(1024, 1.0f));
    b->SetSilent();
    EXPECT_EQ(g.f.Run(64)[0], Channel(64, 1.0f));
    b->SetSignal(wave); // live from the next sub-block on
    Channel out = g.f.Run(64)[0];
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 1.0f + wave[i]) << i;
    const float* buffer = g.Mixer()->GetOutputBuffer(0);
    // Remembers one sample of the last live sum so the all-silent run can be shown not to write to
    // the buffer.
    const float lastSum = buffer[10];

    // Nothing contributes: silent (and audio-rate), and nothing is written to the buffer.
    a->SetSilent();
    b->SetSilent();
    EXPECT_EQ(g.f.Run(64)[0], Channel(64, 0.0f));
    EXPECT_TRUE(g.Mixer()->IsOutputSilent(0));
    EXPECT_TRUE(g.Mixer()->IsOutputConstant(0));
    EXPECT_TRUE(g.Mixer()->IsOutputAudioRate(0));
    EXPECT_EQ(buffer[10], lastSum);
}

TEST(MixerModule, UnconnectedMixerIsSilentAndAnswersNoEvent)
{
    MixerGraph g;
    EXPECT_EQ(g.f.Run(32, {}, 9.0f)[0], Channel(32, 0.0f));
    EXPECT_TRUE(g.Mixer()->IsOutputSilent(0));
    EXPECT_TRUE(g.Mixer()->IsOutputAudioRate(0));
    // Every event type from 0 to et_setDebugDumpMode must be refused.
    for (int type = 0; type <= et_setDebugDumpMode; ++type)
        EXPECT_FALSE(g.Mixer()->HandleEvent(MakeTestEvent(type, ct_post, 1))) << type;
}
