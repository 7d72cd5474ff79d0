// The editor base: widget creation and layout, the parameter binding, commands, images, the host
// test for modal popups, releasing the core and the guarded deletion.

#include "editor_support.h"

#include "core/Preferences.h"
#include "editor/FrameworkImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace
{
/** PNG bytes of a width x height picture filled with colour. */
juce::MemoryBlock Png(int width, int height, juce::Colour colour)
{
    // The image starts transparent and is then cleared to the colour, so every pixel is opaque;
    // the PNG encoder writes it into a memory stream, and that stream's block is returned.
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

} // namespace

TEST(EditorBase, BuildsARootContainerThatCoversTheEditor)
{
    EditorRig rig;
    CVLTWidget* root = rig.editor->GetRootWidget();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(rig.editor->GetRegistry().Find(wid_root), root);
    EXPECT_EQ(root->getParentComponent(), rig.editor.get());
    EXPECT_TRUE(root->isVisible());
    // The root follows the editor's size. The rig sets 505 x 200, so the root spans exactly that
    // from the origin.
    EXPECT_EQ(root->getBounds(), juce::Rectangle<int>(0, 0, 505, 200));
    // The fake core has several base classes, so the comparison casts it to IGetStateValue. That
    // way both pointers name the same base subobject.
    EXPECT_EQ(rig.editor->GetInterfaces().stateReader, static_cast<IGetStateValue*>(&rig.core));

    // The editor paints its ground colour under the widgets.
    juce::Image image(juce::Image::ARGB, 505, 200, true);
    juce::Graphics g(image);
    // Only the editor's own paint runs, without its children, so the centre pixel shows the ground
    // colour alone.
    rig.editor->paint(g);
    EXPECT_EQ(image.getPixelAt(250, 100), juce::Colour(0xffd8d8d8));
}

TEST(EditorBase, FactoriesMakeEveryTypeWithItsDefaultSize)
{
    EditorRig rig;
    struct Case
    {
        int type;
        int width;
        int height; // 0 x 0: no default, the given 33 x 17 stays
    };
    const Case cases[] = {
        {wt_container, 0, 0}, {wt_rotary, 54, 60},    {wt_button, 23, 23},    {wt_command, 0, 0},
        {wt_label, 0, 0},     {wt_programName, 0, 0}, {wt_cpuMeter, 26, 11},  {wt_vuMeter, 10, 58},
        {wt_combo, 67, 16},   {wt_tempo, 40, 16},     {wt_polyMeter, 35, 18},
    };
    // Pre-increment gives the widgets ids 501 upward, so each case registers a fresh id.
    int id = 500;
    for (const Case& c : cases)
    {
        CVLTWidget* widget =
            rig.editor->CreateWidget(wid_root, c.type, ++id, kNoParameter, 3, 4, 33, 17, true);
        ASSERT_NE(widget, nullptr) << c.type;
        // A type with a default size keeps the requested position 3, 4 but drops the requested 33
        // x 17. For example, the rotary ends up at (3, 4, 54, 60).
        const bool sized = c.width > 0;
        EXPECT_EQ(widget->UsesDefaultSize(), sized) << c.type;
        EXPECT_EQ(widget->getBounds(),
                  juce::Rectangle<int>(3, 4, sized ? c.width : 33, sized ? c.height : 17))
            << c.type;
        EXPECT_EQ(widget->GetImageList(), rig.editor->GetImageList());
    }
    // Type 77 has no create function, so nothing is made and nothing is registered under id 900.
    EXPECT_EQ(rig.editor->CreateWidget(wid_root, 77, 900, kNoParameter, 0, 0, 1, 1, true), nullptr);
    EXPECT_EQ(rig.editor->GetRegistry().Find(900), nullptr);

    // A type keeps the first create function it was registered with.
    rig.editor->RegisterWidgetType(wt_testWidget, [] { return new TestWidget(true); });
    // RegisterTestWidgets in the rig already registered this type with TestWidget(false), so the
    // second lambda is ignored and takes stays false.
    std::unique_ptr<CVLTWidget> made(rig.editor->InstantiateWidget(wt_testWidget));
    EXPECT_FALSE(static_cast<TestWidget*>(made.get())->takes);
}

TEST(EditorBase, CreateWidgetPlacesRegistersConnectsAndRefreshes)
{
    EditorRig rig;
    TestWidget* panel = rig.Add(20001);
    auto* knob =
        static_cast<TestWidget*>(rig.editor->CreateWidget(20001, wt_testSized, 20002, 3, 25, 24, 1, 1, true));
    auto* hidden = static_cast<TestWidget*>(
        rig.editor->CreateHiddenWidget(20001, wt_testWidget, 20003, kNoParameter, 5, 6, 7, 8));
    auto* orphan =
        static_cast<TestWidget*>(rig.editor->CreateVisibleWidget(31337, wt_testWidget, 20004, 2, 5, 6, 7, 8));

    EXPECT_EQ(knob->getParentComponent(), panel);
    EXPECT_EQ(knob->getBounds(), juce::Rectangle<int>(25, 24, 54, 60));
    EXPECT_EQ(knob->GetParameter(), 3);
    // Refresh runs exactly once, at creation, and the core's reader is already attached when it
    // does.
    EXPECT_EQ(knob->refreshes, 1);
    EXPECT_TRUE(knob->refreshedWithCore);
    // The command handler is the fake core itself, seen through its ICommandHandler base.
    EXPECT_EQ(knob->GetCommandHandler(), static_cast<ICommandHandler*>(&rig.core));
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(hidden->getBounds(), juce::Rectangle<int>(5, 6, 7, 8));
    EXPECT_EQ(hidden->GetParameter(), 0); // 9999 binds nothing
    EXPECT_TRUE(rig.editor->GetBinding().WidgetsOf(kNoParameter).empty());

    // An unregistered parent: registered and bound, but outside the tree (the editor deletes it).
    EXPECT_EQ(rig.editor->GetRegistry().Find(20004), orphan);
    EXPECT_EQ(orphan->getParentComponent(), nullptr);
    EXPECT_EQ(orphan->GetParameter(), 2);
    EXPECT_EQ(orphan->refreshes, 1);

    // Options reach registered widgets only.
    rig.editor->SetWidgetOptionA(20002, 11);
    rig.editor->SetWidgetOptionB(20002, 12);
    // No widget has id 4711, so this call reaches nothing and no change is counted.
    rig.editor->SetWidgetOptionA(4711, 1);
    EXPECT_EQ(knob->GetOptionA(), 11);
    EXPECT_EQ(knob->GetOptionB(), 12);
    // Each option setter calls OptionsChanged once on its own, so A and B together make two calls.
    EXPECT_EQ(knob->optionChanges, 2);
}

TEST(EditorBase, RegistryLookupsTakeTheFirstRecordAndAnswerNullOutside)
{
    EditorRig rig;
    TestWidget* first = rig.Add(0);
    // A second widget is registered under the same id 0. Find must return the first record, not
    // the later one.
    rig.Add(0);
    CWidgetRegistry& registry = rig.editor->GetRegistry();
    EXPECT_EQ(registry.Find(0), first);
    EXPECT_EQ(registry.At(-1), nullptr);
    EXPECT_EQ(registry.At(registry.Count()), nullptr);
    // The editor registers its root first, so index 0 is the root. The registry then holds the
    // root and the two widgets, three records in all.
    EXPECT_EQ(registry.At(0), rig.editor->GetRootWidget());
    // A null widget is refused, which is why the count below is still 3.
    EXPECT_FALSE(registry.Add(nullptr, wid_root, 0, 0, 1, 1, true));
    EXPECT_EQ(registry.Count(), 3);
}

TEST(EditorBase, ParameterChangesReachEveryBoundWidgetAndPostOneRepaintEach)
{
    EditorRig rig;
    TestWidget* a = rig.Add(1, wt_testWidget, 4);
    TestWidget* b = rig.Add(2, wt_testWidget, 4);
    TestWidget* other = rig.Add(3, wt_testWidget, 5);
    // Widget 3 is already bound to parameter 5; this adds a second pair that puts it on parameter
    // 4 as well.
    rig.editor->GetBinding().Bind(3, 4);                 // one widget on two parameters
    EXPECT_FALSE(rig.editor->GetBinding().Bind(404, 4)); // not registered: the pair stays, false

    // From another thread, as host automation does.
    std::thread host([&] { rig.editor->ParameterChanged(0, 4, 880.0f, 0.25f); });
    host.join();
    EXPECT_EQ(a->value.Load(), 0.25f);
    EXPECT_EQ(b->value.Load(), 0.25f);
    EXPECT_EQ(other->value.Load(), 0.25f);
    // QueuedPairs pops each event and posts it back, so the queue is left intact for the dispatch
    // below.
    EXPECT_EQ(QueuedPairs(*rig.editor->GetEventQueue()),
              (std::vector<std::pair<int, int>>{{1, ge_repaint}, {2, ge_repaint}, {3, ge_repaint}}));

    const int before = a->repaints + b->repaints;
    rig.editor->DispatchGuiEvents(false);
    // Dispatch on the message thread invalidates each widget once. The RepaintCounter on a and b
    // therefore rises by exactly one each.
    EXPECT_EQ(a->repaints + b->repaints - before, 2);

    // A widget that refuses stops the walk.
    a->refuseValues = true;
    // Widget a comes first in parameter 4's list. Its false return ends the walk before b, so
    // SetValue reports false and b keeps 0.25.
    EXPECT_FALSE(rig.editor->GetBinding().SetValue(4, 0.5f));
    EXPECT_EQ(b->value.Load(), 0.25f);

    // Unbinding keeps the other pairs; data walks without repaints.
    EXPECT_TRUE(rig.editor->GetBinding().UnbindWidget(1));
    // The order 2, 3, 404 shows that only widget 1's pair went; the unregistered 404 pair is still
    // kept.
    EXPECT_EQ(rig.editor->GetBinding().WidgetsOf(4), (std::vector<int>{2, 3, 404}));
    rig.editor->ParameterDataChanged(4, 12, "twelve bytes");
    EXPECT_EQ(b->dataLength, 12);
    EXPECT_EQ(rig.editor->GetEventQueue()->GetCount(), 0);
}

TEST(EditorBase, MenuCommandsGoToTheMenusAndEverythingElseToOnCommand)
{
    struct CommandEditor : CVLTEditorBase
    {
        using CVLTEditorBase::CVLTEditorBase;
        // The comma expression records the menu and then returns the listed result.
        bool ShowFileMenu() override { return shown.push_back(cmd_fileMenu), true; }
        bool ShowProgramMenu() override { return shown.push_back(cmd_programMenu), false; }
        bool ShowStoreToMenu() override { return shown.push_back(100004), true; }
        bool ShowOptionsMenu() override { return shown.push_back(cmd_optionsMenu), true; }
        bool OnCommand(int id, int) override { return forwarded.push_back(id), id == 1; }
        std::vector<int> shown;
        std::vector<int> forwarded;
    };
    IdleProcessor owner;
    CommandEditor editor(owner);
    EXPECT_TRUE(editor.HandleCommand(cmd_fileMenu, 0));
    // ShowProgramMenu answers false, so the command falls through to OnCommand. OnCommand answers
    // true only for id 1, so the result is false.
    EXPECT_FALSE(editor.HandleCommand(cmd_programMenu, 0)); // the menu said no: OnCommand
    EXPECT_TRUE(editor.HandleCommand(100004, 0));
    // The argument 3 plays no part; the options menu answers true.
    EXPECT_TRUE(editor.HandleCommand(cmd_optionsMenu, 3));
    // Id 1 is no menu command, so it goes straight to OnCommand, which answers true.
    EXPECT_TRUE(editor.HandleCommand(1, 0));
    EXPECT_EQ(editor.shown, (std::vector<int>{cmd_fileMenu, cmd_programMenu, 100004, cmd_optionsMenu}));
    EXPECT_EQ(editor.forwarded, (std::vector<int>{cmd_programMenu, 1}));
    // An editor without a core has no interfaces.
    EXPECT_EQ(editor.GetInterfaces().hostNotifier, nullptr);
    EXPECT_EQ(editor.GetInterfaces().valueDescriber, nullptr);
}

TEST(EditorBase, FrameworkImagesComeFromTheirNamedResources)
{
    std::map<std::string, juce::MemoryBlock> resources;
    // The gear icon gets no resource at all, and the digits get thirteen bytes that are not a
    // picture. Every other table entry gets a green PNG of its declared size.
    for (const CFrameworkImage& image : kFrameworkImages)
        if (image.id != img_gearIcon && image.id != img_digits)
            resources[std::string(image.name) + "_png"] =
                Png(image.width, image.height, juce::Colours::green);
    resources["digits_png"] = juce::MemoryBlock("not a picture", 13);

    CImageList images;
    LoadFrameworkImages(images,
                        [&](const char* name, int& size) -> const char*
                        {
                            const auto found = resources.find(name);
                            // An unknown name yields null and leaves size untouched; a known one
                            // reports its byte count through the reference.
                            if (found == resources.end())
                                return nullptr;
                            size = static_cast<int>(found->second.getSize());
                            return static_cast<const char*>(found->second.getData());
                        });
    for (const CFrameworkImage& image : kFrameworkImages)
    {
        const juce::Image* loaded = images.Find(image.id);
        if (image.id == img_gearIcon || image.id == img_digits)
        {
            // Both a missing resource and an undecodable one leave no entry in the list.
            EXPECT_EQ(loaded, nullptr) << image.name;
            continue;
        }
        ASSERT_NE(loaded, nullptr) << image.name;
        // Each PNG was made at the table's size, so this checks that the loader keeps each picture
        // under its table id.
        EXPECT_EQ(loaded->getBounds(), juce::Rectangle<int>(image.width, image.height)) << image.name;
    }
    // The editor loads the product's own artwork the same way, and takes more images.
    IdleProcessor owner;
    CVLTEditorBase editor(owner);
    for (const CFrameworkImage& image : kFrameworkImages)
    {
        // The editor's own resources supply every table entry, the gear icon and digits included.
        const juce::Image* loaded = editor.GetImageList()->Find(image.id);
        ASSERT_NE(loaded, nullptr) << image.name;
        EXPECT_EQ(loaded->getBounds(), juce::Rectangle<int>(image.width, image.height)) << image.name;
    }
    // Seven bytes of text do not decode, and a null pointer with size 0 is refused. Only the real
    // PNG below is added under id 1.
    EXPECT_FALSE(editor.AddImage(1, "garbage", 7));
    EXPECT_FALSE(editor.AddImage(1, nullptr, 0));
    const juce::MemoryBlock background = Png(508, 148, juce::Colours::black);
    EXPECT_TRUE(editor.AddImage(1, background.getData(), static_cast<int>(background.getSize())));
    EXPECT_EQ(editor.GetImageList()->Find(1)->getWidth(), 508);
}

TEST(EditorBase, ModalPopupHostsAreFoundByNameInAnyCase)
{
    const struct
    {
        const char* name;
        bool modal;
    } cases[] = {
        {"Ableton Live 11 Suite", true},
        {"LIVE.EXE", true},
        {"cubase12", true},
        {"CuBaSe", true},
        {"Nuendo.exe", true},
        {"xnuendox", true},
        {"ardour7", false},
        {"reaper", false},
        {"Bitwig Studio", false},
        {"Cub", false},
        {"", false},
        {"Oliver", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsModalPopupHost(c.name), c.modal) << c.name;

    // gModalPopupDialogs is a global atomic flag, so it is reset here first.
    gModalPopupDialogs = false;
    ApplyModalPopupHostTest("ardour7");
    EXPECT_FALSE(gModalPopupDialogs.load());
    ApplyModalPopupHostTest("Cubase");
    EXPECT_TRUE(gModalPopupDialogs.load());
    ApplyModalPopupHostTest("ardour7"); // never cleared here
    EXPECT_TRUE(gModalPopupDialogs.load());
    // Resetting the flag keeps later tests from starting with modal popups on.
    gModalPopupDialogs = false;
}

TEST(EditorBase, AfterReleaseCoreClicksAndCommandsReachNothingWhilePaintingGoesOn)
{
    EditorRig rig;
    TestWidget* command = rig.Add(100003);
    command->setBounds(10, 10, 20, 20);
    auto click = [&]
    {
        const juce::Point<float> at(5.0f, 5.0f);
        // The release lies at (5, 5) in the widget's own coordinates, and the widget is both the
        // event component and its originator.
        const juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, command,
                                  command, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1,
                                  false);
        command->mouseUp(up);
    };
    click();
    // The fake core records the call as name, id and argument to three decimals, so one click
    // gives exactly this line.
    ASSERT_EQ(rig.core.calls, (std::vector<std::string>{"command 100003 0.000"}));

    // The core may be destroyed on a thread other than the message thread.
    std::thread dying([&] { rig.editor->ReleaseCore(); });
    dying.join();
    EXPECT_TRUE(rig.editor->IsCoreReleased());
    const CCoreInterfaces none = rig.editor->GetInterfaces();
    EXPECT_EQ(none.hostNotifier, nullptr);
    EXPECT_EQ(none.commandHandler, nullptr);
    EXPECT_EQ(none.stateReader, nullptr);
    for (int i = 0; i < rig.editor->GetRegistry().Count(); ++i)
    {
        const CCoreInterfaces w = rig.editor->GetRegistry().At(i)->GetInterfaces();
        EXPECT_EQ(w.hostNotifier, nullptr);
        EXPECT_EQ(w.internalNotifier, nullptr);
        EXPECT_EQ(w.parameterReader, nullptr);
        EXPECT_EQ(w.stateReader, nullptr);
        EXPECT_EQ(w.commandHandler, nullptr);
        EXPECT_EQ(w.engineStatus, nullptr);
        EXPECT_EQ(w.valueDescriber, nullptr);
    }
    // TestWidget forwards a release only when it has a command handler. After the release it has
    // none, so the core still holds its single call.
    click();
    EXPECT_EQ(rig.core.calls.size(), 1u);
    // A widget made afterwards gets no core either, and its Refresh sees none.
    TestWidget* late = rig.Add(7);
    EXPECT_FALSE(late->refreshedWithCore);

    const juce::Image snapshot = rig.editor->createComponentSnapshot(rig.editor->getLocalBounds());
    // The snapshot draws children too. Inside the command widget's bounds the test widgets paint
    // orange, while at (300, 150) no widget paints over the editor's ground colour.
    EXPECT_EQ(snapshot.getPixelAt(15, 15), juce::Colours::orange);
    EXPECT_EQ(snapshot.getPixelAt(300, 150), juce::Colour(0xffd8d8d8));
    // A released editor leaves its core alone when it dies; here the core lives on, as the host's
    // shell would, so it is told the way a shell tells it.
    rig.core.editorBeingDeleted(rig.editor.get());
    // The qualified call reaches juce::AudioProcessor's own editorBeingDeleted rather than the
    // override reached on the line above.
    rig.core.juce::AudioProcessor::editorBeingDeleted(rig.editor.get());
}

TEST(EditorBase, DeletionWaitsForTheCoresRunningUseAndLeavesNoActiveEditor)
{
    FakeCore core;
    std::unique_ptr<CVLTEditorBase> editor(core.MakeEditor());
    ASSERT_NE(editor, nullptr);
    // createEditorIfNeeded leaves the new editor recorded in the core as the editor in use.
    EXPECT_EQ(core.getEditorInUse(), editor.get());

    std::atomic<bool> inUse{false};
    std::atomic<bool> useEnded{false};
    std::thread user(
        [&]
        {
            // While this object lives, the core's editor use is held on this thread. The use spans
            // the sleep and the post.
            const ScopedEditorUse use(core);
            // The core posts while it holds the use; the editor must still be whole.
            if (auto* accessor = dynamic_cast<IEventQueueAccessor*>(use.getEditor()))
            {
                inUse = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                accessor->GetEventQueue()->Post(CGuiEvent(wid_root, ge_repaint));
            }
            useEnded = true;
        });
    while (!inUse)
        std::this_thread::yield();
    editor.reset();
    // The reset blocks until the use ends, so useEnded is already true. Without that wait, the
    // post would reach an editor's queue that is being destroyed.
    EXPECT_TRUE(useEnded.load());
    user.join();
    EXPECT_EQ(core.getEditorInUse(), nullptr);
    // Deletion clears the core's editor pointer and leaves no use counted.
    EXPECT_EQ(core.getEditorUseCount(), 0);
}
