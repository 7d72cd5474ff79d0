#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"
#include "sample_source.h"
#include "wave_builder.h"

#include "engine/module/kzf_module_sampleplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace qtest;
using wavetest::CatmullRom;
using wavetest::FunctionSource;

namespace
{
// A smooth sound (so that positions a hair off a frame read within 1e-4 of it), 0 outside.
float Frame(int k)
{
    return k >= 0 && k < 100000 ? static_cast<float>(0.5 + 0.4 * std::sin(k * 0.0007)) : 0.0f;
}

// The player (id 1) reading a sound of 100000 frames at 48 kHz, its position from source 10.
struct Player
{
    explicit Player(const Feed& position, std::function<float(int)> frames = Frame)
        : source(std::move(frames)), g(mt_samplePlayer, {position}, 1, 48000.0f)
    {
        g.f.Engine().SetStreamCallback(&source);
        const CSampleDescriptor d = wavetest::FileDescriptor("sound", 100000);
        id = g.f.Engine().RegisterSample(&d);
    }
    void UseSound() { g.Send(et_setResource, 0.0f, id); }
    FunctionSource source;
    ModuleGraph g;
    int id = 0;
};
} // namespace

TEST(SamplePlayer, ReadsTheSampleAtPositionsInMilliseconds)
{
    // ms -> sample at 48 kHz: 1000 ms is sample 48000; 0.5 ms is sample 24.
    const Channel ms = {0.0f, 0.5f, 1000.0f, 1000.0f + 0.25f / 48.0f, 2000.0f, 2083.3125f, -1.0f, 5000.0f};
    Player p(Feed::Wave(ms));
    p.UseSound();
    Channel out = p.g.f.Run(8)[0];
    EXPECT_NEAR(out[0], Frame(0), 1e-4);
    EXPECT_NEAR(out[1], Frame(24), 1e-4);
    EXPECT_NEAR(out[2], Frame(48000), 1e-4);
    EXPECT_NEAR(out[3], CatmullRom(Frame(47999), Frame(48000), Frame(48001), Frame(48002), 0.25), 1e-4);
    EXPECT_NEAR(out[4], Frame(96000), 1e-4);
    // The last frame, with 0 after it; the position in single precision lies a hair past 99999.
    const double last = static_cast<float>(2083.3125f * 0.001f) * 48000.0f - 99999.0;
    EXPECT_NEAR(out[5], CatmullRom(Frame(99998), Frame(99999), 0, 0, last), 1e-4);
    EXPECT_EQ(out[6], 0.0f); // before the start
    EXPECT_EQ(out[7], 0.0f); // past the end
    EXPECT_TRUE(p.g.Flags().mAudioRate);
}

// Frame k holds k, so a read shows the position it was made at (the cubic passes straight lines
// through exactly): milliseconds x 0.001 give seconds, x 48000 the frame, whole for these inputs in
// single precision (a factor 0.001 x 48000 made first is 48.0000038 and reads 1000 ms at 48000.0039).
TEST(SamplePlayer, PositionIsMillisecondsInSecondsTimesTheRate)
{
    const auto ramp = [](int k) { return k >= 0 && k < 100000 ? static_cast<float>(k) : 0.0f; };
    const Channel ms = {1000.0f, 500.0f, 0.5f, 2000.0f, 250.0f};
    const Channel frames = {48000.0f, 24000.0f, 24.0f, 96000.0f, 12000.0f};
    Player varying(Feed::Wave(ms), ramp);
    varying.UseSound();
    EXPECT_EQ(varying.g.f.Run(static_cast<int>(ms.size()))[0], frames);
    for (std::size_t k = 0; k < ms.size(); ++k)
    {
        Player constant(Feed::Of(ms[k]), ramp);
        constant.UseSound();
        EXPECT_EQ(constant.g.f.Run(4)[0], Channel(4, frames[k])) << ms[k];
    }
}

TEST(SamplePlayer, ConstantPositionHoldsOneValue)
{
    Player p(Feed::Of(250.0f));                   // sample 12000
    EXPECT_EQ(p.g.f.Run(8)[0], Channel(8, 0.0f)); // no sound set yet
    p.UseSound();
    Channel out = p.g.f.Run(100)[0];
    EXPECT_EQ(out, Channel(100, out[0]));
    EXPECT_NEAR(out[0], Frame(12000), 1e-4);
}

TEST(SamplePlayer, NonFinitePositionsReadZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Channel ms = {std::nanf(""), inf, -inf, 3e38f, -3e38f, 1000.0f};
    Player p(Feed::Wave(ms));
    p.UseSound();
    Channel out = p.g.f.Run(6)[0];
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(out[k], 0.0f) << k;
    EXPECT_NEAR(out[5], Frame(48000), 1e-4);
}

TEST(SamplePlayer, InterpolatorEventKeepsReadingCubic)
{
    Player p(Feed::Of(1000.0f + 0.5f / 48.0f));
    p.UseSound();
    const float before = p.g.f.Run(4)[0][0];
    for (int value : {0, 1, 7})
    {
        EXPECT_TRUE(p.g.Send(et_setInterpolator, 0.0f, value));
        EXPECT_EQ(p.g.f.Run(4)[0][0], before);
    }
    EXPECT_NEAR(before, CatmullRom(Frame(47999), Frame(48000), Frame(48001), Frame(48002), 0.5), 1e-5);
}

TEST(SamplePlayer, UnknownSoundKeepsTheLengthAndDisablingReleasesTheBlock)
{
    Player p(Feed::Of(10.0f));
    p.UseSound();
    p.g.Send(et_setResource, 0.0f, 999);
    EXPECT_EQ(p.g.f.Run(4)[0], Channel(4, 0.0f)); // nothing to read

    EngineFixture f(48000.0f);
    FunctionSource source(Frame);
    f.Engine().SetStreamCallback(&source);
    const CSampleDescriptor d = wavetest::FileDescriptor("sound", 100000);
    const int id = f.Engine().RegisterSample(&d);
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 10);
    f.Get<CTestSource>(5, 10)->SetConstant(1.0f);
    f.Add(ct_allDynamic, mt_samplePlayer, 11);
    f.Connect(ct_allDynamic, 11, 0, ct_allDynamic, 10);
    f.Add(ct_post, kTestRecorderType, 1);
    f.Connect(ct_post, 1, 0, 5, 11);
    f.BindOutput(0, 1);
    f.EnableChain(5, true);
    f.Apply(ModuleEvent(et_setResource, 5, 11, 0.0f, id));
    EXPECT_NEAR(f.Run(16)[0][15], Frame(48), 1e-4);
    auto* player = f.Get<CModule_PhSamplePlayer>(5, 11);
    ASSERT_NE(player->GetReader().GetBlock(), nullptr);
    f.EnableChain(5, false);
    EXPECT_EQ(player->GetReader().GetBlock(), nullptr);
}
