#pragma once

#include "core/GuiEventQueue.h"
#include "core/VLTInterfaces.h"
#include "editor/CoreLinks.h"
#include "editor/EditorIds.h"
#include "editor/ImageList.h"
#include "editor/VLTWidget.h"
#include "editor/WidgetRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

/** True when executableName (a file name without folder) is one of the hosts that need modal
    popup dialogs: it contains "Live", "Cuba" or "Nuendo", in any case. */
bool IsModalPopupHost(const juce::String& executableName);

/** Sets gModalPopupDialogs when IsModalPopupHost(executableName); never clears it. */
void ApplyModalPopupHostTest(const juce::String& executableName);

/** Finds the embedded PNG of a resource name ("knobStrip_png"); null when there is none. */
using ResourceLookup = std::function<const char*(const char* resourceName, int& size)>;

/** Adds the nineteen framework images to images, each decoded from the resource "<name>_png" that
    lookup finds; a missing or undecodable resource leaves its image absent. */
void LoadFrameworkImages(CImageList& images, const ResourceLookup& lookup);

/** The framework's editor, from which every product editor derives. It owns the widget registry,
    the GUI event queue and its timer, the parameter binding, the image list, the widget factories,
    the root widget and the seven interface pointers into the core that it hands to every widget.
    The core reaches it only through its interfaces, inside the processor's editor-use bracket.
    Message thread unless an operation says otherwise. */
class CVLTEditorBase : public juce::AudioProcessorEditor,
                       public IEventQueueAccessor,
                       public IParameterChangeListener,
                       public IStateChangeNotifier,
                       public ICommandHandler,
                       public IGuiEventHandler,
                       public juce::Timer,
                       public IImageManagerAccessor,
                       public IVLTInternal,
                       public IParameterDataListener
{
public:
    /** Builds the editor for processor: the window-system atoms its window needs, framework images,
        the host test for modal popups, the core's interfaces (null when processor is not a core),
        the widget factories, the frame, the binding links, then the timer at 10 ms. */
    /** What BuildFrame lays out. */
    enum EFrame
    {
        frame_bars,     ///< the root and the top and bottom bars: every product editor
        frame_rootOnly, ///< the root alone (tests of the base place their own widgets at the frame's ids)
    };

    explicit CVLTEditorBase(juce::AudioProcessor& processor, EFrame frame = frame_bars);
    /** First the core's guarded editor deletion (waits for the core's running uses of the editor
        and makes it forget this editor; JUCE forgets it too), then stops the timer and deletes the
        widgets. */
    ~CVLTEditorBase() override;

    // ---- Hooks for derived editors (the base versions do nothing) ----

    /** A command that neither the core, the effect nor the frame's menus handled. */
    virtual bool OnCommand(int id, int argument);
    /** A data parameter changed (after the bound widgets got the bytes). Any thread. */
    virtual void OnBinaryParameterChanged(int index, int length, const void* data);
    /** A parameter changed (after the bound widgets got the value). Any thread. */
    virtual void OnParameterChanged(int index, float value, float normalised);

    // ---- Interfaces ----

    /** The editor's queue. Any thread. */
    CGuiEventQueue* GetEventQueue() override { return &eventQueue; }
    /** Stores the value in the bound widgets and posts their repaints, then OnParameterChanged.
        Any thread (inside the core's editor-use bracket). */
    void ParameterChanged(int position, int index, float value, float normalised) override;
    /** Posts ge_setProgramName for the program name widget (text cut to 127 bytes; null gives an
        empty name). Always true. Any thread. */
    bool StateChanged(const char* text) override;
    /** The four menu commands show their menus; anything else (or a menu that answers false) goes
        to OnCommand. */
    bool HandleCommand(int id, int argument) override;
    /** Applies one event to its widget; true keeps it queued. */
    bool HandleGuiEvent(CGuiEvent* event) override;
    /** Drains the queue and sets the next interval (10 ms first, then 100 ms; 25 ms while deferred
        events wait, which then run every fourth tick). */
    void timerCallback() override;
    CImageList* GetImageList() override { return &imageList; }
    /** Makes the editor and every widget forget the core (its destructor calls this when the
        editor outlives it). Painting goes on with defaults; nothing reaches the core any more.
        Any thread. */
    void ReleaseCore() override;

    // ---- Component ----

    /** Fills the editor with 0xffd8d8d8. */
    void paint(juce::Graphics& g) override;
    /** The root widget covers the editor. */
    void resized() override;

    // ---- Widgets ----

    /** Registers create for typeId; a type already registered keeps its first function. */
    void RegisterWidgetType(int typeId, WidgetCreateFunction create);
    /** A new widget of typeId; null when the type is not registered or allocation fails. */
    CVLTWidget* InstantiateWidget(int typeId);
    /** InstantiateWidget, then gives the widget the image list. */
    CVLTWidget* NewWidget(int typeId);
    /** Makes, registers, places, binds (unless parameter is kNoParameter), connects and refreshes a
        widget. A parent id that is not registered leaves the widget registered but outside the
        component tree (the editor deletes it when it dies). Null (and nothing registered) for a
        type without a factory. */
    CVLTWidget* CreateWidget(int parentId, int typeId, int widgetId, int parameter, int x, int y, int w,
                             int h, bool visible);
    CVLTWidget* CreateVisibleWidget(int parentId, int typeId, int widgetId, int parameter, int x, int y,
                                    int w, int h);
    CVLTWidget* CreateHiddenWidget(int parentId, int typeId, int widgetId, int parameter, int x, int y, int w,
                                   int h);
    /** Copies the editor's seven interface pointers into widget, then its Refresh. */
    void ConnectWidget(CVLTWidget* widget);
    /** Sets the first or second option word of a registered widget (then its OptionsChanged). */
    void SetWidgetOptionA(int widgetId, int value);
    void SetWidgetOptionB(int widgetId, int value);

    // ---- Images ----

    /** Decodes PNG bytes and adds the image under id; false when they do not decode. */
    bool AddImage(int id, const void* data, int size);
    /** Adds the nineteen framework images from the embedded resources ("<name>_png"); a missing or
        undecodable resource leaves its image absent. */
    void LoadFrameworkImages();

    // ---- Events ----

    /** The bytes go to the bound widgets, then OnBinaryParameterChanged. Any thread. */
    void ParameterDataChanged(int index, int length, const void* data) override;
    /** Posts ge_setVisible (visible as the first payload byte) or ge_repaint for widgetId. Any thread. */
    void PostSetVisible(int widgetId, bool visible);
    void PostRepaint(int widgetId);
    /** Drains the queue once: handles every event (deferred ones are kept unhandled when
        skipDeferred); a kept event stays queued in its place unless its pair was posted meanwhile.
        Message thread. */
    void DispatchGuiEvents(bool skipDeferred);

    // ---- The frame every editor gets: bars and menus ----

    /** Builds the frame: the root widget (a container, id wid_root, child of the editor), then the
        bars. Called once by the constructor. Always true. */
    virtual bool BuildFrame();
    /** The frame's four menus; false means not handled (HandleCommand then asks OnCommand). Nothing
        of an editor deleted while a menu or the command it sent ran is used afterwards, and the
        core's interfaces are read again after the menu. */
    virtual bool ShowFileMenu();
    virtual bool ShowProgramMenu();
    virtual bool ShowStoreToMenu();
    virtual bool ShowOptionsMenu();

    // ---- Inspection ----

    CWidgetRegistry& GetRegistry() { return registry; }
    CParameterWidgetMap& GetBinding() { return binding; }
    CVLTWidget* GetRootWidget() const { return rootWidget.get(); }
    /** A copy of the editor's seven interface pointers (all null after ReleaseCore). */
    CCoreInterfaces GetInterfaces() const { return links.Get(); }
    /** The timer's tick counter (0 to 3). */
    int GetTickCounter() const { return tickCounter; }
    /** True once ReleaseCore ran. Any thread. */
    bool IsCoreReleased() const { return coreReleased.Load(); }

protected:
    /** The core's guarded editor deletion, once: waits for the core's running uses of this editor
        and makes the core forget it. The base destructor calls it first; a derived editor whose own
        members the core's calls reach calls it first in its own destructor. */
    void DetachFromCore();
    /** Takes ownership of the root widget and adds it to the editor (for BuildFrame). */
    void SetRootWidget(CVLTWidget* root);

private:
    CWidgetRegistry registry;
    CGuiEventQueue eventQueue;
    CParameterWidgetMap binding;
    CImageList imageList;
    std::map<int, WidgetCreateFunction> factories;
    CCoreLinks links;
    std::unique_ptr<CVLTWidget> rootWidget;
    int tickCounter = 0;
    juce::CriticalSection dispatchLock;
    CRelaxed<bool> coreReleased{false};
    bool detached = false;
    EFrame frame = frame_bars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVLTEditorBase)
};
