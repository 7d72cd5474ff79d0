/*
 * Paints and drives the editor's bitmap controls. Buttons toggle a parameter, and combos pick one
 * of a parameter's described values from a popup or the wheel. Commands send their widget id to
 * the command handler, while labels and containers only paint. Parameter changes go to the host
 * notifier, and a click also makes the parameter the MIDI-learn target. Images are looked up by id
 * in the widget's image list, so nothing is drawn for an id the list lacks.
 */
#include "editor/VLTControls.h"

#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"
#include "editor/BitmapFont.h"
#include "editor/ModalSeam.h"
#include "editor/WidgetSupport.h"

namespace
{
// Colours are ARGB with full alpha: the hover fill of text commands, then the fill and the outline
// of frame containers.
constexpr juce::uint32 kHoverColour = 0xff585c89;
constexpr juce::uint32 kFrameFill = 0xff343434;
constexpr juce::uint32 kFrameLine = 0xff6a6a6a;
// Size of the buffers the value describer writes into; TextFromBuffer is given the same size.
constexpr int kValueTextSize = 16;

/** Draws image id of the widget's image list stretched over the whole widget; nothing when the
    list does not have it. */
void DrawStretched(juce::Graphics& g, const CVLTWidget& widget, int id)
{
    if (const juce::Image* image = widget.FindImage(id))
        g.drawImage(*image, widget.getLocalBounds().toFloat());
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// CVLTButton

CVLTButton::CVLTButton()
{
    SetDefaultSizeOfType(wt_button);
}

bool CVLTButton::SetValue(float normalised)
{
    // Truncating normalised times two turns the button on from 0.5 upward. For example, 0.49 gives
    // 0.98, which truncates to 0 (off), while 0.5 gives 1 (on).
    state = static_cast<int>(normalised * 2.0f) != 0;
    return true;
}

bool CVLTButton::Refresh()
{
    if (IGetParameterValue* reader = GetParameterReader())
        SetValue(reader->GetParameterValue(GetParameter()));
    return true;
}

void CVLTButton::mouseDown(const juce::MouseEvent& e)
{
    IGetStateValue* stateReader = GetStateReader();
    IHostParameterChangeNotifier* host = GetHostNotifier();
    const bool learning = IsLearning(stateReader);
    defaultClick = IsDefaultClick(e);
    // While MIDI learn is on, no gesture is started and no default is sent, but the clicked
    // parameter still becomes the learn target.
    if (!learning)
        BeginGesture();
    if (stateReader != nullptr)
        stateReader->SetMidiLearnTarget(GetParameter());
    if (defaultClick && !learning && host != nullptr && stateReader != nullptr)
        host->SetParameterNotifyingHost(GetParameter(), stateReader->GetParameterDefault(GetParameter()));
    pressed = true;
    repaint();
}

void CVLTButton::mouseUp(const juce::MouseEvent& e)
{
    IHostParameterChangeNotifier* host = GetHostNotifier();
    const bool learning = IsLearning(GetStateReader());
    if (!defaultClick && !learning)
    {
        const juce::Point<int> p = e.getPosition();
        // Releasing outside the bounds (the edges count as inside) keeps the state, yet the
        // current state is still sent to the host as 1 or 0.
        if (p.x >= 0 && p.x <= getWidth() && p.y >= 0 && p.y <= getHeight())
            state = !state.Load();
        if (host != nullptr)
            host->SetParameterNotifyingHost(GetParameter(), state.Load() ? 1.0f : 0.0f);
    }
    EndGesture();
    pressed = false;
    repaint();
}

void CVLTButton::MouseLost()
{
    // A late mouse up is then no click.
    defaultClick = true;
    pressed = false;
    repaint();
}

void CVLTButton::paint(juce::Graphics& g)
{
    // The pressed image wins over the on and off images while the mouse is down.
    DrawStretched(g, *this, pressed ? img_buttonPressed : (state.Load() ? img_buttonOn : img_buttonOff));
    IGetStateValue* stateReader = GetStateReader();
    if (IsLearning(stateReader))
    {
        g.setColour(juce::Colours::black.withAlpha(0.8f));
        // In learn mode an 80% black overlay covers the button, and the learn text is drawn over
        // it.
        g.fillRect(1, 1, getWidth() - 4, getHeight() - 4);
        DrawBitmapTextCentred(g, LearnText(stateReader, GetParameter(), false), 0, 4, 22, 1, GetImageList());
    }
}

// ---------------------------------------------------------------------------------------------------
// CVLTCombo

CVLTCombo::CVLTCombo()
{
    SetDefaultSizeOfType(wt_combo);
}

int CVLTCombo::GetNumValues() const
{
    IParameterValueDescriber* describer = GetValueDescriber();
    return describer != nullptr ? describer->GetNumValues(GetParameter()) : 0;
}

float CVLTCombo::ValueOfIndex(int i) const
{
    // With n values, index i maps to i/(n-1): with five values, index 3 gives 0.75 and index 4
    // gives 1.
    const int n = GetNumValues();
    // index / (N - 1) has no value below two values.
    return n < 2 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1);
}

void CVLTCombo::SetIndexFrom(float normalised)
{
    const int n = GetNumValues();
    // Scaling by n and then truncating inverts ValueOfIndex. With five values, 0.75 gives 3.75, so
    // index 3, and 1.0 gives 5, which is clamped to 4. With no values the upper limit becomes 0.
    index = juce::jlimit(0, juce::jmax(0, n - 1), static_cast<int>(static_cast<float>(n) * normalised));
}

bool CVLTCombo::SetValue(float normalised)
{
    SetIndexFrom(normalised);
    return true;
}

bool CVLTCombo::Refresh()
{
    if (IGetParameterValue* reader = GetParameterReader())
        SetIndexFrom(reader->GetParameterValue(GetParameter()));
    return true;
}

void CVLTCombo::SendIndex(int i)
{
    if (IHostParameterChangeNotifier* host = GetHostNotifier())
        host->SetParameterNotifyingHost(GetParameter(), ValueOfIndex(i));
}

void CVLTCombo::mouseDown(const juce::MouseEvent& e)
{
    IGetStateValue* stateReader = GetStateReader();
    IHostParameterChangeNotifier* host = GetHostNotifier();
    const int parameter = GetParameter();
    const bool defaultClick = IsDefaultClick(e);
    if (stateReader != nullptr)
        stateReader->SetMidiLearnTarget(parameter);
    // Unlike the button, the combo starts a gesture even in learn mode and ends it after any menu.
    BeginGesture();
    if (defaultClick && host != nullptr && stateReader != nullptr)
        host->SetParameterNotifyingHost(parameter, stateReader->GetParameterDefault(parameter));

    const int n = GetNumValues();
    // There is no menu for a default click, in learn mode, or with fewer than two values. In the
    // last case a normal click sends index 0, which ValueOfIndex turns into 0.
    const bool noMenu = defaultClick || IsLearning(stateReader) || n < 2;
    if (!defaultClick && n < 2)
        SendIndex(0);
    if (!noMenu)
    {
        juce::PopupMenu menu;
        IParameterValueDescriber* describer = GetValueDescriber();
        for (int i = 0; i < n; ++i)
        {
            char text[kValueTextSize] = {};
            if (describer != nullptr)
                describer->DescribeValue(parameter, i, text);
            // Item ids start at 1 because ShowModalMenu answers 0 for a dismissed menu; chosen
            // minus 1 is the index.
            menu.addItem(i + 1, TextFromBuffer(text, sizeof(text)), true, false);
        }
        juce::Component::SafePointer<CVLTCombo> self(this);
        // The current value's item is scrolled into view, and the menu is at least as wide as the
        // combo.
        const int chosen = ShowModalMenu(menu, juce::PopupMenu::Options()
                                                   .withTargetComponent(this)
                                                   .withItemThatMustBeVisible(index.Load() + 1)
                                                   .withMinimumWidth(getWidth())
                                                   .withDeletionCheck(*this));
        // Deleted meanwhile, the combo ended its gesture as it went; the core it knew may be gone
        // too, so nothing read before the menu is used after it.
        if (self == nullptr)
            return;
        if (chosen > 0)
        {
            // The index is stored before the host is told, and the parent is repainted so the
            // panel is drawn again with the choice.
            index = chosen - 1;
            SendIndex(chosen - 1);
            if (juce::Component* parent = getParentComponent())
                parent->repaint();
        }
    }
    EndGesture();
}

void CVLTCombo::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (IGetStateValue* stateReader = GetStateReader())
        stateReader->SetMidiLearnTarget(GetParameter());
    const bool ownGesture = BeginGesture();
    // Shift takes the horizontal delta. A negative delta steps to the next index, and any other
    // delta, zero included, steps to the previous one. For example, index 2 with deltaY -0.1
    // becomes 3, clamped to 0..count-1.
    const float increment = e.mods.isShiftDown() ? wheel.deltaX : wheel.deltaY;
    const int last = juce::jmax(0, GetNumValues() - 1);
    index = juce::jlimit(0, last, index.Load() + (increment < 0.0f ? 1 : -1));
    SendIndex(index.Load());
    if (ownGesture)
        EndGesture();
}

void CVLTCombo::paint(juce::Graphics& g)
{
    DrawStretched(g, *this, img_comboBox);
    juce::Path arrow;
    // The arrow is a fixed triangle pointing down, placed near the right edge of the 67-pixel
    // combo image.
    arrow.addTriangle(60.5f, 11.5f, 63.5f, 7.9f, 57.5f, 7.9f);
    g.setColour(juce::Colours::white);
    g.fillPath(arrow);
    IGetStateValue* stateReader = GetStateReader();
    if (IsLearning(stateReader))
    {
        // While MIDI learn is on, the learn text replaces the value text.
        DrawBitmapTextCentred(g, LearnText(stateReader, GetParameter(), true), 0, 1, getWidth(), 1,
                              GetImageList());
        return;
    }
    char text[kValueTextSize] = {};
    if (IParameterValueDescriber* describer = GetValueDescriber())
        describer->DescribeValueText(GetParameter(), index.Load(), text);
    DrawBitmapText(g, TextFromBuffer(text, sizeof(text)), 3, 1, 0, GetImageList());
}

// ---------------------------------------------------------------------------------------------------
// CVLTCommand

bool CVLTCommand::SetImage(int id)
{
    imageId = id;
    mode = mode_image;
    return true;
}

void CVLTCommand::SetText(const char* newText)
{
    text = juce::String::fromUTF8(newText != nullptr ? newText : "");
    mode = mode_text;
}

void CVLTCommand::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void CVLTCommand::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void CVLTCommand::Send()
{
    if (ICommandHandler* handler = GetCommandHandler())
        handler->HandleCommand(GetWidgetId(), 0);
}

void CVLTCommand::mouseDown(const juce::MouseEvent&)
{
    // Commands that set sendOnMouseDown, such as the frame's menu openers, fire on press. The rest
    // fire on release, even when the mouse is released outside the widget.
    if (sendOnMouseDown)
        Send();
}

void CVLTCommand::mouseUp(const juce::MouseEvent&)
{
    if (!sendOnMouseDown)
        Send();
}

void CVLTCommand::paint(juce::Graphics& g)
{
    if (mode == mode_image)
        DrawStretched(g, *this, imageId);
    else if (mode == mode_text)
    {
        // Hover is tracked by mouseEnter and mouseExit, and only text mode shows it.
        if (hover)
            g.fillAll(juce::Colour(kHoverColour));
        DrawLatinText(5, g, text, 0, FindImage(img_latinFont));
    }
}

// ---------------------------------------------------------------------------------------------------
// CVLTLabel

void CVLTLabel::SetText(const juce::String& newText)
{
    text = newText;
    repaint();
}

void CVLTLabel::paint(juce::Graphics& g)
{
    DrawLatinText(0, g, text, 0, FindImage(img_latinFont));
}

// ---------------------------------------------------------------------------------------------------
// CVLTContainer

bool CVLTContainer::SetImage(int id)
{
    imageId = id;
    mode = mode_image;
    return true;
}

bool CVLTContainer::ApplyBlinkImage(int id)
{
    // This goes through SetImage, so each blink step also puts the container in image mode.
    return SetImage(id);
}

void CVLTContainer::paint(juce::Graphics& g)
{
    if (mode == mode_image)
        DrawStretched(g, *this, imageId);
    else if (mode == mode_frame || mode == mode_frameAlt)
    {
        // Both frame modes draw the same fill and outline inset by one pixel, with zero radius;
        // other modes that are not image mode draw nothing.
        const juce::Rectangle<float> r(1.0f, 1.0f, static_cast<float>(getWidth() - 2),
                                       static_cast<float>(getHeight() - 2));
        g.setColour(juce::Colour(kFrameFill));
        g.fillRoundedRectangle(r, 0.0f);
        g.setColour(juce::Colour(kFrameLine));
        g.drawRoundedRectangle(r, 0.0f, 1.0f);
    }
}
