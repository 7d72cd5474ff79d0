// Counts heap allocations made by this thread while armed, to show that the audio path and recycled
// producer queues do not touch the heap in steady state.

#include "support/engine/engine_fixture.h"
#include "support/engine/allocation_counter.h"
#include "engine/flow/kzf_helpers.h"
#include "engine/sample/kzf_sampleblock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// A source and a pass-through that log nothing, so only the engine could allocate.
class CQuietSource : public CModule
{
public:
    CQuietSource() { mNumOutputs = 1; }
    bool BindPorts() override
    {
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    bool Prepare() noexcept override
    {
        mOutputs.SetConstant(0);
        return true;
    }
    void Process(int n) noexcept override { mOut = mOutputs.WriteConstant(0, mValue, n); }
    bool HandleEvent(const CEvent& e) noexcept override
    {
        if (e.mType != et_setValue)
            return false;
        mValue = e.mValue;
        return true;
    }

private:
    float* mOut = nullptr;
    float mValue = 0.0f;
};

class CQuietPass : public CModule
{
public:
    CQuietPass()
    {
        mNumInputs = 1;
        mNumOutputs = 1;
    }
    bool BindPorts() override
    {
        mInputs.BindPort(0, &mIn);
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    void Process(int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
            *mOut++ = *mIn++ * 0.5f;
    }
    void ProcessOneSample() noexcept override { *mOut++ = AntiDenormal(*mIn++ * 0.5f); }

private:
    const float* mIn = nullptr;
    float* mOut = nullptr;
};
} // namespace

TEST(Allocation, SteadyStateBlocksAndRecycledBatchesDoNotTouchTheHeap)
{
    qtest::EngineFixture f;
    f.Stream().RegisterModuleType(9200, &CreateModule<CQuietSource>);
    f.Stream().RegisterModuleType(9201, &CreateModule<CQuietPass>);
    ASSERT_TRUE(f.CreateVoiceChains());
    ASSERT_TRUE(f.Add(ct_allDynamic, 9200, 1));
    ASSERT_TRUE(f.Add(ct_allDynamic, 9201, 2));
    ASSERT_TRUE(f.Connect(ct_allDynamic, 2, 0, ct_allDynamic, 1));
    ASSERT_TRUE(f.Add(ct_post, 9201, 3));
    ASSERT_TRUE(f.Add(ct_post, 9201, 4)); // a feedback pair: 3 reads 4, 4 reads 3
    ASSERT_TRUE(f.Connect(ct_post, 3, 0, ct_post, 4));
    ASSERT_TRUE(f.Connect(ct_post, 4, 0, ct_post, 3));
    ASSERT_TRUE(f.Add(ct_post, 9201, 5));
    ASSERT_TRUE(f.Connect(ct_post, 5, 0, 5, 2));
    f.BindOutput(0, 5);
    f.BindOutput(1, 3);
    f.EnableChain(5, true);
    f.Stream().SetGraphReady();

    std::vector<float> out(1024), out2(1024);
    float* outputs[2] = {out.data(), out2.data()};
    auto batch = [&](float value)
    {
        CEventBuilder b;
        b.SetEngine(&f.Engine());
        b.SetTarget(5, 1);
        b.SetDelta(100);
        b.SetValue(value);
        b.SetDelta(700);
        b.SetValue(value + 1.0f);
    };
    // Warm-up: sorting, the first producer queue.
    batch(1.0f);
    f.Engine().ProcessBlock(nullptr, outputs, 1024, false);

    long blockAllocations = 0;
    long batchAllocations = 0;
    for (int i = 0; i < 20; ++i)
    {
        {
            Armed armed;
            batch(static_cast<float>(i));
            batchAllocations += Armed::Count();
        }
        Armed armed;
        f.Engine().ProcessBlock(nullptr, outputs, 1024, false);
        blockAllocations += Armed::Count();
    }
    EXPECT_EQ(blockAllocations, 0);
    EXPECT_EQ(batchAllocations, 0);
    EXPECT_EQ(out[699], 19.0f * 0.25f); // two halvings
    EXPECT_EQ(out[700], 20.0f * 0.25f);
    EXPECT_EQ(f.Engine().OpenProducerQueue(), 22); // ids still count up
}

// Room made before processing starts holds what is waiting then and a batch of the reserved size on
// top, through the incoming and pending queues and through producer queues open side by side.
TEST(Allocation, ReservedQueuesTakeTheirBatchesWithoutTheHeap)
{
    constexpr int kWaiting = 200, kBatch = 400; // each past the 256 a queue starts with
    qtest::EngineFixture f;
    f.Stream().RegisterModuleType(9200, &CreateModule<CQuietSource>);
    ASSERT_TRUE(f.Add(ct_post, 9200, 1));
    f.BindOutput(0, 1);
    f.Stream().SetGraphReady();
    const auto post = [&](CEventBuilder& b, int count, int delta)
    {
        b.SetEngine(&f.Engine());
        b.SetTarget(ct_post, 1);
        for (int i = 0; i < count; ++i)
        {
            b.SetDelta(delta + i * 64 / count);
            b.SetValue(static_cast<float>(i));
        }
    };
    {
        CEventBuilder early;
        post(early, kWaiting, 0);
    }
    ASSERT_TRUE(f.Engine().ReserveEvents(kBatch));

    std::vector<float> out(512), out2(512);
    float* outputs[2] = {out.data(), out2.data()};
    long allocations = 0, frees = 0;
    {
        Armed armed;
        // Four batches open at once, a quarter of the reserved size each, then one of the full size.
        {
            CEventBuilder b[CAudioStream::kSpareProducerQueues];
            for (CEventBuilder& one : b)
                post(one, kBatch / CAudioStream::kSpareProducerQueues, 100);
        }
        f.Engine().ProcessBlock(nullptr, outputs, 512, false);
        {
            CEventBuilder b;
            post(b, kBatch, 300);
        }
        f.Engine().ProcessBlock(nullptr, outputs, 512, false);
        allocations = Armed::Count();
        frees = Armed::Frees();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(out[511], static_cast<float>(kBatch - 1)); // every event arrived
}

// The engine's buffers come from aligned allocation: a counter blind to it would pass any path.
TEST(Allocation, TheCounterSeesTheEnginesAlignedArraysAndSampleBlocks)
{
    {
        Armed armed;
        const auto floats = MakeAlignedArray<float>(64);
        ASSERT_NE(floats, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(floats.get()) % 16, 0u);
        EXPECT_EQ(Armed::Count(), 1);
    }
    CSampleBlock block;
    {
        Armed armed;
        ASSERT_TRUE(block.Assign(1, 0, 0));
        EXPECT_GE(Armed::Count(), 1);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.GetBuffer()) % 16, 0u);
    }
    // And frees, of both kinds, but not of null.
    void* plain = ::operator new(8); // called directly: a new-expression's pair may be elided
    auto aligned = MakeAlignedArray<float>(64);
    {
        Armed armed;
        ::operator delete(plain);
        aligned.reset();
        ::operator delete(nullptr);
        EXPECT_EQ(Armed::Frees(), 2);
        EXPECT_EQ(Armed::Count(), 0);
    }
}
