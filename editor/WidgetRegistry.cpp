/*
 * Keeps two lock-guarded lookup tables for the editor. One is a registry of created widgets and
 * their parents, which also places each widget in its parent component. The other is a
 * many-to-many map from parameters to widget ids, which pushes values into the bound widgets and
 * asks for repaints through the GUI event queue. The map reaches widgets only through the
 * registry, so SetLinks must be called before Bind, SetValue or SetBinaryData can reach any
 * widget.
 */
#include "editor/WidgetRegistry.h"

#include "core/GuiEventQueue.h"
#include "editor/VLTWidget.h"

#include <new>

// ---------------------------------------------------------------------------------------------------
// CWidgetRegistry

bool CWidgetRegistry::Add(CVLTWidget* widget, int parentId, int x, int y, int w, int h, bool visible)
{
    if (widget == nullptr)
        return false;
    const juce::ScopedLock sl(lock);
    try
    {
        // The record is stored before the parent is checked, so a widget with parentId 0 or an
        // unknown parent is still registered and can be found.
        records.push_back({widget->GetWidgetId(), parentId, widget});
    }
    catch (const std::bad_alloc&)
    {
        records.clear();
        return false;
    }
    if (parentId == 0)
        return false;
    // Find takes the same lock again on this thread, which juce::CriticalSection allows because it
    // is re-entrant.
    CVLTWidget* parent = Find(parentId);
    if (parent == nullptr)
        return false;
    parent->addChildComponent(widget);
    widget->setVisible(visible);
    // A widget that uses a default size ignores the w and h passed in; only x and y are kept.
    if (widget->UsesDefaultSize())
        widget->setBounds(x, y, widget->GetDefaultWidth(), widget->GetDefaultHeight());
    else
        widget->setBounds(x, y, w, h);
    return false;
}

CVLTWidget* CWidgetRegistry::Find(int widgetId) const
{
    const juce::ScopedLock sl(lock);
    // This is a linear scan that stops at the first match, so when an id is registered twice the
    // earlier record wins.
    for (const Record& record : records)
        if (record.widgetId == widgetId)
            return record.widget;
    return nullptr;
}

int CWidgetRegistry::Count() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(records.size());
}

CVLTWidget* CWidgetRegistry::At(int i) const
{
    const juce::ScopedLock sl(lock);
    // An index outside the range gives null rather than failing, which lets callers walk up to
    // Count() without a separate check.
    return i >= 0 && i < static_cast<int>(records.size()) ? records[static_cast<size_t>(i)].widget : nullptr;
}

int CWidgetRegistry::ParentIdAt(int i) const
{
    const juce::ScopedLock sl(lock);
    return i >= 0 && i < static_cast<int>(records.size()) ? records[static_cast<size_t>(i)].parentId : 0;
}

// ---------------------------------------------------------------------------------------------------
// CParameterWidgetMap

bool CParameterWidgetMap::SetLinks(CWidgetRegistry* widgets, IEventQueueAccessor* accessor)
{
    const juce::ScopedLock sl(lock);
    registry = widgets;
    queueAccessor = accessor;
    return true;
}

bool CParameterWidgetMap::Bind(int widgetId, int parameter)
{
    const juce::ScopedLock sl(lock);
    try
    {
        // The pair is kept even when the widget is not found below, so a later SetValue reaches
        // that widget once the registry holds it.
        pairs.push_back({parameter, widgetId});
    }
    catch (const std::bad_alloc&)
    {
        pairs.clear();
        return false;
    }
    CVLTWidget* widget = registry != nullptr ? registry->Find(widgetId) : nullptr;
    if (widget == nullptr)
        return false;
    widget->SetParameter(parameter);
    return true;
}

bool CParameterWidgetMap::UnbindWidget(int widgetId)
{
    const juce::ScopedLock sl(lock);
    // Capacity is reserved up front, so the push_back calls in the loop cannot throw. This is what
    // leaves pairs untouched when memory runs out.
    std::vector<Pair> kept;
    try
    {
        kept.reserve(pairs.size());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    for (const Pair& pair : pairs)
        if (pair.widgetId != widgetId)
            kept.push_back(pair);
    // The swap replaces the list in one step, and the old pairs are freed when kept goes out of
    // scope.
    pairs.swap(kept);
    return true;
}

bool CParameterWidgetMap::SetValue(int parameter, float normalised)
{
    const juce::ScopedLock sl(lock);
    for (const Pair& pair : pairs)
    {
        if (pair.parameter != parameter)
            continue;
        // Pairs whose widget is not registered are skipped, not treated as failures.
        CVLTWidget* widget = registry != nullptr ? registry->Find(pair.widgetId) : nullptr;
        if (widget == nullptr)
            continue;
        // A refusal ends the walk at once, so widgets bound later in the list keep their old
        // values and no repaint is posted for them.
        if (!widget->SetValue(normalised))
            return false;
        // The queue is fetched again for each widget. Without an accessor or a queue the value is
        // still stored, but no repaint is requested.
        CGuiEventQueue* queue = queueAccessor != nullptr ? queueAccessor->GetEventQueue() : nullptr;
        if (queue != nullptr)
            queue->Post(CGuiEvent(pair.widgetId, ge_repaint));
    }
    return true;
}

bool CParameterWidgetMap::SetBinaryData(int parameter, int length, const void* data)
{
    const juce::ScopedLock sl(lock);
    for (const Pair& pair : pairs)
    {
        if (pair.parameter != parameter)
            continue;
        CVLTWidget* widget = registry != nullptr ? registry->Find(pair.widgetId) : nullptr;
        if (widget != nullptr && !widget->SetData(length, data))
            return false;
    }
    return true;
}

int CParameterWidgetMap::Count() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(pairs.size());
}

// An unbound parameter gives an empty vector. A widget bound twice to the same parameter appears
// twice.
std::vector<int> CParameterWidgetMap::WidgetsOf(int parameter) const
{
    const juce::ScopedLock sl(lock);
    std::vector<int> ids;
    for (const Pair& pair : pairs)
        if (pair.parameter == parameter)
            ids.push_back(pair.widgetId);
    return ids;
}
