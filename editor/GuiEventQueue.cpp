/*
 * Builds and queues requests to change widgets. Create makes an event, and the payload accessors
 * pack ints into its byte buffer. Post hands the event to a queue that keeps one event per widget
 * and kind, and Pop gives the events back oldest first. Every queue call runs under the queue's
 * lock.
 */
#include "editor/GuiEventQueue.h"

#include <cstring>
#include <new>

CGuiEvent* CGuiEvent::Create(int widgetId, int kind)
{
    // If allocation fails, this answers null instead of throwing, and Post ignores a null event.
    auto* event = new (std::nothrow) CGuiEvent();
    if (event != nullptr)
    {
        event->mWidgetId = widgetId;
        event->mKind = kind;
    }
    return event;
}

void CGuiEvent::SetPayloadInt(int index, int value)
{
    // The 128-byte payload holds 32 ints of four bytes each; an index outside 0..31 is ignored
    // here and reads back as 0 below.
    if (index >= 0 && index < kPayloadSize / 4)
        std::memcpy(mPayload + 4 * index, &value, 4);
}

int CGuiEvent::GetPayloadInt(int index) const
{
    int value = 0;
    if (index >= 0 && index < kPayloadSize / 4)
        std::memcpy(&value, mPayload + 4 * index, 4);
    return value;
}

CGuiEventQueue::~CGuiEventQueue()
{
    for (CGuiEvent* event : events)
        delete event;
}

bool CGuiEventQueue::Post(CGuiEvent* event)
{
    if (event == nullptr)
        return true;
    const juce::ScopedLock sl(lock);
    for (CGuiEvent* queued : events)
    {
        // A matching event keeps its place in the queue and its own deferred flag; only the
        // counter and payload are taken from the new event, which is then deleted.
        if (queued->mWidgetId == event->mWidgetId && queued->mKind == event->mKind)
        {
            queued->mCounter = event->mCounter;
            std::memcpy(queued->mPayload, event->mPayload, CGuiEvent::kPayloadSize);
            delete event;
            return true;
        }
    }
    try
    {
        events.push_back(event);
    }
    catch (const std::bad_alloc&)
    {
        // The event is deleted even when it cannot be queued, so the caller never owns it after
        // Post.
        delete event;
    }
    return true;
}

bool CGuiEventQueue::Pop(CGuiEvent*& event)
{
    const juce::ScopedLock sl(lock);
    if (events.empty())
        return false;
    event = events.front();
    events.erase(events.begin());
    return true;
}

bool CGuiEventQueue::HasDeferred() const
{
    const juce::ScopedLock sl(lock);
    for (const CGuiEvent* event : events)
        if (event->mDeferred)
            return true;
    return false;
}

int CGuiEventQueue::GetCount() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(events.size());
}
