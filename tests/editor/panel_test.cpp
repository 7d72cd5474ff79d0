/*
 * Tests the editor's panel, menus and dialogs, both over a real core and over a recording
 * processor. CoreWithEditor builds a core in a temporary home, gives it its editor, and deletes
 * the editor the way JUCE's wrappers do before the core goes. FrameRig puts the editor base over
 * RecordingProcessor with an AnsweringPresenter installed, so each menu answers a chosen item and
 * the commands it caused are read back from the processor's log. CoreRoom lets one test end a core
 * before its editor while AddressSanitizer watches the core's memory.
 */
#include "widget_support.h"

#include "core/VLTCore.h"
#include "editor/Dialogs.h"
#include "editor/VLTControls.h"
#include "editor/VLTEditor.h"
#include "effect/PluginFilter.h"
#include "editor/VLTRotary.h"
#include "editor/VLTVUMeter.h"
#include "support/idle_processor.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <memory>
#include <new>

using namespace widgettest;

namespace
{
using Calls = std::vector<std::string>;

/** Room for a core that a test ends before its editor. The core is made in the room and destroyed in
    place; the room stays reserved, poisoned for AddressSanitizer, so that anything still reaching
    into the core is reported as a use after its end. The only reader left is JUCE's own debug check
    in the editor's destructor, which asks the editor's processor for its active editor: StandIn()
    puts a do-nothing processor into the room's first bytes for it, the rest stays poisoned. */
class CoreRoom
{
public:
    // Only raw storage with the core's alignment is reserved here; no object lives in it until
    // Make or StandIn.
    CoreRoom() : room(::operator new(sizeof(CVLTCore), kAlignment)) {}
    ~CoreRoom()
    {
        if (core != nullptr)
            core->~CVLTCore();
        if (standIn != nullptr)
            standIn->~IdleProcessor();
        // The whole room is unpoisoned before it is freed, so the allocator gets it back in the
        // state it handed it out.
        ASAN_UNPOISON_MEMORY_REGION(room, sizeof(CVLTCore));
        ::operator delete(room, kAlignment);
    }
    CoreRoom(const CoreRoom&) = delete;
    CoreRoom& operator=(const CoreRoom&) = delete;

    // Placement new into the room; the test checks that the AudioProcessor base starts at the
    // room's address, which StandIn depends on.
    CVLTCore* Make(CVLTCoreOptions options) { return core = new (room) CVLTCore(std::move(options)); }
    void DestroyCore()
    {
        // Ends the core's life without freeing the room, then poisons it, so any later read into
        // the old core is reported rather than silently finding stale bytes.
        core->~CVLTCore();
        core = nullptr;
        ASAN_POISON_MEMORY_REGION(room, sizeof(CVLTCore));
    }
    void StandIn()
    {
        ASAN_UNPOISON_MEMORY_REGION(room, sizeof(IdleProcessor));
        standIn = new (room) IdleProcessor();
    }
    void* Address() const { return room; }

private:
    static constexpr std::align_val_t kAlignment{alignof(CVLTCore)};
    void* room;
    CVLTCore* core = nullptr;
    IdleProcessor* standIn = nullptr;
};

/** A core made as createPluginFilter makes it, with its editor, in a private home. */
struct CoreWithEditor
{
    TemporaryHome home;
    std::unique_ptr<CVLTCore> core;
    CVLTEditor* editor = nullptr;

    CoreWithEditor()
    {
        CVLTCoreOptions options = EffectCoreOptions();
        core = std::make_unique<CVLTCore>(std::move(options));
        core->prepareToPlay(48000.0, 256);
        editor = dynamic_cast<CVLTEditor*>(core->createEditorIfNeeded());
    }
    // Editor first, then core: the reverse would leave the editor attached to a freed core.
    ~CoreWithEditor()
    {
        DeleteEditorAsAHostDoes();
        core.reset();
    }
    /** What JUCE's wrappers do: JUCE's own editorBeingDeleted through the processor base, then delete. */
    void DeleteEditorAsAHostDoes()
    {
        // Lets a test delete the editor early; the destructor then finds nullptr and skips it.
        if (editor == nullptr)
            return;
        juce::AudioProcessor& base = *core;
        base.editorBeingDeleted(editor);
        delete editor;
        editor = nullptr;
    }
    /** One host block of a constant level on both channels, with a MIDI controller in it. */
    void Process(float level)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        // Both channels get the same constant; the tests pass 4.0, four times full scale, so the
        // meters' clip latches are set.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), level, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
        // The block runs under the callback lock, as a host runs it.
        const juce::ScopedLock lock(core->getCallbackLock());
        core->processBlock(buffer, midi);
    }
};

/** A processor that offers the seven interfaces of a recording core. */
struct RecordingProcessor : IdleProcessor, RecordingCore
{
};

/** The editor base (frame only) over a recording core, with menus answered by a presenter. */
struct FrameRig
{
    // The processor is declared before the editor, so it is built first and destroyed last; the
    // editor is held by unique_ptr so a test can delete it from inside a menu.
    RecordingProcessor processor;
    AnsweringPresenter presenter;
    ScopedModalPresenter scoped{presenter};
    std::unique_ptr<CVLTEditorBase> editor = std::make_unique<CVLTEditorBase>(processor);

    /** Opens the menu of command id answering item; the commands it sent. */
    Calls Choose(int command, int item)
    {
        presenter.menuAnswer = item;
        // The log is cleared first and swapped out after, so the result holds only this menu's
        // commands and the log is left empty.
        processor.log.clear();
        EXPECT_TRUE(editor->HandleCommand(command, 0));
        Calls calls;
        calls.swap(processor.log);
        return calls;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& item : presenter.lastMenu)
            texts.push_back(item.separator ? "-" : std::to_string(item.id) + " " + item.text);
        return texts;
    }
};

juce::Point<int> InEditor(juce::Component& editor, juce::Component& widget)
{
    // The widget's origin in editor coordinates, whatever containers sit between them.
    return editor.getLocalPoint(&widget, juce::Point<int>());
}
} // namespace

// Each registered type's factory is checked: its default-size answers agree with
// GetWidgetDefaultSize, and each id in the map makes its class; ids outside the map are checked
// for size only.
TEST(WidgetTypes, EachTypeIdMakesItsOwnClass)
{
    int count = 0;
    const CWidgetTypeEntry* types = GetFrameworkWidgetTypes(count);
    std::map<int, std::function<bool(CVLTWidget*)>> isClass = {
        {wt_container, [](CVLTWidget* w) { return dynamic_cast<CVLTContainer*>(w) != nullptr; }},
        {wt_rotary, [](CVLTWidget* w) { return dynamic_cast<CVLTRotary*>(w) != nullptr; }},
        {wt_button, [](CVLTWidget* w) { return dynamic_cast<CVLTButton*>(w) != nullptr; }},
        {wt_command, [](CVLTWidget* w) { return dynamic_cast<CVLTCommand*>(w) != nullptr; }},
        {wt_label, [](CVLTWidget* w) { return dynamic_cast<CVLTLabel*>(w) != nullptr; }},
        {wt_vuMeter, [](CVLTWidget* w) { return dynamic_cast<CVLTVUMeter*>(w) != nullptr; }},
        {wt_combo, [](CVLTWidget* w) { return dynamic_cast<CVLTCombo*>(w) != nullptr; }},
    };
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<CVLTWidget> widget(types[i].create());
        ASSERT_NE(widget, nullptr);
        const CWidgetDefaultSize size = GetWidgetDefaultSize(types[i].typeId);
        // A widget uses a default size exactly when the table gives it a positive width.
        EXPECT_EQ(widget->UsesDefaultSize(), size.width > 0) << types[i].typeId;
        EXPECT_EQ(widget->GetDefaultWidth(), size.width) << types[i].typeId;
        EXPECT_EQ(widget->GetDefaultHeight(), size.height) << types[i].typeId;
        if (isClass.count(types[i].typeId))
            EXPECT_TRUE(isClass[types[i].typeId](widget.get())) << types[i].typeId;
    }
}

TEST(Panel, WidgetsSitWhereTheLayoutPutsThem)
{
    CoreWithEditor rig;
    ASSERT_NE(rig.editor, nullptr);
    CVLTEditor& editor = *rig.editor;
    EXPECT_EQ(editor.getWidth(), 505);
    EXPECT_EQ(editor.getHeight(), 200);
    CVLTWidget* panel = editor.GetRegistry().Find(wid_panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(5, 30, 508, 148));
    EXPECT_EQ(panel->getParentComponent(), editor.GetRootWidget());

    // Expected x of the seven knobs in editor coordinates; all sit at y 54 and are bound to
    // parameters 0 to 6 in order.
    const int knobX[] = {30, 85, 156, 210, 265, 333, 387};
    for (int p = 0; p < 7; ++p)
    {
        CVLTRotary* knob = editor.GetKnob(p);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(InEditor(editor, *knob), juce::Point<int>(knobX[p], 54)) << p;
        EXPECT_EQ(knob->getWidth(), 54);
        EXPECT_EQ(knob->getHeight(), 60);
        EXPECT_EQ(knob->GetParameter(), p);
    }
    for (bool left : {true, false})
    {
        CVLTVUMeter* meter = editor.GetMeter(left);
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->getBounds(), juce::Rectangle<int>(left ? 440 : 450, 25, 10, 58));
    }
    CVLTWidget* cpu = editor.GetRegistry().Find(wid_cpuMeter);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(InEditor(editor, *cpu), juce::Point<int>(470, 183));
    EXPECT_EQ(cpu->getWidth(), 26);
    auto* file = dynamic_cast<CVLTCommand*>(editor.GetRegistry().Find(cmd_fileMenu));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetText(), "File");
    EXPECT_TRUE(file->SendsOnMouseDown());

    // "Voices" is stepped: 0.3 shows step 1 of 5.
    rig.core->setParameter(2, 0.3f);
    EXPECT_FLOAT_EQ(editor.GetKnob(2)->GetValue(), 0.25f);
    EXPECT_EQ(editor.GetKnob(2)->GetFrame(), 63);
}

TEST(Panel, AKnobMovedByTheHostTakesTheValueAndIsRepaintedOnTheNextTick)
{
    CoreWithEditor rig;
    rig.editor->DispatchGuiEvents(false);
    // The value reaches the knob at once, while its repaint waits in the editor's event queue.
    rig.core->setParameter(5, 0.8f);
    EXPECT_FLOAT_EQ(rig.editor->GetKnob(5)->GetValue(), 0.8f);
    const auto queued = QueuedPairs(*rig.editor->GetEventQueue());
    EXPECT_NE(std::find(queued.begin(), queued.end(), std::make_pair(20007, int{ge_repaint})), queued.end());
}

TEST(Panel, MetersReadThePostChainAndAProgramChangeClearsBothLatches)
{
    CoreWithEditor rig;
    CVLTVUMeter& left = *rig.editor->GetMeter(true);
    CVLTVUMeter& right = *rig.editor->GetMeter(false);
    rig.core->setParameter(5, 0.0f); // all dry
    // Eight blocks at four times full scale with all dry set the clip latch on both meters.
    for (int block = 0; block < 8; ++block)
        rig.Process(4.0f);
    EXPECT_TRUE(left.IsClipped()) << "the engine calls the registered meters";
    EXPECT_TRUE(right.IsClipped());
    rig.core->setCurrentProgram(3);
    // The latches are checked only after the queued GUI events are dispatched.
    rig.editor->DispatchGuiEvents(false);
    EXPECT_FALSE(left.IsClipped());
    EXPECT_FALSE(right.IsClipped());

    for (int block = 0; block < 8; ++block)
        rig.Process(4.0f);
    // Only the right meter is clicked, so the left one clearing shows the two latches are cleared
    // together.
    right.mouseDown(Mouse(right, 2, 2));
    EXPECT_FALSE(left.IsClipped()) << "a click on the right meter clears the left one too";
}

TEST(Panel, TheHostDeletingTheEditorLeavesTheCoreWithoutIt)
{
    CoreWithEditor rig;
    rig.DeleteEditorAsAHostDoes();
    EXPECT_EQ(rig.core->getEditorInUse(), nullptr);
    // MIDI blinks, learned controllers, parameter and program changes and loud audio all used to reach
    // the deleted editor and its meters.
    rig.core->HandleCommand(cmd_startMidiLearn, 0);
    rig.core->SetMidiLearnTarget(1);
    rig.Process(4.0f);
    rig.core->setParameter(0, 0.4f);
    rig.core->setCurrentProgram(2);
    rig.Process(4.0f);
    // The parameter reads the same through the host's getter and the core's own.
    EXPECT_FLOAT_EQ(rig.core->getParameter(0), rig.core->GetParameterValue(0));

    // A second editor works as the first did.
    rig.editor = dynamic_cast<CVLTEditor*>(rig.core->createEditorIfNeeded());
    ASSERT_NE(rig.editor, nullptr);
    rig.core->setParameter(6, 0.5f);
    EXPECT_FLOAT_EQ(rig.editor->GetKnob(6)->GetValue(), 0.5f);
}

TEST(Panel, TheEditorOutlivingTheCoreStillPaintsAndDoesNothing)
{
    TemporaryHome home;
    CoreRoom room;
    CVLTCore* core = room.Make(EffectCoreOptions());
    // The check StandIn depends on: the processor base must begin at the room's first byte.
    ASSERT_EQ(static_cast<void*>(static_cast<juce::AudioProcessor*>(core)), room.Address());
    core->prepareToPlay(48000.0, 256);
    auto* editor = dynamic_cast<CVLTEditor*>(core->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->DispatchGuiEvents(false);

    // From here the core's memory is poisoned, so every editor call below must stay away from it.
    room.DestroyCore();
    ASSERT_TRUE(editor->IsCoreReleased());
    CVLTRotary& knob = *editor->GetKnob(0);
    // A full press, drag and release on a knob, with no core to receive it.
    knob.mouseDown(Mouse(knob, 20, 200));
    knob.mouseDrag(Mouse(knob, 20, 100));
    knob.mouseUp(Mouse(knob, 20, 100));
    // File and Options refuse without a core; the program and Store To menus' answers are not
    // checked here, only that they touch nothing.
    EXPECT_FALSE(editor->HandleCommand(cmd_fileMenu, 0));
    EXPECT_FALSE(editor->HandleCommand(cmd_optionsMenu, 0));
    editor->HandleCommand(cmd_programMenu, 0);
    editor->HandleCommand(cmd_storeTo, 0);
    // Timer ticks and a paint into an image run the editor's periodic and drawing code with the
    // core gone.
    for (int tick = 0; tick < 3; ++tick)
        editor->timerCallback();
    const juce::Image snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(snapshot.getWidth(), 505);

    // Just before the editor's destructor, whose debug check asks its processor for the active
    // editor.
    room.StandIn();
    delete editor;
}

TEST(Menus, FileMenuListsItsItemsAndTheRecentFilesAndSendsTheirCommands)
{
    FrameRig rig;
    // Answer 0 is a dismissed menu: nothing is sent, but the menu was built, so its texts are
    // checked.
    EXPECT_TRUE(rig.Choose(cmd_fileMenu, 0).empty()) << "dismissed";
    EXPECT_EQ(rig.Texts(), (std::vector<std::string>{"1 New Bank", "2 New Program", "-", "3 Open...",
                                                     "4 Save Bank...", "5 Save Program..."}));
    const std::pair<int, int> choices[] = {
        {1, cmd_newBank}, {2, cmd_newProgram}, {3, cmd_open}, {4, cmd_saveBank}, {5, cmd_saveProgram}};
    for (const auto& [item, command] : choices)
        EXPECT_EQ(rig.Choose(cmd_fileMenu, item), (Calls{"command " + std::to_string(command) + " 0"}));

    // Second.xml is added first, so it lists last: item 6 is First.xml, item 7 Second.xml, and
    // choosing 7 sends a command with argument 1.
    juce::RecentlyOpenedFilesList recent;
    recent.addFile(juce::File("/tmp/b/Second.xml"));
    recent.addFile(juce::File("/tmp/a/First.xml"));
    rig.processor.recentFiles = &recent;
    EXPECT_EQ(rig.Choose(cmd_fileMenu, 7), (Calls{"command 100013 1"}));
    EXPECT_EQ(rig.Texts(),
              (std::vector<std::string>{"1 New Bank", "2 New Program", "-", "3 Open...", "4 Save Bank...",
                                        "5 Save Program...", "-", "6 First.xml", "7 Second.xml"}));
}

TEST(Menus, ProgramAndStoreToMenusListTheSlots)
{
    FrameRig rig;
    // Item ids run one above program numbers: item 16 selects program 15, and texts count from "1.
    // P0".
    EXPECT_EQ(rig.Choose(cmd_programMenu, 16), (Calls{"select 15"}));
    ASSERT_EQ(rig.presenter.lastMenu.size(), 16u);
    EXPECT_EQ(rig.presenter.lastMenu[0].text, "1. P0");
    EXPECT_EQ(rig.presenter.lastMenu[15].text, "16. P15");
    EXPECT_TRUE(rig.Choose(cmd_programMenu, 0).empty());

    // Unlike the program menu, the Store To item id is passed unchanged as the command's argument.
    EXPECT_EQ(rig.Choose(cmd_storeTo, 3), (Calls{"command 100004 3"}));
    EXPECT_EQ(rig.presenter.lastMenu.size(), 16u);
    EXPECT_TRUE(rig.Choose(cmd_storeTo, 0).empty());
}

TEST(Menus, OptionsMenuEnablesLearnItemsByStateAndOffersNoAudioSettingsInThePlugIn)
{
    FrameRig rig;
    for (bool learning : {false, true})
    {
        rig.processor.learning = learning;
        // The menu is built in both learning states; its items stay the same, with id 5 listed
        // before id 4, and only the two learn items' enabled flags change.
        rig.Choose(cmd_optionsMenu, 0);
        EXPECT_EQ(rig.Texts(), (std::vector<std::string>{"1 Start MIDI Learn", "2 Stop MIDI Learn", "-",
                                                         "5 Visit Tralvek Website...", "-", "4 About..."}));
        EXPECT_EQ(rig.presenter.lastMenu[0].enabled, !learning);
        EXPECT_EQ(rig.presenter.lastMenu[1].enabled, learning);
    }
    const std::pair<int, int> choices[] = {
        {1, cmd_startMidiLearn}, {2, cmd_stopMidiLearn}, {4, cmd_about}, {5, cmd_visitWebsite}};
    for (const auto& [item, command] : choices)
        EXPECT_EQ(rig.Choose(cmd_optionsMenu, item), (Calls{"command " + std::to_string(command) + " 0"}));
}

TEST(Menus, WithoutACoreOrAfterTheEditorWentTheMenusSendNothing)
{
    FrameRig rig;
    // Without a core the File and Options menus refuse, while Store To and the program menu still
    // report the command handled and send nothing.
    rig.editor->ReleaseCore();
    EXPECT_FALSE(rig.editor->HandleCommand(cmd_fileMenu, 0));
    EXPECT_FALSE(rig.editor->HandleCommand(cmd_optionsMenu, 0));
    EXPECT_TRUE(rig.editor->HandleCommand(cmd_storeTo, 0));
    EXPECT_TRUE(rig.editor->HandleCommand(cmd_programMenu, 0));
    EXPECT_TRUE(rig.presenter.lastMenu.empty()) << "the program menu is empty";
    EXPECT_TRUE(rig.processor.log.empty());

    FrameRig deleting;
    // Only the editor is deleted from inside the File menu; the rig keeps the processor and
    // presenter alive to check afterwards.
    deleting.presenter.duringMenu = [&deleting] { deleting.editor.reset(); };
    deleting.presenter.menuAnswer = 1;
    // The call goes through a raw pointer taken beforehand, because the unique_ptr is emptied
    // while the menu is open.
    CVLTEditorBase* editor = deleting.editor.get();
    EXPECT_TRUE(editor->HandleCommand(cmd_fileMenu, 0));
    EXPECT_TRUE(deleting.processor.log.empty()) << "the choice of a deleted editor is ignored";
}

TEST(Menus, FrameCommandsSendTheirIds)
{
    FrameRig rig;
    // Each frame command sends its own id with argument 0 after one press and release; the log is
    // cleared before each.
    for (int id : {cmd_previousProgram, cmd_nextProgram, cmd_store, cmd_compare})
    {
        auto* command = dynamic_cast<CVLTCommand*>(rig.editor->GetRegistry().Find(id));
        ASSERT_NE(command, nullptr) << id;
        rig.processor.log.clear();
        command->mouseDown(Mouse(*command, 2, 2));
        command->mouseUp(Mouse(*command, 2, 2));
        EXPECT_EQ(rig.processor.log, (Calls{"command " + std::to_string(id) + " 0"}));
    }
}

TEST(Dialogs, AboutBoxHoldsItsOwnPicturesAndShowsTheVersions)
{
    // Declared outside the block so the box outlives the image list it was built from.
    std::unique_ptr<CAboutDialogComponent> about;
    {
        CImageList images;
        images.Add(MakeSolid(256, 256, juce::Colours::white), img_latinFont);
        about = std::make_unique<CAboutDialogComponent>(&images, "1.2.3");
    }
    // The image list is gone, as when the editor is deleted while the box is open.
    EXPECT_TRUE(about->GetFontSheet().isValid());
    EXPECT_EQ(about->GetFontSheet().getWidth(), 256);
    EXPECT_EQ(about->getWidth(), 330);
    EXPECT_EQ(about->getHeight(), 250);
    juce::StringArray lines;
    // Only the third line carries the version passed to the constructor; the first two come from
    // the box.
    lines.addTokens(about->GetText(), "\n", "");
    EXPECT_EQ(lines[0], "Version 1.3.2");
    EXPECT_EQ(lines[1], "Interface engine 1.3.2 ");
    EXPECT_EQ(lines[2], "Audio engine 1.2.3");
    const juce::Image picture = about->createComponentSnapshot(about->getLocalBounds());
    EXPECT_EQ(picture.getWidth(), 330);
}

TEST(Dialogs, TheCoreShowsTheAboutBoxOverItsEditorAndOpensTheAddresses)
{
    CoreWithEditor rig;
    AnsweringPresenter presenter;
    const ScopedModalPresenter scoped(presenter);
    std::string shown;
    // The presenter answers 1 and records the About box's text when that is the dialog shown.
    presenter.dialog = [&shown](juce::Component& content)
    {
        if (auto* about = dynamic_cast<CAboutDialogComponent*>(&content))
            shown = about->GetText().toStdString();
        return 1;
    };
    EXPECT_TRUE(rig.core->HandleCommand(cmd_about, 0));
    EXPECT_EQ(presenter.dialogsShown, 1);
    EXPECT_NE(shown.find("Audio engine 1.2.3"), std::string::npos);

    std::vector<std::string> opened;
    // Recording openers replace the real ones and the previous pair is restored after, so nothing
    // outside the test is opened.
    const CExternalOpener previous =
        SetExternalOpener({[&opened](const juce::URL& url)
                           {
                               opened.push_back(url.toString(true).toStdString());
                               return true;
                           },
                           [&opened](const juce::File& file)
                           {
                               opened.push_back(file.getFullPathName().toStdString());
                               return true;
                           }});
    EXPECT_TRUE(rig.core->HandleCommand(cmd_visitWebsite, 0));
    EXPECT_TRUE(rig.core->HandleCommand(cmd_manual, 0));
    SetExternalOpener(previous);
    ASSERT_EQ(opened.size(), 2u);
    // The website address is opened with a query string naming where it came from.
    EXPECT_EQ(opened[0], std::string(CProductLinks::kWebsite) + "?from=Quorvane");
    // An installed manual opens as a file whose path depends on the machine, so the online address
    // is checked only when neither file exists.
    const bool manualInstalled = juce::File(CProductLinks::kMakerManual).existsAsFile() ||
                                 juce::File(CProductLinks::kSharedManual).existsAsFile();
    if (!manualInstalled)
        EXPECT_EQ(opened[1], std::string(CProductLinks::kOnlineManual) + "?from=Quorvane");

    rig.DeleteEditorAsAHostDoes();
    // With the editor gone the command still reports handled, but no dialog is shown.
    EXPECT_TRUE(rig.core->HandleCommand(cmd_about, 0));
    EXPECT_EQ(presenter.dialogsShown, 1) << "no editor, no About box";
}
