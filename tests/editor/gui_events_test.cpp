// The editor applying GUI events: draining and keeping, the event kinds and the timer's cadence. The
// queue itself is tested with the core (tests/core/gui_event_queue_test.cpp).

#include "editor_support.h"
#include "support/gui_event.h"

#include <gtest/gtest.h>

using gui_test::Event;

// ---------------------------------------------------------------------------------------------------
// The editor applying events

TEST(GuiEvents, RepaintsCoalesceAndRepaintAlwaysStaysQueuedEvenForAMissingWidget)
{
    EditorRig rig;
    TestWidget* w = rig.Add(1);
    const int before = w->repaints;
    for (int i = 0; i < 3; ++i)
        rig.editor->PostRepaint(1);
    rig.Post(Event(1, ge_repaintAlways));
    rig.Post(Event(4242, ge_repaintAlways));
    rig.editor->DispatchGuiEvents(false);
    EXPECT_EQ(w->repaints - before, 2); // one repaint, one repaint-always
    EXPECT_EQ(QueuedPairs(*rig.editor->GetEventQueue()),
              (std::vector<std::pair<int, int>>{{1, ge_repaintAlways}, {4242, ge_repaintAlways}}));
    rig.editor->DispatchGuiEvents(false);
    EXPECT_EQ(w->repaints - before, 3);
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 2);
}

TEST(GuiEvents, DeferredEventsWaitUnhandledWhenSkippedAndKeepTheirOrder)
{
    EditorRig rig;
    TestWidget* w = rig.Add(1);
    rig.Add(2);
    CGuiEvent deferred = Event(1, ge_moveTo, 100, 50);
    deferred.mDeferred = true;
    rig.Post(deferred);
    rig.Post(Event(2, ge_repaintAlways));
    rig.Post(Event(2, ge_repaint));

    rig.editor->DispatchGuiEvents(true);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(QueuedPairs(*rig.editor->GetEventQueue()),
              (std::vector<std::pair<int, int>>{{1, ge_moveTo}, {2, ge_repaintAlways}}));
    rig.editor->DispatchGuiEvents(false);
    rig.editor->DispatchGuiEvents(false);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(6, 3));
}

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

    rig.Post(Event(99, ge_moveTo, 1, 1)); // no such widget: dropped
    rig.editor->DispatchGuiEvents(false);
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);
}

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

TEST(GuiEvents, AnEventTheEditorKeepsNeverOverwritesAPostOfItsPairMadeWhileItWasHandled)
{
    // While the first blink shows its image A, a new blink of one tick is posted: it runs from its
    // start, and the first one, which the handler keeps, never comes back after it.
    EditorRig rig;
    TestWidget* led = rig.Add(wid_midiActivity, wt_testContainer);
    rig.Post(Event(wid_midiActivity, ge_blinkImage, 1, 2, 5));
    led->onBlinkImage = [&](int image)
    {
        if (image == 1)
            rig.Post(Event(wid_midiActivity, ge_blinkImage, 10, 20, 1));
    };
    std::vector<int> shown;
    for (int tick = 0; tick < 5; ++tick)
    {
        rig.editor->DispatchGuiEvents(false);
        shown.push_back(led->shownImage);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 20, 20, 20, 20}));
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);
}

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
            CGuiEvent event = Event(1, ge_moveTo, 90, 0);
            event.mDeferred = true;
            rig.Post(event);
        }
        rig.editor->timerCallback();
        EXPECT_EQ(rig.editor->getTimerInterval(), step.expectedInterval) << index;
        EXPECT_EQ(rig.editor->GetTickCounter(), step.expectedCounter) << index;
        EXPECT_EQ(w->getX(), step.expectedX) << index;
        ++index;
    }
    // Without deferred events the cadence falls back to 100 ms and the counter to 0.
    for (CGuiEvent event; rig.editor->GetEventQueue()->Pop(event);)
    {
    }
    rig.editor->timerCallback();
    EXPECT_EQ(rig.editor->getTimerInterval(), kGuiIdleTickMs);
    EXPECT_EQ(rig.editor->GetTickCounter(), 0);
}
