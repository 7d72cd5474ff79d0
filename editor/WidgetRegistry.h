#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CVLTWidget;
class IEventQueueAccessor;

/** Every widget the editor created, by widget id. It does not own the widgets (the component
    tree does). Several records may share an id; lookups take the first. Each operation takes the
    registry's own lock. */
class CWidgetRegistry
{
public:
    CWidgetRegistry() = default;
    CWidgetRegistry(const CWidgetRegistry&) = delete;
    CWidgetRegistry& operator=(const CWidgetRegistry&) = delete;

    /** Registers widget under its own id with parentId; when parentId is not 0 and names a
        registered widget, adds widget to it as a child, shows or hides it and gives it the bounds
        (x, y, w, h), w and h replaced by the widget's default size when it uses one. Nothing for a
        null widget. Always false. Message thread. */
    bool Add(CVLTWidget* widget, int parentId, int x, int y, int w, int h, bool visible);
    /** The first registered widget with widgetId, or null. Any thread. */
    CVLTWidget* Find(int widgetId) const;
    /** Number of records. Any thread. */
    int Count() const;
    /** Widget of record i, null outside 0..Count()-1. Any thread. */
    CVLTWidget* At(int i) const;
    /** Parent id of record i, 0 outside the range. Any thread. */
    int ParentIdAt(int i) const;
    /** The registry's lock, for walks over several records. */
    void Lock() const { lock.enter(); }
    void Unlock() const { lock.exit(); }

private:
    struct Record
    {
        int widgetId;
        int parentId;
        CVLTWidget* widget;
    };
    mutable juce::CriticalSection lock;
    std::vector<Record> records;
};

/** Binds parameter indexes to widget ids (many to many). Values arrive on whatever thread changed
    the parameter; the map stores them in the bound widgets and posts one repaint per widget, so it
    never paints. Each operation takes the map's own lock, then the registry's; posting a repaint
    neither allocates nor takes a lock. */
class CParameterWidgetMap
{
public:
    CParameterWidgetMap() = default;
    CParameterWidgetMap(const CParameterWidgetMap&) = delete;
    CParameterWidgetMap& operator=(const CParameterWidgetMap&) = delete;

    /** The registry to find widgets in and the accessor of the queue for repaint events; true. */
    bool SetLinks(CWidgetRegistry* registry, IEventQueueAccessor* queueAccessor);
    /** Appends the pair (parameter, widgetId); when the registry holds the widget, sets its
        parameter and answers true, else false (the pair stays). Message thread. */
    bool Bind(int widgetId, int parameter);
    /** Removes every pair of widgetId, keeping the order of the others; false when memory runs out
        (the map is then unchanged). */
    bool UnbindWidget(int widgetId);
    /** For each widget bound to parameter, in binding order: its SetValue(normalised), then a
        ge_repaint event for it. Stops and answers false at the first widget that refuses. Any
        thread. */
    bool SetValue(int parameter, float normalised);
    /** The same walk with the widgets' SetData and no repaint events. Any thread. */
    bool SetBinaryData(int parameter, int length, const void* data);
    /** Number of pairs. */
    int Count() const;
    /** Widget ids bound to parameter, in binding order. */
    std::vector<int> WidgetsOf(int parameter) const;

private:
    struct Pair
    {
        int parameter;
        int widgetId;
    };
    mutable juce::CriticalSection lock;
    std::vector<Pair> pairs;
    CWidgetRegistry* registry = nullptr;
    IEventQueueAccessor* queueAccessor = nullptr;
};
