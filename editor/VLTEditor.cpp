/*
 * Builds the effect's panel on top of the base frame: a background container that holds seven
 * knobs bound to parameters 0 to 6 and two level meters. The constructor makes each widget through
 * the base's factories and then finds it again by id in the registry to set it up: the voices knob
 * is set to five steps, and the meters get their results modules and are linked to each other.
 * ReleaseCore takes the meters off before the base clears the core's interfaces. The destructor
 * detaches from the core before any member goes.
 */
#include "editor/VLTEditor.h"

#include "editor/VLTControls.h"
#include "editor/VLTRotary.h"
#include "editor/VLTVUMeter.h"

#include "QuorvaneData.h"

namespace
{
constexpr int kNumKnobs = 7;
/** Knob x positions in the panel, parameter 0 to 6; all at y 24. */
constexpr int kKnobX[kNumKnobs] = {25, 80, 151, 205, 260, 328, 382};
constexpr int kKnobY = 24;
constexpr int kMeterY = 25;
constexpr int kLeftMeterX = 440;
constexpr int kRightMeterX = 450;
} // namespace

CVLTEditor::CVLTEditor(juce::AudioProcessor& core) : CVLTEditorBase(core)
{
    const juce::MessageManagerLock mml;
    setSize(kWidth, kHeight);

    int size = 0;
    if (const char* png = QuorvaneData::getNamedResource("background_png", size))
        AddImage(img_background, png, size);
    // As wide as the picture: its right 8 pixels lie outside the editor and are clipped.
    if (auto* panel = dynamic_cast<CVLTContainer*>(
            CreateVisibleWidget(wid_root, wt_container, wid_panel, kNoParameter, 5, 30, 508, 148)))
        panel->SetImage(img_background);

    // Ids run from wid_firstKnob + 0 to + 6 (20002 to 20008), so parameter 2 gets 20004, which is
    // wid_voicesKnob and is found just below.
    for (int parameter = 0; parameter < kNumKnobs; ++parameter)
        CreateVisibleWidget(wid_panel, wt_rotary, wid_firstKnob + parameter, parameter, kKnobX[parameter],
                            kKnobY, 0, 0);
    if (auto* voices = dynamic_cast<CVLTRotary*>(GetRegistry().Find(wid_voicesKnob)))
    {
        voices->SetFiveSteps();
        // A second Refresh is needed because CreateVisibleWidget already refreshed the knob before
        // SetFiveSteps changed it.
        voices->Refresh();
    }

    CreateVisibleWidget(wid_panel, wt_vuMeter, wid_levelMeterLeft, kNoParameter, kLeftMeterX, kMeterY, 0, 0);
    CreateVisibleWidget(wid_panel, wt_vuMeter, wid_levelMeterRight, kNoParameter, kRightMeterX, kMeterY, 0,
                        0);
    CVLTVUMeter* left = GetMeter(true);
    CVLTVUMeter* right = GetMeter(false);
    // Linking needs both meters; if either is missing, neither gets a source or a link.
    if (left != nullptr && right != nullptr)
    {
        left->SetResultsSource(kLeftResultsModule);
        right->SetResultsSource(kRightResultsModule);
        left->AddLinkedMeter(right);
        right->AddLinkedMeter(left);
    }
    // ge_repaintAlways returns true from HandleGuiEvent, so these two events stay queued and
    // repaint the meters on every dispatch.
    GetEventQueue()->Post(CGuiEvent(wid_levelMeterLeft, ge_repaintAlways));
    GetEventQueue()->Post(CGuiEvent(wid_levelMeterRight, ge_repaintAlways));
    // Drains the queue once now, deferred events included, so the meters paint before the first
    // timer tick.
    DispatchGuiEvents(false);
}

CVLTEditor::~CVLTEditor()
{
    DetachFromCore();
}

bool CVLTEditor::OnCommand(int, int)
{
    return false;
}

void CVLTEditor::ReleaseCore()
{
    // The meters are detached while the core's interfaces are still set, because the base's
    // ReleaseCore then clears them for every widget.
    for (bool isLeft : {true, false})
        if (CVLTVUMeter* meter = GetMeter(isLeft))
            meter->DetachResults();
    CVLTEditorBase::ReleaseCore();
}

CVLTRotary* CVLTEditor::GetKnob(int parameter) const
{
    // const_cast because GetRegistry is not const. The result is null when the id is not
    // registered or is not a rotary.
    return dynamic_cast<CVLTRotary*>(
        const_cast<CVLTEditor*>(this)->GetRegistry().Find(wid_firstKnob + parameter));
}

CVLTVUMeter* CVLTEditor::GetMeter(bool left) const
{
    return dynamic_cast<CVLTVUMeter*>(
        const_cast<CVLTEditor*>(this)->GetRegistry().Find(left ? wid_levelMeterLeft : wid_levelMeterRight));
}
