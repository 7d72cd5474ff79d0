/*
 * Runs the audio stream through EngineFixture with test modules. The areas covered are block
 * splitting at event offsets, host input and output binding, graph building and connection,
 * sample-rate and tempo handling, voice allocation over dynamic chains, and services such as
 * module commands, smoothing, the CPU meter and debug dumps. A typical test adds modules to
 * chains, binds host channels, posts or applies events, runs host blocks with Run and then
 * inspects what the modules recorded. After CreateVoiceChains, chains 5 to 24 are the voice chains
 * that ct_allDynamic adds to.
 */
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

using namespace qtest;

namespace
{
// Returns n values start, start + 1, and so on; Ramp(300) is 1..300.
std::vector<float> Ramp(int n, float start = 1.0f)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = start + static_cast<float>(i);
    return v;
}

// Counts the stream's calls to a module that asks for host-block and sample-rate calls, and the
// commands it receives.
class CCallCounter : public CModule
{
public:
    // One output, plus the flag that asks the stream to call BeginHostBlock each host block.
    CCallCounter()
    {
        mNumOutputs = 1;
        mWantsHostBlockCalls = true;
    }
    bool BindPorts() override
    {
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    void Process(int n) noexcept override { mOutputs.Skip(0, n); }
    bool BeginHostBlock() noexcept override
    {
        ++mBlocks;
        return true;
    }
    void SampleRateChanged(float rate) override { mRates.push_back(rate); }
    void ExecuteCommand(const CModuleCommand& command) override { mCommands.push_back(command.mValue); }

    int mBlocks = 0;
    std::vector<float> mRates;
    std::vector<int> mCommands;

private:
    float* mOut = nullptr;
};
// Each test registers this type id itself through RegisterModuleType.
constexpr int kCallCounterType = 9100;

// A second factory for an id that is already registered; the registry test expects it to be
// ignored.
std::unique_ptr<CModule> OtherFactory()
{
    return std::make_unique<CCallCounter>();
}

// Builds an event whose integer argument is in mIntValue, as used for the stream-level events
// below.
CEvent ChainEvent(int type, int chain, int intValue, int delta = 0)
{
    CEvent e = MakeTestEvent(type, chain, 0, delta);
    e.mIntValue = intValue;
    return e;
}
} // namespace

TEST(StreamBlocks, SourceReachesHostOutput)
{
    EngineFixture f;
    ASSERT_TRUE(f.Add(ct_post, kTestSourceType, 1));
    f.Get<CTestSource>(ct_post, 1)->SetSignal(Ramp(300));
    f.BindOutput(0, 1);
    Channels out = f.Run(300, {}, -7.0f);
    ASSERT_EQ(out[0].size(), 300u);
    EXPECT_EQ(out[0], Ramp(300));
    // Output 1 names no module: untouched.
    EXPECT_EQ(out[1], Channel(300, -7.0f));
}

// Sub-blocks are at most 256 samples and are also cut at each event offset. Offsets past a block's
// end carry into the following blocks, and a negative offset applies at sample 0.
TEST(StreamBlocks, SubBlocksAreCutAtEventOffsetsAndEventsApplyBeforeTheirSlice)
{
    struct Case
    {
        const char* name;
        std::vector<int> blocks;      // host block lengths
        std::vector<int> eventDeltas; // et_setValue events posted before the first block, value = index + 1
        std::vector<int> subBlocks;   // expected sub-block lengths over all blocks
        std::vector<long> eventTimes; // expected samples produced before each event
    };
    // Example: an event at 300 in a 512 block gives 256, then 44 up to the event, then 212. With
    // an event at 600 over two 512 blocks, the first block is 256 + 256, and the second is 88 up
    // to the event, then 256 and 168.
    const Case cases[] = {
        {"no events", {600}, {}, {256, 256, 88}, {}},
        {"events at 0 and 100", {512}, {0, 100}, {100, 256, 156}, {0, 100}},
        {"event at 300", {512}, {300}, {256, 44, 212}, {300}},
        {"event past the block waits", {512, 512}, {600}, {256, 256, 88, 256, 168}, {600}},
        {"negative offset applies at the start", {100}, {-5}, {100}, {0}},
        {"nearer event after one at the start", {64}, {0, 10}, {10, 54}, {0, 10}},
        {"event at the last sample", {256}, {255}, {255, 1}, {255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        f.Add(ct_post, kTestSourceType, 1);
        f.BindOutput(0, 1);
        for (std::size_t i = 0; i < c.eventDeltas.size(); ++i)
            f.Post(ValueEvent(ct_post, 1, static_cast<float>(i + 1), c.eventDeltas[i]));
        for (int n : c.blocks)
            f.Run(n);
        CTestSource* src = f.Get<CTestSource>(ct_post, 1);
        EXPECT_EQ(src->mSubBlocks, c.subBlocks);
        EXPECT_EQ(src->mStreamLengths, c.subBlocks);
        EXPECT_EQ(src->mEventTimes, c.eventTimes);
    }
}

// Events are ordered by offset, and equal offsets keep posting order. So 3 applies at 20, then 1
// and 2 both at 50; 2 comes last, so samples from 50 on read 2.
TEST(StreamBlocks, EqualOffsetsApplyInPostingOrderAndTakeEffectAtTheirSample)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    f.Post(ValueEvent(ct_post, 1, 1.0f, 50));
    f.Post(ValueEvent(ct_post, 1, 2.0f, 50));
    f.Post(ValueEvent(ct_post, 1, 3.0f, 20));
    Channels out = f.Run(100);
    CTestSource* src = f.Get<CTestSource>(ct_post, 1);
    ASSERT_EQ(src->mEvents.size(), 3u);
    EXPECT_EQ(src->mEvents[0].mValue, 3.0f);
    EXPECT_EQ(src->mEvents[1].mValue, 1.0f);
    EXPECT_EQ(src->mEvents[2].mValue, 2.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(out[0][static_cast<std::size_t>(i)], i < 20 ? 0.0f : (i < 50 ? 3.0f : 2.0f)) << i;
}

// A block run while the graph is not ready leaves outputs at their fill and processes no
// sub-block. The waiting event still applies at sample 100 of the next ready block.
TEST(StreamBlocks, GraphNotReadyLeavesOutputsAndKeepsEventOffsets)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    f.Post(ValueEvent(ct_post, 1, 5.0f, 100));
    f.SetAutoReady(false);
    Channels out = f.Run(512, {}, -1.0f);
    EXPECT_EQ(out[0], Channel(512, -1.0f));
    CTestSource* src = f.Get<CTestSource>(ct_post, 1);
    EXPECT_TRUE(src->mSubBlocks.empty());

    f.SetAutoReady(true);
    out = f.Run(512);
    ASSERT_EQ(src->mEventTimes, std::vector<long>{100});
    EXPECT_EQ(out[0][99], 0.0f);
    EXPECT_EQ(out[0][100], 5.0f);
}

// A zero-length block applies no event, even one at offset 0.
TEST(StreamBlocks, ZeroLengthBlockKeepsWaitingEvents)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    f.Post(ValueEvent(ct_post, 1, 5.0f, 0));
    f.Run(0);
    CTestSource* src = f.Get<CTestSource>(ct_post, 1);
    EXPECT_TRUE(src->mEvents.empty());
    f.Run(8);
    EXPECT_EQ(src->mEventTimes, std::vector<long>{0});
}

TEST(StreamBlocks, HostOutputsWriteCopyOrAddAndSilenceRespectsAccumulate)
{
    struct Case
    {
        const char* name;
        bool silent;
        bool accumulate;
        float fill;
        float expectedAt10; // source signal is 1..n
    };
    // Index 10 of the ramp is 11; added to the fill of 9 it gives 20. Silence is written as zeros
    // unless the output accumulates.
    const Case cases[] = {
        {"signal written", false, false, 9.0f, 11.0f},
        {"signal added", false, true, 9.0f, 20.0f},
        {"silence written as zeros", true, false, 9.0f, 0.0f},
        {"silence leaves accumulating output", true, true, 9.0f, 9.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        f.Add(ct_post, kTestSourceType, 1);
        f.BindOutput(0, 1);
        f.BindOutput(1, 1, 0, false); // not connected: untouched either way
        CTestSource* src = f.Get<CTestSource>(ct_post, 1);
        if (c.silent)
            src->SetSilent();
        else
            src->SetSignal(Ramp(301));
        Channels out = f.Run(301, {}, c.fill, c.accumulate);
        EXPECT_EQ(out[0][10], c.expectedAt10);
        EXPECT_EQ(out[0][300],
                  c.silent ? (c.accumulate ? c.fill : 0.0f) : 301.0f + (c.accumulate ? c.fill : 0.0f));
        EXPECT_EQ(out[1], Channel(301, c.fill));
    }
}

// Host input 0 is connected, so its pre-chain module passes the host ramp to recorder 1. Input 51
// is bound but not connected, so recorder 2 sees zeros even though the host supplies data for it.
TEST(StreamBlocks, HostInputsFeedPreChainBuffersOrZeros)
{
    EngineFixture f;
    f.BindInput(0, 50);
    f.BindInput(1, 51, false);
    f.Add(ct_post, kTestRecorderType, 1);
    f.Connect(ct_post, 1, 0, ct_pre, 50);
    f.Connect(ct_post, 1, 1, ct_pre, 51);
    f.Add(ct_post, kTestRecorderType, 2);
    f.Connect(ct_post, 2, 0, ct_pre, 51);
    f.BindOutput(0, 1);
    f.BindOutput(1, 2);
    CTestInput* unconnected = f.Get<CTestInput>(ct_pre, 51);
    BlockFill(256, 3.0f, unconnected->GetOutputs().GetBuffer(0)); // stale contents are overwritten with zeros
    Channels out = f.Run(300, {Ramp(300), Ramp(300, 1000.0f)});
    EXPECT_EQ(out[0], Ramp(300));
    EXPECT_EQ(out[1], Channel(300, 0.0f));
}

// The listed type ids fail. Chain 7 and ct_voice fail while no voice chains exist, and
// ct_allDynamic succeeds but adds nothing. A chain accepts exactly kMaxModules modules.
TEST(StreamGraph, AddModuleFailsForUnknownTypesChainsAndFullChains)
{
    EngineFixture f;
    for (int type : {29, 31, 43, -1, 8999})
        EXPECT_FALSE(f.Add(ct_pre, type, 1)) << type;
    EXPECT_FALSE(f.Add(7, kTestSourceType, 1)); // no voice chains yet
    EXPECT_FALSE(f.Add(ct_voice, kTestSourceType, 1));
    EXPECT_TRUE(f.Add(ct_allDynamic, kTestSourceType, 1)); // nothing to add to
    EXPECT_EQ(f.Stream().GetNumDynamicChains(), 0);

    for (int i = 0; i < CChain::kMaxModules; ++i)
        ASSERT_TRUE(f.Add(ct_pre, kTestSourceType, 1000 + i));
    EXPECT_FALSE(f.Add(ct_pre, kTestSourceType, 5000));
    EXPECT_EQ(f.Stream().GetChain(ct_pre)->GetNumModules(), CChain::kMaxModules);
    EXPECT_EQ(f.Module(ct_pre, 5000), nullptr);
}

TEST(StreamGraph, RegistryKeepsTheFirstFactoryOfAnId)
{
    EngineFixture f;
    // Registering another factory for kTestSourceType leaves the first in place, so the module
    // added next is still a CTestSource.
    f.Stream().RegisterModuleType(kTestSourceType, &OtherFactory);
    ASSERT_TRUE(f.Add(ct_pre, kTestSourceType, 1));
    EXPECT_NE(f.Get<CTestSource>(ct_pre, 1), nullptr);
    EXPECT_FALSE(f.Stream().RemoveModule(ct_pre));
    EXPECT_TRUE(f.Stream().RemoveModule(ct_allDynamic));
}

// Each voice chain 5..24 gets its own copies with the same ids. A connection made through
// ct_allDynamic links the copies within each chain, not across chains.
TEST(StreamGraph, AllDynamicAddsOneModuleWithTheSameIdToEveryVoiceChain)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    ASSERT_TRUE(f.Add(ct_allDynamic, kTestSourceType, 10001));
    ASSERT_TRUE(f.Add(ct_allDynamic, kTestRecorderType, 10002));
    ASSERT_TRUE(f.Connect(ct_allDynamic, 10002, 0, ct_allDynamic, 10001));
    for (int chain = 5; chain < 25; ++chain)
    {
        CModule* rec = f.Module(chain, 10002);
        ASSERT_NE(rec, nullptr);
        int srcChain = 0, srcModule = 0, srcOutput = -1;
        rec->GetInputSource(0, srcChain, srcModule, srcOutput);
        EXPECT_EQ(srcChain, chain);
        EXPECT_EQ(srcModule, 10001);
        EXPECT_EQ(srcOutput, 0);
    }
    EXPECT_EQ(f.Stream().GetChain(25), nullptr);
    EXPECT_EQ(f.Stream().GetChain(2), nullptr);
}

TEST(StreamGraph, ConnectRefusesMissingTargetsAndBadSources)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.Add(ct_post, kTestRecorderType, 2);
    EXPECT_FALSE(f.Connect(ct_post, 3, 0, ct_post, 1));    // no destination module
    EXPECT_FALSE(f.Connect(ct_post, 2, 2, ct_post, 1));    // input index = input count
    EXPECT_FALSE(f.Connect(ct_post, 2, -1, ct_post, 1));   // negative input
    EXPECT_FALSE(f.Connect(9, 2, 0, ct_post, 1));          // no destination chain
    EXPECT_FALSE(f.Connect(ct_post, 2, 0, ct_post, 7));    // no source module
    EXPECT_FALSE(f.Connect(ct_post, 2, 0, 12, 1));         // no source chain
    EXPECT_FALSE(f.Connect(ct_post, 2, 0, ct_post, 1, 1)); // source has one output
    // After every refused connect, input 0 still reports chain 0, meaning unconnected.
    int chain = -1, module = -1, output = -1;
    f.Module(ct_post, 2)->GetInputSource(0, chain, module, output);
    EXPECT_EQ(chain, 0); // still unconnected
    EXPECT_TRUE(f.Connect(ct_post, 2, 0, ct_post, 1));
    EXPECT_TRUE(f.Connect(ct_post, 2, 0, ct_null, 0)); // source chain 0 disconnects
    f.Module(ct_post, 2)->GetInputSource(0, chain, module, output);
    EXPECT_EQ(chain, 0);
}

TEST(StreamGraph, ConnectionChangesRequestAMarkPassOnlyWhenActivityMayChange)
{
    // Active: source 1 -> recorder 2 -> host output. Inactive: sources 3 and 4.
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.Add(ct_post, kTestRecorderType, 2);
    f.Add(ct_post, kTestSourceType, 3);
    f.Add(ct_post, kTestSourceType, 4);
    f.Connect(ct_post, 2, 0, ct_post, 1);
    f.BindOutput(0, 2);
    // The first run performs the mark pass and sorts the chain, which clears the change flag.
    f.Run(16);
    CChain* post = f.Stream().GetChain(ct_post);
    ASSERT_FALSE(f.Stream().HasConnectionsChanged());
    ASSERT_TRUE(post->IsSorted());

    // The same source again: only the inputs are dirtied.
    EXPECT_TRUE(f.Connect(ct_post, 2, 0, ct_post, 1));
    EXPECT_FALSE(f.Stream().HasConnectionsChanged());
    EXPECT_TRUE(post->IsSorted());

    // Unconnected input to an already active source: the chains are sorted again, no mark pass.
    EXPECT_TRUE(f.Connect(ct_post, 2, 1, ct_post, 1));
    EXPECT_FALSE(f.Stream().HasConnectionsChanged());
    EXPECT_FALSE(post->IsSorted());
    f.Run(16);

    // Active input moved from an active source to an inactive one: mark pass.
    EXPECT_TRUE(f.Connect(ct_post, 2, 1, ct_post, 3));
    EXPECT_TRUE(f.Stream().HasConnectionsChanged());
    f.Run(16);
    EXPECT_FALSE(f.Stream().HasConnectionsChanged());
    EXPECT_TRUE(f.Module(ct_post, 3)->IsMarked());
    // Source 3 is activated exactly once, by the mark pass that reached it.
    EXPECT_EQ(f.Get<CTestSource>(ct_post, 3)->mStates, std::vector<int>{ms_activated});

    // Unconnected input of an inactive module: nothing requested.
    EXPECT_FALSE(f.Connect(ct_post, 4, 0, ct_post, 1)); // sources have no inputs
    f.Add(ct_post, kTestRecorderType, 5);
    f.Run(16);
    // Recorder 5 has no path to a host output, so wiring source 4 into it neither requests a mark
    // pass nor marks 4.
    EXPECT_TRUE(f.Connect(ct_post, 5, 0, ct_post, 4));
    EXPECT_FALSE(f.Stream().HasConnectionsChanged());
    EXPECT_FALSE(f.Module(ct_post, 4)->IsMarked());

    // Disconnecting the active source 3: mark pass deactivates it.
    EXPECT_TRUE(f.Connect(ct_post, 2, 1, ct_null, 0));
    EXPECT_TRUE(f.Stream().HasConnectionsChanged());
    f.Run(16);
    EXPECT_FALSE(f.Module(ct_post, 3)->IsMarked());
    EXPECT_EQ(f.Get<CTestSource>(ct_post, 3)->mStates, (std::vector<int>{ms_activated, ms_deactivated}));
}

TEST(StreamGraph, ConnectEventRewiresAtItsOffsetWithTheMarkPassInTheSameSubBlock)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.Add(ct_post, kTestSourceType, 3);
    f.Add(ct_post, kTestRecorderType, 2);
    f.Get<CTestSource>(ct_post, 1)->SetConstant(1.0f);
    f.Get<CTestSource>(ct_post, 3)->SetConstant(3.0f);
    f.Connect(ct_post, 2, 0, ct_post, 1);
    f.BindOutput(0, 2);
    // An et_connect event at offset 40. mValue holds the source chain, mIntValue the source
    // module, and mArg1 and mArg2 the source output and destination input; the destination is
    // module 2 in ct_post.
    CEvent e = MakeTestEvent(et_connect, ct_post, 2, 40);
    e.mValue = static_cast<float>(ct_post);
    e.mIntValue = 3; // source module
    e.mArg1 = 0;     // source output
    e.mArg2 = 0;     // destination input
    f.Post(e);
    Channels out = f.Run(64);
    // The switch lands exactly at sample 40, so source 3 is activated within the same sub-block
    // rather than a block later.
    EXPECT_EQ(out[0][39], 1.0f);
    EXPECT_EQ(out[0][40], 3.0f);
    EXPECT_EQ(out[0][63], 3.0f);
}

TEST(StreamTiming, SampleRateSetsControlIntervalAndTellsModulesOnce)
{
    struct Case
    {
        float rate;
        int interval;
    };
    // Each rate and the control interval the stream is expected to derive from it.
    const Case cases[] = {{44100.0f, 17}, {48000.0f, 19}, {96000.0f, 38}, {22050.0f, 8}};
    CAudioStream stream;
    stream.RegisterModuleType(kCallCounterType, &CreateModule<CCallCounter>);
    ASSERT_TRUE(stream.AddModule(ct_pre, kCallCounterType, 1));
    auto* counter = dynamic_cast<CCallCounter*>(stream.GetChain(ct_pre)->GetModule(1));
    std::vector<float> expected;
    for (const Case& c : cases)
    {
        stream.SetSampleRate(c.rate);
        EXPECT_EQ(stream.GetControlInterval(), c.interval);
        EXPECT_EQ(stream.GetSampleRate(), c.rate);
        expected.push_back(c.rate);
    }
    // A rate equal to the current one is ignored (22050.00003f rounds to the same float as
    // 22050.0f), as are zero, negative, NaN and infinite rates. The rate stays 22050 and modules
    // hear each accepted rate once.
    stream.SetSampleRate(22050.0f);
    stream.SetSampleRate(22050.00003f);
    stream.SetSampleRate(0.0f);
    stream.SetSampleRate(-48000.0f);
    stream.SetSampleRate(std::numeric_limits<float>::quiet_NaN());
    stream.SetSampleRate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(stream.GetSampleRate(), 22050.0f);
    EXPECT_EQ(counter->mRates, expected);
}

TEST(StreamTiming, TempoAndTransportFields)
{
    CAudioEngine engine;
    struct Case
    {
        float bpm;
        float stored;
    };
    // A tempo of zero or below stores 120; any positive tempo, even 0.5, is kept.
    for (const Case& c : {Case{140.0f, 140.0f}, Case{0.0f, 120.0f}, Case{-5.0f, 120.0f}, Case{0.5f, 0.5f}})
    {
        engine.SetTempo(c.bpm);
        EXPECT_EQ(engine.GetStream()->GetTransport()->mTempo, c.stored);
    }
    engine.SetTimeSignature(7, 8);
    engine.SetSongPosition(12.5);
    engine.SetTransportState(true, false);
    const CTransportState* t = engine.GetStream()->GetTransport();
    EXPECT_EQ(t->mNumerator, 7);
    EXPECT_EQ(t->mDenominator, 8);
    EXPECT_EQ(t->mSongPosition, 12.5);
    EXPECT_TRUE(t->mPlaying);
    EXPECT_FALSE(t->mRecording);
    EXPECT_STREQ(CAudioEngine::GetVersion(), "1.2.3");
}

TEST(StreamTiming, BeginHostBlockOncePerReadyBlock)
{
    EngineFixture f;
    f.Stream().RegisterModuleType(kCallCounterType, &CreateModule<CCallCounter>);
    f.Add(ct_post, kCallCounterType, 1);
    auto* counter = f.Get<CCallCounter>(ct_post, 1);
    f.Run(600);
    f.Run(10);
    f.SetAutoReady(false);
    f.Stream().ClearGraphReady();
    f.Run(10);
    // Only the two ready blocks call BeginHostBlock. The 600-sample block counts once despite its
    // several sub-blocks, and the block run with the graph not ready counts none.
    EXPECT_EQ(counter->mBlocks, 2);
}

TEST(StreamHostChannels, OutOfRangeChannelsAnswerFalseOrZero)
{
    EngineFixture f(44100.0f, 2, 2);
    CAudioStream& s = f.Stream();
    EXPECT_EQ(s.GetNumOutputs(), 2);
    EXPECT_EQ(s.GetNumInputs(), 2);
    // Indices -1, 2 and 1000 lie outside 0..count-1: setters return false and getters 0.
    for (int channel : {-1, 2, 1000})
    {
        EXPECT_FALSE(s.SetOutputModule(channel, 5));
        EXPECT_FALSE(s.SetInputModule(channel, 5));
        EXPECT_FALSE(s.SetOutputConnected(channel, true));
        EXPECT_FALSE(s.SetInputConnected(channel, true));
        EXPECT_EQ(s.GetOutputModule(channel), 0);
        EXPECT_EQ(s.GetInputModule(channel), 0);
    }
    EXPECT_FALSE(s.HasConnectionsChanged());
    EXPECT_TRUE(s.SetOutputModule(1, 77));
    EXPECT_EQ(s.GetOutputModule(1), 77);
    // Binding a host output requests a mark pass.
    EXPECT_TRUE(s.HasConnectionsChanged());
    EXPECT_TRUE(s.SetNumOutputs(0));
    EXPECT_EQ(s.GetNumOutputs(), 0);
    EXPECT_FALSE(s.SetOutputModule(0, 5));
    // A negative count is refused and leaves the count unchanged, while 0 is accepted.
    EXPECT_FALSE(s.SetNumInputs(-3));
    EXPECT_EQ(s.GetNumInputs(), 0);
    s.SetNumOutputs(3);
    EXPECT_EQ(s.GetOutputModule(2), 0); // new records are zeroed
    s.ClearHostOutputs();
    EXPECT_EQ(s.GetNumOutputs(), 0);
}

TEST(StreamDispatch, RoutesByChainTypeAndReportsHandling)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_pre, kTestSourceType, 1);
    f.Add(ct_allDynamic, kTestSourceType, 2);
    CAudioStream& s = f.Stream();

    // An event for ct_null is handled by the stream itself and reaches no module.
    EXPECT_TRUE(f.Apply(ValueEvent(ct_null, 1, 1.0f)));
    EXPECT_TRUE(f.Get<CTestSource>(ct_pre, 1)->mEvents.empty());
    EXPECT_TRUE(f.Apply(ValueEvent(ct_pre, 1, 1.0f)));
    EXPECT_FALSE(f.Apply(ValueEvent(ct_pre, 99, 1.0f))); // no such module
    EXPECT_FALSE(f.Apply(ValueEvent(30, 1, 1.0f)));      // no such chain
    // The module still receives et_setRate, as the count of 2 shows, but Apply reports it
    // unhandled.
    EXPECT_FALSE(f.Apply(MakeTestEvent(et_setRate, ct_pre, 1)));
    EXPECT_TRUE(f.Apply(ValueEvent(ct_allDynamic, 2, 4.0f)));
    for (int chain = 5; chain < 25; ++chain)
        EXPECT_EQ(f.Get<CTestSource>(chain, 2)->mEvents.size(), 1u);
    // Voice chains have no module 1, so this event is unhandled.
    EXPECT_FALSE(f.Apply(ValueEvent(ct_allDynamic, 1, 4.0f)));
    EXPECT_EQ(f.Get<CTestSource>(ct_pre, 1)->mEvents.size(), 2u); // the et_setValue and the et_setRate

    // Tuner argument 1 is refused and creates no tuner; 0 creates one.
    EXPECT_FALSE(f.Apply(ChainEvent(et_setTuner, ct_null, 1)));
    EXPECT_EQ(s.GetTuner(), nullptr);
    EXPECT_TRUE(f.Apply(ChainEvent(et_setTuner, ct_null, 0)));
    EXPECT_NE(s.GetTuner(), nullptr);
}

TEST(StreamVoices, AllocateVoiceEnablesChainsPerVoiceAndRoutesVoiceEvents)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 2);
    CAudioStream& s = f.Stream();

    struct Case
    {
        int requested;
        int stored;
    };
    // Requests below 1 store 1, 9 stores 5, and 3 is kept.
    for (const Case& c : {Case{0, 1}, Case{9, 5}, Case{-2, 1}, Case{3, 3}})
    {
        f.Apply(ChainEvent(et_setChainsPerVoice, ct_null, c.requested));
        EXPECT_EQ(s.GetChainsPerVoice(), c.stored);
    }
    CEvent alloc = ChainEvent(et_allocateVoice, ct_null, 60);
    alloc.mVoiceId = 7;
    // Voice 7 takes three chains (5, 6, 7) with sub-indices 0..2, and each chain's modules see one
    // chain-enabled state.
    EXPECT_TRUE(f.Apply(alloc));
    for (int chain = 5; chain < 8; ++chain)
    {
        EXPECT_TRUE(s.GetChain(chain)->IsEnabled());
        EXPECT_EQ(s.GetChain(chain)->GetSubIndex(), chain - 5);
        EXPECT_EQ(f.Get<CTestSource>(chain, 2)->mStates, std::vector<int>{ms_chainEnabled});
    }
    EXPECT_FALSE(s.GetChain(8)->IsEnabled());

    CEvent voiceEvent = ValueEvent(ct_voice, 2, 0.25f);
    voiceEvent.mVoiceId = 7;
    // A voice event reaches only the chains of that voice; voice 8 holds none, yet the event still
    // reports handled.
    EXPECT_TRUE(f.Apply(voiceEvent));
    for (int chain = 5; chain < 25; ++chain)
        EXPECT_EQ(f.Get<CTestSource>(chain, 2)->mEvents.size(), chain < 8 ? 1u : 0u) << chain;
    voiceEvent.mVoiceId = 8; // holds no chain
    EXPECT_TRUE(f.Apply(voiceEvent));

    // With polyphony 2, allocating voice 9 leaves chain 8 disabled.
    f.Apply(ChainEvent(et_setUsePolyphony, ct_null, 2)); // fewer records than chains per voice
    alloc.mVoiceId = 9;
    f.Apply(alloc);
    EXPECT_EQ(s.GetVoiceManager()->GetPolyphony(), 2);
    EXPECT_FALSE(s.GetChain(8)->IsEnabled());
}

TEST(StreamVoices, VoiceEndsWhenItsControllingModuleHasFinished)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestVoiceEnderType, 20);
    f.Add(ct_post, kTestRecorderType, 1);
    f.Connect(ct_post, 1, 0, 5, 20);
    f.BindOutput(0, 1);
    CAudioStream& s = f.Stream();
    CEvent alloc = ChainEvent(et_allocateVoice, ct_null, 0);
    alloc.mVoiceId = 3;
    f.Post(alloc);
    // The posted allocation enables chain 5, and its ender feeds 1 to recorder 1; one voice is
    // active in the low 16 bits of the counts.
    Channels out = f.Run(64);
    ASSERT_TRUE(s.GetChain(5)->IsEnabled());
    EXPECT_EQ(out[0][63], 1.0f);
    EXPECT_EQ(s.GetVoiceCounts() & 0xFFFF, 1);

    s.VoiceFinished(5); // still sounding: nothing changes
    EXPECT_TRUE(s.GetChain(5)->IsEnabled());
    EXPECT_TRUE(s.GetVoiceManager()->IsVoiceActive(5));

    CEvent gateOff = MakeTestEvent(et_setGate, ct_voice, 20, 10);
    gateOff.mVoiceId = 3;
    // Gate off at offset 10 ends the voice inside this block. The ender processes only the
    // sub-block before the gate, then the chain is disabled and its record freed, and the counts
    // read 20 << 16.
    f.Post(gateOff);
    auto* ender = f.Get<CTestVoiceEnder>(5, 20);
    const int processedBefore = ender->mProcessed;
    out = f.Run(64);
    EXPECT_FALSE(s.GetChain(5)->IsEnabled());
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_free);
    EXPECT_EQ(s.GetVoiceCounts(), 20 << 16);
    EXPECT_EQ(ender->mProcessed, processedBefore + 1); // the sub-block before the gate only
    EXPECT_EQ(out[0][9], 1.0f);
    EXPECT_EQ(out[0][10], 0.0f); // the disabled chain reads as unconnected

    s.MarkVoiceReleased(ct_post); // not a dynamic chain: nothing
    s.VoiceFinished(ct_pre);
    s.MarkVoiceReleased(40); // no such chain: nothing
    s.VoiceFinished(40);
}

TEST(StreamVoices, ResetVoicesFreesEnabledChainsAtTheNextBlock)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 2);
    CAudioStream& s = f.Stream();
    for (int voice : {1, 2, 3})
    {
        CEvent alloc = ChainEvent(et_allocateVoice, ct_null, 0);
        alloc.mVoiceId = voice;
        f.Apply(alloc);
    }
    // Chain 6 is disabled by hand before the reset.
    f.EnableChain(6, false); // disabled chains keep their records
    f.Run(8);
    // ResetVoices takes effect at the next block: chains stay enabled until Run, then chains 5 and
    // 7 are disabled and freed while 6 keeps its active record.
    s.ResetVoices();
    EXPECT_TRUE(s.GetChain(5)->IsEnabled());
    f.Run(8);
    EXPECT_FALSE(s.GetChain(5)->IsEnabled());
    EXPECT_FALSE(s.GetChain(7)->IsEnabled());
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(5)->mState, vs_free);
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(7)->mState, vs_free);
    EXPECT_EQ(s.GetVoiceManager()->GetRecord(6)->mState, vs_active);
    EXPECT_EQ(f.Get<CTestSource>(5, 2)->mStates, (std::vector<int>{ms_chainEnabled, ms_chainDisabled}));
}

TEST(StreamVoices, UnmanagedVoicesHaveRecordsButNeverAllocate)
{
    EngineFixture f;
    // Unmanaged voices still create 20 free records, but allocation enables no chain; chains only
    // change when enabled by hand.
    f.Stream().UseUnmanagedVoices();
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 2);
    EXPECT_EQ(f.Stream().GetVoiceCounts(), 20 << 16);
    CEvent alloc = ChainEvent(et_allocateVoice, ct_null, 0);
    alloc.mVoiceId = 1;
    EXPECT_TRUE(f.Apply(alloc));
    for (int chain = 5; chain < 25; ++chain)
        EXPECT_FALSE(f.Stream().GetChain(chain)->IsEnabled());
    EXPECT_TRUE(f.EnableChain(9, true));
    EXPECT_TRUE(f.Stream().GetChain(9)->IsEnabled());
}

TEST(StreamVoices, RecreatedVoiceChainsLeaveNothingPointingAtTheOldModules)
{
    EngineFixture f;
    CAudioStream& s = f.Stream();
    s.RegisterModuleType(kCallCounterType, &CreateModule<CCallCounter>);
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kCallCounterType, 2); // block-start and sample-rate lists
    f.Add(ct_allDynamic, kTestSinkType, 3);    // always-run list
    f.Add(ct_allDynamic, kTestSourceType, 4);
    f.Get<CTestSource>(5, 4)->SetConstant(0.5f);
    f.Add(ct_post, kCallCounterType, 1);
    f.Add(ct_post, kTestRecorderType, 9);
    ASSERT_TRUE(f.Connect(ct_post, 9, 0, 5, 4));
    f.BindOutput(0, 9);
    ASSERT_TRUE(f.EnableChain(5, true));
    f.Run(64);
    auto* recorder = f.Get<CTestRecorder>(ct_post, 9);
    ASSERT_FALSE(recorder->mInput0.empty());
    EXPECT_EQ(recorder->mInput0.back(), 0.5f);

    // A second creation replaces the chains and deletes their modules; the next blocks, a rate change
    // and the post chain's input must not reach them.
    ASSERT_TRUE(f.CreateVoiceChains());
    EXPECT_EQ(s.GetChain(5)->GetNumModules(), 0);
    ASSERT_TRUE(f.EnableChain(5, true));
    recorder->mInput0.clear();
    f.Run(64);
    s.SetSampleRate(48000.0f);
    f.Run(64);
    // Two runs of 64 give 128 input samples. All of them are 0 with the silent flag, since the new
    // chain 5 has no module 4.
    ASSERT_EQ(recorder->mInput0.size(), 128u);
    EXPECT_EQ(recorder->mInput0, Channel(128, 0.0f));
    EXPECT_TRUE(recorder->mFlags0.back().mSilent);
    auto* counter = f.Get<CCallCounter>(ct_post, 1);
    // One block before recreation and two after. Of the two counters shown, only the post-chain
    // one remains, and it hears the rate change once.
    EXPECT_EQ(counter->mBlocks, 3);
    EXPECT_EQ(counter->mRates, std::vector<float>{48000.0f});
}

// Commands go to module id 10016 in the named chain and, through ct_allDynamic, in every voice
// chain. Module 10015 gets none, and chains without 10016 are skipped.
TEST(StreamServices, SendModuleCommandReachesOnlyModule10016)
{
    EngineFixture f;
    f.Stream().RegisterModuleType(kCallCounterType, &CreateModule<CCallCounter>);
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_pre, kCallCounterType, 10016);
    f.Add(ct_pre, kCallCounterType, 10015);
    f.Add(ct_allDynamic, kCallCounterType, 10016);
    f.Stream().SendModuleCommand(ct_pre, {0, 250});
    f.Stream().SendModuleCommand(ct_post, {0, 1}); // no such module: skipped
    f.Stream().SendModuleCommand(77, {0, 1});      // no such chain: skipped
    f.Stream().SendModuleCommand(ct_allDynamic, {0, 40});
    EXPECT_EQ(f.Get<CCallCounter>(ct_pre, 10016)->mCommands, std::vector<int>{250});
    EXPECT_TRUE(f.Get<CCallCounter>(ct_pre, 10015)->mCommands.empty());
    for (int chain = 5; chain < 25; ++chain)
        EXPECT_EQ(f.Get<CCallCounter>(chain, 10016)->mCommands, std::vector<int>{40});
}

// 300 samples make two sub-blocks (256 + 44), so the expected list has five entries. Only the
// first sub-block after construction and the first after SkipSmoothing are immediate.
TEST(StreamServices, SkipSmoothingMakesOnlyTheNextSubBlockImmediate)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    f.Run(300); // construction: the first sub-block ever is immediate
    f.Engine().SkipSmoothing();
    f.Run(300);
    f.Run(10);
    EXPECT_EQ(f.Get<CTestSource>(ct_post, 1)->mImmediate,
              (std::vector<bool>{true, false, true, false, false}));
}

TEST(StreamServices, CpuMeterAveragesTheLast24Readings)
{
    CCpuMeter meter;
    EXPECT_EQ(meter.GetAverage(), 0.0f);
    for (float r : {10.0f, 20.0f, 30.0f})
        meter.AddReading(r);
    EXPECT_FLOAT_EQ(meter.GetAverage(), 20.0f);
    // GetLoad returns the latest reading, while GetAverage averages the stored ones.
    EXPECT_EQ(meter.GetLoad(), 30.0f);
    CCpuMeter ring;
    for (int i = 1; i <= 30; ++i)
        ring.AddReading(static_cast<float>(i));
    // Only the last 24 readings are kept: after 1..30 they are 7..30, whose mean is (7 + 30) / 2.
    EXPECT_FLOAT_EQ(ring.GetAverage(), (7.0f + 30.0f) / 2.0f);

    EngineFixture f;
    EXPECT_EQ(f.Engine().GetCpuLoad(), 0.0f);
    f.Run(0); // a block of no samples stores no reading
    EXPECT_EQ(f.Engine().GetCpuLoad(), 0.0f);
    f.Run(256);
    EXPECT_GE(f.Engine().GetCpuLoad(), 0.0f);
    EXPECT_TRUE(std::isfinite(f.Engine().GetCpuLoad()));
}

TEST(StreamServices, CpuMeterReadsTheBlocksTimeAsAPercentageOfItsDuration)
{
    // 96 samples at 48 kHz last 2 ms. The meter's own time lies between the two bracketing
    // measurements taken here, so its reading must lie between their percentages.
    using Clock = std::chrono::steady_clock;
    const auto percent = [](Clock::duration d)
    { return std::chrono::duration<double, std::micro>(d).count() / 2000.0 * 100.0; };
    CCpuMeter meter;
    const auto outerStart = Clock::now();
    meter.Start(48000.0f, 96);
    const auto innerStart = Clock::now();
    while (Clock::now() - innerStart < std::chrono::microseconds(1500))
    {
    }
    const auto innerEnd = Clock::now();
    meter.Stop();
    const auto outerEnd = Clock::now();
    EXPECT_GE(meter.GetLoad(), percent(innerEnd - innerStart) * (1.0 - 1e-6));
    EXPECT_LE(meter.GetLoad(), percent(outerEnd - outerStart) * (1.0 + 1e-6));
    // At least 1500 µs of busy time out of the block's 2000 µs is at least 75 percent.
    EXPECT_GE(meter.GetLoad(), 75.0f);
}

TEST(StreamServices, ResultsListenerAndReadNeedAnExistingResultsBuffer)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    float dest[4] = {};
    bool already = false;
    EXPECT_FALSE(f.Stream().ReadResults(ct_post, 1, 4, dest, false, &already)); // no results buffer
    EXPECT_FALSE(f.Stream().ReadResults(ct_post, 2, 4, dest, false, &already)); // no module
    EXPECT_FALSE(f.Stream().ReadResults(40, 1, 4, dest, false, &already));      // no chain
    EXPECT_FALSE(f.Stream().SetResultsListener(ct_post, 1, nullptr));
}

TEST(StreamServices, DebugDumpChainComposesTheChainStatus)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.Add(ct_post, kTestRecorderType, 2);
    f.Add(ct_post, kTestSourceType, 3);
    f.Connect(ct_post, 2, 0, ct_post, 1);
    f.BindOutput(0, 2);
    f.Run(4);
    // Source 3 has no path to an output and is listed as disabled. Recorder 2's input 0 shows
    // chain 4, module 1 and output 0, and its unconnected input 1 shows zeros.
    const std::string expected = "----- CChain[4]::DebugDumpStatus -----\n"
                                 "module 1     enabled \n"
                                 "module 2     enabled \n"
                                 "module 3     disabled \n"
                                 "----- CChain[4]:Connections -----\n"
                                 "[module 1]\n"
                                 "[module 2]\n"
                                 "     0:4, 1, 0\n"
                                 "     1:0, 0, 0\n"
                                 "[module 3]\n";
    EXPECT_EQ(f.Engine().DebugDumpChain(false, ct_post), expected);
    // Chain 50 does not exist, so the dump is empty.
    EXPECT_EQ(f.Engine().DebugDumpChain(true, 50), "");
}
