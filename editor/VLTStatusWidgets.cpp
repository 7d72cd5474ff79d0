/*
 * Three top-bar status widgets that read the core through the base class's interface pointers at
 * paint or mouse time: a smoothed CPU load bar, a voice count, and a tempo display that can be
 * dragged or typed into. The CPU meter keeps its smoothing state between paints, so how fast it
 * moves follows the repaint rate. The tempo widget writes through the state reader's SetTempo and
 * reads the tempo back from it to draw.
 */
#include "editor/VLTStatusWidgets.h"

#include "core/Preferences.h"
#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"
#include "editor/BitmapFont.h"
#include "editor/ModalSeam.h"
#include "editor/VLTLookAndFeel.h"
#include "editor/WidgetSupport.h"

namespace
{
constexpr float kRiseRate = 0.15f;
constexpr float kFallRate = 0.3f;
constexpr float kDefaultTempo = 120.0f;
constexpr float kPixelsPerBpm = 6.0f;
constexpr juce::uint32 kHoverColour = 0xff585c89;
} // namespace

// ---------------------------------------------------------------------------------------------------
// CVLTCPUMeter

CVLTCPUMeter::CVLTCPUMeter()
{
    SetDefaultSizeOfType(wt_cpuMeter);
}

juce::String CVLTCPUMeter::GetText() const
{
    return juce::String(juce::jlimit(0, 100, static_cast<int>(smoothed * 100.0f))) + "%";
}

void CVLTCPUMeter::paint(juce::Graphics& g)
{
    IKZFStatus* status = GetEngineStatus();
    if (status == nullptr)
        return;
    // The load is divided by 100; anything under 0.01 after that drops the bar straight to zero
    // instead of easing down.
    const float x = status->GetCpuLoad() / 100.0f;
    if (x < 0.01f)
        smoothed = 0.0f;
    else
        smoothed += (x - smoothed) * (smoothed < x ? kRiseRate : kFallRate);
    smoothed = juce::jlimit(0.0f, 1.0f, smoothed);

    g.setColour(juce::Colour(0xff222222));
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(juce::Colour(0xff585872));
    // The one-pixel border stays dark; the fill spans the inner width times the smoothed load.
    g.fillRect(1, 1, static_cast<int>(static_cast<float>(getWidth() - 2) * smoothed), getHeight() - 2);
    DrawBitmapDigits(g, GetText(), getWidth() - 4, 3, GetImageList());
}

// ---------------------------------------------------------------------------------------------------
// CVLTPolyMeter

CVLTPolyMeter::CVLTPolyMeter()
{
    SetDefaultSizeOfType(wt_polyMeter);
}

int CVLTPolyMeter::GetVoices() const
{
    IKZFStatus* status = GetEngineStatus();
    // Only the low 16 bits count, read as a signed value: 0x00030005 gives 5.
    return status != nullptr
               ? static_cast<int>(static_cast<juce::int16>(status->GetActiveVoiceCount() & 0xffff))
               : 0;
}

void CVLTPolyMeter::paint(juce::Graphics& g)
{
    if (const juce::Image* led = FindImage(img_polyLed))
        g.drawImageAt(*led, 1, 3);
    if (GetEngineStatus() != nullptr)
        DrawLatinText(17, g, juce::String(GetVoices()), 1, FindImage(img_latinFont));
}

// ---------------------------------------------------------------------------------------------------
// CVLTTempo

CVLTTempo::CVLTTempo() : font(GetDefaultFontName(), 11.5f, juce::Font::plain)
{
    SetDefaultSizeOfType(wt_tempo);
}

CVLTTempo::~CVLTTempo() = default;

float CVLTTempo::GetTempo() const
{
    IGetStateValue* state = GetStateReader();
    return state != nullptr ? state->GetTempo() : kDefaultTempo;
}

void CVLTTempo::paint(juce::Graphics& g)
{
    const float tempo = GetTempo();
    if (hover)
        g.fillAll(juce::Colour(kHoverColour));
    if (const juce::Image* led = FindImage(img_tempoLed))
        g.drawImageAt(*led, 2, 2);
    DrawLatinText(19, g, juce::String(static_cast<int>(tempo)), 0, FindImage(img_latinFont));
}

void CVLTTempo::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void CVLTTempo::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void CVLTTempo::mouseDown(const juce::MouseEvent&)
{
    if (IGetStateValue* state = GetStateReader())
        dragStartTempo = state->GetTempo();
}

void CVLTTempo::mouseDrag(const juce::MouseEvent& e)
{
    // Dragging down makes the distance positive and lowers the tempo; dragging 12 pixels up from
    // 120 bpm gives 122.
    const float t =
        juce::jlimit(kMinTempo, kMaxTempo,
                     dragStartTempo - static_cast<float>(e.getDistanceFromDragStartY()) / kPixelsPerBpm);
    if (IGetStateValue* state = GetStateReader())
        state->SetTempo(t);
    repaint();
}

void CVLTTempo::mouseDoubleClick(const juce::MouseEvent&)
{
    if (inlineEditor != nullptr)
        return;
    inlineEditor = MakeInlineEditor(*this, this, font, juce::String(static_cast<int>(GetTempo())));
    // At most three digits are accepted, so a typed value cannot exceed 999 before the 30..255
    // limit applies.
    inlineEditor->setInputRestrictions(3, "0123456789");
    addAndMakeVisible(inlineEditor.get());
    inlineEditor->grabKeyboardFocus();
    if (gModalPopupDialogs.load())
        RunComponentModalLoop(*inlineEditor);
}

void CVLTTempo::CommitEdit()
{
    if (inlineEditor == nullptr)
        return;
    const float value =
        juce::jlimit(kMinTempo, kMaxTempo, static_cast<float>(inlineEditor->getText().getIntValue()));
    if (IGetStateValue* state = GetStateReader())
        state->SetTempo(value);
}

void CVLTTempo::CommitAndClose()
{
    CommitEdit();
    // Leaves the modal state that the double click may have started, before the editor is
    // destroyed.
    if (inlineEditor != nullptr && inlineEditor->isCurrentlyModal())
        inlineEditor->exitModalState(0);
    inlineEditor.reset();
}

void CVLTTempo::textEditorReturnKeyPressed(juce::TextEditor&)
{
    CommitAndClose();
}

// Escape commits the same way Return does; the typed text is not discarded.
void CVLTTempo::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    CommitAndClose();
}

void CVLTTempo::textEditorFocusLost(juce::TextEditor&)
{
    CommitAndClose();
}
