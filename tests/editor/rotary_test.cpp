/*
 * Tests the rotary knob bound to parameter 3. It covers drag sensitivity, fine mode with shift,
 * five-step snapping, wheel turns, resetting to the default with ctrl or alt, frame choice from a
 * film strip, the value and MIDI-learn text, and behaviour once the interfaces are cleared.
 * KnobRig wires core.echo so that every host notification feeds the value back into the widget.
 * Each case can therefore check both the core's value and the widget's value, together with the
 * begin/learn/end framing of the logged calls.
 */
#include "widget_support.h"

#include "editor/VLTRotary.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
using Calls = std::vector<std::string>;

struct KnobRig : Rig<CVLTRotary>
{
    // The rig binds parameter 3, which matches the "begin 3" and "set 3" entries below.
    explicit KnobRig(float start, bool stepped = false) : Rig<CVLTRotary>(3)
    {
        if (stepped)
            widget.SetFiveSteps();
        core.values[3] = start;
        // Without this echo the widget would keep its own value, and the stepped accumulation
        // could not be checked.
        core.echo = [this](int, float v) { widget.SetValue(v); };
        widget.Refresh();
    }
    /** Presses at screen y 200, drags to 200 - up (in one move), releases. */
    void Drag(int up, juce::ModifierKeys mods = {})
    {
        widget.mouseDown(Mouse(widget, 20, 200, mods));
        widget.mouseDrag(Mouse(widget, 20, static_cast<float>(200 - up), mods));
        widget.mouseUp(Mouse(widget, 20, static_cast<float>(200 - up), mods));
    }
};
} // namespace

TEST(Rotary, DragMovesByPixelsTimesStepAndSnapsStepsInsideOneGesture)
{
    struct Case
    {
        const char* what;
        float start;
        bool stepped;
        int up;
        bool shift;
        float expected;
    };
    // The cases imply these rates: 0.0075 per pixel, so 100 px gives 0.75; 0.0001 per pixel with
    // shift; and 0.0005 per pixel when stepped with shift. A stepped value snaps to trunc(v * 5) /
    // 4. For 14 px, 0.5 + 0.105 = 0.605, trunc(3.025) = 3, giving 0.75. For 13 px, 0.5975 gives
    // trunc(2.9875) = 2, so the value stays at 0.5.
    const Case cases[] = {
        {"100 px up", 0.0f, false, 100, false, 0.75f},
        {"100 px up, shift", 0.0f, false, 100, true, 0.01f},
        {"100 px down from the middle", 0.5f, false, -100, false, 0.0f},
        {"past the top clamps", 0.9f, false, 100, false, 1.0f},
        {"stepped: 14 px reach the next step", 0.5f, true, 14, false, 0.75f},
        {"stepped: 13 px do not", 0.5f, true, 13, false, 0.5f},
        {"stepped with shift: 100 px are 0.05", 0.5f, true, 100, true, 0.5f},
        {"stepped with shift: 210 px pass the step", 0.5f, true, 210, true, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KnobRig rig(c.start, c.stepped);
        rig.Drag(c.up, c.shift ? kShift : juce::ModifierKeys());
        EXPECT_NEAR(rig.core.values[3], c.expected, 1e-5f);
        EXPECT_NEAR(rig.widget.GetValue(), c.expected, 1e-5f);
        const Calls calls = rig.Take();
        // A drag always opens with begin and then learn, and closes with end; the set calls in
        // between vary by case.
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls.front(), "begin 3");
        EXPECT_EQ(calls[1], "learn 3");
        EXPECT_EQ(calls.back(), "end 3");
    }
}

TEST(Rotary, SteppedKnobGathersSmallMovesUntilAStepIsCrossed)
{
    KnobRig rig(0.5f, true);
    rig.widget.mouseDown(Mouse(rig.widget, 20, 200));
    // Seven moves of two pixels: 0.015 each; the seventh passes 0.6 (trunc(0.605 * 5) = 3).
    for (int i = 1; i <= 7; ++i)
    {
        rig.widget.mouseDrag(Mouse(rig.widget, 20, static_cast<float>(200 - 2 * i)));
        // Movement is measured from the press rather than from the last snapped value. After six
        // moves, 0.5 + 0.09 = 0.59 gives trunc(2.95) = 2, so the value stays at 0.5 until the
        // seventh move.
        EXPECT_FLOAT_EQ(rig.widget.GetValue(), i < 7 ? 0.5f : 0.75f) << "move " << i;
    }
    rig.widget.mouseUp(Mouse(rig.widget, 20, 186));
}

TEST(Rotary, WheelStepsClampAndEachTurnIsAGestureOfItsOwn)
{
    struct Case
    {
        float start;
        float dx, dy;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        {0.2f, 0.0f, 1.0f, false, 0.5f},  // one notch of 1.0 adds 0.3
        {0.2f, 1.0f, 0.0f, true, 0.22f},  // shift: horizontal times 0.02
        {0.9f, 0.0f, 1.0f, false, 1.0f},  // clamped at the top
        {0.1f, 0.0f, -1.0f, false, 0.0f}, // and at the bottom
        {0.2f, 0.0f, 1.0f, true, 0.2f},   // shift ignores the vertical movement
    };
    for (const Case& c : cases)
    {
        KnobRig rig(c.start);
        rig.widget.mouseWheelMove(Mouse(rig.widget, 5, 5, c.shift ? kShift : juce::ModifierKeys()),
                                  Wheel(c.dx, c.dy));
        EXPECT_NEAR(rig.core.values[3], c.expected, 1e-5f) << c.start << " " << c.dx << " " << c.dy;
        const Calls calls = rig.Take();
        // A wheel turn is a whole gesture with a single set, and here learn comes after end.
        EXPECT_EQ(calls, (Calls{"begin 3", "set 3 " + RecordingCore::Num(c.expected), "end 3", "learn 3"}));
    }
}

TEST(Rotary, CtrlOrAltClickSendsTheDefaultInsideABalancedGestureAndStartsNoDrag)
{
    for (juce::ModifierKeys mods : {kCtrl, kAlt})
    {
        KnobRig rig(0.8f);
        rig.core.defaults[3] = 0.25f;
        rig.widget.mouseDown(Mouse(rig.widget, 20, 200, mods));
        rig.widget.mouseDrag(Mouse(rig.widget, 20, 100, mods));
        rig.widget.mouseUp(Mouse(rig.widget, 20, 100, mods));
        // The vertical drag during a ctrl or alt press is ignored; only the default is set, with
        // learn before end.
        EXPECT_EQ(rig.Take(), (Calls{"begin 3", "set 3 0.2500", "learn 3", "end 3"}));
    }
}

TEST(Rotary, PaintsTheFrameOfItsValueFromTheStrip)
{
    struct Case
    {
        float value;
        int frame;
    };
    // The frame is trunc(value * 255), clamped to 0..255: 0.5 gives 127 and 0.999 gives 254.
    const Case cases[] = {{0.0f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {1.5f, 255}, {-0.5f, 0}};
    for (const Case& c : cases)
    {
        KnobRig rig(0.0f);
        // A strip of 256 frames of 54 x 54; the pixel at (27, 20) lies in the knob picture and the
        // one at (27, 50) in the text area.
        rig.images.Add(MakeFrameStrip(256, 54, 54), img_knobStrip);
        rig.widget.SetValue(c.value);
        const juce::Image painted = Paint(rig.widget);
        EXPECT_EQ(FrameOf(painted.getPixelAt(27, 20)), c.frame) << c.value;
        EXPECT_EQ(painted.getPixelAt(27, 50), juce::Colours::black) << "text background";
    }
    // The stepped knob shows the step: 0.3 is step 1 of 5, frame trunc(0.25 * 255).
    KnobRig stepped(0.0f, true);
    stepped.images.Add(MakeFrameStrip(256, 54, 54), img_knobStrip);
    stepped.widget.SetValue(0.3f);
    EXPECT_EQ(FrameOf(Paint(stepped.widget).getPixelAt(27, 20)), 63);
}

TEST(Rotary, ShowsTheValueTextOrTheLearnedControllerInTheAlternativeStyle)
{
    KnobRig rig(0.0f);
    rig.core.texts[3] = "1.25 kHz";
    int style = -1;
    EXPECT_EQ(rig.widget.GetValueText(style), "1.25 kHz");
    EXPECT_EQ(style, 0);

    rig.core.learning = true;
    // While learning with no controller assigned (the core returns -1), the text is "-" in style
    // 1.
    EXPECT_EQ(rig.widget.GetValueText(style), "-");
    EXPECT_EQ(style, 1);
    rig.core.controllers[3] = 7;
    EXPECT_EQ(rig.widget.GetValueText(style), "CC 7");
    EXPECT_EQ(style, 1);
}

TEST(Rotary, WithoutTheCoreItSendsNothingAndStillPaints)
{
    KnobRig rig(0.5f);
    rig.images.Add(MakeFrameStrip(256, 54, 54), img_knobStrip);
    rig.widget.ClearInterfaces();
    rig.Drag(50);
    rig.widget.mouseWheelMove(Mouse(rig.widget, 5, 5), Wheel(0.0f, 1.0f));
    rig.widget.mouseDown(Mouse(rig.widget, 5, 5, kCtrl));
    rig.widget.mouseUp(Mouse(rig.widget, 5, 5, kCtrl));
    EXPECT_TRUE(rig.Take().empty());
    int style = -1;
    EXPECT_EQ(rig.widget.GetValueText(style), "");
    // The widget still paints from its own last value, 0.5, which gives frame 127.
    EXPECT_EQ(FrameOf(Paint(rig.widget).getPixelAt(27, 20)), 127);
}
