/*
 * Tests the program-name widget against a recording core. It checks the "number. name*" display,
 * when the inline editor commits or drops a rename, the 23-byte UTF-8 limit, and the modal dialog
 * path that gModalPopupDialogs selects instead. Each test builds a NameRig, drives the widget
 * through synthesized mouse events and the text-editor callbacks, and then compares the core calls
 * collected by Take. gModalPopupDialogs is a global, so the rig clears it when it is built and
 * when it is destroyed, which keeps the modal cases from leaking into later tests.
 */
#include "widget_support.h"

#include "core/Preferences.h"
#include "editor/VLTProgramName.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
using Calls = std::vector<std::string>;

struct NameRig : Rig<CVLTProgramName>
{
    // The rig uses parameter 0 and a 190 x 18 size; the test clicks land at (20, 5), inside that
    // area.
    NameRig() : Rig<CVLTProgramName>(0, 190, 18)
    {
        // With modal popups off, a click opens the inline editor rather than a dialog.
        gModalPopupDialogs = false;
        core.programName = "Warm Pad";
        // Refresh pulls the core's name, so every test starts from "Warm Pad".
        widget.Refresh();
    }
    ~NameRig() { gModalPopupDialogs = false; }
    juce::TextEditor& Open()
    {
        // A mouse-up opens the editor. EXPECT_NE records a failure but lets the test continue.
        widget.mouseUp(Mouse(widget, 20, 5));
        EXPECT_NE(widget.GetInlineEditor(), nullptr);
        return *widget.GetInlineEditor();
    }
    /** Replaces the inline editor's text as typing would (through its input filter). */
    void Type(const juce::String& text)
    {
        juce::TextEditor& editor = *widget.GetInlineEditor();
        // Selecting everything first makes the insert replace the old name. insertTextAtCaret
        // passes through the editor's input filter, which setText would bypass.
        editor.selectAll();
        editor.insertTextAtCaret(text);
    }
};
} // namespace

TEST(ProgramName, ShowsNumberNameAndModifiedMark)
{
    NameRig rig;
    // The stored index is zero-based and the display is one-based, so index 2 shows as "3."; the
    // modified flag appends "*".
    rig.core.programIndex = 2;
    rig.core.modified = true;
    EXPECT_EQ(rig.widget.GetDisplayText(), "3. Warm Pad*");
    rig.core.modified = false;
    EXPECT_TRUE(rig.widget.ApplyProgramName("Other"));
    EXPECT_EQ(rig.widget.GetDisplayText(), "3. Other");
    rig.widget.ClearInterfaces();
    // Without interfaces the number falls back to 0, but the last name stays.
    EXPECT_EQ(rig.widget.GetDisplayText(), "0. Other");
    rig.widget.mouseUp(Mouse(rig.widget, 20, 5));
    rig.Type("New");
    rig.widget.textEditorReturnKeyPressed(*rig.widget.GetInlineEditor());
    // Return in an editor opened without a core must log nothing.
    EXPECT_TRUE(rig.Take().empty()) << "no core, no rename";
}

TEST(ProgramName, InlineEditorCommitsOnReturnAndFocusLossButNotOnEscapeOrWithoutAChange)
{
    struct Case
    {
        const char* what;
        const char* typed;
        int how; // 0 Return, 1 focus lost, 2 Escape
        Calls calls;
    };
    // The comparison is case-sensitive: "warm pad" counts as a change, while the identical text
    // sends nothing.
    const Case cases[] = {
        {"Return", "Bright Lead", 0, {"rename Bright Lead"}},
        {"focus lost", "Bright Lead", 1, {"rename Bright Lead"}},
        {"Escape", "Bright Lead", 2, {}},
        {"same text", "Warm Pad", 0, {}},
        {"case only", "warm pad", 1, {"rename warm pad"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NameRig rig;
        juce::TextEditor& editor = rig.Open();
        EXPECT_EQ(editor.getText(), "Warm Pad");
        rig.Type(c.typed);
        if (c.how == 0)
            rig.widget.textEditorReturnKeyPressed(editor);
        else if (c.how == 1)
            rig.widget.textEditorFocusLost(editor);
        else
            rig.widget.textEditorEscapeKeyPressed(editor);
        EXPECT_EQ(rig.widget.GetInlineEditor(), nullptr) << "closed";
        EXPECT_EQ(rig.Take(), c.calls);
        EXPECT_EQ(rig.widget.GetText(), "Warm Pad") << "the shown name waits for the core's report";
    }
}

TEST(ProgramName, InlineEditorKeepsAtMost23BytesCutBetweenCharacters)
{
    NameRig rig;
    juce::TextEditor& editor = rig.Open();
    // 26 ASCII letters are filtered down to the first 23.
    rig.Type("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(editor.getText(), "abcdefghijklmnopqrstuvw");
    editor.insertTextAtCaret("!");
    EXPECT_EQ(editor.getText(), "abcdefghijklmnopqrstuvw") << "a 24th character is refused";

    // Twelve two-byte characters are 24 bytes: the twelfth does not fit whole, so it is left out.
    const juce::String twelve =
        juce::String::fromUTF8(u8"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    rig.Type(twelve);
    EXPECT_EQ(editor.getText(), twelve.substring(0, 11));
    rig.widget.textEditorReturnKeyPressed(editor);
    const Calls calls = rig.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "rename " + twelve.substring(0, 11).toStdString());
    // 11 x 2 bytes = 22, which fits; a twelfth character would make 24 > 23.
    EXPECT_EQ(twelve.substring(0, 11).getNumBytesAsUTF8(), 22u);
}

TEST(ProgramName, CutToUtf8BytesNeverSplitsACharacter)
{
    const juce::String mixed = juce::String::fromUTF8(u8"ab\u20acd"); // the euro sign takes three bytes
    // The euro sign occupies bytes 2 to 4. A limit of 4 leaves "ab" because 2 + 3 = 5 > 4; a limit
    // of 5 keeps all three characters; 0 gives the empty string.
    EXPECT_EQ(CutToUtf8Bytes(mixed, 2), "ab");
    EXPECT_EQ(CutToUtf8Bytes(mixed, 4), "ab");
    EXPECT_EQ(CutToUtf8Bytes(mixed, 5), mixed.substring(0, 3));
    EXPECT_EQ(CutToUtf8Bytes(mixed, 99), mixed);
    EXPECT_EQ(CutToUtf8Bytes(mixed, 0), "");
}

TEST(ProgramName, ASecondClickWhileEditingDoesNothing)
{
    NameRig rig;
    juce::TextEditor* first = &rig.Open();
    // The second mouse-up keeps the same editor object instead of opening a new one.
    rig.widget.mouseUp(Mouse(rig.widget, 20, 5));
    EXPECT_EQ(rig.widget.GetInlineEditor(), first);
}

TEST(ProgramName, ModalDialogRenamesOnlyOnOkWithAChangedName)
{
    struct Case
    {
        const char* what;
        const char* typed;
        bool ok;
        Calls calls;
    };
    const Case cases[] = {
        {"OK with a new name", "Choir", true, {"rename Choir"}},
        {"Cancel", "Choir", false, {}},
        {"OK with the same name", "Warm Pad", true, {}},
        {"OK with a longer name", "abcdefghijklmnopqrstuvwxyz", true, {"rename abcdefghijklmnopqrstuvw"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NameRig rig;
        // Set after the rig is built, because the rig's constructor clears it; the rig's
        // destructor clears it again.
        gModalPopupDialogs = true;
        AnsweringPresenter presenter;
        const ScopedModalPresenter scoped(presenter);
        // The presenter plays the user. It returns -1 for any other content, checks the prefilled
        // name and the 250 px width, types, clicks OK or Cancel, and returns 1 or 0.
        presenter.dialog = [&c](juce::Component& content)
        {
            auto* dialog = dynamic_cast<CProgramNameDialog*>(&content);
            if (dialog == nullptr)
                return -1;
            EXPECT_EQ(dialog->GetEditor().getText(), "Warm Pad");
            EXPECT_EQ(dialog->getWidth(), 250);
            dialog->GetEditor().setText(c.typed);
            dialog->buttonClicked(c.ok ? &dialog->GetOkButton() : &dialog->GetCancelButton());
            return c.ok ? 1 : 0;
        };
        rig.widget.mouseUp(Mouse(rig.widget, 20, 5));
        EXPECT_EQ(presenter.dialogsShown, 1);
        // In modal mode no inline editor is left open.
        EXPECT_EQ(rig.widget.GetInlineEditor(), nullptr);
        EXPECT_EQ(rig.Take(), c.calls);
    }
}

TEST(ProgramNameDialog, ReturnTakesTheNameAndEscapeLeavesItEmpty)
{
    // GetName stays empty until Return; Escape keeps it empty even after text was typed.
    CProgramNameDialog dialog("Start");
    EXPECT_EQ(dialog.GetName(), "");
    dialog.GetEditor().setText("Typed");
    dialog.textEditorEscapeKeyPressed(dialog.GetEditor());
    EXPECT_EQ(dialog.GetName(), "");
    dialog.textEditorReturnKeyPressed(dialog.GetEditor());
    EXPECT_EQ(dialog.GetName(), "Typed");
}
