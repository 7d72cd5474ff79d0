/*
 * Tests a level meter that paints a background and one frame of a 128-frame strip chosen by its
 * level, using a second strip while its clip latch is set. MeterRig wires the meter to a fake core
 * whose results buffer and flags PaintWith sets before each paint, so each paint reads one newest
 * peak. Feed passes sample blocks to ResultsFinished, which sets the latch; ApplyResetClip and
 * clicks, including clicks on a linked meter, clear it. The last tests cover listen and unlisten
 * with the core, and painting without one.
 */
#include "widget_support.h"

#include "editor/VLTVUMeter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace widgettest;

namespace
{
struct MeterRig : Rig<CVLTVUMeter>
{
    MeterRig()
    {
        images.Add(MakeSolid(10, 58, juce::Colours::blue), img_meterBack);
        images.Add(MakeFrameStrip(128, 6, 54), img_meterStrip);
        images.Add(MakeFrameStrip(128, 6, 54, 200), img_meterStripClipped);
        widget.SetSource(4, 10049);
    }
    /** One paint with the given peak as the newest results (or none new). */
    float PaintWith(float peak, bool newHalf = true)
    {
        // Only index 100 is non-zero, so it alone sets the peak.
        core.results.assign(256, 0.0f);
        core.results[100] = peak;
        // alreadyRead tells the meter there is no new half, the case that decays the level by a
        // tenth.
        core.alreadyRead = !newHalf;
        last = Paint(widget);
        return widget.GetLevel();
    }
    juce::Image last;
};

void Feed(CVLTVUMeter& meter, std::vector<float> samples)
{
    meter.ResultsFinished(static_cast<int>(samples.size()), samples.data());
}
} // namespace

TEST(LevelMeter, RisesAtOnceAndFallsByAFifthWithSignalOrATenthWithout)
{
    MeterRig rig;
    // Peak 0.5 shapes to 1 - 0.5^2 = 0.75.
    EXPECT_FLOAT_EQ(rig.PaintWith(0.5f), 0.75f);
    // The frame is the level times 127 truncated: 0.75 × 127 = 95.25 gives 95.
    EXPECT_EQ(rig.widget.GetFrame(), 95);
    EXPECT_EQ(FrameOf(rig.last.getPixelAt(5, 20)), 95);
    EXPECT_EQ(rig.last.getPixelAt(0, 0), juce::Colours::blue) << "background";

    // Peak 0.3 shapes to 0.51, below the level: 0.75 + (0.51 - 0.75) * 0.2.
    EXPECT_NEAR(rig.PaintWith(0.3f), 0.702f, 1e-6f);

    MeterRig silent;
    silent.PaintWith(0.5f);
    EXPECT_NEAR(silent.PaintWith(0.0f), 0.6f, 1e-6f);
    EXPECT_NEAR(silent.PaintWith(0.0f), 0.48f, 1e-6f);

    MeterRig stopped;
    stopped.PaintWith(0.5f);
    // With no new half the level falls by a tenth, 0.75 × 0.9 = 0.675 and then 0.6075, whatever
    // the stale peak is.
    EXPECT_NEAR(stopped.PaintWith(0.9f, false), 0.675f, 1e-6f);
    EXPECT_NEAR(stopped.PaintWith(0.9f, false), 0.6075f, 1e-6f);
    stopped.core.readWorks = false;
    EXPECT_NEAR(stopped.PaintWith(0.9f), 0.54675f, 1e-6f) << "a failed read falls like no new half";

    MeterRig loud;
    // The level is clamped to 1, which selects the last frame, 127.
    EXPECT_FLOAT_EQ(loud.PaintWith(-3.0f), 1.0f) << "negative peaks count, clamped to full scale";
    EXPECT_EQ(loud.widget.GetFrame(), 127);
}

TEST(LevelMeter, ClipLatchesAtFullScaleOnlyAndHoldsUntilCleared)
{
    struct Case
    {
        std::vector<float> samples;
        bool clips;
    };
    // 1.0 and values beyond ±1 latch; -1.0 and 0.999 do not.
    const Case cases[] = {
        {{0.5f, 0.999f, -0.999f}, false},
        {{0.0f, 1.0f}, true},
        {{-1.0f}, false},
        {{-1.0001f}, true},
        {{2.0f, 0.0f}, true},
    };
    for (const Case& c : cases)
    {
        MeterRig rig;
        Feed(rig.widget, c.samples);
        EXPECT_EQ(rig.widget.IsClipped(), c.clips) << c.samples.front();
    }

    MeterRig rig;
    Feed(rig.widget, {1.0f});
    Feed(rig.widget, {0.0f, 0.0f});
    EXPECT_TRUE(rig.widget.IsClipped()) << "quiet halves keep the latch";
    rig.PaintWith(0.5f);
    // Green 200 marks the clipped strip that rig built.
    EXPECT_EQ(rig.last.getPixelAt(5, 20).getGreen(), 200) << "the clipped strip is drawn";
    EXPECT_TRUE(rig.widget.ApplyResetClip());
    EXPECT_FALSE(rig.widget.IsClipped());
    rig.PaintWith(0.5f);
    EXPECT_EQ(rig.last.getPixelAt(5, 20).getGreen(), 0);
}

TEST(LevelMeter, AClickOnEitherLinkedMeterClearsBothLatches)
{
    for (bool clickLeft : {true, false})
    {
        MeterRig left, right;
        left.widget.AddLinkedMeter(&right.widget);
        right.widget.AddLinkedMeter(&left.widget);
        // A null link is accepted, and the clear still reaches both meters.
        left.widget.AddLinkedMeter(nullptr);
        Feed(left.widget, {1.0f});
        Feed(right.widget, {-1.5f});
        CVLTVUMeter& clicked = clickLeft ? left.widget : right.widget;
        clicked.mouseDown(Mouse(clicked, 3, 3));
        EXPECT_FALSE(left.widget.IsClipped());
        EXPECT_FALSE(right.widget.IsClipped());
    }
}

TEST(LevelMeter, RegistersWithTheEngineAndUnregistersOnceWhenDetachedOrDeleted)
{
    RecordingCore core;
    {
        CVLTVUMeter meter;
        meter.SetInterfaces(core.Interfaces());
        meter.SetResultsSource(10050);
        EXPECT_EQ(core.listeners[std::make_pair(4, 10050)], &meter);
    }
    // Going out of scope unlistens exactly once and empties the listener slot.
    EXPECT_EQ(core.log, (std::vector<std::string>{"listen 4 10050", "unlisten 4 10050"}));
    EXPECT_EQ(core.listeners[std::make_pair(4, 10050)], nullptr);

    core.log.clear();
    {
        CVLTVUMeter meter;
        meter.SetInterfaces(core.Interfaces());
        meter.SetResultsSource(10049);
        // Detaching and clearing the interfaces before destruction still logs one unlisten in
        // total.
        meter.DetachResults();
        meter.ClearInterfaces();
    }
    EXPECT_EQ(core.log, (std::vector<std::string>{"listen 4 10049", "unlisten 4 10049"}));
}

TEST(LevelMeter, WithoutTheCoreItDrawsNothing)
{
    MeterRig rig;
    rig.widget.ClearInterfaces();
    // Without interfaces the paint leaves the image blank and the level stays 0.
    EXPECT_TRUE(IsBlank(Paint(rig.widget)));
    EXPECT_FLOAT_EQ(rig.widget.GetLevel(), 0.0f);
}
