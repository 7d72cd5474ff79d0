/*
 * Drives the VLT widgets with synthetic mouse and wheel events through a Rig that pairs a widget
 * with a recording core, then compares the logged calls as strings, such as "begin 2", "learn 2",
 * "set 2 0.7500", "end 2" or "command 100007 0". Each test sets the core's values, defaults, value
 * names or learning flag before the widget is refreshed or clicked, and then reads the log with
 * Take. Combo menus go to an AnsweringPresenter installed for the test's scope; its menuAnswer
 * picks the item, and its counters show whether a menu opened.
 */
#include "widget_support.h"

#include "editor/VLTControls.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
using Calls = std::vector<std::string>;

// A combo on parameter 2 whose value names are v0 to v(values - 1), with start as its value;
// Refresh comes after the core is filled.
struct ComboRig : Rig<CVLTCombo>
{
    explicit ComboRig(int values, float start = 0.0f) : Rig<CVLTCombo>(2)
    {
        for (int i = 0; i < values; ++i)
            core.valueNames[2].push_back("v" + std::to_string(i));
        core.values[2] = start;
        widget.Refresh();
    }
};
} // namespace

TEST(Button, TogglesOnAReleaseInsideAndAlwaysSendsItsStateInsideAGesture)
{
    struct Case
    {
        const char* what;
        float start;
        float releaseX;
        juce::ModifierKeys mods;
        Calls calls;
    };
    // Every click sends the full begin, learn, set, end sequence, even when the release at x 40
    // falls outside and the value does not change. A start of 0.7 counts as on, so a release
    // inside sends 0. Ctrl sends defaults[1], 0.6.
    const Case cases[] = {
        {"release inside turns on", 0.0f, 10.0f, {}, {"begin 1", "learn 1", "set 1 1.0000", "end 1"}},
        {"release inside turns off", 0.7f, 23.0f, {}, {"begin 1", "learn 1", "set 1 0.0000", "end 1"}},
        {"release outside keeps the state", 0.0f, 40.0f, {}, {"begin 1", "learn 1", "set 1 0.0000", "end 1"}},
        {"ctrl-click sends the default", 0.0f, 10.0f, kCtrl, {"begin 1", "learn 1", "set 1 0.6000", "end 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig<CVLTButton> rig(1);
        rig.core.values[1] = c.start;
        rig.core.defaults[1] = 0.6f;
        rig.widget.Refresh();
        const bool before = rig.widget.IsOn();
        rig.widget.mouseDown(Mouse(rig.widget, 10, 10, c.mods));
        EXPECT_TRUE(rig.widget.IsPressed());
        rig.widget.mouseUp(Mouse(rig.widget, c.releaseX, 10, c.mods));
        EXPECT_FALSE(rig.widget.IsPressed());
        EXPECT_EQ(rig.Take(), c.calls);
        if (c.mods.isCtrlDown())
            EXPECT_EQ(rig.widget.IsOn(), before) << "a default click does not toggle";
    }
}

TEST(Button, WhileLearningAClickOnlyChoosesTheLearnTarget)
{
    Rig<CVLTButton> rig(1);
    // While learning, only the learn call goes out and the button stays off.
    rig.core.learning = true;
    rig.widget.mouseDown(Mouse(rig.widget, 10, 10));
    rig.widget.mouseUp(Mouse(rig.widget, 10, 10));
    EXPECT_EQ(rig.Take(), (Calls{"learn 1"}));
    EXPECT_FALSE(rig.widget.IsOn());
}

TEST(Combo, IndexFollowsTheValueWithinTheListWhateverItsLength)
{
    struct Case
    {
        int values;
        float value;
        int index;
    };
    // With five values, 0.2 gives index 1 and both 0.99 and 1.0 give index 4; one value or none
    // always gives index 0.
    const Case cases[] = {{5, 0.99f, 4}, {5, 1.0f, 4}, {5, 0.0f, 0}, {5, 0.2f, 1},
                          {1, 1.0f, 0},  {1, 0.5f, 0}, {0, 1.0f, 0}, {0, 0.0f, 0}};
    for (const Case& c : cases)
    {
        ComboRig rig(c.values);
        rig.widget.SetValue(c.value);
        EXPECT_EQ(rig.widget.GetIndex(), c.index) << c.values << " values at " << c.value;
    }
}

TEST(Combo, AClickOpensTheValueMenuAndSendsTheChosenValue)
{
    AnsweringPresenter presenter;
    const ScopedModalPresenter scoped(presenter);
    ComboRig rig(5, 0.5f);
    // Menu ids run from 1 to 5 for v0 to v4, so answer 4 picks v3, sent as (4 - 1) / (5 - 1) =
    // 0.75.
    presenter.menuAnswer = 4;
    rig.widget.mouseDown(Mouse(rig.widget, 5, 5));
    ASSERT_EQ(presenter.menusShown, 1);
    ASSERT_EQ(presenter.lastMenu.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(presenter.lastMenu[static_cast<size_t>(i)].id, i + 1);
        EXPECT_EQ(presenter.lastMenu[static_cast<size_t>(i)].text, "v" + std::to_string(i));
        EXPECT_TRUE(presenter.lastMenu[static_cast<size_t>(i)].enabled);
    }
    EXPECT_EQ(rig.Take(), (Calls{"learn 2", "begin 2", "set 2 0.7500", "end 2"}));

    // Answer 0 is a dismissed menu: the gesture still begins and ends, but no value is set.
    presenter.menuAnswer = 0;
    rig.widget.mouseDown(Mouse(rig.widget, 5, 5));
    EXPECT_EQ(rig.Take(), (Calls{"learn 2", "begin 2", "end 2"})) << "dismissed";
}

TEST(Combo, NoMenuWhileLearningOnADefaultClickOrWithFewerThanTwoValues)
{
    AnsweringPresenter presenter;
    presenter.menuAnswer = 1;
    const ScopedModalPresenter scoped(presenter);
    {
        ComboRig rig(5);
        rig.core.learning = true;
        rig.widget.mouseDown(Mouse(rig.widget, 5, 5));
        // Learning still wraps the click in a gesture, but sends no value and opens no menu.
        EXPECT_EQ(rig.Take(), (Calls{"learn 2", "begin 2", "end 2"}));
    }
    {
        ComboRig rig(5);
        rig.core.defaults[2] = 0.25f;
        // Alt sends defaults[2] instead of opening the menu.
        rig.widget.mouseDown(Mouse(rig.widget, 5, 5, kAlt));
        EXPECT_EQ(rig.Take(), (Calls{"learn 2", "begin 2", "set 2 0.2500", "end 2"}));
    }
    // With 0 or 1 value the click sends 0; menusShown, checked after all of these, shows that no
    // menu opened.
    for (int values : {0, 1})
    {
        ComboRig rig(values);
        rig.widget.mouseDown(Mouse(rig.widget, 5, 5));
        EXPECT_EQ(rig.Take(), (Calls{"learn 2", "begin 2", "set 2 0.0000", "end 2"})) << values;
    }
    EXPECT_EQ(presenter.menusShown, 0);
}

TEST(Combo, WheelStepsThroughTheListAndStopsAtItsEnds)
{
    struct Case
    {
        int values;
        float start;
        float dy;
        const char* sent;
    };
    // Five values step by 1 / (5 - 1) = 0.25. A negative dy moves to the next higher index, so 0.0
    // goes to 0.25, while dy 0 from 1.0 moves back to 0.75.
    const Case cases[] = {
        {5, 0.0f, 1.0f, "set 2 0.0000"},  // up at the first value stays there
        {5, 0.0f, -1.0f, "set 2 0.2500"}, // down moves to the next
        {5, 1.0f, -1.0f, "set 2 1.0000"}, // down at the last stays there
        {5, 1.0f, 0.0f, "set 2 0.7500"},  // no movement counts as up
        {1, 0.0f, -1.0f, "set 2 0.0000"}, // one value: always 0, never 0 / 0
        {0, 0.0f, -1.0f, "set 2 0.0000"},
    };
    for (const Case& c : cases)
    {
        ComboRig rig(c.values, c.start);
        rig.widget.mouseWheelMove(Mouse(rig.widget, 5, 5), Wheel(0.0f, c.dy));
        EXPECT_EQ(rig.Take(), (Calls{"learn 2", "begin 2", c.sent, "end 2"})) << c.values << " " << c.start;
    }
}

TEST(Command, SendsItsIdOncePerPressOnDownOrUp)
{
    for (bool onDown : {true, false})
    {
        Rig<CVLTCommand> rig(0, 30, 16);
        rig.widget.SetWidgetId(100007);
        if (onDown)
            rig.widget.SetSendOnMouseDown();
        rig.widget.mouseDown(Mouse(rig.widget, 5, 5));
        EXPECT_EQ(rig.core.log.size(), onDown ? 1u : 0u);
        // A release far outside, at 500, 500, still sends the id when the press did not, and sends
        // nothing more when the press already did.
        rig.widget.mouseUp(Mouse(rig.widget, 500, 500));
        EXPECT_EQ(rig.Take(), (Calls{"command 100007 0"})) << onDown;
    }
    Rig<CVLTCommand> orphan(0, 30, 16);
    // Once its interfaces are cleared, the command sends nothing on release.
    orphan.widget.ClearInterfaces();
    orphan.widget.mouseUp(Mouse(orphan.widget, 5, 5));
    EXPECT_TRUE(orphan.Take().empty());
}

TEST(Container, ShowsItsImageOrAFramedRectangleAndTakesBlinkImages)
{
    Rig<CVLTContainer> rig(0, 18, 18);
    // Red 10001 and green 10002 both fill the 18 by 18 widget, so the centre pixel 9, 9 shows
    // which one was drawn.
    rig.images.Add(MakeSolid(18, 18, juce::Colours::red), 10001);
    rig.images.Add(MakeSolid(18, 18, juce::Colours::green), 10002);
    EXPECT_TRUE(IsBlank(Paint(rig.widget))) << "mode 0 draws nothing";
    rig.widget.SetImage(10002);
    EXPECT_EQ(Paint(rig.widget).getPixelAt(9, 9), juce::Colours::green);
    // A blink image replaces the shown one, and ApplyBlinkImage answers true for a known id.
    EXPECT_TRUE(rig.widget.ApplyBlinkImage(10001));
    EXPECT_EQ(Paint(rig.widget).getPixelAt(9, 9), juce::Colours::red);
    // An id that is not in the list leaves the widget blank.
    rig.widget.SetImage(12345);
    EXPECT_TRUE(IsBlank(Paint(rig.widget))) << "an unknown image draws nothing";
    rig.widget.SetMode(CVLTContainer::mode_frame);
    const juce::Image framed = Paint(rig.widget);
    // Frame mode fills the widget with 0x343434; column 1 lies on the outline, whose red is above
    // 0x34.
    EXPECT_EQ(framed.getPixelAt(9, 9), juce::Colour(0xff343434));
    EXPECT_GT(framed.getPixelAt(1, 9).getRed(), 0x34) << "the lighter outline";
}
