#include "core/GuiEventQueue.h"

#include <cstring>
#include <new>

CGuiEvent* CGuiEvent::Create(int widgetId, int kind)
{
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

void CGuiEvent::SetPayloadText(const char* text)
{
    std::memset(mPayload, 0, kPayloadSize);
    if (text == nullptr)
        return;
    size_t length = strnlen(text, kPayloadSize - 1);
    // A cut inside a UTF-8 sequence drops the whole character.
    if (text[length] != 0)
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xc0) == 0x80)
            --length;
    std::memcpy(mPayload, text, length);
}

juce::String CGuiEvent::GetPayloadText() const
{
    const auto* text = reinterpret_cast<const char*>(mPayload);
    return juce::String::fromUTF8(text, static_cast<int>(strnlen(text, kPayloadSize)));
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
