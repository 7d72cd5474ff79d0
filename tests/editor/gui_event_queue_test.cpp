// The GUI event queue: coalescing per (widget, kind), draining and re-posting, the event kinds and
// the timer's cadence.

#include "editor_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
CGuiEvent* Event(int widgetId, int kind, int a = 0, int b = 0, int c = 0)
{
    CGuiEvent* event = CGuiEvent::Create(widgetId, kind);
    event->SetPayloadInt(0, a);
    event->SetPayloadInt(1, b);
    event->SetPayloadInt(2, c);
    return event;
}

} // namespace

// Coalescing in the queue. Pairs keep the order of their first post, and a later post of a pair
// merges into the event already queued: the queued object survives, with the new payload and a
// zero counter but its own deferred flag.
TEST(GuiEventQueue, KeepsOneEventPerWidgetAndKindWithTheLatestPayloadAndItsOwnDeferredFlag)
{
    CGuiEventQueue queue;
    CGuiEvent* first = Event(7, ge_blinkImage, 1, 2, 5);
    first->mDeferred = true;
    first->mCounter = 3;
    queue.Post(first);
    queue.Post(Event(7, ge_repaint));
    queue.Post(Event(8, ge_blinkImage, 1, 2, 5));
    queue.Post(Event(7, ge_repaint));
    // Merges into first. Afterwards first carries payload 10, 20, 9 with counter 0, and it stays
    // deferred even though this post is not.
    queue.Post(Event(7, ge_blinkImage, 10, 20, 9)); // counter 0, not deferred
    // A null post adds nothing, so three pairs remain.
    queue.Post(nullptr);

    // The second (7, repaint) merged into the first one and did not move the pair behind (8,
    // blink).
    EXPECT_EQ(QueuedPairs(queue),
              (std::vector<std::pair<int, int>>{{7, ge_blinkImage}, {7, ge_repaint}, {8, ge_blinkImage}}));
    EXPECT_TRUE(queue.HasDeferred());
    CGuiEvent* event = nullptr;
    ASSERT_TRUE(queue.Pop(event));
    // Pop hands back the very object posted first, not the later one, and the test deletes it.
    EXPECT_EQ(event, first);
    EXPECT_EQ(event->mCounter, 0);
    EXPECT_EQ(event->GetPayloadInt(0), 10);
    EXPECT_EQ(event->GetPayloadInt(2), 9);
    EXPECT_TRUE(event->mDeferred);
    // The only deferred event has been popped, so nothing deferred is left.
    EXPECT_FALSE(queue.HasDeferred());
    delete event;
}

// Text payloads hold at most 127 bytes plus a zero in byte 127. A multi-byte character that would
// cross that limit is dropped whole, and a null text reads back empty.
TEST(GuiEventQueue, ProgramNameTextIsCutWholeCharactersAndReadBackBounded)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    // One two-byte character, used to test a cut at the 127-byte limit.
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
        std::unique_ptr<CGuiEvent> event(CGuiEvent::Create(1, ge_setProgramName));
        event->SetPayloadText(std::string(c.name) == "null" ? nullptr : c.text.c_str());
        EXPECT_EQ(event->GetPayloadText().toStdString(), c.expected) << c.name;
        // Whatever the text, the last payload byte stays zero.
        EXPECT_EQ(event->mPayload[127], 0) << c.name;
    }
    // A payload without any zero byte is still read only within its 128 bytes.
    std::unique_ptr<CGuiEvent> full(CGuiEvent::Create(1, ge_setProgramName));
    // All 128 bytes are non-zero with no terminator, yet the read stops at the buffer's end: 128
    // characters.
    std::memset(full->mPayload, 'q', sizeof(full->mPayload));
    EXPECT_EQ(full->GetPayloadText().length(), 128);
}

// Two threads each post 2000 repaints over widget ids 0 to 9 while this thread pops and re-posts.
// Since every post coalesces by pair, the count ends at exactly 10.
TEST(GuiEventQueue, PostsFromOtherThreadsCoalesce)
{
    CGuiEventQueue queue;
    auto poster = [&queue]
    {
        for (int i = 0; i < 2000; ++i)
            queue.Post(Event(i % 10, ge_repaint));
    };
    std::thread a(poster);
    std::thread b(poster);
    CGuiEvent* event = nullptr;
    for (int i = 0; i < 200; ++i)
        if (queue.Pop(event))
            queue.Post(event);
    a.join();
    b.join();
    EXPECT_EQ(queue.GetCount(), 10);
}

// ---------------------------------------------------------------------------------------------------
// The editor applying events

TEST(GuiEvents, RepaintsCoalesceAndRepaintAlwaysStaysQueuedEvenForAMissingWidget)
{
    EditorRig rig;
    TestWidget* w = rig.Add(1);
    const int before = w->repaints;
    for (int i = 0; i < 3; ++i)
        rig.editor->PostRepaint(1);
    // Repaint-always survives dispatch, so it is still queued afterwards.
    rig.Post(Event(1, ge_repaintAlways));
    // A widget that does not exist still keeps its repaint-always queued rather than losing it.
    rig.Post(Event(4242, ge_repaintAlways));
    rig.editor->DispatchGuiEvents(false);
    // The three PostRepaint calls coalesced into one repaint, and it is consumed by this dispatch.
    EXPECT_EQ(w->repaints - before, 2); // one repaint, one repaint-always
    EXPECT_EQ(QueuedPairs(*rig.editor->GetEventQueue()),
              (std::vector<std::pair<int, int>>{{1, ge_repaintAlways}, {4242, ge_repaintAlways}}));
    rig.editor->DispatchGuiEvents(false);
    // Only repaint-always repaints again; the queue still holds its two pairs.
    EXPECT_EQ(w->repaints - before, 3);
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 2);
}

TEST(GuiEvents, DeferredEventsWaitUnhandledWhenSkippedAndKeepTheirOrder)
{
    EditorRig rig;
    TestWidget* w = rig.Add(1);
    rig.Add(2);
    CGuiEvent* deferred = Event(1, ge_moveTo, 100, 50);
    deferred->mDeferred = true;
    rig.Post(deferred);
    rig.Post(Event(2, ge_repaintAlways));
    rig.Post(Event(2, ge_repaint));

    // Passing true skips deferred events. The moveTo stays queued untouched and in front, while
    // the plain repaint is consumed.
    rig.editor->DispatchGuiEvents(true);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(QueuedPairs(*rig.editor->GetEventQueue()),
              (std::vector<std::pair<int, int>>{{1, ge_moveTo}, {2, ge_repaintAlways}}));
    rig.editor->DispatchGuiEvents(false);
    rig.editor->DispatchGuiEvents(false);
    // The first non-skipping dispatch runs step 0, which leaves the widget at its start. Step 1
    // moves it to (trunc(100 / 15), trunc(50 / 15)) = (6, 3).
    EXPECT_EQ(w->getPosition(), juce::Point<int>(6, 3));
}

// The widget starts at (-20, 10) with a distance of (120, 40) to the target. Tick k places it at
// the start plus trunc(k × distance / 15); tick 14 gives (92, 47). Tick 16 lands on (100, 50) and
// removes the event, and the size never changes.
TEST(GuiEvents, MoveToWalksFifteenStepsAndLandsOnTheSixteenth)
{
    EditorRig rig;
    TestWidget* w = rig.Add(1);
    w->setTopLeftPosition(-20, 10);
    rig.Post(Event(1, ge_moveTo, 100, 50));
    for (int tick = 0; tick < 15; ++tick)
    {
        rig.editor->DispatchGuiEvents(false);
        // trunc(k / 15 * distance), k the step counter before the move
        EXPECT_EQ(w->getX(), -20 + tick * 120 / 15) << tick;
        EXPECT_EQ(w->getY(), 10 + tick * 40 / 15) << tick;
        EXPECT_EQ(w->getWidth(), 20);
    }
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 1);
    rig.editor->DispatchGuiEvents(false);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(100, 50));
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);

    // Unlike repaint-always, a moveTo for a missing widget is dropped.
    rig.Post(Event(99, ge_moveTo, 1, 1)); // no such widget: dropped
    rig.editor->DispatchGuiEvents(false);
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);
}

// Only the container-type widget shows blink images; the plain widget 5 keeps image 0. The repost
// restarts the count, so A shows on four more ticks before B. After that the event is gone.
TEST(GuiEvents, BlinkShowsImageAThenImageBAfterItsTicksAndARepostRestartsIt)
{
    EditorRig rig;
    TestWidget* led = rig.Add(wid_midiActivity, wt_testContainer);
    TestWidget* plain = rig.Add(5);
    auto blink = [] { return Event(wid_midiActivity, ge_blinkImage, img_midiInActive, img_midiInIdle, 5); };

    rig.Post(blink());
    rig.Post(Event(5, ge_blinkImage, img_midiInActive, img_midiInIdle, 5));
    std::vector<int> shown;
    for (int tick = 0; tick < 3; ++tick)
    {
        rig.editor->DispatchGuiEvents(false);
        shown.push_back(led->shownImage);
    }
    EXPECT_EQ(plain->shownImage, 0);
    rig.Post(blink()); // MIDI goes on: counting starts again
    for (int tick = 0; tick < 6; ++tick)
    {
        rig.editor->DispatchGuiEvents(false);
        shown.push_back(led->shownImage);
    }
    const int a = img_midiInActive;
    const int b = img_midiInIdle;
    EXPECT_EQ(shown, (std::vector<int>{a, a, a, a, a, a, a, b, b}));
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);
}

// StateChanged posts coalesced name events, so the last name, "Third", wins and the null in
// between leaves no trace. Name and clip events reach only the container-type widget, visibility
// events reach the plain one, and kind 77 is dropped.
TEST(GuiEvents, NameVisibilityAndClipEventsReachOnlyWidgetsThatTakeThem)
{
    EditorRig rig;
    TestWidget* name = rig.Add(wid_programName, wt_testContainer);
    TestWidget* other = rig.Add(3);
    rig.editor->StateChanged("First");
    rig.editor->StateChanged("Second");
    rig.editor->StateChanged(nullptr);
    rig.editor->StateChanged("Third");
    rig.Post(Event(wid_programName, ge_resetClip));
    rig.Post(Event(3, ge_resetClip));
    rig.Post(Event(3, ge_setProgramName));
    rig.editor->PostSetVisible(3, false);
    rig.Post(Event(3, 77)); // unknown kind: dropped
    rig.editor->DispatchGuiEvents(false);

    EXPECT_EQ(name->programName, "Third");
    EXPECT_EQ(name->clipResets, 1);
    EXPECT_EQ(other->clipResets, 0);
    EXPECT_TRUE(other->programName.isEmpty());
    EXPECT_FALSE(other->isVisible());
    rig.editor->PostSetVisible(3, true);
    rig.editor->DispatchGuiEvents(false);
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);
}

// The first tick switches the interval from kGuiFirstTickMs to 100. While a deferred event waits,
// the interval is 25 and the counter cycles 0 to 3; the deferred move advances only on ticks whose
// counter was 0, one step of 90 / 15 = 6 every fourth tick.
TEST(GuiEvents, TimerRunsAtTenThenHundredAndAtTwentyFiveWhileDeferredEventsWait)
{
    EditorRig rig;
    TestWidget* w = rig.Add(1);
    EXPECT_EQ(rig.editor->getTimerInterval(), kGuiFirstTickMs);

    struct Step
    {
        bool postDeferred; // post a deferred moveTo before this tick
        int expectedInterval;
        int expectedCounter; // tick counter after the tick
        int expectedX;       // where the deferred move has got to
    };
    const Step steps[] = {
        {false, 100, 0, 0}, {true, 25, 1, 0}, // counter was 0: the deferred event runs (step 0 moves to 0)
        {false, 25, 2, 0},                    // skipped
        {false, 25, 3, 0},                    // skipped
        {false, 25, 0, 0},                    // skipped
        {false, 25, 1, 6},                    // counter 0 again: step 1
        {false, 25, 2, 6},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        if (step.postDeferred)
        {
            CGuiEvent* event = Event(1, ge_moveTo, 90, 0);
            event->mDeferred = true;
            rig.Post(event);
        }
        rig.editor->timerCallback();
        EXPECT_EQ(rig.editor->getTimerInterval(), step.expectedInterval) << index;
        EXPECT_EQ(rig.editor->GetTickCounter(), step.expectedCounter) << index;
        EXPECT_EQ(w->getX(), step.expectedX) << index;
        ++index;
    }
    // Without deferred events the cadence falls back to 100 ms and the counter to 0.
    CGuiEvent* event = nullptr;
    // Empties the queue and deletes each event, so no deferred event is left.
    while (rig.editor->GetEventQueue()->Pop(event))
        delete event;
    rig.editor->timerCallback();
    EXPECT_EQ(rig.editor->getTimerInterval(), kGuiIdleTickMs);
    EXPECT_EQ(rig.editor->GetTickCounter(), 0);
}
