/*
 * Tests how module ports carry samples and flags between modules. Each test builds a small graph
 * through EngineFixture: it adds modules to chains, wires an input to a source module with
 * Connect(chain, module, input, chain, module) and binds host outputs. It then runs some samples
 * and checks what the test recorder and source logged. The cases cover flags an input takes from
 * its source, disabled chains, COutputManager refilling constants, modules that are not ready,
 * per-sample feedback loops and the mark pass that picks which modules run.
 */
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
// Compares only the three flags these tests check.
bool SameFlags(const PortFlags& a, const PortFlags& b)
{
    return a.mSilent == b.mSilent && a.mConstant == b.mConstant && a.mAudioRate == b.mAudioRate;
}

// Returns 1..n, so every sample is nonzero and distinct and a ramp can't pass for zeros or a
// constant; Ramp(3) is {1, 2, 3}.
std::vector<float> Ramp(int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return v;
}
} // namespace

TEST(Ports, InputsTakeTheirSourcesFlagsAndUnconnectedOnesReadZeros)
{
    struct Case
    {
        const char* name;
        int mode; // -1 unconnected, 0 constant, 1 silent, 2 signal
        PortFlags expected;
        bool readsZeroBuffer;
    };
    // An unconnected input is expected to look the same as a silent source: flagged silent and
    // constant, and reading the stream's zero buffer.
    const Case cases[] = {
        {"unconnected", -1, {true, true, false}, true},
        {"constant", 0, {false, true, false}, false},
        {"silent", 1, {true, true, false}, true},
        {"audio-rate", 2, {false, false, true}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so no buffer, flag or connection carries over from the
        // previous case.
        EngineFixture f;
        f.Add(ct_post, kTestSourceType, 1);
        f.Add(ct_post, kTestRecorderType, 2);
        // Host output 0 plays the recorder, whose output the test expects to equal its input 0.
        f.BindOutput(0, 2);
        CTestSource* src = f.Get<CTestSource>(ct_post, 1);
        // Wires recorder 2's input 0 to source 1; only the unconnected case leaves it open.
        if (c.mode >= 0)
            f.Connect(ct_post, 2, 0, ct_post, 1);
        if (c.mode == 0)
            src->SetConstant(0.75f);
        else if (c.mode == 1)
            src->SetSilent();
        else if (c.mode == 2)
            src->SetSignal(Ramp(32));
        Channels out = f.Run(32);
        CTestRecorder* rec = f.Get<CTestRecorder>(ct_post, 2);
        // 32 samples run as a single sub-block, so exactly one flags entry is logged.
        ASSERT_EQ(rec->mFlags0.size(), 1u);
        EXPECT_TRUE(SameFlags(rec->mFlags0[0], c.expected));
        // Silent and unconnected inputs are expected to point at the stream's shared zero buffer,
        // while constant and signal inputs read other data.
        EXPECT_EQ(rec->mCursors0[0] == f.Stream().GetZeroBuffer(), c.readsZeroBuffer);
        const std::vector<float> expected = c.mode == 0   ? std::vector<float>(32, 0.75f)
                                            : c.mode == 2 ? Ramp(32)
                                                          : std::vector<float>(32, 0.0f);
        EXPECT_EQ(rec->mInput0, expected);
        EXPECT_EQ(out[0], expected);
        // Unconnected second input: silent zeros as well.
        EXPECT_EQ(rec->mInput1, std::vector<float>(32, 0.0f));
    }
}

TEST(Ports, SourceInADisabledChainReadsAsUnconnected)
{
    EngineFixture f;
    // The source is added with ct_allDynamic but is connected, looked up and enabled as chain 5.
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 1);
    f.Add(ct_post, kTestRecorderType, 2);
    f.Connect(ct_post, 2, 0, 5, 1);
    f.BindOutput(0, 2);
    f.Get<CTestSource>(5, 1)->SetConstant(2.0f);
    f.EnableChain(5, true);
    Channels out = f.Run(16);
    EXPECT_EQ(out[0], Channel(16, 2.0f));
    // With its chain disabled, the source reads as unconnected: zeros, flagged silent and
    // constant.
    f.EnableChain(5, false);
    out = f.Run(16);
    EXPECT_EQ(out[0], Channel(16, 0.0f));
    CTestRecorder* rec = f.Get<CTestRecorder>(ct_post, 2);
    EXPECT_TRUE(SameFlags(rec->mFlags0.back(), {true, true, false}));
    // The source keeps its buffer.
    EXPECT_EQ(f.Module(5, 1)->GetOutputBuffer(0)[0], 2.0f);
    // Re-enabling gives 2.0 again without a new SetConstant call, since the buffer was kept.
    f.EnableChain(5, true);
    out = f.Run(16);
    EXPECT_EQ(out[0], Channel(16, 2.0f));
}

TEST(Ports, ConstantOutputIsRefilledOnlyWhereNeeded)
{
    // Each step: one sub-block of n samples; the buffer is poisoned with 9 first so that every sample
    // that was not written shows.
    struct Step
    {
        bool constantBefore; // the previous sub-block was flagged constant
        float value;
        int n;
        int firstWritten; // samples from here to n are written; -1 none
    };
    const Step steps[] = {
        {true, 0.5f, 64, 0},            // a new port counts as constant 0: 0.5 differs
        {true, 0.5f, 256, 64},          // same constant: only 64..255
        {true, 0.5f + 5e-7f, 256, -1},  // within 1e-6: nothing
        {true, 0.5f + 1e-5f, 100, 0},   // a real change: all 100
        {false, 0.5f + 1e-5f, 100, 0},  // previous sub-block not constant: all again
        {true, 0.5f + 1e-5f, 200, 100}, // filled 100 so far
    };
    // One output port, driven directly without an engine.
    COutputManager outputs;
    ASSERT_TRUE(outputs.Create(1));
    float* cursor = nullptr;
    // A freshly bound cursor sits at the buffer's end, and the new port reports silent.
    outputs.BindPort(0, &cursor);
    EXPECT_EQ(cursor, outputs.GetBuffer(0) + kBlockLength);
    EXPECT_TRUE(outputs.IsSilent(0));
    float expectedValue = 0.0f;
    for (const Step& s : steps)
    {
        // Each Rewind returns the cursor to the buffer's start.
        outputs.Rewind();
        EXPECT_EQ(cursor, outputs.GetBuffer(0));
        BlockFill(kBlockLength, 9.0f, outputs.GetBuffer(0));
        // SetConstant followed by Rewind turns the flag into the previous sub-block's state; when
        // constantBefore is false, the second Rewind records a non-constant previous sub-block.
        if (s.constantBefore)
            outputs.SetConstant(0);
        outputs.Rewind(); // the flags of the "previous" sub-block move to mWasConstant
        outputs.SetConstant(0);
        // WriteConstant returns the end of the n samples and moves the bound cursor there. Samples
        // it counts as already filled are skipped even though they were poisoned: in step 2, 0..63
        // stay 9.
        float* end = outputs.WriteConstant(0, s.value, s.n);
        EXPECT_EQ(end, outputs.GetBuffer(0) + s.n);
        EXPECT_EQ(cursor, end);
        // expectedValue changes only in steps that write; the 5e-7 step writes nothing and keeps
        // 0.5.
        if (s.firstWritten >= 0)
            expectedValue = s.value;
        for (int i = 0; i < kBlockLength; ++i)
        {
            // Step 6, for example, expects 100..199 written and everything else still 9.
            const bool written = s.firstWritten >= 0 && i >= s.firstWritten && i < s.n;
            ASSERT_EQ(outputs.GetBuffer(0)[i], written ? expectedValue : 9.0f)
                << "value " << s.value << " i " << i;
        }
    }
    // Skipping samples without writing drops the fill count to 0.
    outputs.Skip(0, 10);
    EXPECT_EQ(outputs.GetPort(0).mFilled, 0);
}

TEST(Ports, ModuleThatIsNotReadyWritesNothingButAdvancesItsCursors)
{
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    CTestSource* src = f.Get<CTestSource>(ct_post, 1);
    src->SetConstant(3.0f);
    // The first run writes the constant over 64 samples.
    f.Run(64);
    src->SetNotReady(true);
    Channels out = f.Run(40);
    EXPECT_EQ(out[0], Channel(40, 3.0f)); // old buffer contents
    const COutputPort& port = src->GetOutputs().GetPort(0);
    // The cursor still advances by the 40 samples, but the fill count is reset.
    EXPECT_EQ(*port.mCursor, port.mBuffer + 40);
    EXPECT_EQ(port.mFilled, 0);
    // Only the first run reached the module's processing; the not-ready run logged no sub-block.
    EXPECT_EQ(src->mSubBlocks, std::vector<int>{64});

    // Not filled any more: the same constant is written again in full.
    BlockFill(kBlockLength, 9.0f, src->GetOutputs().GetBuffer(0));
    // The buffer was poisoned, so a 3.0 in every sample shows the constant was written again from
    // 0.
    src->SetNotReady(false);
    out = f.Run(64);
    EXPECT_EQ(out[0], Channel(64, 3.0f));
}

TEST(Ports, TwoModuleLoopRunsPerSampleWithAOneSampleDelay)
{
    // A = source + B (feedback), B = A: A[k] = src[k] + A[k - 1], a running sum.
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.Add(ct_post, kTestRecorderType, 2); // A
    f.Add(ct_post, kTestRecorderType, 3); // B
    // A's input 0 reads the source, A's input 1 reads B, and B's input 0 reads A.
    f.Connect(ct_post, 2, 0, ct_post, 1);
    f.Connect(ct_post, 2, 1, ct_post, 3);
    f.Connect(ct_post, 3, 0, ct_post, 2);
    f.BindOutput(0, 2);
    f.BindOutput(1, 3);
    const int n = 300;
    f.Get<CTestSource>(ct_post, 1)->SetSignal(Ramp(n));
    Channels out = f.Run(n);

    CChain* post = f.Stream().GetChain(ct_post);
    EXPECT_TRUE(post->HasZmodeModules());
    // Only the two modules in the loop are switched to z-mode; the source stays in block mode.
    EXPECT_FALSE(f.Module(ct_post, 1)->GetZMode());
    EXPECT_TRUE(f.Module(ct_post, 2)->GetZMode());
    EXPECT_TRUE(f.Module(ct_post, 3)->GetZMode());

    // The running sum: k=0 gives 1 with previous 0, k=1 gives 2+1=3 with previous 1, and so on.
    // A's input 1 therefore holds the sum one sample late.
    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        const float previous = sum;
        sum += static_cast<float>(k + 1);
        ASSERT_EQ(out[0][static_cast<std::size_t>(k)], sum) << k;
        ASSERT_EQ(out[1][static_cast<std::size_t>(k)], sum) << k; // B reads A directly
        ASSERT_EQ(f.Get<CTestRecorder>(ct_post, 2)->mInput1[static_cast<std::size_t>(k)], previous) << k;
    }
    const auto& steps = f.Get<CTestRecorder>(ct_post, 3)->mSubBlocks;
    // B runs one sample at a time for all 300 samples.
    EXPECT_EQ(steps, std::vector<int>(static_cast<std::size_t>(n), 1));
    // The source, outside the loop, still runs in sub-blocks: 300 = 256 + 44.
    EXPECT_EQ(f.Get<CTestSource>(ct_post, 1)->mSubBlocks, (std::vector<int>{256, 44}));
}

TEST(Ports, MarkPassActivatesOnlyWhatHostOutputsAndAlwaysRunModulesNeed)
{
    EngineFixture f;
    f.Add(ct_pre, kTestSourceType, 1); // read by the post chain: active
    f.Add(ct_pre, kTestSourceType, 2); // read by nobody: inactive
    f.Add(ct_pre, kTestSourceType, 3); // read by an always-run sink: active
    f.Add(ct_pre, kTestSinkType, 4);
    f.Add(ct_post, kTestRecorderType, 10);
    f.Connect(ct_post, 10, 0, ct_pre, 1);
    f.Connect(ct_pre, 4, 0, ct_pre, 3);
    f.BindOutput(0, 10);
    f.Run(32);
    // Source 1 is marked because host output 0 reaches it through recorder 10.
    EXPECT_TRUE(f.Module(ct_pre, 1)->IsMarked());
    EXPECT_FALSE(f.Module(ct_pre, 2)->IsMarked());
    // Source 3 is marked only through sink 4, which no host output reads.
    EXPECT_TRUE(f.Module(ct_pre, 3)->IsMarked());
    EXPECT_TRUE(f.Module(ct_pre, 4)->IsMarked());
    EXPECT_EQ(f.Get<CTestSource>(ct_pre, 1)->mSubBlocks, std::vector<int>{32});
    // An unmarked module is neither processed nor sent any state change.
    EXPECT_TRUE(f.Get<CTestSource>(ct_pre, 2)->mSubBlocks.empty());
    EXPECT_TRUE(f.Get<CTestSource>(ct_pre, 2)->mStates.empty());
    EXPECT_EQ(f.Get<CTestSource>(ct_pre, 3)->mStates, std::vector<int>{ms_activated});
}
