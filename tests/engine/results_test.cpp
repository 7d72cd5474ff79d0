/*
 * Tests CResultsBuffer, which keeps two halves of the given size. Push and PushBlock append
 * samples; when a half fills, the listener gets its samples and writing moves on to the other
 * half. Read copies the latest completed half and reports whether that half was already read.
 * Resize starts writing over at the first half. Sizes of zero or less store nothing, and a size
 * whose two halves overflow an int is refused and leaves the size at 0.
 */
#include "engine/flow/kzf_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
class Listener : public IResultsFinishedCallback
{
public:
    // Keeps a copy of each completed half, in call order.
    void ResultsFinished(int count, const float* samples) override
    {
        calls.emplace_back(samples, samples + count);
    }
    std::vector<std::vector<float>> calls;
};

// n consecutive values from first; Span(5, 4) is {5, 6, 7, 8}.
std::vector<float> Span(float first, int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(first + static_cast<float>(i));
    return v;
}
} // namespace

TEST(ResultsBuffer, ListenerHearsEachCompletedHalfInTurn)
{
    CResultsBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4));
    Listener listener;
    buffer.SetListener(&listener);
    // Pushing 13 samples into halves of 4 completes 1..4, 5..8 and 9..12, with 13 left waiting in
    // the second half.
    for (int i = 1; i <= 13; ++i)
        buffer.Push(static_cast<float>(i));
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0], Span(1, 4));
    EXPECT_EQ(listener.calls[1], Span(5, 4));
    EXPECT_EQ(listener.calls[2], Span(9, 4)); // the first half again
    // GetCompleteHalf returns 1 after the first half has completed a second time.
    EXPECT_EQ(buffer.GetCompleteHalf(), 1);
}

TEST(ResultsBuffer, ReadCopiesTheLatestCompleteHalfOnceUnlessForced)
{
    CResultsBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4));
    std::vector<float> dest(6, -1.0f);
    bool already = true;

    // Before any half completes: the zeroed second half, not read before.
    EXPECT_TRUE(buffer.Read(4, dest.data(), false, &already));
    EXPECT_FALSE(already);
    EXPECT_EQ(dest, (std::vector<float>{0, 0, 0, 0, -1, -1}));

    for (int i = 1; i <= 4; ++i)
        buffer.Push(static_cast<float>(i));
    dest.assign(6, -1.0f);
    // The half holds 4 samples, so the 2 extra requested are zeroed.
    EXPECT_TRUE(buffer.Read(6, dest.data(), false, &already)); // count > size: the rest zeroed
    EXPECT_FALSE(already);
    EXPECT_EQ(dest, (std::vector<float>{1, 2, 3, 4, 0, 0}));

    dest.assign(6, -1.0f);
    // A second unforced read of the same half copies nothing and reports that it was already read.
    EXPECT_TRUE(buffer.Read(6, dest.data(), false, &already));
    EXPECT_TRUE(already);
    EXPECT_EQ(dest, std::vector<float>(6, -1.0f)); // untouched

    // A forced read copies even an already-read half, and the flag pointer may be null.
    EXPECT_TRUE(buffer.Read(2, dest.data(), true, nullptr));
    EXPECT_EQ(dest[0], 1.0f);
    EXPECT_EQ(dest[1], 2.0f);

    for (int i = 5; i <= 8; ++i)
        buffer.Push(static_cast<float>(i));
    // The new half 5..8 counts as unread again.
    EXPECT_TRUE(buffer.Read(4, dest.data(), false, &already));
    EXPECT_FALSE(already);
    EXPECT_EQ(std::vector<float>(dest.begin(), dest.begin() + 4), Span(5, 4));
}

TEST(ResultsBuffer, SizeZeroOrLessStoresNothingAndPushDoesNothing)
{
    // Each case first has a working size of 8, then shrinks it.
    for (int size : {0, -1, -256})
    {
        CResultsBuffer buffer;
        ASSERT_TRUE(buffer.Resize(8));
        Listener listener;
        buffer.SetListener(&listener);
        EXPECT_TRUE(buffer.Resize(size));
        EXPECT_EQ(buffer.GetSize(), 0);
        for (int i = 0; i < 100; ++i)
            buffer.Push(1.0f);
        EXPECT_TRUE(listener.calls.empty());
        std::vector<float> dest(3, -1.0f);
        bool already = true;
        // Read still succeeds and zeroes every requested sample.
        EXPECT_TRUE(buffer.Read(3, dest.data(), false, &already));
        EXPECT_EQ(dest, std::vector<float>(3, 0.0f));
    }
}

TEST(ResultsBuffer, ResizeRestartsAtTheFirstHalf)
{
    CResultsBuffer buffer;
    buffer.Resize(2);
    buffer.Push(1.0f);
    buffer.Push(2.0f);
    // After 1 and 2 fill the first half, 3 goes into the second.
    buffer.Push(3.0f);
    ASSERT_TRUE(buffer.Resize(3));
    Listener listener;
    buffer.SetListener(&listener);
    // Three pushes fill one half from its start. Had writing gone on in the second half after 3,
    // this would not yield {10, 20, 30}.
    for (int i = 1; i <= 3; ++i)
        buffer.Push(static_cast<float>(i * 10));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], (std::vector<float>{10, 20, 30}));
}

namespace
{
/** What a listener saw: which half (by its offset in the buffer's data) and its samples. */
class HalfRecorder : public IResultsFinishedCallback
{
public:
    // Records each half by its offset from the first half seen, so with size 8 the halves log as 0
    // and 8.
    void ResultsFinished(int count, const float* samples) override
    {
        if (first == nullptr)
            first = samples;
        halves.push_back(static_cast<int>(samples - first));
        calls.emplace_back(samples, samples + count);
    }
    const float* first = nullptr;
    std::vector<int> halves;
    std::vector<std::vector<float>> calls;
};

/** A sample-by-sample buffer and a block-pushed one fed the same samples, with what each has shown. */
struct PushPair
{
    explicit PushPair(int size)
    {
        EXPECT_TRUE(single.Resize(size));
        EXPECT_TRUE(block.Resize(size));
        single.SetListener(&singleHeard);
        block.SetListener(&blockHeard);
    }
    // The same samples, one at a time into single and as one PushBlock call into block.
    void Feed(const std::vector<float>& samples, int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            single.Push(samples[static_cast<std::size_t>(i)]);
        block.PushBlock(samples.data() + from, count);
    }
    CResultsBuffer single;
    CResultsBuffer block;
    HalfRecorder singleHeard;
    HalfRecorder blockHeard;
};
} // namespace

TEST(ResultsBuffer, BlockPushMatchesPushingSampleBySample)
{
    constexpr int kSize = 8;
    const std::vector<float> samples = Span(1, 100);
    // Run lengths cycled through the samples: inside a half, up to and across each half's end, over a
    // whole half and over both halves at once.
    const std::vector<std::vector<int>> runs = {
        {1}, {3}, {7, 1}, {kSize}, {kSize + 1}, {5, 6, 2}, {2 * kSize + 3}, {3 * kSize}, {100}, {0, 4}};
    for (const std::vector<int>& pattern : runs)
    {
        SCOPED_TRACE(::testing::PrintToString(pattern));
        PushPair pair(kSize);
        int pos = 0;
        // Each pattern cycles until all 100 samples are fed, with the last run cut down to what is
        // left.
        for (std::size_t r = 0; pos < 100; ++r)
        {
            const int n = std::min(pattern[r % pattern.size()], 100 - pos);
            pair.Feed(samples, pos, n);
            pos += n;
            // The two buffers must agree after every run, not just at the end.
            EXPECT_EQ(pair.block.GetCompleteHalf(), pair.single.GetCompleteHalf()) << "after " << pos;
            EXPECT_EQ(pair.blockHeard.halves, pair.singleHeard.halves) << "after " << pos;
            std::vector<float> fromSingle(kSize, -1.0f), fromBlock(kSize, -1.0f);
            bool singleAlready = false, blockAlready = false;
            pair.single.Read(kSize, fromSingle.data(), false, &singleAlready);
            pair.block.Read(kSize, fromBlock.data(), false, &blockAlready);
            EXPECT_EQ(fromBlock, fromSingle) << "after " << pos;
            EXPECT_EQ(blockAlready, singleAlready) << "after " << pos;
        }
        EXPECT_EQ(pair.blockHeard.calls, pair.singleHeard.calls);
        // 100 samples fill 12 halves of 8 (96 samples); the last, 89..96, completes, and 97..100
        // wait.
        ASSERT_EQ(pair.blockHeard.calls.size(), 12u); // 100 samples, halves of 8
        EXPECT_EQ(pair.blockHeard.calls[11], Span(89, kSize));
    }
}

TEST(ResultsBuffer, BlockPushStopsWhenAListenerEmptiesTheBuffer)
{
    class Emptier : public IResultsFinishedCallback
    {
    public:
        // Shrinks the buffer to 0 from inside the callback.
        void ResultsFinished(int, const float*) override
        {
            ++calls;
            buffer->Resize(0);
        }
        CResultsBuffer* buffer = nullptr;
        int calls = 0;
    };
    CResultsBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4));
    Emptier emptier;
    emptier.buffer = &buffer;
    buffer.SetListener(&emptier);
    const std::vector<float> samples = Span(1, 20);
    // 20 samples would complete five halves of 4, but the push stops after the first callback
    // empties the buffer.
    buffer.PushBlock(samples.data(), 20);
    EXPECT_EQ(emptier.calls, 1);
    EXPECT_EQ(buffer.GetSize(), 0);
}

TEST(ResultsBuffer, ASizeWhoseTwoHalvesDoNotFitAnIntIsRefused)
{
    // Even 1 << 30 doubles to 1 << 31, which is past INT_MAX.
    for (int size : {1 << 30, (1 << 30) + 12345, INT_MAX})
    {
        CResultsBuffer buffer;
        ASSERT_TRUE(buffer.Resize(8));
        // The refusal also drops the earlier size of 8 to 0.
        EXPECT_FALSE(buffer.Resize(size)) << size;
        EXPECT_EQ(buffer.GetSize(), 0);
        // A push to the emptied buffer is harmless, and a later valid Resize works again.
        buffer.Push(1.0f);
        EXPECT_TRUE(buffer.Resize(4));
        EXPECT_EQ(buffer.GetSize(), 4);
    }
}
