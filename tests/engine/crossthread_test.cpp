// Tests that run producers and readers on other threads while blocks are processed. The TSan stage
// runs the suites named CrossThread*.

#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qtest;

TEST(CrossThreadProducers, BatchesFromAnotherThreadLandWholeInOneBlockInOrder)
{
    constexpr int kBatches = 1000;
    constexpr int kPerBatch = 5;
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    f.Stream().SetGraphReady();
    CTestSource* src = f.Get<CTestSource>(ct_post, 1);

    // Set by each worker thread after its last action, so the block loop and the reader know when
    // to stop.
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            // Each builder lives for one iteration and sets kPerBatch values with delta 0 on
            // module 1 of ct_post. The checks below expect one iteration's values to reach the
            // source in the same block, in order.
            for (int batch = 0; batch < kBatches; ++batch)
            {
                CEventBuilder b;
                b.SetEngine(&f.Engine());
                b.SetTarget(ct_post, 1);
                b.SetDelta(0);
                for (int k = 0; k < kPerBatch; ++k)
                    b.SetValue(static_cast<float>(batch * kPerBatch + k));
                // Yielding every hundred batches lets blocks run between batches, so the batches
                // are spread over many blocks.
                if (batch % 100 == 0)
                    std::this_thread::yield();
            }
            done.store(true);
        });
    // Reads engine state while blocks run. No voice chains are created here, so the voice count
    // must stay 0.
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                EXPECT_GE(f.Engine().GetCpuLoad(), 0.0f);
                EXPECT_EQ(f.Engine().GetVoiceCounts(), 0);
            }
        });

    std::vector<float> in(64, 0.0f), out(64, 0.0f), out2(64, 0.0f);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out2.data()};
    // Blocks are processed until the producer is done and every value has arrived. The 60-second
    // deadline ends a hang, and the size assertion below then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!done.load() || src->mEvents.size() < static_cast<std::size_t>(kBatches * kPerBatch)) &&
           std::chrono::steady_clock::now() < deadline)
        f.Engine().ProcessBlock(inputs, outputs, 64, false);
    producer.join();
    reader.join();

    ASSERT_EQ(src->mEvents.size(), static_cast<std::size_t>(kBatches * kPerBatch));
    // Values are numbered batch * kPerBatch + k, so event i must carry value i; for example, batch
    // 3, k 2 is event 17 with value 17.
    for (int i = 0; i < kBatches * kPerBatch; ++i)
        ASSERT_EQ(src->mEvents[static_cast<std::size_t>(i)].mValue, static_cast<float>(i)) << i;
    // Every event in a batch must share the time of the batch's first event, which shows no batch
    // was split across blocks.
    for (int batch = 0; batch < kBatches; ++batch)
        for (int k = 1; k < kPerBatch; ++k)
            ASSERT_EQ(src->mEventTimes[static_cast<std::size_t>(batch * kPerBatch + k)],
                      src->mEventTimes[static_cast<std::size_t>(batch * kPerBatch)])
                << "batch " << batch;
    // After the run, no producer queue remains registered with the stream.
    EXPECT_EQ(f.Stream().GetNumProducerQueues(), 0);
}

TEST(CrossThreadProducers, DirectPostsAndGraphCallsWaitForRunningBlocks)
{
    constexpr int kEvents = 2000;
    EngineFixture f;
    f.Add(ct_post, kTestSourceType, 1);
    f.BindOutput(0, 1);
    f.Stream().SetGraphReady();
    CTestSource* src = f.Get<CTestSource>(ct_post, 1);
    std::atomic<bool> done{false};
    std::thread poster(
        [&]
        {
            for (int i = 0; i < kEvents; ++i)
            {
                // Events posted directly from this thread must arrive at the source in posting
                // order, despite the graph changes in between.
                f.Engine().PostEvent(ValueEvent(ct_post, 1, static_cast<float>(i)));
                if (i % 250 == 0)
                {
                    // Graph and rate changes from this thread interleave with whole blocks.
                    f.Engine().SetSampleRate(i % 500 == 0 ? 48000.0f : 44100.0f);
                    f.Engine().SkipSmoothing();
                    // Graph changes run at i = 0, 250, ..., 1750, adding modules 100 + i to
                    // ct_pre. The pre chain therefore ends with kEvents / 250 = 8 modules.
                    f.Stream().AddModule(ct_pre, kTestSourceType, 100 + i);
                }
            }
            done.store(true);
        });
    std::vector<float> out(32), out2(32);
    float* outputs[2] = {out.data(), out2.data()};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!done.load() || src->mEvents.size() < static_cast<std::size_t>(kEvents)) &&
           std::chrono::steady_clock::now() < deadline)
        f.Engine().ProcessBlock(nullptr, outputs, 32, false);
    poster.join();
    ASSERT_EQ(src->mEvents.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i)
        ASSERT_EQ(src->mEvents[static_cast<std::size_t>(i)].mValue, static_cast<float>(i));
    EXPECT_EQ(f.Stream().GetChain(ct_pre)->GetNumModules(), kEvents / 250);
}

TEST(CrossThreadReaders, MeterReadsRunBesideBlocksThatPushResultsAndAllocateVoices)
{
    // What the editor's meters read from the message thread: results halves, CPU load and voice counts,
    // while the audio thread pushes results, allocates voices and ends them.
    constexpr int kBlocks = 2000;
    EngineFixture f(44100.0f, 2, 1);
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 3);
    f.Add(ct_post, kTestSourceType, 2);
    // Module 1 of type mt_results reads source 2, whose constant output is 0.25.
    f.Add(ct_post, mt_results, 1);
    ASSERT_TRUE(f.Connect(ct_post, 1, 0, ct_post, 2));
    f.BindOutput(0, 2);
    f.Get<CTestSource>(ct_post, 2)->SetConstant(0.25f);
    f.Stream().SetGraphReady();

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread meter(
        [&]
        {
            std::vector<float> half(256, -1.0f);
            while (!done.load())
            {
                bool alreadyRead = false;
                // Every sample of a read half must be either 0 or the source's constant 0.25,
                // never any other value.
                EXPECT_TRUE(f.Engine().ReadResults(ct_post, 1, 256, half.data(), true, &alreadyRead));
                for (float v : half)
                    EXPECT_TRUE(v == 0.0f || v == 0.25f) << v;
                const int counts = f.Engine().GetVoiceCounts();
                // The high 16 bits of the packed voice count must be 20, and the low 16 bits no
                // more than 20.
                EXPECT_EQ(counts >> 16, 20);
                EXPECT_LE(counts & 0xFFFF, 20);
                EXPECT_GE(f.Engine().GetCpuLoad(), 0.0f);
                reads.fetch_add(1);
            }
        });

    std::vector<float> out(64);
    float* outputs[1] = {out.data()};
    for (int block = 0; block < kBlocks; ++block)
    {
        // Voice ids cycle through 0 to 29, and every 50th block resets all voices, so voices are
        // allocated and ended throughout the run.
        CEvent alloc = MakeTestEvent(et_allocateVoice, ct_null, 0);
        alloc.mVoiceId = block % 30;
        f.Engine().PostEvent(alloc);
        if (block % 50 == 49)
            f.Engine().ResetVoices();
        f.Engine().ProcessBlock(nullptr, outputs, 64, false);
    }
    // Makes sure the meter thread has completed at least ten reads before it is told to stop.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    meter.join();
    // The last block's output holds the source's constant on every sample.
    EXPECT_EQ(out, std::vector<float>(64, 0.25f));
}

TEST(CrossThreadReaders, VoiceCountsReadWhileTheVoiceManagerIsReplaced)
{
    // The meters read the voice counts without the stream lock; a rebuild replaces the manager.
    EngineFixture f(44100.0f, 2, 1);
    ASSERT_TRUE(f.CreateVoiceChains());
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread meter(
        [&]
        {
            while (!done.load())
            {
                const int counts = f.Engine().GetVoiceCounts();
                // Every read must give a non-negative count, even while the manager is being
                // replaced.
                EXPECT_GE(counts, 0);
                ++reads;
            }
        });
    // Rebuilds at least 2000 times and until the meter has read 1000 times, with a cap of 100000
    // rebuilds.
    for (int i = 0; i < 100000 && (i < 2000 || reads.load() < 1000); ++i)
        f.Stream().UseUnmanagedVoices();
    done = true;
    meter.join();
}
