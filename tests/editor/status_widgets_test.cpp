/*
 * Tests the status widgets: the CPU meter's smoothed percentage, the poly meter's voice count, and
 * the tempo control, both dragged and typed. Every widget is driven through the same Rig and
 * recording core, and the tempo cases also toggle the global gModalPopupDialogs.
 */
#include "widget_support.h"

#include "core/Preferences.h"
#include "editor/VLTStatusWidgets.h"

#include <gtest/gtest.h>

using namespace widgettest;

TEST(CpuMeter, SmoothsTheLoadUpAndDownAndDropsBelowOnePercent)
{
    Rig<CVLTCPUMeter> rig;
    struct Step
    {
        float load; // percent
        const char* text;
    };
    // Up by 15 % of the distance per paint, down by 30 %, truncated to whole percent.
    const Step steps[] = {{50.0f, "7%"},  {50.0f, "13%"}, {50.0f, "19%"}, {50.0f, "23%"},
                          {10.0f, "19%"}, {0.5f, "0%"},   {250.0f, "37%"}};
    for (const Step& s : steps)
    {
        rig.core.cpuLoad = s.load;
        Paint(rig.widget);
        EXPECT_EQ(rig.widget.GetText(), s.text) << s.load;
    }
    rig.core.cpuLoad = 0.5f;
    const juce::Image idle = Paint(rig.widget);
    // With the meter back at zero, no part of the bar is filled.
    EXPECT_EQ(idle.getPixelAt(1, 5), juce::Colour(0xff222222)) << "an empty bar";

    rig.widget.ClearInterfaces();
    EXPECT_TRUE(IsBlank(Paint(rig.widget)));
}

TEST(PolyMeter, ShowsTheVoicesInUseFromTheLowSixteenBits)
{
    Rig<CVLTPolyMeter> rig;
    // The upper 16 bits hold another count, which the meter ignores.
    rig.core.voiceCounts = (20 << 16) | 12;
    EXPECT_EQ(rig.widget.GetVoices(), 12);
    rig.core.voiceCounts = (20 << 16);
    EXPECT_EQ(rig.widget.GetVoices(), 0);
    rig.widget.ClearInterfaces();
    EXPECT_EQ(rig.widget.GetVoices(), 0);
}

TEST(Tempo, DragSetsSixPixelsPerBpmWithin30To255)
{
    struct Case
    {
        int up;
        float tempo;
    };
    // Six pixels per BPM from 120: 60 px up gives 130 and 6 px down gives 119, clamped to 30..255.
    const Case cases[] = {{60, 130.0f}, {600, 220.0f}, {-3000, 30.0f}, {3000, 255.0f}, {-6, 119.0f}};
    for (const Case& c : cases)
    {
        Rig<CVLTTempo> rig;
        rig.widget.mouseDown(Mouse(rig.widget, 5, 5));
        // downAt is the press point, so the drag is measured from (5, 5).
        rig.widget.mouseDrag(Mouse(rig.widget, 5, static_cast<float>(5 - c.up), {}, {5.0f, 5.0f}));
        EXPECT_FLOAT_EQ(rig.core.tempo, c.tempo) << c.up;
    }
}

TEST(Tempo, TypedTempoIsCommittedByReturnEscapeOrFocusLossWithin30To255)
{
    struct Case
    {
        const char* typed;
        int how; // 0 Return, 1 Escape, 2 focus lost
        const char* kept;
        float tempo;
    };
    // The editor accepts at most three digits and drops non-digits. Escape commits too. On commit,
    // values are clamped: 999 becomes 255, and both 7 and the empty text become 30.
    const Case cases[] = {{"999", 0, "999", 255.0f},
                          {"1234", 0, "123", 123.0f},
                          {"", 2, "", 30.0f},
                          {"96", 1, "96", 96.0f},
                          {"7x", 0, "7", 30.0f}};
    for (const Case& c : cases)
    {
        gModalPopupDialogs = false;
        Rig<CVLTTempo> rig;
        rig.widget.mouseDoubleClick(Mouse(rig.widget, 5, 5));
        juce::TextEditor* editor = rig.widget.GetInlineEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), "120");
        editor->selectAll();
        editor->insertTextAtCaret(c.typed);
        EXPECT_EQ(editor->getText(), c.kept);
        if (c.how == 0)
            rig.widget.textEditorReturnKeyPressed(*editor);
        else if (c.how == 1)
            rig.widget.textEditorEscapeKeyPressed(*editor);
        else
            rig.widget.textEditorFocusLost(*editor);
        EXPECT_EQ(rig.widget.GetInlineEditor(), nullptr);
        EXPECT_FLOAT_EQ(rig.core.tempo, c.tempo) << c.typed;
    }
}

TEST(Tempo, RunsItsEditorModallyWhenModalPopupsAreOn)
{
    AnsweringPresenter presenter;
    const ScopedModalPresenter scoped(presenter);
    gModalPopupDialogs = true;
    Rig<CVLTTempo> rig;
    // The presenter's modal loop returns at once, so the double-click completes.
    rig.widget.mouseDoubleClick(Mouse(rig.widget, 5, 5));
    gModalPopupDialogs = false;
    EXPECT_EQ(presenter.modalLoops, 1);
    // Popups are off again, yet no second editor loop may start.
    rig.widget.mouseDoubleClick(Mouse(rig.widget, 5, 5));
    EXPECT_EQ(presenter.modalLoops, 1) << "one editor at a time";
}
