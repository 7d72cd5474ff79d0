/*
 * Shows the current program as "number. name" with a star when modified, and lets the user rename
 * it either inline or in a modal dialog, depending on a global flag. Names are read from and
 * written to the core through the state reader, and both editors limit input to the core's byte
 * budget with a UTF-8 length filter built on CutToUtf8Bytes. An inline edit is committed on Return
 * or lost focus and dropped on Escape; the dialog finishes by ending its parent DialogWindow's
 * modal state with 1 for OK and 0 for Cancel.
 */
#include "editor/VLTProgramName.h"

#include "core/Preferences.h"
#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"
#include "editor/BitmapFont.h"
#include "editor/ModalSeam.h"
#include "editor/VLTLookAndFeel.h"
#include "editor/WidgetSupport.h"

namespace
{
constexpr juce::uint32 kFrameColour = 0xff343434;
constexpr juce::uint32 kArrowColour = 0xff202020;
// One byte beyond the core's limit holds the terminating zero.
constexpr int kNameBufferSize = kMaxProgramNameBytes + 1;

/** Refuses input that would make the editor's text longer than maxBytes bytes of UTF-8; what fits
    is kept, cut between characters. */
class CUtf8LengthFilter : public juce::TextEditor::InputFilter
{
public:
    explicit CUtf8LengthFilter(int maxBytesToAllow) : maxBytes(maxBytesToAllow) {}

    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override
    {
        // Highlighted text will be replaced by the input, so it does not count; e.g. a 20-byte
        // text with 5 bytes selected and a 23-byte limit lets 8 more bytes in.
        const int kept = static_cast<int>(editor.getText().getNumBytesAsUTF8()) -
                         static_cast<int>(editor.getHighlightedText().getNumBytesAsUTF8());
        return CutToUtf8Bytes(newInput, juce::jmax(0, maxBytes - kept));
    }

private:
    int maxBytes;
};
} // namespace

// Keeps whole characters from the start until the next one would pass maxBytes; e.g. "aé€" with 3
// bytes gives "aé", since € needs 3 more. A limit of zero or less gives an empty string.
juce::String CutToUtf8Bytes(const juce::String& text, int maxBytes)
{
    int bytes = 0;
    juce::String result;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const int size = static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(*p));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        result += juce::String::charToString(*p);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// CVLTProgramName

CVLTProgramName::CVLTProgramName() : font(GetDefaultFontName(), 11.5f, juce::Font::plain)
{
    SetWidgetId(wid_programName);
}

CVLTProgramName::~CVLTProgramName() = default;

bool CVLTProgramName::Refresh()
{
    // Zeroed so the buffer stays an empty, terminated string when there is no state reader.
    char buffer[kNameBufferSize] = {};
    if (IGetStateValue* state = GetStateReader())
        state->GetCurrentProgramName(buffer);
    shownName = TextFromBuffer(buffer, sizeof(buffer));
    return true;
}

bool CVLTProgramName::ApplyProgramName(const juce::String& name)
{
    SetText(name);
    return true;
}

void CVLTProgramName::SetText(const juce::String& name)
{
    shownName = name;
    repaint();
}

juce::String CVLTProgramName::GetDisplayText() const
{
    IGetStateValue* state = GetStateReader();
    // Programs are shown counted from 1; e.g. index 4 shows "5. Name*" when modified, and without
    // a state reader the text reads "0. Name".
    const int number = state != nullptr ? state->GetCurrentProgramIndex() + 1 : 0;
    const bool modified = state != nullptr && state->IsProgramModified();
    return juce::String(number) + ". " + shownName + (modified ? "*" : "");
}

void CVLTProgramName::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colour(kFrameColour));
    g.drawRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 5.0f,
                           4.0f);
    juce::Path arrow;
    arrow.addTriangle(180.0f, 12.0f, 184.0f, 7.2f, 176.0f, 7.2f);
    g.setColour(juce::Colour(kArrowColour));
    g.fillPath(arrow);
    g.setColour(juce::Colour(kFrameColour));
    g.setFont(font);
    g.drawText(GetDisplayText(), 4, 2, getWidth() - 4, getHeight() - 2, juce::Justification::centredLeft,
               false);
}

void CVLTProgramName::mouseUp(const juce::MouseEvent&)
{
    // A click while the inline editor is already open does nothing.
    if (gModalPopupDialogs.load())
        RenameInDialog();
    else if (inlineEditor == nullptr)
        OpenInlineEditor();
}

void CVLTProgramName::RenameInDialog()
{
    CProgramNameDialog dialog(shownName);
    // Checked after the modal run, because this component may be deleted while the dialog is open.
    const juce::Component::SafePointer<CVLTProgramName> self(this);
    const int result =
        RunModalDialog("Program Name", dialog,
                       [&dialog]
                       {
                           return juce::DialogWindow::showModalDialog("Program Name", &dialog, nullptr,
                                                                      juce::Colour(0xffc0c0c0), true);
                       });
    // The host may close the editor while the dialog is open; SendName reads the core's interface
    // as it is now.
    if (result != 0 && self != nullptr)
        SendName(dialog.GetName());
}

void CVLTProgramName::OpenInlineEditor()
{
    inlineEditor = MakeInlineEditor(*this, this, font, shownName);
    // The core keeps 23 bytes of UTF-8; a longer name would be cut behind the user's back.
    inlineEditor->setInputFilter(new CUtf8LengthFilter(kMaxProgramNameBytes), true);
    addAndMakeVisible(inlineEditor.get());
    inlineEditor->setWantsKeyboardFocus(true);
    inlineEditor->grabKeyboardFocus();
}

void CVLTProgramName::CommitEdit()
{
    if (inlineEditor != nullptr)
        SendName(inlineEditor->getText());
}

// The name is cut to the core's byte limit before comparing, and an unchanged name is not sent.
void CVLTProgramName::SendName(const juce::String& name)
{
    IGetStateValue* state = GetStateReader();
    const juce::String cut = CutToUtf8Bytes(name, kMaxProgramNameBytes);
    // Case-sensitive: a change of case alone is a new name.
    if (state != nullptr && cut != shownName)
        state->SetCurrentProgramName(cut.toRawUTF8());
}

void CVLTProgramName::CloseInlineEditor()
{
    inlineEditor.reset();
}

void CVLTProgramName::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Commit comes before close: closing destroys the editor and its text.
    CommitEdit();
    CloseInlineEditor();
}

void CVLTProgramName::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Escape closes without sending, dropping the edit.
    CloseInlineEditor();
}

void CVLTProgramName::textEditorFocusLost(juce::TextEditor&)
{
    CommitEdit();
    CloseInlineEditor();
}

// ---------------------------------------------------------------------------------------------------
// CProgramNameDialog

CProgramNameDialog::CProgramNameDialog(const juce::String& name)
    : font(GetDefaultFontName(), 13.0f, juce::Font::bold), label("Info", "Program Name"), okButton("OK"),
      cancelButton("Cancel")
{
    label.setFont(font);
    addAndMakeVisible(label);
    editor.setMultiLine(false);
    editor.setReadOnly(false);
    editor.setPopupMenuEnabled(true);
    editor.addListener(this);
    editor.setText(name, false);
    editor.setInputFilter(new CUtf8LengthFilter(kMaxProgramNameBytes), true);
    addAndMakeVisible(editor);
    for (juce::TextButton* button : {&okButton, &cancelButton})
    {
        button->addListener(this);
        button->setWantsKeyboardFocus(true);
        addAndMakeVisible(button);
    }
    // Buttons are 66 wide and 24 high, right-aligned with 10-pixel gaps: Cancel ends 10 pixels
    // from the right edge and OK ends 10 pixels before Cancel.
    setSize(250, 100);
}

void CProgramNameDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    label.setBounds(10, 10, w - 20, 20);
    editor.setBounds(10, 30, w - 20, 25);
    okButton.setBounds(w - 152, h - 34, 66, 24);
    cancelButton.setBounds(w - 76, h - 34, 66, 24);
}

void CProgramNameDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff343434));
}

void CProgramNameDialog::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
    {
        // Stored before the window closes, because the caller reads the name only after the modal
        // run returns.
        enteredName = editor.getText();
        Finish(1);
    }
    else if (button == &cancelButton)
        Finish(0);
}

void CProgramNameDialog::textEditorReturnKeyPressed(juce::TextEditor&)
{
    buttonClicked(&okButton);
}

void CProgramNameDialog::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    buttonClicked(&cancelButton);
}

void CProgramNameDialog::Finish(int result)
{
    // Outside a DialogWindow this does nothing.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}
