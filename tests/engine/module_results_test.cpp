/*
 * Checks the results module, which gathers its input into a buffer of two halves of the set size.
 * Each time a half fills, the module calls the registered listener with that half. ResultsGraph
 * feeds a test source into the tap inside the post chain and registers a Listener. The Listener
 * records each call's pointer, count and a copy of the samples. Size events set the half length
 * and restart filling, and ReadResults returns the latest completed half.
 */
#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// The pointer is kept to compare buffer addresses between calls. The copy keeps the samples as
// they were when the call was made.
struct Call
{
    int count;
    const float* samples;
    Channel copy;
};

class Listener : public IResultsFinishedCallback
{
public:
    void ResultsFinished(int count, const float* samples) override
    {
        mCalls.push_back({count, samples, Channel(samples, samples + count)});
    }
    std::vector<Call> mCalls;
};

// The delta places the event inside the run: a delta of 100 makes the tap start filling at sample
// 100.
CEvent Size(int size, int delta = 0)
{
    CEvent e = MakeTestEvent(et_setSize, ct_post, 1, delta);
    e.mIntValue = size;
    return e;
}

// The values run from 1 to n, so no input sample is zero and a zero read back means nothing was
// filled there.
Channel Ramp(int n)
{
    Channel v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return v;
}

// A source (2) on host output 0 -> results tap (1) in the post chain; nothing reads the tap, it runs
// on its own.
struct ResultsGraph
{
    ResultsGraph() : f(44100.0f, 2, 1)
    {
        f.Add(ct_post, kTestSourceType, 2);
        f.Add(ct_post, mt_results, 1);
        // The tap reads the source on its input 0, while host output 0 plays the source itself.
        f.Connect(ct_post, 1, 0, ct_post, 2);
        f.BindOutput(0, 2);
        EXPECT_TRUE(f.Stream().SetResultsListener(ct_post, 1, &listener));
    }
    CTestSource* Input() { return f.Get<CTestSource>(ct_post, 2); }
    EngineFixture f;
    Listener listener;
};
} // namespace

TEST(ResultsModule, CallsItsListenerWithAlternatingHalves)
{
    ResultsGraph g;
    const Channel ramp = Ramp(1000);
    g.Input()->SetSignal(ramp);
    g.f.Post(Size(256));
    g.f.RunBlocks(800, 100);
    // 800 samples with halves of 256 complete three halves, at 256, 512 and 768. The last 32
    // samples do not complete a fourth.
    ASSERT_EQ(g.listener.mCalls.size(), 3u);
    const float* first = g.listener.mCalls[0].samples;
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        const Call& call = g.listener.mCalls[c];
        EXPECT_EQ(call.count, 256);
        // The halves alternate: the first, then the one 256 samples on, then the first again.
        EXPECT_EQ(call.samples, c == 1 ? first + 256 : first);
        EXPECT_EQ(call.copy, Channel(ramp.begin() + 256 * c, ramp.begin() + 256 * (c + 1)));
    }
    Channel read(300, -1.0f);
    bool alreadyRead = true;
    EXPECT_TRUE(g.f.Stream().ReadResults(ct_post, 1, 300, read.data(), false, &alreadyRead));
    EXPECT_FALSE(alreadyRead);
    EXPECT_EQ(Channel(read.begin(), read.begin() + 256), Channel(ramp.begin() + 512, ramp.begin() + 768));
    // Entries past the 256-sample half come back as 0, not the -1 they were set to.
    EXPECT_EQ(read[299], 0.0f);
}

TEST(ResultsModule, SilentInputStillCompletesHalves)
{
    ResultsGraph g;
    g.Input()->SetSilent();
    g.f.Post(Size(64));
    // 130 samples with halves of 64 complete two halves, at 64 and 128.
    g.f.Run(130);
    ASSERT_EQ(g.listener.mCalls.size(), 2u);
    EXPECT_EQ(g.listener.mCalls[1].copy, Channel(64, 0.0f));
}

TEST(ResultsModule, NewSizeRestartsTheBuffer)
{
    ResultsGraph g;
    const Channel ramp = Ramp(600);
    g.Input()->SetSignal(ramp);
    g.f.Post(Size(256));
    // The second size, at sample 100, replaces the first. The halves then fill over ramp indices
    // 100–163, 164–227 and 228–291, which gives three calls within 300 samples.
    g.f.Post(Size(64, 100));
    g.f.Run(300);
    ASSERT_EQ(g.listener.mCalls.size(), 3u);
    EXPECT_EQ(g.listener.mCalls[0].copy, Channel(ramp.begin() + 100, ramp.begin() + 164));
    EXPECT_EQ(g.listener.mCalls[2].copy, Channel(ramp.begin() + 228, ramp.begin() + 292));

    // A size of 0 leaves no samples: nothing is pushed and nobody is called.
    EXPECT_TRUE(g.f.Apply(Size(0)));
    g.f.Run(300);
    EXPECT_EQ(g.listener.mCalls.size(), 3u);
    // The results module does not accept et_setValue.
    EXPECT_FALSE(g.f.Apply(MakeTestEvent(et_setValue, ct_post, 1)));
}
