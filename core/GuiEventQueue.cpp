#include "core/GuiEventQueue.h"

#include <algorithm>
#include <cstring>

void CGuiEvent::SetPayloadInt(int index, int value) noexcept
{
    if (index >= 0 && index < kPayloadSize / 4)
        std::memcpy(mPayload + 4 * index, &value, 4);
}

int CGuiEvent::GetPayloadInt(int index) const noexcept
{
    int value = 0;
    if (index >= 0 && index < kPayloadSize / 4)
        std::memcpy(&value, mPayload + 4 * index, 4);
    return value;
}

void CGuiEvent::SetPayloadText(const char* text) noexcept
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

namespace
{
bool SamePair(const CGuiEvent& a, const CGuiEvent& b) noexcept
{
    return a.mWidgetId == b.mWidgetId && a.mKind == b.mKind;
}

void TakeCounterAndPayload(CGuiEvent& into, const CGuiEvent& from) noexcept
{
    into.mCounter = from.mCounter;
    std::memcpy(into.mPayload, from.mPayload, CGuiEvent::kPayloadSize);
}
} // namespace

bool CGuiEventQueue::Post(const CGuiEvent& event) noexcept
{
    std::unique_lock<std::mutex> held(lock, std::try_to_lock);
    if (!held.owns_lock())
        return Mail(event);
    Pause(pause_postHoldsLock, &event);
    // Events that waited in the inbox were posted before this one.
    MoveInbox();
    return Store(event);
}

bool CGuiEventQueue::Store(const CGuiEvent& event) noexcept
{
    Slot* free = nullptr;
    for (Slot& slot : slots)
    {
        if (slot.state == slot_free)
        {
            if (free == nullptr)
                free = &slot;
        }
        else if (SamePair(slot.event, event))
        {
            // A slot the drain holds becomes queued again: Return then sees that this post came later.
            TakeCounterAndPayload(slot.event, event);
            slot.state = slot_queued;
            return true;
        }
    }
    if (free == nullptr)
        return false;
    free->event = event;
    free->order = nextOrder++;
    free->state = slot_queued;
    return true;
}

bool CGuiEventQueue::Mail(const CGuiEvent& event) noexcept
{
    for (InboxRecord& record : inbox)
    {
        uint32_t expected = inbox_free;
        if (!record.state.compare_exchange_strong(expected, inbox_filling, std::memory_order_acquire))
            continue;
        record.event = event;
        Pause(pause_postFillsInbox, &event);
        record.filled = nextFilled.fetch_add(1, std::memory_order_acq_rel);
        record.state.store(inbox_full, std::memory_order_release);
        return true;
    }
    return false;
}

void CGuiEventQueue::MoveInbox() noexcept
{
    // Records go in by the number they drew when handed in. Only those numbered before the scan
    // began: a poster hands in its next record only after its last one, so each of them is seen
    // with all of that poster's earlier ones. A later record waits for the next move.
    const uint64_t before = nextFilled.load(std::memory_order_acquire);
    std::array<InboxRecord*, kInboxSize> full;
    size_t count = 0;
    for (InboxRecord& record : inbox)
        if (record.state.load(std::memory_order_acquire) == inbox_full && record.filled < before)
            full[count++] = &record;
    std::sort(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(count),
              [](const InboxRecord* a, const InboxRecord* b) { return a->filled < b->filled; });
    // A record that finds every slot taken stays for a later move: its poster was told it posted.
    for (size_t i = 0; i < count; ++i)
        if (Store(full[i]->event))
            full[i]->state.store(inbox_free, std::memory_order_release);
}

bool CGuiEventQueue::Take(Taken& taken, CGuiEvent& event) noexcept
{
    const std::lock_guard<std::mutex> held(lock);
    Pause(pause_drainHoldsLock, nullptr);
    MoveInbox();
    Slot* oldest = nullptr;
    for (Slot& slot : slots)
        if (slot.state == slot_queued && slot.order > taken.order &&
            (oldest == nullptr || slot.order < oldest->order))
            oldest = &slot;
    if (oldest == nullptr)
        return false;
    oldest->state = slot_taken;
    event = oldest->event;
    taken.slot = static_cast<int>(oldest - slots.data());
    taken.order = oldest->order;
    return true;
}

void CGuiEventQueue::Return(const Taken& taken, const CGuiEvent& event, bool keep) noexcept
{
    if (taken.slot < 0 || taken.slot >= kCapacity)
        return;
    const std::lock_guard<std::mutex> held(lock);
    Slot& slot = slots[static_cast<size_t>(taken.slot)];
    if (slot.state != slot_taken || slot.order != taken.order)
        return; // posted since Take: the newer post stands
    if (keep)
    {
        TakeCounterAndPayload(slot.event, event);
        slot.state = slot_queued;
    }
    else
    {
        slot.state = slot_free;
    }
}

bool CGuiEventQueue::Pop(CGuiEvent& event) noexcept
{
    Taken taken;
    if (!Take(taken, event))
        return false;
    Return(taken, event, false);
    return true;
}

bool CGuiEventQueue::HasDeferred() noexcept
{
    const std::lock_guard<std::mutex> held(lock);
    MoveInbox();
    for (const Slot& slot : slots)
        if (slot.state != slot_free && slot.event.mDeferred)
            return true;
    return false;
}

int CGuiEventQueue::GetCount() noexcept
{
    const std::lock_guard<std::mutex> held(lock);
    MoveInbox();
    int count = 0;
    for (const Slot& slot : slots)
        if (slot.state != slot_free)
            ++count;
    return count;
}

void CGuiEventQueue::SetPauseHook(PauseHook hook, void* context) noexcept
{
    pauseHook = hook;
    pauseContext = context;
}

void CGuiEventQueue::Pause(EPause where, const CGuiEvent* event) noexcept
{
    if (pauseHook != nullptr)
        pauseHook(pauseContext, where, event);
}
