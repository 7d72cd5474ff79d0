#pragma once

#include "editor/CoreLinks.h"
#include "editor/EditorIds.h"
#include "editor/RelaxedAtomic.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CImageList;

/** Default size (width x height) of a widget type; 0 x 0 for the types that have none. */
struct CWidgetDefaultSize
{
    int width = 0;
    int height = 0;
};

/** The default size of typeId: rotary 54 x 60, button 23 x 23, CPU meter 26 x 11, level meter
    10 x 58, combo 67 x 16, tempo 40 x 16, voice meter 35 x 18; none for the others. */
constexpr CWidgetDefaultSize GetWidgetDefaultSize(int typeId)
{
    switch (typeId)
    {
        case wt_rotary:
            return {54, 60};
        case wt_button:
            return {23, 23};
        case wt_cpuMeter:
            return {26, 11};
        case wt_vuMeter:
            return {10, 58};
        case wt_combo:
            return {67, 16};
        case wt_tempo:
            return {40, 16};
        case wt_polyMeter:
            return {35, 18};
        default:
            return {};
    }
}

/** The base of every widget: a component that knows its widget id, the parameter it shows, the
    editor's image list and seven interface pointers into the core. It never changes the core's
    state directly; it reads and sends through the interfaces, each of which may be null (every
    use checks the pointer it needs). Message thread, except SetValue and SetData. */
class CVLTWidget : public juce::Component
{
public:
    /** Every member zero, false or null; wants keyboard focus. */
    CVLTWidget();
    /** Ends a gesture still open (the editor closed in the middle of a press), then deletes the
        whole subtree (every child component). */
    ~CVLTWidget() override;

    // ---- Hooks (the base versions do nothing and answer true) ----

    /** The bound parameter changed to normalised. Runs on the thread that changed it: only store
        (in a CRelaxed field); painting comes later from the GUI event queue. True = go on (a
        repaint event follows). */
    virtual bool SetValue(float normalised);
    /** A data parameter changed. Same thread rules as SetValue. */
    virtual bool SetData(int length, const void* data);
    /** The interface pointers are set: re-read the bound value or state from the core. */
    virtual bool Refresh();
    /** An option word changed. */
    virtual bool OptionsChanged();

    // ---- GUI events that only some widget classes take (the base answers false: the event is
    //      dropped without effect). Message thread, from the editor's HandleGuiEvent. ----

    /** ge_blinkImage: show imageId in image mode (the container). */
    virtual bool ApplyBlinkImage(int imageId);
    /** ge_setProgramName: show name (the program name widget, which repaints). */
    virtual bool ApplyProgramName(const juce::String& name);
    /** ge_resetClip: clear the clip latch (the level meter). */
    virtual bool ApplyResetClip();

    // ---- Accessors ----

    int GetWidgetId() const { return mWidgetId; }
    bool SetWidgetId(int id);
    /** Bound parameter index; 0 while unbound. Any thread. */
    int GetParameter() const { return mParameter.Load(); }
    bool SetParameter(int index);
    CImageList* GetImageList() const { return mImageList; }
    bool SetImageList(CImageList* images);
    /** The image list's image under id, or null (no list or no such image). */
    juce::Image* FindImage(int id) const;

    bool UsesDefaultSize() const { return mUseDefaultSize; }
    int GetDefaultWidth() const { return mDefaultWidth; }
    int GetDefaultHeight() const { return mDefaultHeight; }

    int GetOptionA() const { return mOptionA; }
    int GetOptionB() const { return mOptionB; }
    /** Store the option word, then OptionsChanged. */
    void SetOptionA(int value);
    void SetOptionB(int value);

    /** Copies all seven interface pointers; true. */
    bool SetInterfaces(const CCoreInterfaces& interfaces);
    /** Nulls all seven (the core is going away) and forgets an open gesture. Any thread. */
    void ClearInterfaces();
    /** A copy of the seven pointers. */
    CCoreInterfaces GetInterfaces() const { return links.Get(); }

    IHostParameterChangeNotifier* GetHostNotifier() const { return links.hostNotifier; }
    IInternalParameterChangeNotifier* GetInternalNotifier() const { return links.internalNotifier; }
    IGetParameterValue* GetParameterReader() const { return links.parameterReader; }
    IGetStateValue* GetStateReader() const { return links.stateReader; }
    ICommandHandler* GetCommandHandler() const { return links.commandHandler; }
    IKZFStatus* GetEngineStatus() const { return links.engineStatus; }
    IParameterValueDescriber* GetValueDescriber() const { return links.valueDescriber; }

    /** True between a BeginGesture and the EndGesture that closes it. */
    bool IsInGesture() const { return gestureOpen.Load(); }

    /** A widget hidden, or moved out of the window it was pressed in, in the middle of a press has
        lost the mouse: the open gesture ends and MouseLost runs (a late mouse up sends nothing). */
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

protected:
    /** Begins a gesture on the bound parameter through the host notifier, unless one is open or
        there is no notifier. True when this call began it (the caller then owns the end). */
    bool BeginGesture();
    /** Ends the open gesture, if any, through the notifier as it is now: a widget never sends an
        end without a begin, nor leaves a begin without its end. */
    void EndGesture();
    /** The press in progress will get no mouse up (see visibilityChanged); the gesture is already
        ended. Subclasses forget their press state here; the base does nothing. */
    virtual void MouseLost();

    /** Layout replaces the given width and height by width x height. For subclass constructors. */
    void SetDefaultSize(int width, int height);
    /** SetDefaultSize with the type's size from GetWidgetDefaultSize; nothing for a type without. */
    void SetDefaultSizeOfType(int typeId);

private:
    CRelaxed<int> mParameter{0};
    int mWidgetId = 0;
    int mOptionA = 0;
    int mOptionB = 0;
    CCoreLinks links;
    CRelaxed<bool> gestureOpen{false};
    int gestureParameter = 0;
    /** The window the press began in; a press lasts only while the widget stays shown in it. */
    juce::Component::SafePointer<juce::Component> gestureWindow;
    bool mUseDefaultSize = false;
    int mDefaultHeight = 0;
    int mDefaultWidth = 0;
    CImageList* mImageList = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVLTWidget)
};

/** Makes a new widget of one type; null when it cannot be allocated. */
using WidgetCreateFunction = std::function<CVLTWidget*()>;

/** One widget type of the framework with its create function. */
struct CWidgetTypeEntry
{
    int typeId;
    CVLTWidget* (*create)();
};

/** The eleven widget types in the order the editor registers them (2, 8, 3, 0, 6, 4, 5, 1, 7, 9,
    10), each with its create function. */
const CWidgetTypeEntry* GetFrameworkWidgetTypes(int& count);

/** A widget that draws nothing and takes no input events of its own, with the default size of
    its type: what a type's factory makes until its own class exists. */
class CVLTPlainWidget : public CVLTWidget
{
public:
    explicit CVLTPlainWidget(int typeId);
    int GetTypeId() const { return typeId; }

private:
    int typeId;
};
