// The GUI event queue, the core's mailbox into the editor: coalescing per (widget, kind) in fixed
// slots, oldest first, a full queue, program-name payloads, events the drain holds while posts come
// in, posts that find the lock busy (each interleaving forced through the queue's pause hook), and
// many posters on shared pairs while a drain runs.

#include "core/GuiEventQueue.h"
#include "support/gui_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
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

namespace
{
/** The queued events of one drain as the editor runs it: {widget, kind, counter, payload int 0};
    handle says whether to keep each one and may change it. */
template <typename Handle>
std::vector<std::vector<int>> DrainOnce(CGuiEventQueue& queue, Handle handle)
{
    std::vector<std::vector<int>> seen;
    CGuiEventQueue::Taken taken;
    for (CGuiEvent event; queue.Take(taken, event);)
    {
        seen.push_back({event.mWidgetId, event.mKind, event.mCounter, event.GetPayloadInt(0)});
        const bool keep = handle(event);
        queue.Return(taken, event, keep);
    }
    return seen;
}

/** Steps a kept event as a handler does: counter + 1, payload int 0 + 100. */
bool StepAndKeep(CGuiEvent& event)
{
    ++event.mCounter;
    event.SetPayloadInt(0, event.GetPayloadInt(0) + 100);
    return true;
}
} // namespace

TEST(GuiEventQueue, AnEventTheDrainHoldsKeepsItsSlotAndAPostMadeMeanwhileStands)
{
    struct Case
    {
        const char* name;
        bool keep;
        bool postMeanwhile;              // payload 2 for the held pair while it is handled
        std::vector<std::vector<int>> next; // the next drain: {widget, kind, counter, payload}
    };
    const Case cases[] = {
        {"kept: stepped in place", true, false, {{1, ge_moveTo, 1, 101}, {2, ge_repaintAlways, 0, 0}}},
        {"kept, posted meanwhile: the post", true, true, {{1, ge_moveTo, 0, 2}, {2, ge_repaintAlways, 0, 0}}},
        {"dropped", false, false, {{2, ge_repaintAlways, 0, 0}}},
        {"dropped, posted meanwhile: the post", false, true, {{1, ge_moveTo, 0, 2}, {2, ge_repaintAlways, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        CGuiEventQueue queue;
        ASSERT_TRUE(queue.Post(Event(1, ge_moveTo, 1)));
        ASSERT_TRUE(queue.Post(Event(2, ge_repaintAlways)));
        CGuiEventQueue::Taken taken;
        CGuiEvent event;
        ASSERT_TRUE(queue.Take(taken, event));
        ASSERT_EQ(event.mWidgetId, 1);
        if (c.postMeanwhile)
            EXPECT_TRUE(queue.Post(Event(1, ge_moveTo, 2)));
        EXPECT_TRUE(queue.Post(Event(3, ge_repaint))) << "a new pair during the drain";
        if (c.keep)
            StepAndKeep(event);
        queue.Return(taken, event, c.keep);
        // The rest of this drain: each pair once, the one posted meanwhile included, the held one not again.
        std::vector<int> rest;
        for (CGuiEvent e; queue.Take(taken, e);)
        {
            rest.push_back(e.mWidgetId);
            queue.Return(taken, e, e.mKind == ge_repaintAlways);
        }
        EXPECT_EQ(rest, (std::vector<int>{2, 3})) << c.name;
        EXPECT_EQ(DrainOnce(queue, [](CGuiEvent&) { return true; }), c.next) << c.name;
    }
}

TEST(GuiEventQueue, AKeptEventCannotBeCrowdedOutOfAFullQueue)
{
    // A meter's repaint-always, held by the drain while other posters fill every other slot, must
    // still be queued afterwards: else the meter would stop for good.
    CGuiEventQueue queue;
    ASSERT_TRUE(queue.Post(Event(1, ge_repaintAlways)));
    CGuiEventQueue::Taken taken;
    CGuiEvent meter;
    ASSERT_TRUE(queue.Take(taken, meter));
    for (int id = 100; id < 100 + CGuiEventQueue::kCapacity - 1; ++id)
        ASSERT_TRUE(queue.Post(Event(id, ge_repaint)));
    EXPECT_FALSE(queue.Post(Event(99, ge_repaint))) << "full: the held event keeps its slot";
    queue.Return(taken, meter, true);
    EXPECT_EQ(queue.GetCount(), CGuiEventQueue::kCapacity);
    const auto next = DrainOnce(queue, [](CGuiEvent& e) { return e.mKind == ge_repaintAlways; });
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front(), (std::vector<int>{1, ge_repaintAlways, 0, 0}));
    EXPECT_EQ(queue.GetCount(), 1);
}

namespace
{
/** Pauses the first thread that reaches a point (a post of widget, or the drain with widget -1)
    until Release, through the queue's pause hook; the test waits for it with WaitUntilPaused. */
class PausePoint
{
public:
    PausePoint(CGuiEventQueue::EPause where, int widget) : where(where), widget(widget) {}

    static void Hook(void* context, CGuiEventQueue::EPause where, const CGuiEvent* event)
    {
        for (PausePoint* point : *static_cast<std::vector<PausePoint*>*>(context))
            if (point->where == where && (event != nullptr ? event->mWidgetId : -1) == point->widget)
                point->Hold();
    }
    /** False when no thread got there within a few seconds (a hang, not a timing). */
    bool WaitUntilPaused()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return paused; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (paused)
            return; // only the first one
        paused = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }

    const CGuiEventQueue::EPause where;
    const int widget;
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool released = false;
};

/** Runs posts on a thread of its own. */
class Poster
{
public:
    template <typename Posts>
    explicit Poster(Posts posts)
        : thread(
              [this, posts]
              {
                  posts();
                  done = true;
              })
    {
    }
    ~Poster() { Join(); }
    /** False when the posts have not returned within a few seconds (they wait: a hang). */
    bool ReturnedPromptly() const
    {
        for (int wait = 0; wait < 5000 && !done.load(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done.load();
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

/** A queue whose pause hook serves the given points. */
struct PausedQueue
{
    explicit PausedQueue(std::vector<PausePoint*> pausePoints) : points(std::move(pausePoints))
    {
        queue.SetPauseHook(&PausePoint::Hook, &points);
    }
    std::vector<PausePoint*> points;
    CGuiEventQueue queue;
};

bool DropAll(CGuiEvent&)
{
    return false;
}

using Drained = std::vector<std::vector<int>>;
} // namespace

// In each interleaving below poster X posts 1 and then 2 to pair 1 while another thread is paused at
// a point of its own: X's posts return at once, none is lost, and pair 1 never comes out with 1 after 2.

TEST(GuiEventQueue, PostsMadeWhileAnotherPostHoldsTheLockGoInFirstAndInTheirOrder)
{
    PausePoint yHoldsLock(CGuiEventQueue::pause_postHoldsLock, 2);
    PausedQueue q({&yHoldsLock});
    Poster y([&] { q.queue.Post(Event(2, ge_repaint)); });
    ASSERT_TRUE(yHoldsLock.WaitUntilPaused());
    Poster x(
        [&]
        {
            EXPECT_TRUE(q.queue.Post(Event(1, ge_blinkImage, 1)));
            EXPECT_TRUE(q.queue.Post(Event(1, ge_blinkImage, 2)));
        });
    EXPECT_TRUE(x.ReturnedPromptly()) << "a post never waits for the lock";
    yHoldsLock.Release();
    x.Join();
    y.Join();
    EXPECT_EQ(DrainOnce(q.queue, DropAll), (Drained{{1, ge_blinkImage, 0, 2}, {2, ge_repaint, 0, 0}}));
}

TEST(GuiEventQueue, APostMadeWhileTheDrainHoldsTheLockReachesThatDrain)
{
    PausePoint drainHoldsLock(CGuiEventQueue::pause_drainHoldsLock, -1);
    PausedQueue q({&drainHoldsLock});
    ASSERT_TRUE(q.queue.Post(Event(1, ge_blinkImage, 1)));
    Drained drained;
    Poster drain([&] { drained = DrainOnce(q.queue, DropAll); });
    ASSERT_TRUE(drainHoldsLock.WaitUntilPaused());
    Poster x([&] { EXPECT_TRUE(q.queue.Post(Event(1, ge_blinkImage, 2))); });
    EXPECT_TRUE(x.ReturnedPromptly()) << "a post never waits for the lock";
    drainHoldsLock.Release();
    x.Join();
    drain.Join();
    EXPECT_EQ(drained, (Drained{{1, ge_blinkImage, 0, 2}}));
    EXPECT_EQ(q.queue.GetCount(), 0);
}

TEST(GuiEventQueue, APostThatWaitedInTheInboxForAFullQueueGoesInOnceASlotIsFree)
{
    PausePoint drainHoldsLock(CGuiEventQueue::pause_drainHoldsLock, -1);
    PausedQueue q({&drainHoldsLock});
    const int capacity = CGuiEventQueue::kCapacity;
    for (int id = 0; id < capacity; ++id)
        ASSERT_TRUE(q.queue.Post(Event(id, ge_repaint)));
    Drained drained;
    Poster drain([&] { drained = DrainOnce(q.queue, DropAll); });
    ASSERT_TRUE(drainHoldsLock.WaitUntilPaused());
    Poster x([&] { EXPECT_TRUE(q.queue.Post(Event(capacity, ge_blinkImage, 9))) << "waits in the inbox"; });
    EXPECT_TRUE(x.ReturnedPromptly());
    drainHoldsLock.Release();
    x.Join();
    drain.Join();
    ASSERT_EQ(drained.size(), static_cast<size_t>(capacity + 1));
    EXPECT_EQ(drained.back(), (std::vector<int>{capacity, ge_blinkImage, 0, 9}));
}

TEST(GuiEventQueue, APostHalfwayIntoTheInboxHoldsUpNoOtherAndArrivesWhole)
{
    // W holds the lock, so Z's post goes to the inbox, where Z pauses before handing its record in.
    PausePoint wHoldsLock(CGuiEventQueue::pause_postHoldsLock, 4);
    PausePoint zFillsInbox(CGuiEventQueue::pause_postFillsInbox, 3);
    PausedQueue q({&wHoldsLock, &zFillsInbox});
    Poster w([&] { q.queue.Post(Event(4, ge_repaint)); });
    ASSERT_TRUE(wHoldsLock.WaitUntilPaused());
    Poster z([&] { q.queue.Post(Event(3, ge_blinkImage, 7)); });
    ASSERT_TRUE(zFillsInbox.WaitUntilPaused());
    wHoldsLock.Release();
    w.Join();
    Poster x(
        [&]
        {
            EXPECT_TRUE(q.queue.Post(Event(1, ge_blinkImage, 1)));
            EXPECT_TRUE(q.queue.Post(Event(1, ge_blinkImage, 2)));
        });
    EXPECT_TRUE(x.ReturnedPromptly());
    x.Join();
    EXPECT_EQ(DrainOnce(q.queue, DropAll), (Drained{{4, ge_repaint, 0, 0}, {1, ge_blinkImage, 0, 2}}));
    zFillsInbox.Release();
    z.Join();
    EXPECT_EQ(DrainOnce(q.queue, DropAll), (Drained{{3, ge_blinkImage, 0, 7}}));
}

// Posters on several threads post distinct, per-poster increasing values {poster, value} to a few
// shared pairs while a drain runs as the editor's does (keeping an event for two more ticks, as a
// blink or a move is kept). Whatever the scheduling, a pair never comes out with an older value of a
// poster after a newer one; and at each pause, when every post has returned and the queue is
// drained, each pair's last drained value is the last value some poster posted to it.
TEST(GuiEventQueue, ManyPostersOnSharedPairsNeverShowAnOlderValueAndEndWithALastPost)
{
    constexpr int kPosters = 8;
    constexpr int kPairs = 3;
    constexpr int kRounds = 1000;
    constexpr int kPostsPerRound = 4 * kPairs; // each poster posts to every pair in every round
    static_assert(kPosters * kPostsPerRound <= CGuiEventQueue::kInboxSize, "no post finds the inbox full");
    CGuiEventQueue queue;

    std::atomic<int> refused{0};
    std::atomic<int> arrived{0}; // posters done with the current round
    int round = 0;
    std::mutex roundLock;
    std::condition_variable nextRound;
    // Written by each poster for itself, read by the drain only while the posters wait.
    int lastPosted[kPosters][kPairs] = {};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back(
            [&, p]
            {
                int value = 0;
                for (int r = 0; r < kRounds; ++r)
                {
                    for (int i = 0; i < kPostsPerRound; ++i)
                    {
                        const int pair = (i + p) % kPairs;
                        ++value;
                        if (queue.Post(Event(pair, ge_blinkImage, p, value)))
                            lastPosted[p][pair] = value;
                        else
                            ++refused;
                    }
                    std::unique_lock<std::mutex> lock(roundLock);
                    ++arrived;
                    nextRound.wait(lock, [&] { return round != r; });
                }
            });

    int lastSeen[kPairs][kPosters] = {};
    int lastOut[kPairs][2] = {}; // the pair's last drained {poster, value}
    int backwards = 0;
    auto drainOnce = [&]
    {
        int taken = 0;
        DrainOnce(queue,
                  [&](CGuiEvent& event)
                  {
                      ++taken;
                      const int pair = event.mWidgetId;
                      const int poster = event.GetPayloadInt(0);
                      const int value = event.GetPayloadInt(1);
                      if (value < lastSeen[pair][poster])
                          ++backwards;
                      lastSeen[pair][poster] = value;
                      lastOut[pair][0] = poster;
                      lastOut[pair][1] = value;
                      return ++event.mCounter < 3;
                  });
        return taken;
    };
    int notLast = 0;
    for (int r = 0; r < kRounds; ++r)
    {
        while (arrived.load() < kPosters)
            drainOnce();
        while (drainOnce() > 0)
        {
        }
        for (int pair = 0; pair < kPairs; ++pair)
            if (lastOut[pair][1] != lastPosted[lastOut[pair][0]][pair])
                ++notLast;
        const std::lock_guard<std::mutex> lock(roundLock);
        arrived = 0;
        ++round;
        nextRound.notify_all();
    }
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(notLast, 0) << "of " << kRounds * kPairs << " pair endings";
}
