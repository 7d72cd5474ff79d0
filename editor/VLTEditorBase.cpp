/*
 * Implements the framework editor. Construction loads images, registers the widget factories and
 * builds the frame before the GUI timer starts. Widgets are made by factory, placed by the
 * registry, bound to parameters through the binding map and given the core's interface pointers.
 * Changes from the core become binding updates or queued GUI events. The timer drains that queue
 * through HandleGuiEvent, where a true result keeps an event for later dispatches; moves, blinks
 * and recurring repaints use this. Teardown detaches from the core once, then deletes the root's
 * subtree and any widget left outside it.
 */
#include "editor/VLTEditorBase.h"

#include "core/Preferences.h"
#include "core/VLTAudioProcessor.h"
#include "core/VLTCore.h"
#include "editor/FrameworkImages.h"
#include "editor/WindowSystemAtoms.h"

#include "QuorvaneData.h"

#include <array>
#include <set>

bool IsModalPopupHost(const juce::String& executableName)
{
    // A substring match that ignores case, so any executable name that contains one of the three
    // words counts.
    return executableName.containsIgnoreCase("Live") || executableName.containsIgnoreCase("Cuba") ||
           executableName.containsIgnoreCase("Nuendo");
}

void ApplyModalPopupHostTest(const juce::String& executableName)
{
    // Only sets the global flag; a later name that does not match leaves it as it was.
    if (IsModalPopupHost(executableName))
        gModalPopupDialogs = true;
}

void LoadFrameworkImages(CImageList& images, const ResourceLookup& lookup)
{
    // An empty lookup function adds nothing.
    if (!lookup)
        return;
    for (const CFrameworkImage& image : kFrameworkImages)
    {
        int size = 0;
        const juce::String resource = juce::String(image.name) + "_png";
        const char* data = lookup(resource.toRawUTF8(), size);
        // A resource that is missing or empty is skipped, so its image id stays absent from the
        // list.
        if (data != nullptr && size > 0)
            images.AddEncoded(image.id, data, static_cast<size_t>(size));
    }
}

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

CVLTEditorBase::CVLTEditorBase(juce::AudioProcessor& owner, EFrame frameToBuild)
    : juce::AudioProcessorEditor(owner), frame(frameToBuild)
{
    // The component calls below, such as adding children and starting the timer, are made under
    // the message manager lock.
    const juce::MessageManagerLock mml;
    // Before the host's wrapper gives the editor its window.
    EnsureWindowSystemAtoms();
    LoadFrameworkImages();
    ApplyModalPopupHostTest(juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName());
    // The links must be set before BuildFrame, because CreateWidget passes links.Get() to each new
    // widget through ConnectWidget.
    links.Set(CCoreInterfaces::Of(&owner));
    int typeCount = 0;
    const CWidgetTypeEntry* types = GetFrameworkWidgetTypes(typeCount);
    for (int i = 0; i < typeCount; ++i)
        RegisterWidgetType(types[i].typeId, types[i].create);
    // The qualified call runs the base's frame builder. In a constructor a derived override could
    // not be reached anyway.
    CVLTEditorBase::BuildFrame();
    binding.SetLinks(&registry, this);
    tickCounter = 0;
    // The timer starts last, so no queued event is dispatched before the frame and the binding
    // exist.
    startTimer(kGuiFirstTickMs);
}

CVLTEditorBase::~CVLTEditorBase()
{
    // Detaches first, so the core stops reaching the editor before the timer stops and the widgets
    // are deleted.
    DetachFromCore();
    stopTimer();

    // Widgets registered outside the tree (an unknown parent id, or placed on the editor itself)
    // belong to the editor too; the rest go with the root's subtree.
    std::set<CVLTWidget*> strays;
    // The scan runs under the registry's lock. The set makes sure each stray widget is deleted
    // once.
    registry.Lock();
    for (int i = 0; i < registry.Count(); ++i)
    {
        CVLTWidget* widget = registry.At(i);
        if (widget != rootWidget.get())
        {
            juce::Component* parent = widget->getParentComponent();
            // The root is left out because rootWidget owns it. Widgets whose parent is another
            // widget go with their tree.
            if (parent == nullptr || parent == this)
                strays.insert(widget);
        }
    }
    registry.Unlock();

    if (rootWidget != nullptr)
        removeChildComponent(rootWidget.get());
    rootWidget.reset();
    for (CVLTWidget* widget : strays)
    {
        // Each stray is taken off the editor before it is deleted, so the editor keeps no child
        // pointer to freed memory.
        if (widget->getParentComponent() == this)
            removeChildComponent(widget);
        delete widget;
    }
}

void CVLTEditorBase::DetachFromCore()
{
    // Runs once: a derived destructor and the base destructor may both call it, and the second
    // call returns here.
    if (detached)
        return;
    detached = true;
    // A released core is gone: there is nobody left to wait for.
    if (coreReleased.Load())
        return;
    // Only a CVLTAudioProcessor core gets the guarded deletion. Other processors go straight to
    // JUCE's own call.
    if (auto* core = dynamic_cast<CVLTAudioProcessor*>(&processor))
        core->editorBeingDeleted(this);
    // Host shells tell JUCE themselves before they delete an editor; an editor deleted any other
    // way must not stay JUCE's active editor.
    processor.juce::AudioProcessor::editorBeingDeleted(this);
}

void CVLTEditorBase::SetRootWidget(CVLTWidget* root)
{
    if (rootWidget != nullptr)
        removeChildComponent(rootWidget.get());
    // reset deletes the previous root once it has been removed from the component.
    rootWidget.reset(root);
    if (root != nullptr)
    {
        addAndMakeVisible(root);
        root->setBounds(getLocalBounds());
    }
}

// ---------------------------------------------------------------------------------------------------
// Hooks

bool CVLTEditorBase::OnCommand(int, int)
{
    return false;
}

void CVLTEditorBase::OnBinaryParameterChanged(int, int, const void*) {}

void CVLTEditorBase::OnParameterChanged(int, float, float) {}

// ---------------------------------------------------------------------------------------------------
// Interfaces

void CVLTEditorBase::ParameterChanged(int, int index, float value, float normalised)
{
    // The binding is updated first, so the bound widgets hold the new value before the hook sees
    // it.
    binding.SetValue(index, normalised);
    OnParameterChanged(index, value, normalised);
}

bool CVLTEditorBase::StateChanged(const char* text)
{
    // Posted instead of applied, because this can run on any thread and only HandleGuiEvent
    // touches the widget, on the message thread.
    CGuiEvent event(wid_programName, ge_setProgramName);
    event.SetPayloadText(text);
    eventQueue.Post(event);
    return true;
}

bool CVLTEditorBase::HandleCommand(int id, int argument)
{
    bool handled = false;
    switch (id)
    {
        case cmd_fileMenu:
            handled = ShowFileMenu();
            break;
        case cmd_programMenu:
            handled = ShowProgramMenu();
            break;
        case cmd_storeTo:
            handled = ShowStoreToMenu();
            break;
        case cmd_optionsMenu:
            handled = ShowOptionsMenu();
            break;
        default:
            break;
    }
    // A menu command whose menu returns false still reaches OnCommand, just as any unknown id
    // does.
    return handled || OnCommand(id, argument);
}

bool CVLTEditorBase::HandleGuiEvent(CGuiEvent* event)
{
    if (event == nullptr)
        return false;
    const juce::MessageManagerLock mml;
    CVLTWidget* widget = registry.Find(event->mWidgetId);
    switch (event->mKind)
    {
        case ge_repaint:
            if (widget != nullptr)
                widget->repaint();
            // ge_repaint runs once; ge_repaintAlways returns true below and stays queued.
            return false;

        case ge_repaintAlways:
            if (widget != nullptr)
                widget->repaint();
            return true;

        case ge_moveTo:
        {
            if (widget == nullptr)
                return false;
            // The first step saves the start position in payload slots 2 and 3; slots 0 and 1 hold
            // the target.
            if (event->mCounter == 0)
            {
                event->SetPayloadInt(2, widget->getX());
                event->SetPayloadInt(3, widget->getY());
            }
            const int targetX = event->GetPayloadInt(0);
            const int targetY = event->GetPayloadInt(1);
            if (event->mCounter >= kMoveSteps)
            {
                widget->setTopLeftPosition(targetX, targetY);
                return false;
            }
            const int startX = event->GetPayloadInt(2);
            const int startY = event->GetPayloadInt(3);
            const int step = event->mCounter;
            // Step s is placed at start + s * (target - start) / kMoveSteps, truncated toward
            // zero, and long long keeps the product from overflowing int. For example, with
            // kMoveSteps at 4, start 0 and target 10, the steps give 0, 2, 5 and 7, and then
            // exactly 10.
            widget->setTopLeftPosition(
                startX + static_cast<int>(static_cast<long long>(step) * (targetX - startX) / kMoveSteps),
                startY + static_cast<int>(static_cast<long long>(step) * (targetY - startY) / kMoveSteps));
            ++event->mCounter;
            return true;
        }

        case ge_setProgramName:
            if (widget != nullptr)
                widget->ApplyProgramName(event->GetPayloadText());
            return false;

        case ge_setVisible:
            if (widget != nullptr)
                widget->setVisible(event->mPayload[0] != 0);
            return false;

        case ge_blinkImage:
        {
            if (widget == nullptr)
                return false;
            // Payload 0 is the first image, payload 1 the last and payload 2 the number of
            // dispatches. If the widget refuses the first image, the event is dropped.
            bool shownA = false;
            if (event->mCounter == 0)
            {
                if (!widget->ApplyBlinkImage(event->GetPayloadInt(0)))
                    return false;
                shownA = true;
            }
            ++event->mCounter;
            // For example, with payload 2 at 3: the first call shows image A and keeps the event,
            // the second only counts, and the third applies image B and drops the event. A value
            // of 1 or less gives A and then B in one call.
            if (event->mCounter >= event->GetPayloadInt(2))
            {
                widget->ApplyBlinkImage(event->GetPayloadInt(1));
                widget->repaint();
                return false;
            }
            if (shownA)
                widget->repaint();
            return true;
        }

        case ge_resetClip:
            if (widget != nullptr)
                widget->ApplyResetClip();
            return false;

        default:
            return false;
    }
}

void CVLTEditorBase::timerCallback()
{
    // A non-zero counter skips deferred events, so they run only on ticks where the counter is 0.
    DispatchGuiEvents(tickCounter != 0);
    if (eventQueue.HasDeferred())
    {
        // The counter cycles through 0 to 3. At 25 ms per tick, deferred events run about every
        // 100 ms while any wait.
        tickCounter = (tickCounter + 1) % 4;
        startTimer(kGuiDeferredTickMs);
    }
    else
    {
        // The counter is reset, so the next dispatch handles a newly deferred event at once.
        tickCounter = 0;
        startTimer(kGuiIdleTickMs);
    }
}

void CVLTEditorBase::ReleaseCore()
{
    registry.Lock();
    for (int i = 0; i < registry.Count(); ++i)
        registry.At(i)->ClearInterfaces();
    registry.Unlock();
    links.Clear();
    // Set last, so DetachFromCore then skips the core. Widgets created later get null interfaces
    // from the cleared links.
    coreReleased = true;
}

// ---------------------------------------------------------------------------------------------------
// Component

void CVLTEditorBase::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffd8d8d8));
}

void CVLTEditorBase::resized()
{
    if (rootWidget != nullptr)
        rootWidget->setBounds(0, 0, getWidth(), getHeight());
}

// ---------------------------------------------------------------------------------------------------
// Widgets

void CVLTEditorBase::RegisterWidgetType(int typeId, WidgetCreateFunction create)
{
    // An empty function is ignored, and emplace never replaces an entry, so the first function for
    // a type stays.
    if (create)
        factories.emplace(typeId, std::move(create));
}

CVLTWidget* CVLTEditorBase::InstantiateWidget(int typeId)
{
    const auto found = factories.find(typeId);
    return found != factories.end() ? found->second() : nullptr;
}

CVLTWidget* CVLTEditorBase::NewWidget(int typeId)
{
    CVLTWidget* widget = InstantiateWidget(typeId);
    // The image list is given before registration and Refresh, so the first drawing can use it.
    if (widget != nullptr)
        widget->SetImageList(&imageList);
    return widget;
}

CVLTWidget* CVLTEditorBase::CreateWidget(int parentId, int typeId, int widgetId, int parameter, int x, int y,
                                         int w, int h, bool visible)
{
    const juce::MessageManagerLock mml;
    CVLTWidget* widget = NewWidget(typeId);
    if (widget == nullptr)
        return nullptr;
    widget->SetWidgetId(widgetId);
    registry.Add(widget, parentId, x, y, w, h, visible);
    if (parameter != kNoParameter)
        binding.Bind(widgetId, parameter);
    // Connecting comes last: the widget gets its interfaces, and then Refresh reads its current
    // state.
    ConnectWidget(widget);
    return widget;
}

CVLTWidget* CVLTEditorBase::CreateVisibleWidget(int parentId, int typeId, int widgetId, int parameter, int x,
                                                int y, int w, int h)
{
    return CreateWidget(parentId, typeId, widgetId, parameter, x, y, w, h, true);
}

CVLTWidget* CVLTEditorBase::CreateHiddenWidget(int parentId, int typeId, int widgetId, int parameter, int x,
                                               int y, int w, int h)
{
    return CreateWidget(parentId, typeId, widgetId, parameter, x, y, w, h, false);
}

void CVLTEditorBase::ConnectWidget(CVLTWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->SetInterfaces(links.Get());
    widget->Refresh();
}

void CVLTEditorBase::SetWidgetOptionA(int widgetId, int value)
{
    if (CVLTWidget* widget = registry.Find(widgetId))
        widget->SetOptionA(value);
}

void CVLTEditorBase::SetWidgetOptionB(int widgetId, int value)
{
    if (CVLTWidget* widget = registry.Find(widgetId))
        widget->SetOptionB(value);
}

// ---------------------------------------------------------------------------------------------------
// Images

bool CVLTEditorBase::AddImage(int id, const void* data, int size)
{
    // A size of zero or less is rejected before the cast, so a negative int never turns into a
    // huge size_t.
    return size > 0 && imageList.AddEncoded(id, data, static_cast<size_t>(size));
}

void CVLTEditorBase::LoadFrameworkImages()
{
    ::LoadFrameworkImages(imageList, [](const char* name, int& size)
                          { return QuorvaneData::getNamedResource(name, size); });
}

// ---------------------------------------------------------------------------------------------------
// Events

void CVLTEditorBase::ParameterDataChanged(int index, int length, const void* data)
{
    binding.SetBinaryData(index, length, data);
    OnBinaryParameterChanged(index, length, data);
}

void CVLTEditorBase::PostSetVisible(int widgetId, bool visible)
{
    CGuiEvent event(widgetId, ge_setVisible);
    event.mPayload[0] = visible ? 1 : 0;
    eventQueue.Post(event);
}

void CVLTEditorBase::PostRepaint(int widgetId)
{
    eventQueue.Post(CGuiEvent(widgetId, ge_repaint));
}

void CVLTEditorBase::DispatchGuiEvents(bool skipDeferred)
{
    // Only one drain runs at a time.
    const juce::ScopedLock sl(dispatchLock);
    CGuiEventQueue::Taken taken;
    CGuiEvent event;
    while (eventQueue.Take(taken, event))
    {
        // The check short-circuits: a deferred event that is being skipped is kept without
        // HandleGuiEvent ever seeing it.
        const bool keep = (skipDeferred && event.mDeferred) || HandleGuiEvent(&event);
        eventQueue.Return(taken, event, keep);
    }
}
