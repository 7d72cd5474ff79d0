/*
 * Tests the multiply module. Each table case builds a new fixture with multiplier 1 on host output
 * 0 and up to two test sources on its inputs. It may post a factor, runs one block, and checks
 * both the samples and the silent, constant and audio-rate flags of output 0. The reference
 * samples come from the same Wave formula the sources play. Two further tests cover an input taken
 * from a disabled voice chain and which event types the module accepts.
 */
#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// Builds a test event aimed at one module and stores the float payload in mValue, which is how
// et_setValue carries the multiplier's factor.
CEvent Ev(int type, int chain, int moduleId, float value, int delta = 0)
{
    CEvent e = MakeTestEvent(type, chain, moduleId, delta);
    e.mValue = value;
    return e;
}

// Sample i depends only on i, so Wave(4096) and Wave(200) share their first 200 samples. For
// example, i = 1 gives 0.37 x 7 - 3.1 = -0.51, and every value lies between -3.1 and 5.04.
Channel Wave(int n)
{
    Channel v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = 0.37f * static_cast<float>((i * 7) % 23) - 3.1f;
    return v;
}

// What feeds an input of the multiplier.
enum class Feed
{
    None,     // unconnected
    Signal,   // an audio-rate wave
    Constant, // a constant source
    Silent,   // a silent source
};

struct Flags
{
    bool silent, constant, audioRate;
};

// Multiplier 1 in the post chain on host output 0; sources 10 and 11 feed its inputs.
struct MultiplyGraph
{
    MultiplyGraph(Feed in0, float c0, Feed in1, float c1) : f(44100.0f)
    {
        f.Add(ct_post, mt_multiply, 1);
        f.BindOutput(0, 1);
        Attach(in0, c0, 0, 10);
        Attach(in1, c1, 1, 11);
    }
    void Attach(Feed feed, float value, int input, int id)
    {
        // An unconnected input gets no source at all, so the multiplier works from the factor or
        // the other input alone.
        if (feed == Feed::None)
            return;
        f.Add(ct_post, kTestSourceType, id);
        // Wires input `input` of multiplier 1 to the new source. The source is added first so that
        // Get below can find it.
        f.Connect(ct_post, 1, input, ct_post, id);
        auto* source = f.Get<CTestSource>(ct_post, id);
        if (feed == Feed::Signal)
            source->SetSignal(Wave(4096));
        else if (feed == Feed::Constant)
            source->SetConstant(value);
        else
            source->SetSilent();
    }
    // Reads the flags of output 0, which only mean something after a Run has processed the
    // multiplier.
    Flags OutputFlags()
    {
        CModule* m = f.Module(ct_post, 1);
        return {m->IsOutputSilent(0), m->IsOutputConstant(0), m->IsOutputAudioRate(0)};
    }
    EngineFixture f;
};
} // namespace

TEST(MultiplyModule, ProductsAndFlagsByForm)
{
    const Channel wave = Wave(200);
    struct Case
    {
        const char* name;
        Feed in0;
        float c0;
        Feed in1;
        float c1;
        bool setFactor;
        float factor;
        Flags flags;
        float expectedScale; // output = wave x scale, or the constant when input 0 is constant
    };
    // The near-zero and near-one cases expect a factor or constant within about 1e-6 of 0 or 1 to
    // act exactly as 0 or 1. The exact ASSERT_EQ below enforces this.
    const Case cases[] = {
        {"new module: factor 0 silences", Feed::Signal, 0, Feed::None, 0, false, 0, {true, true, false}, 0},
        {"factor 1 copies", Feed::Signal, 0, Feed::None, 0, true, 1.0f, {false, false, true}, 1.0f},
        {"factor 0.5 halves", Feed::Signal, 0, Feed::None, 0, true, 0.5f, {false, false, true}, 0.5f},
        {"factor within 1e-6 of 0", Feed::Signal, 0, Feed::None, 0, true, 5e-7f, {true, true, false}, 0},
        {"factor on a constant",
         Feed::Constant,
         2.5f,
         Feed::None,
         0,
         true,
         -2.0f,
         {false, true, false},
         -5.0f},
        {"factor on a silent input", Feed::Silent, 0, Feed::None, 0, true, 3.0f, {true, true, false}, 0},
        {"two signals", Feed::Signal, 0, Feed::Signal, 0, false, 0, {false, false, true}, 0},
        {"signal x constant",
         Feed::Signal,
         0,
         Feed::Constant,
         -1.5f,
         true,
         9.0f,
         {false, false, true},
         -1.5f},
        {"constant near one copies",
         Feed::Signal,
         0,
         Feed::Constant,
         1.0000005f,
         false,
         0,
         {false, false, true},
         1.0f},
        {"constant x signal", Feed::Constant, 0.25f, Feed::Signal, 0, false, 0, {false, false, true}, 0.25f},
        {"two constants", Feed::Constant, 2.0f, Feed::Constant, 3.0f, false, 0, {false, true, false}, 6.0f},
        {"silent second input", Feed::Signal, 0, Feed::Silent, 0, true, 4.0f, {true, true, false}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MultiplyGraph g(c.in0, c.c0, c.in1, c.c1);
        if (c.setFactor)
            g.f.Post(Ev(et_setValue, ct_post, 1, c.factor));
        Channel out = g.f.Run(200)[0];
        Flags flags = g.OutputFlags();
        EXPECT_EQ(flags.silent, c.flags.silent);
        EXPECT_EQ(flags.constant, c.flags.constant);
        EXPECT_EQ(flags.audioRate, c.flags.audioRate);
        for (int i = 0; i < 200; ++i)
        {
            float expected;
            // If input 0 is constant and input 1 is not a signal, the output is a constant and
            // expectedScale holds it directly (2.5 x -2 = -5, 2 x 3 = 6). Two signals give the
            // wave squared and ignore expectedScale. Every other case scales the wave.
            if (c.in0 == Feed::Constant && c.in1 != Feed::Signal)
                expected = c.expectedScale;
            else if (c.in0 == Feed::Signal && c.in1 == Feed::Signal)
                expected = wave[i] * wave[i];
            else
                expected = wave[i] * c.expectedScale;
            ASSERT_EQ(out[i], expected) << "sample " << i;
        }
    }
}

TEST(MultiplyModule, InputFromADisabledChainSilencesWhateverTheFactor)
{
    EngineFixture f(44100.0f);
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_dynamic, kTestSourceType, 11);
    f.Get<CTestSource>(ct_dynamic, 11)->SetConstant(2.0f);
    f.Add(ct_post, kTestSourceType, 10);
    f.Get<CTestSource>(ct_post, 10)->SetSignal(Wave(512));
    f.Add(ct_post, mt_multiply, 1);
    f.Connect(ct_post, 1, 0, ct_post, 10);
    // Input 1 reads a source in the dynamic chain, which starts disabled. The multiplier therefore
    // sees silence and outputs zeros even with factor 1.
    f.Connect(ct_post, 1, 1, ct_dynamic, 11);
    f.BindOutput(0, 1);
    f.Post(Ev(et_setValue, ct_post, 1, 1.0f));
    EXPECT_EQ(f.Run(64)[0], Channel(64, 0.0f));
    EXPECT_TRUE(f.Module(ct_post, 1)->IsOutputSilent(0));

    f.EnableChain(ct_dynamic, true);
    // This second run continues the signal source from sample 64, so output i equals Wave sample
    // 64 + i times the constant 2.
    Channel out = f.Run(64)[0];
    const Channel wave = Wave(128);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], wave[64 + i] * 2.0f) << i;
}

TEST(MultiplyModule, AnswersOnlySetValue)
{
    MultiplyGraph g(Feed::None, 0, Feed::None, 0);
    CModule* m = g.f.Module(ct_post, 1);
    // Offers every event type from 0 to et_setDebugDumpMode. HandleEvent must return true for
    // et_setValue and false for all the others.
    for (int type = 0; type <= et_setDebugDumpMode; ++type)
        EXPECT_EQ(m->HandleEvent(Ev(type, ct_post, 1, 1.0f)), type == et_setValue) << type;
}
