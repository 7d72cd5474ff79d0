#include "engine/flow/kzf_results.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class Listener : public IResultsFinishedCallback
{
public:
    void ResultsFinished(int count, const float* samples) override
    {
        calls.emplace_back(samples, samples + count);
    }
    std::vector<std::vector<float>> calls;
};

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
    for (int i = 1; i <= 13; ++i)
        buffer.Push(static_cast<float>(i));
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0], Span(1, 4));
    EXPECT_EQ(listener.calls[1], Span(5, 4));
    EXPECT_EQ(listener.calls[2], Span(9, 4)); // the first half again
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
    EXPECT_TRUE(buffer.Read(6, dest.data(), false, &already)); // count > size: the rest zeroed
    EXPECT_FALSE(already);
    EXPECT_EQ(dest, (std::vector<float>{1, 2, 3, 4, 0, 0}));

    dest.assign(6, -1.0f);
    EXPECT_TRUE(buffer.Read(6, dest.data(), false, &already));
    EXPECT_TRUE(already);
    EXPECT_EQ(dest, std::vector<float>(6, -1.0f)); // untouched

    EXPECT_TRUE(buffer.Read(2, dest.data(), true, nullptr));
    EXPECT_EQ(dest[0], 1.0f);
    EXPECT_EQ(dest[1], 2.0f);

    for (int i = 5; i <= 8; ++i)
        buffer.Push(static_cast<float>(i));
    EXPECT_TRUE(buffer.Read(4, dest.data(), false, &already));
    EXPECT_FALSE(already);
    EXPECT_EQ(std::vector<float>(dest.begin(), dest.begin() + 4), Span(5, 4));
}

TEST(ResultsBuffer, SizeZeroOrLessStoresNothingAndPushDoesNothing)
{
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
    buffer.Push(3.0f);
    ASSERT_TRUE(buffer.Resize(3));
    Listener listener;
    buffer.SetListener(&listener);
    for (int i = 1; i <= 3; ++i)
        buffer.Push(static_cast<float>(i * 10));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], (std::vector<float>{10, 20, 30}));
}
