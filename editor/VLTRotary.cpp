/*
 * A knob that shows a normalised parameter as one frame of a film strip, with its value text
 * beneath. Input runs from mouseDown, mouseDrag and mouseWheelMove through SendFrom to the host
 * notifier. The shown value comes back only through SetValue or Refresh, while dragValue keeps the
 * unquantised position between steps. mouseDown opens a gesture that mouseUp closes, or that the
 * base class closes when the mouse is lost.
 */
#include "editor/VLTRotary.h"

#include "editor/BitmapFont.h"
#include "editor/WidgetSupport.h"

namespace
{
// Each frame is 54 pixels square and the frames sit side by side, so frame f starts at x = 54 * f.
constexpr int kFrameSize = 54;
constexpr int kLastFrame = 255;
} // namespace

CVLTRotary::CVLTRotary()
{
    SetDefaultSizeOfType(wt_rotary);
}

bool CVLTRotary::SetValue(float normalised)
{
    value = Quantise(normalised);
    return true;
}

bool CVLTRotary::Refresh()
{
    if (IGetParameterValue* reader = GetParameterReader())
        value = Quantise(reader->GetParameterValue(GetParameter()));
    dragValue = value;
    return true;
}

// Example with five steps: x = 0.6 gives k = 3 and 0.75; x = 0.99 gives k = 4 and 1; x = 1 gives k
// = 5, which is above 4, so also 1.
float CVLTRotary::Quantise(float x) const
{
    if (!stepped || stepCount < 2)
        return x;
    const int k = static_cast<int>(x * static_cast<float>(stepCount));
    if (k > stepCount - 1)
        return 1.0f;
    return static_cast<float>(k) / static_cast<float>(stepCount - 1);
}

void CVLTRotary::SetFiveSteps()
{
    stepped = true;
    stepCount = 5;
}

int CVLTRotary::GetFrame() const
{
    // A value of 0.5 gives trunc(127.5) = 127; the limit keeps out-of-range values inside the
    // strip.
    return juce::jlimit(0, kLastFrame, static_cast<int>(value.Load() * static_cast<float>(kLastFrame)));
}

void CVLTRotary::mouseDown(const juce::MouseEvent& e)
{
    const bool defaultClick = IsDefaultClick(e);
    // A default click never sets dragging, so its drags move nothing. It still opens the gesture
    // that mouseUp closes, and the default value is sent inside that gesture.
    if (!defaultClick)
        dragging = true;
    dragValue = value;
    lastScreenY = e.getScreenY();
    BeginGesture();
    IHostParameterChangeNotifier* host = GetHostNotifier();
    IGetStateValue* state = GetStateReader();
    if (defaultClick && host != nullptr && state != nullptr)
        host->SetParameterNotifyingHost(GetParameter(), state->GetParameterDefault(GetParameter()));
    if (state != nullptr)
        state->SetMidiLearnTarget(GetParameter());
}

void CVLTRotary::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    // Screen coordinates: the drag goes on when the mouse leaves the knob.
    const int screenY = e.getScreenY();
    // Screen y grows downward, so moving up 10 pixels gives dy = 10 and, at the normal step,
    // +0.075.
    const int dy = lastScreenY - screenY;
    lastScreenY = screenY;
    float step = kDragStep;
    if (e.mods.isShiftDown())
        step = stepped ? kFineSteppedDragStep : kFineDragStep;
    // A stepped knob gathers small moves until they cross a step; an unstepped one starts from the
    // value the core last sent back.
    const float base = stepped ? dragValue : value.Load();
    SendFrom(base + static_cast<float>(dy) * step);
}

void CVLTRotary::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    EndGesture();
}

void CVLTRotary::MouseLost()
{
    dragging = false;
}

void CVLTRotary::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Inside a press the wheel joins the press's gesture; otherwise each step is a gesture of its own.
    const bool ownGesture = BeginGesture();
    // With shift held, the horizontal wheel axis is used with the finer step.
    const float step = e.mods.isShiftDown() ? wheel.deltaX * kFineWheelStep : wheel.deltaY * kWheelStep;
    const float base = stepped ? dragValue : value.Load();
    SendFrom(base + step);
    if (ownGesture)
        EndGesture();
    if (IGetStateValue* state = GetStateReader())
        state->SetMidiLearnTarget(GetParameter());
}

void CVLTRotary::SendFrom(float v)
{
    v = ClampUnit(v);
    // dragValue keeps the clamped but unquantised value, so a stepped knob can gather moves
    // smaller than one step; value itself changes only when the core calls back.
    dragValue = v;
    if (IHostParameterChangeNotifier* host = GetHostNotifier())
        host->SetParameterNotifyingHost(GetParameter(), Quantise(v));
}

void CVLTRotary::paint(juce::Graphics& g)
{
    if (const juce::Image* strip = FindImage(img_knobStrip))
        g.drawImage(*strip, 0, 0, kFrameSize, kFrameSize, GetFrame() * kFrameSize, 0, kFrameSize, kFrameSize);
    g.setColour(juce::Colours::black);
    g.fillRect(4, 46, 46, 10);

    int style = 0;
    const juce::String text = GetValueText(style);
    DrawBitmapTextCentred(g, text.substring(0, 15), 0, 44, kFrameSize, style, GetImageList());
}

juce::String CVLTRotary::GetValueText(int& style) const
{
    IGetStateValue* state = GetStateReader();
    style = 0;
    if (IsLearning(state))
    {
        style = 1;
        return LearnText(state, GetParameter(), true);
    }
    if (state == nullptr)
        return {};
    char buffer[16] = {};
    state->GetParameterTextAt(GetParameter(), buffer);
    return TextFromBuffer(buffer, sizeof(buffer));
}
