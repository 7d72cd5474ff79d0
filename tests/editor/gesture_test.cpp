// Gestures always end: a widget that began one ends it when the editor goes away in the middle of a
// press, or when it loses the mouse, and a release that no press of its own began ends nothing (JUCE
// hands the first release in the next editor to whatever lies under the mouse).

#include "widget_support.h"

#include "core/VLTCore.h"
#include "editor/VLTControls.h"
#include "editor/VLTEditor.h"
#include "editor/VLTRotary.h"
#include "effect/PluginFilter.h"
#include "support/idle_processor.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace widgettest;

namespace
{
/** A processor that offers the seven interfaces of a recording core. */
struct GestureRecordingProcessor : IdleProcessor, RecordingCore
{
};

long CountCalls(const std::vector<std::string>& log, const std::string& call)
{
    return std::count(log.begin(), log.end(), call);
}

/** How a test presses a widget: knob drag, button press, combo menu. */
enum class EPress
{
    knobDrag,
    buttonPress,
    comboMenu,
};

int WidgetTypeOf(EPress press)
{
    switch (press)
    {
        case EPress::knobDrag:
            return wt_rotary;
        case EPress::buttonPress:
            return wt_button;
        case EPress::comboMenu:
            return wt_combo;
    }
    return wt_container;
}

constexpr int kGestureParameter = 3;
constexpr int kGestureWidgetId = 20003;

/** Editors over one recording core, as a host opens and closes them; menus answered by a presenter. */
struct GestureRig
{
    GestureRecordingProcessor processor;
    AnsweringPresenter presenter;
    ScopedModalPresenter scoped{presenter};
    std::unique_ptr<CVLTEditorBase> editor;

    GestureRig() { processor.valueNames[kGestureParameter] = {"Low", "Mid", "High"}; }

    CVLTWidget* Open(EPress press)
    {
        editor = std::make_unique<CVLTEditorBase>(processor, CVLTEditorBase::frame_rootOnly);
        editor->setSize(505, 200);
        return editor->CreateWidget(wid_root, WidgetTypeOf(press), kGestureWidgetId, kGestureParameter, 10,
                                    30, 67, 60, true);
    }
    /** Presses widget and, for the combo, deletes the editor while its menu is open; the other
        widgets are left pressed. */
    void PressAndCloseDuringIt(EPress press, CVLTWidget& widget)
    {
        presenter.duringMenu = [this] { editor.reset(); };
        widget.mouseDown(Mouse(widget, 5, 5));
        if (press == EPress::knobDrag)
            widget.mouseDrag(Mouse(widget, 5, -20));
        presenter.duringMenu = nullptr;
        editor.reset();
    }
};
} // namespace

TEST(Gestures, ClosingTheEditorInTheMiddleOfAPressEndsTheGestureAndTheNextEditorSendsNoStrayEnd)
{
    const struct
    {
        const char* what;
        EPress press;
    } cases[] = {
        {"knob dragged", EPress::knobDrag},
        {"button held", EPress::buttonPress},
        {"combo menu open", EPress::comboMenu},
    };
    const std::string begin = "begin " + std::to_string(kGestureParameter);
    const std::string end = "end " + std::to_string(kGestureParameter);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GestureRig rig;
        CVLTWidget* widget = rig.Open(c.press);
        ASSERT_NE(widget, nullptr);
        rig.PressAndCloseDuringIt(c.press, *widget);
        EXPECT_EQ(CountCalls(rig.processor.log, begin), 1);
        EXPECT_EQ(CountCalls(rig.processor.log, end), 1) << "the gesture ends with its editor";

        // The next editor: JUCE still thinks the button is down and gives the widget under the
        // mouse a release without a press.
        CVLTWidget* next = rig.Open(c.press);
        rig.processor.log.clear();
        next->mouseUp(Mouse(*next, 5, 5));
        EXPECT_EQ(CountCalls(rig.processor.log, end), 0) << "no end without a begin";
        EXPECT_EQ(CountCalls(rig.processor.log, "set " + std::to_string(kGestureParameter) + " 1.0000"), 0)
            << "a release without a press is no click";

        // A whole click there is one balanced gesture.
        rig.presenter.menuAnswer = 0;
        next->mouseDown(Mouse(*next, 5, 5));
        next->mouseUp(Mouse(*next, 5, 5));
        EXPECT_EQ(CountCalls(rig.processor.log, begin), 1);
        EXPECT_EQ(CountCalls(rig.processor.log, end), 1);
        rig.editor.reset();
        EXPECT_EQ(CountCalls(rig.processor.log, end), 1) << "nothing more to end";
    }
}

TEST(Gestures, AWidgetThatLosesTheMouseEndsItsGestureAndALateReleaseSendsNothing)
{
    const struct
    {
        const char* what;
        EPress press;
        bool hide; ///< hidden; otherwise taken out of its window
    } cases[] = {
        {"knob hidden", EPress::knobDrag, true},
        {"knob taken out of the editor", EPress::knobDrag, false},
        {"button hidden", EPress::buttonPress, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GestureRig rig;
        CVLTWidget* widget = rig.Open(c.press);
        widget->mouseDown(Mouse(*widget, 5, 5));
        if (c.hide)
            widget->setVisible(false);
        else
            widget->getParentComponent()->removeChildComponent(widget);
        EXPECT_EQ(rig.processor.log.back(), "end 3");
        rig.processor.log.clear();
        widget->mouseDrag(Mouse(*widget, 5, -40));
        widget->mouseUp(Mouse(*widget, 5, 5));
        EXPECT_TRUE(rig.processor.log.empty()) << rig.processor.log.front();
    }
}

TEST(Gestures, TheHostHearsEveryBeginEndedWhenItClosesTheEditorDuringAKnobDrag)
{
    // What JUCE's VST wrapper turns into audioMasterBeginEdit and audioMasterEndEdit.
    struct GestureCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
        {
            ++begins[index];
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
        {
            ++ends[index];
        }
        std::map<int, int> begins, ends;
    };

    TemporaryHome home;
    CVLTCore core(EffectCoreOptions());
    GestureCounter host;
    core.addListener(&host);
    auto closeAsAHostDoes = [&core](juce::AudioProcessorEditor* editor)
    {
        core.juce::AudioProcessor::editorBeingDeleted(editor);
        delete editor;
    };

    auto* editor = dynamic_cast<CVLTEditor*>(core.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    CVLTRotary* knob = editor->GetKnob(kGestureParameter);
    ASSERT_NE(knob, nullptr);
    knob->mouseDown(Mouse(*knob, 20, 20));
    knob->mouseDrag(Mouse(*knob, 20, 0));
    EXPECT_EQ(host.begins[kGestureParameter], 1);
    closeAsAHostDoes(editor);
    EXPECT_EQ(host.ends[kGestureParameter], 1);

    editor = dynamic_cast<CVLTEditor*>(core.createEditorIfNeeded());
    knob = editor->GetKnob(kGestureParameter);
    knob->mouseUp(Mouse(*knob, 20, 20));
    EXPECT_EQ(host.ends[kGestureParameter], 1) << "the stray release ends nothing";
    knob->mouseDown(Mouse(*knob, 20, 20));
    knob->mouseUp(Mouse(*knob, 20, 0));
    closeAsAHostDoes(editor);
    EXPECT_EQ(host.begins, (std::map<int, int>{{kGestureParameter, 2}}));
    EXPECT_EQ(host.ends, (std::map<int, int>{{kGestureParameter, 2}}));
    core.removeListener(&host);
}
