#pragma once

#include "editor/VLTWidget.h"

#include <memory>

/** Longest program name in bytes (UTF-8), without the terminator. */
constexpr int kMaxProgramNameBytes = 23;

/** text cut to at most maxBytes bytes of UTF-8, never inside a character. */
juce::String CutToUtf8Bytes(const juce::String& text, int maxBytes);

/** The program name in the top bar: "n. name", with "*" while the program is modified, and the
    arrow of the program menu. A click renames the program, in a modal CProgramNameDialog when
    gModalPopupDialogs is set, else in a text editor laid over the widget. Message thread. */
class CVLTProgramName : public CVLTWidget, public juce::TextEditor::Listener
{
public:
    /** Widget id wid_programName, empty name. */
    CVLTProgramName();
    ~CVLTProgramName() override;

    /** Re-reads the current program's name. */
    bool Refresh() override;
    /** ge_setProgramName: SetText. */
    bool ApplyProgramName(const juce::String& name) override;
    /** Stores name as the shown name and repaints. */
    void SetText(const juce::String& name);
    const juce::String& GetText() const { return shownName; }
    /** "n. name", with "*" while modified; n is 0 and there is no mark without a core. */
    juce::String GetDisplayText() const;

    /** Sends the inline editor's text as the new name when it differs (case-sensitive) from the
        shown name. */
    void CommitEdit();
    /** The open inline editor, or null. */
    juce::TextEditor* GetInlineEditor() const { return inlineEditor.get(); }

    void paint(juce::Graphics& g) override;
    /** Opens the rename dialog or the inline editor. */
    void mouseUp(const juce::MouseEvent& e) override;

    /** Return and focus loss commit and close the inline editor; Escape closes it without. */
    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

private:
    void RenameInDialog();
    void OpenInlineEditor();
    void CloseInlineEditor();
    void SendName(const juce::String& name);

    juce::String shownName;
    std::unique_ptr<juce::TextEditor> inlineEditor;
    juce::Font font;
};

/** The modal rename dialog: a label, a text editor with the name, OK and Cancel. OK or Return ends
    the enclosing dialog window with 1 and keeps the entered name; Cancel or Escape ends it with 0.
    Message thread. */
class CProgramNameDialog : public juce::Component,
                           public juce::Button::Listener,
                           public juce::TextEditor::Listener
{
public:
    explicit CProgramNameDialog(const juce::String& name);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override {}

    /** The entered name: empty until OK or Return. */
    juce::String GetName() const { return enteredName; }
    juce::TextEditor& GetEditor() { return editor; }
    juce::Button& GetOkButton() { return okButton; }
    juce::Button& GetCancelButton() { return cancelButton; }

private:
    void Finish(int result);

    juce::Font font;
    juce::Label label;
    juce::TextEditor editor;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    juce::String enteredName;
};
