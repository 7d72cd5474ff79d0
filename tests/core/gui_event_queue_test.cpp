// The GUI event queue, the core's mailbox into the editor: coalescing per (widget, kind) in fixed
// slots, oldest first, a full queue, program-name payloads, and posts from several threads while the
// message thread drains.

#include "core/GuiEventQueue.h"
#include "support/gui_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using gui_test::Event;

/** Pops everything: {widget id, kind, payload int 0}, oldest first. */
std::vector<std::vector<int>> DrainAll(CGuiEventQueue& queue)
{
    std::vector<std::vector<int>> events;
    for (CGuiEvent event; queue.Pop(event);)
        events.push_back({event.mWidgetId, event.mKind, event.GetPayloadInt(0)});
    return events;
}
} // namespace

TEST(GuiEventQueue, KeepsOneEventPerWidgetAndKindWithTheLatestPayloadAndItsOwnDeferredFlag)
{
    CGuiEventQueue queue;
    CGuiEvent first = Event(7, ge_blinkImage, 1, 2, 5);
    first.mDeferred = true;
    first.mCounter = 3;
    EXPECT_TRUE(queue.Post(first));
    EXPECT_TRUE(queue.Post(Event(7, ge_repaint)));
    EXPECT_TRUE(queue.Post(Event(8, ge_blinkImage, 1, 2, 5)));
    EXPECT_TRUE(queue.Post(Event(7, ge_repaint)));
    EXPECT_TRUE(queue.Post(Event(7, ge_blinkImage, 10, 20, 9))); // counter 0, not deferred
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_TRUE(queue.HasDeferred());

    CGuiEvent event;
    ASSERT_TRUE(queue.Pop(event));
    EXPECT_EQ(event.mWidgetId, 7);
    EXPECT_EQ(event.mKind, ge_blinkImage);
    EXPECT_EQ(event.mCounter, 0);
    EXPECT_EQ(event.GetPayloadInt(0), 10);
    EXPECT_EQ(event.GetPayloadInt(1), 20);
    EXPECT_EQ(event.GetPayloadInt(2), 9);
    EXPECT_TRUE(event.mDeferred) << "the queued event keeps its own flag";
    EXPECT_FALSE(queue.HasDeferred());
    EXPECT_EQ(DrainAll(queue), (std::vector<std::vector<int>>{{7, ge_repaint, 0}, {8, ge_blinkImage, 1}}));
    EXPECT_FALSE(queue.Pop(event));
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST(GuiEventQueue, AFullQueueTakesNoNewPairButStillMergesAndAPoppedPairComesBackLast)
{
    CGuiEventQueue queue;
    const int capacity = CGuiEventQueue::kCapacity;
    for (int id = 0; id < capacity; ++id)
        ASSERT_TRUE(queue.Post(Event(id, ge_repaint, id)));
    EXPECT_FALSE(queue.Post(Event(capacity, ge_repaint, capacity))) << "no slot left";
    EXPECT_FALSE(queue.Post(Event(0, ge_blinkImage))) << "a new kind is a new pair";
    EXPECT_EQ(queue.GetCount(), capacity);
    EXPECT_TRUE(queue.Post(Event(5, ge_repaint, 555))) << "a queued pair still takes the payload";

    CGuiEvent event;
    ASSERT_TRUE(queue.Pop(event));
    EXPECT_EQ(event.mWidgetId, 0);
    EXPECT_TRUE(queue.Post(Event(capacity, ge_repaint, capacity))) << "a slot was freed";
    EXPECT_FALSE(queue.Post(Event(0, ge_repaint, 1000))) << "full again";
    ASSERT_TRUE(queue.Pop(event));
    EXPECT_EQ(event.mWidgetId, 1);
    EXPECT_TRUE(queue.Post(Event(0, ge_repaint, 1000))) << "popped, so queued anew after the others";

    const std::vector<std::vector<int>> rest = DrainAll(queue);
    ASSERT_EQ(rest.size(), static_cast<size_t>(capacity));
    for (int i = 0; i < capacity - 2; ++i)
        EXPECT_EQ(rest[static_cast<size_t>(i)],
                  (std::vector<int>{i + 2, ge_repaint, i + 2 == 5 ? 555 : i + 2}));
    EXPECT_EQ(rest[static_cast<size_t>(capacity - 2)], (std::vector<int>{capacity, ge_repaint, capacity}));
    EXPECT_EQ(rest[static_cast<size_t>(capacity - 1)], (std::vector<int>{0, ge_repaint, 1000}));
}

TEST(GuiEventQueue, ProgramNameTextIsCutWholeCharactersAndReadBackBounded)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::string e = "\xc3\xa9"; // two bytes
    const Case cases[] = {
        {"null", "", ""},
        {"short", "Warm Room", "Warm Room"},
        {"127 bytes", std::string(127, 'x'), std::string(127, 'x')},
        {"cut to 127", std::string(200, 'y'), std::string(127, 'y')},
        {"no half character", std::string(126, 'z') + e + "tail", std::string(126, 'z')},
        {"whole character fits", std::string(125, 'z') + e + "tail", std::string(125, 'z') + e},
    };
    for (const Case& c : cases)
    {
        CGuiEvent event(1, ge_setProgramName);
        std::memset(event.mPayload, 'q', sizeof(event.mPayload)); // what a reused record may hold
        event.SetPayloadText(std::string(c.name) == "null" ? nullptr : c.text.c_str());
        EXPECT_EQ(event.GetPayloadText().toStdString(), c.expected) << c.name;
        EXPECT_EQ(event.mPayload[127], 0) << c.name;
    }
    // A payload without any zero byte is still read only within its 128 bytes.
    CGuiEvent full(1, ge_setProgramName);
    std::memset(full.mPayload, 'q', sizeof(full.mPayload));
    EXPECT_EQ(full.GetPayloadText().length(), 128);
}

// Posters on several threads, some on pairs of their own and two on shared pairs, while this thread
// drains as the editor's timer does. Every payload is a poster's running count, so a pair must never
// come out with an older payload than before from the same poster; after the posters stop, each pair
// comes out once, with the last payload posted to it.
TEST(GuiEventQueue, PostsFromSeveralThreadsWhileTheMessageThreadDrainsKeepEachPairsLatestPayload)
{
    CGuiEventQueue queue;
    constexpr int kPosts = 20000;
    constexpr int kOwnPairs = 6;
    constexpr int kSharedPairs = 4;
    constexpr int kOwnPosters = 3;
    std::atomic<int> running{kOwnPosters + 2};
    // Halfway, each poster lets the drain take something first (for at most a few seconds), so that
    // draining overlaps posting however the threads are scheduled.
    std::atomic<bool> popped{false};
    auto halfway = [&](int i)
    {
        if (i != kPosts / 2)
            return;
        for (int wait = 0; wait < 5000 && !popped.load(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<std::thread> posters;
    for (int t = 0; t < kOwnPosters; ++t)
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPosts; ++i)
                {
                    halfway(i);
                    queue.Post(Event(100 * (t + 1) + i % kOwnPairs, ge_blinkImage, i, t));
                }
                --running;
            });
    for (int t = 0; t < 2; ++t)
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPosts; ++i)
                {
                    halfway(i);
                    queue.Post(Event(i % kSharedPairs, ge_repaint, i, 10 + t));
                }
                --running;
            });

    // Last payload seen per (widget, poster).
    std::map<std::pair<int, int>, int> last;
    int outOfOrder = 0;
    auto take = [&](const CGuiEvent& event)
    {
        const auto key = std::make_pair(event.mWidgetId, event.GetPayloadInt(1));
        const auto found = last.find(key);
        if (found != last.end() && event.GetPayloadInt(0) <= found->second)
            ++outOfOrder;
        last[key] = event.GetPayloadInt(0);
    };
    int pops = 0;
    while (running.load() > 0)
        for (CGuiEvent event; queue.Pop(event); ++pops)
        {
            take(event);
            popped = true;
        }
    for (std::thread& poster : posters)
        poster.join();

    std::map<int, int> timesOut;
    std::map<int, int> finalPayload;
    for (CGuiEvent event; queue.Pop(event);)
    {
        take(event);
        ++timesOut[event.mWidgetId];
        finalPayload[event.mWidgetId] = event.GetPayloadInt(0);
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(pops, 0);
    for (const auto& [widget, times] : timesOut)
        EXPECT_EQ(times, 1) << "widget " << widget;
    // Each pair ends with its last post: the own pairs' from their poster, a shared pair's from
    // whichever of its two posters posted last.
    for (int t = 0; t < kOwnPosters; ++t)
        for (int p = 0; p < kOwnPairs; ++p)
        {
            const int widget = 100 * (t + 1) + p;
            const int lastPosted = (kPosts - 1) - ((kPosts - 1 - p) % kOwnPairs);
            EXPECT_EQ(last[std::make_pair(widget, t)], lastPosted) << widget;
        }
    for (int p = 0; p < kSharedPairs; ++p)
    {
        const int lastPosted = (kPosts - 1) - ((kPosts - 1 - p) % kSharedPairs);
        if (timesOut.count(p) != 0)
            EXPECT_EQ(finalPayload[p], lastPosted) << p;
        else
            EXPECT_TRUE(last[std::make_pair(p, 10)] == lastPosted ||
                        last[std::make_pair(p, 11)] == lastPosted)
                << p;
    }
}
