// The editor base on the product's core: values, program names and data reach the bound widgets
// through the core's editor-use bracket, and repaint from the GUI event queue.

#include "editor_support.h"

#include "core/core_fixtures.h"
#include "core/VLTCore.h"
#include "effect/PluginFilter.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>

TEST(EditorWithCore, ParameterValuesNamesAndDataReachTheBoundWidgets)
{
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = EffectCoreOptions();
    // The temporary home's locations keep preferences out of the real user folders.
    options.preferences = home.Locations();
    options.makeEditor = [](CVLTCore& core)
    {
        auto* editor = new CVLTEditorBase(core, CVLTEditorBase::frame_rootOnly);
        editor->setSize(505, 200);
        return editor;
    };
    CVLTCore core(options);
    ASSERT_TRUE(core.IsSetUp());
    // This value is set before any editor exists, yet the knob reads 0.625 through the core's
    // reader once created.
    core.setParameter(3, 0.625f);
    std::unique_ptr<CVLTEditorBase> editor(dynamic_cast<CVLTEditorBase*>(core.createEditorIfNeeded()));
    ASSERT_NE(editor, nullptr);
    editor->setSize(505, 200);
    RegisterTestWidgets(*editor);
    EXPECT_EQ(editor->GetInterfaces().engineStatus, static_cast<IKZFStatus*>(&core));

    auto* knob =
        static_cast<TestWidget*>(editor->CreateWidget(wid_root, wt_testWidget, 20005, 3, 0, 0, 54, 60, true));
    auto* name = static_cast<TestWidget*>(
        editor->CreateWidget(wid_root, wt_testContainer, wid_programName, kNoParameter, 0, 0, 190, 18, true));
    EXPECT_EQ(knob->GetParameterReader()->GetParameterValue(knob->GetParameter()), 0.625f);

    // The core passes the new value straight to the bound knob.
    core.setParameter(3, 0.25f);
    EXPECT_EQ(knob->value.Load(), 0.25f);
    core.setCurrentProgram(2);
    EXPECT_NE(knob->value.Load(), 0.25f); // the program's own value arrived
    const int repaintsBefore = knob->repaints;
    // The program change queued repaints, and dispatching them here repaints the knob.
    editor->DispatchGuiEvents(false);
    EXPECT_GT(knob->repaints, repaintsBefore);
    EXPECT_EQ(name->programName, core.getProgramName(2));

    core.ParameterDataChanged(3, 5, "bytes", true, false);
    EXPECT_EQ(knob->dataLength, 5);
    // With the fourth argument false the knob is not reached, so it keeps the length 5.
    core.ParameterDataChanged(3, 2, "no", false, false);
    EXPECT_EQ(knob->dataLength, 5);

    editor.reset();
    const ScopedEditorUse use(core);
    // Once the editor is deleted, the core's use bracket finds no editor.
    EXPECT_EQ(use.getEditor(), nullptr);
    EXPECT_TRUE(messages.messages.empty());
}
