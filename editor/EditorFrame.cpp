#include "editor/VLTEditorBase.h"

#include "core/LanguageStrings.h"
#include "core/VLTCore.h"
#include "core/VLTCoreInterfaces.h"
#include "editor/BitmapFont.h"
#include "editor/ModalSeam.h"
#include "editor/VLTControls.h"

// The frame every editor gets around its own panel: the root widget, the top and bottom bars, and
// the File, program, Store To and Options menus.

namespace
{
/** One widget of the bars. */
struct CFrameWidget
{
    int id;
    int type;
    int parent;
    int x, y, w, h;
    int mode;         ///< container mode, or command mode (text or hot zone)
    int image;        ///< image id for image mode, else 0
    int textId;       ///< string id of a command's text, 0 for none
    const char* text; ///< fixed text of a command when textId is 0
    bool onMouseDown; ///< a command that sends on mouse down
};

constexpr int kSeparator = 0;

// Laid out for a 505 x 200 editor, in creation order.
// clang-format off
const CFrameWidget kFrameWidgets[] = {
    {wid_topBar, wt_container, wid_root, 1, 1, 503, 22, CVLTContainer::mode_frameAlt, 0, 0, nullptr, false},
    {kSeparator, wt_container, wid_topBar, 28, 0, 1, 22, CVLTContainer::mode_image, img_separator, 0, nullptr, false},
    {cmd_fileMenu, wt_command, wid_topBar, 3, 3, 24, 16, CVLTCommand::mode_text, 0, 10011, nullptr, true},
    {wid_programName, wt_programName, wid_topBar, 31, 2, 190, 18, 0, 0, 0, nullptr, false},
    {cmd_programMenu, wt_command, wid_topBar, 204, 2, 15, 18, CVLTCommand::mode_hotZone, 0, 0, nullptr, true},
    {cmd_previousProgram, wt_command, wid_topBar, 224, 3, 15, 16, CVLTCommand::mode_text, 0, 0, "-", false},
    {cmd_nextProgram, wt_command, wid_topBar, 239, 3, 15, 16, CVLTCommand::mode_text, 0, 0, "+", false},
    {kSeparator, wt_container, wid_topBar, 257, 0, 1, 22, CVLTContainer::mode_image, img_separator, 0, nullptr, false},
    {cmd_compare, wt_command, wid_topBar, 260, 3, 30, 16, CVLTCommand::mode_text, 0, 10015, nullptr, true},
    {cmd_store, wt_command, wid_topBar, 290, 3, 35, 16, CVLTCommand::mode_text, 0, 10012, nullptr, false},
    {cmd_storeTo, wt_command, wid_topBar, 325, 3, 50, 16, CVLTCommand::mode_text, 0, 10013, nullptr, true},
    {kSeparator, wt_container, wid_topBar, 377, 0, 1, 22, CVLTContainer::mode_image, img_separator, 0, nullptr, false},
    {cmd_optionsMenu, wt_command, wid_topBar, 380, 3, 42, 16, CVLTCommand::mode_text, 0, 10014, nullptr, true},
    {wid_bottomBar, wt_container, wid_root, 1, 177, 503, 22, CVLTContainer::mode_frame, 0, 0, nullptr, false},
    {wid_cpuMeter, wt_cpuMeter, wid_bottomBar, 469, 6, 0, 0, 0, 0, 0, nullptr, false},
    {kSeparator, wt_container, wid_bottomBar, 450, 2, 18, 18, CVLTContainer::mode_image, img_gearIcon, 0, nullptr, false},
    {kSeparator, wt_container, wid_bottomBar, 448, 0, 1, 22, CVLTContainer::mode_image, img_separator, 0, nullptr, false},
    {wid_midiActivity, wt_container, wid_bottomBar, 428, 2, 18, 18, CVLTContainer::mode_image, img_midiInIdle, 0, nullptr, false},
    {kSeparator, wt_container, wid_bottomBar, 426, 0, 1, 22, CVLTContainer::mode_image, img_separator, 0, nullptr, false},
    {wid_bottomLabel, wt_label, wid_bottomBar, 10, 3, 410, 16, 0, 0, 0, nullptr, false},
};
// clang-format on

/** Text of a string id of the core's table; empty when it has none. */
juce::String Text(int id)
{
    const char* text = GetLanguageString(id);
    return juce::String::fromUTF8(text != nullptr ? text : "");
}

void Configure(CVLTWidget* widget, const CFrameWidget& spec)
{
    if (auto* container = dynamic_cast<CVLTContainer*>(widget))
    {
        if (spec.image != 0)
            container->SetImage(spec.image);
        else
            container->SetMode(spec.mode);
    }
    else if (auto* command = dynamic_cast<CVLTCommand*>(widget))
    {
        if (spec.textId != 0)
            command->SetText(Text(spec.textId).toRawUTF8());
        else if (spec.text != nullptr)
            command->SetText(spec.text);
        if (spec.onMouseDown)
            command->SetSendOnMouseDown();
    }
}

/** Shows menu under anchor through the modal seam; 0 when it was dismissed or the editor was
    deleted while it was open. */
int ShowMenuAt(const juce::PopupMenu& menu, juce::Component& anchor, juce::Component& editor,
               bool& editorDeleted)
{
    juce::Component::SafePointer<juce::Component> watch(&editor);
    const int chosen = ShowModalMenu(menu, juce::PopupMenu::Options().withTargetComponent(&anchor));
    editorDeleted = watch == nullptr;
    return editorDeleted ? 0 : chosen;
}

/** The program slots "n. name" as items 1 to the program count. */
void AddProgramItems(juce::PopupMenu& menu, IGetStateValue* state)
{
    if (state == nullptr)
        return;
    const int count = state->GetProgramCount();
    for (int n = 1; n <= count; ++n)
    {
        char name[24] = {};
        state->GetProgramNameAt(n - 1, name);
        menu.addItem(n, juce::String(n) + ". " + TextFromBuffer(name, sizeof(name)), true, false);
    }
}

/** The program slots as a menu under the widget anchorId; the chosen slot number (from 1), or 0 when
    the anchor is missing, the menu was dismissed or the editor was deleted meanwhile. */
int ChooseSlot(CVLTEditorBase& editor, int anchorId, IGetStateValue* state)
{
    CVLTWidget* anchor = editor.GetRegistry().Find(anchorId);
    if (anchor == nullptr)
        return 0;
    juce::PopupMenu menu;
    AddProgramItems(menu, state);
    bool deleted = false;
    return ShowMenuAt(menu, *anchor, editor, deleted);
}

void Send(ICommandHandler* handler, int id, int argument)
{
    if (handler != nullptr)
        handler->HandleCommand(id, argument);
}

void RepaintParent(juce::Component& editor)
{
    if (juce::Component* parent = editor.getParentComponent())
        parent->repaint();
}

constexpr int kFirstRecentItem = 6;
constexpr int kAudioSettingsItem = 3;
constexpr int kAboutItem = 4;
constexpr int kWebsiteItem = 5;
} // namespace

bool CVLTEditorBase::BuildFrame()
{
    const juce::MessageManagerLock mml;
    CVLTWidget* root = NewWidget(wt_container);
    if (root == nullptr)
        return true;
    root->SetWidgetId(wid_root);
    SetRootWidget(root);
    ConnectWidget(root);
    GetRegistry().Add(root, 0, 0, 0, getWidth(), getHeight(), true);
    if (frame == frame_rootOnly)
        return true;

    for (const CFrameWidget& spec : kFrameWidgets)
        Configure(CreateVisibleWidget(spec.parent, spec.type, spec.id, kNoParameter, spec.x, spec.y, spec.w,
                                      spec.h),
                  spec);
    GetEventQueue()->Post(CGuiEvent(wid_cpuMeter, ge_repaintAlways));
    return true;
}

bool CVLTEditorBase::ShowFileMenu()
{
    const CCoreInterfaces core = GetInterfaces();
    if (core.stateReader == nullptr)
        return false;
    CVLTWidget* anchor = GetRegistry().Find(cmd_fileMenu);
    if (anchor == nullptr)
        return true;

    juce::PopupMenu menu;
    menu.addItem(1, Text(10020));
    menu.addItem(2, Text(10019));
    menu.addSeparator();
    menu.addItem(3, Text(10016));
    menu.addItem(4, Text(10018));
    menu.addItem(5, Text(10017));
    juce::Array<juce::File> recent;
    if (juce::RecentlyOpenedFilesList* list = core.stateReader->GetRecentFiles())
        for (int i = 0; i < list->getNumFiles(); ++i)
            recent.add(list->getFile(i));
    if (!recent.isEmpty())
        menu.addSeparator();
    for (int i = 0; i < recent.size(); ++i)
        menu.addItem(kFirstRecentItem + i, recent[i].getFileName());

    bool deleted = false;
    const int chosen = ShowMenuAt(menu, *anchor, *this, deleted);
    if (deleted)
        return true;
    static const int kCommands[] = {0, cmd_newBank, cmd_newProgram, cmd_open, cmd_saveBank, cmd_saveProgram};
    // The core's interfaces are read again (the core may have gone while the menu was open), and the
    // editor is watched: the file commands run dialogs of their own, in which the host may close it.
    const juce::Component::SafePointer<juce::Component> self(this);
    if (chosen >= 1 && chosen < kFirstRecentItem)
        Send(GetInterfaces().commandHandler, kCommands[chosen], 0);
    else if (chosen >= kFirstRecentItem)
        Send(GetInterfaces().commandHandler, cmd_openRecent, chosen - kFirstRecentItem);
    if (self != nullptr)
        RepaintParent(*this);
    return true;
}

bool CVLTEditorBase::ShowProgramMenu()
{
    const int chosen = ChooseSlot(*this, cmd_programMenu, GetInterfaces().stateReader);
    // Read again after the menu: the core may have gone while it was open.
    IGetStateValue* state = chosen > 0 ? GetInterfaces().stateReader : nullptr;
    if (state != nullptr)
    {
        state->SelectProgram(chosen - 1);
        RepaintParent(*this);
    }
    return true;
}

bool CVLTEditorBase::ShowStoreToMenu()
{
    IGetStateValue* state = GetInterfaces().stateReader;
    if (state == nullptr)
        return true;
    const int chosen = ChooseSlot(*this, cmd_storeTo, state);
    if (chosen > 0)
        Send(GetInterfaces().commandHandler, cmd_storeTo, chosen);
    return true;
}

bool CVLTEditorBase::ShowOptionsMenu()
{
    const CCoreInterfaces core = GetInterfaces();
    if (core.stateReader == nullptr)
        return false;
    CVLTWidget* anchor = GetRegistry().Find(cmd_optionsMenu);
    if (anchor == nullptr)
        return true;
    const bool learning = core.stateReader->IsMidiLearnOn();
    juce::PopupMenu menu;
    menu.addItem(1, Text(10021), !learning);
    menu.addItem(2, Text(10022), learning);
    menu.addSeparator();
    // Only the standalone program has audio settings of its own.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone ||
        juce::JUCEApplicationBase::isStandaloneApp())
    {
        menu.addItem(kAudioSettingsItem, Text(10023));
        menu.addSeparator();
    }
    menu.addItem(kWebsiteItem, Text(10024));
    menu.addSeparator();
    menu.addItem(kAboutItem, Text(10027));

    bool deleted = false;
    const int chosen = ShowMenuAt(menu, *anchor, *this, deleted);
    static const int kCommands[] = {
        0, cmd_startMidiLearn, cmd_stopMidiLearn, cmd_audioMidiConfiguration, cmd_about, cmd_visitWebsite};
    if (chosen >= 1 && chosen <= kWebsiteItem)
        Send(GetInterfaces().commandHandler, kCommands[chosen], 0);
    return true;
}
