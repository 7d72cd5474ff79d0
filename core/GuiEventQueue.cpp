#include "core/GuiEventQueue.h"

#include <cstring>
#include <limits>
#include <thread>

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

uint64_t CGuiEventQueue::KeyOf(const CGuiEvent& event) noexcept
{
    return static_cast<uint64_t>(static_cast<uint32_t>(event.mWidgetId)) << 32 |
           static_cast<uint32_t>(event.mKind);
}

bool CGuiEventQueue::Post(const CGuiEvent& event) noexcept
{
    const uint64_t key = KeyOf(event);

    // The newest queued event of the pair takes the new counter and payload. A pair is queued twice
    // only when two posts raced for it while it was not queued (Pop merges the copies); merging into
    // the newer copy keeps the latest payload last.
    Slot* newest = nullptr;
    uint64_t newestOrder = 0;
    for (Slot& slot : slots)
    {
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if ((state == slot_queued || state == slot_merging) &&
            slot.key.load(std::memory_order_relaxed) == key)
        {
            const uint64_t order = slot.order.load(std::memory_order_relaxed);
            if (order > newestOrder)
            {
                newest = &slot;
                newestOrder = order;
            }
        }
    }
    if (newest != nullptr)
    {
        uint32_t expected = slot_queued;
        if (newest->state.compare_exchange_strong(expected, slot_merging, std::memory_order_acquire))
        {
            // The slot may have been drained and filled again since the scan: merge only into the
            // same pair.
            if (newest->key.load(std::memory_order_relaxed) == key)
            {
                newest->event.mCounter = event.mCounter;
                std::memcpy(newest->event.mPayload, event.mPayload, CGuiEvent::kPayloadSize);
                newest->state.store(slot_queued, std::memory_order_release);
                return true;
            }
            newest->state.store(slot_queued, std::memory_order_release);
        }
        else if (expected == slot_merging)
        {
            // Another post of this pair is writing into it right now: this one counts as the earlier of
            // the two, whose payload the other replaces.
            return true;
        }
        // Being drained (or reused): the event goes in as a new one.
    }
    return Append(event, key);
}

bool CGuiEventQueue::Append(const CGuiEvent& event, uint64_t key) noexcept
{
    for (Slot& slot : slots)
    {
        uint32_t expected = slot_free;
        if (!slot.state.compare_exchange_strong(expected, slot_filling, std::memory_order_acquire))
            continue;
        slot.event = event;
        slot.key.store(key, std::memory_order_relaxed);
        slot.deferred.store(event.mDeferred, std::memory_order_relaxed);
        slot.order.store(nextOrder.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        slot.state.store(slot_queued, std::memory_order_release);
        return true;
    }
    return false;
}

bool CGuiEventQueue::Pop(CGuiEvent& event) noexcept
{
    for (;;)
    {
        uint64_t oldestOrder = 0;
        Slot* oldest = FindOldest(true, 0, 0, oldestOrder);
        if (oldest == nullptr)
            return false;
        uint32_t expected = slot_queued;
        if (!oldest->state.compare_exchange_strong(expected, slot_taking, std::memory_order_acquire))
        {
            // A poster is finishing its copy into this slot.
            std::this_thread::yield();
            continue;
        }
        if (oldest->order.load(std::memory_order_relaxed) != oldestOrder)
        {
            // Drained and filled again since the scan: no longer the oldest.
            oldest->state.store(slot_queued, std::memory_order_release);
            continue;
        }
        const uint64_t key = oldest->key.load(std::memory_order_relaxed);
        uint64_t earlierOrder = 0;
        if (FindOldest(false, key, 0, earlierOrder) != nullptr && earlierOrder < oldestOrder)
        {
            // A copy of the pair that took its place in line earlier was still being written at the
            // scan, and later payloads may have gone into this one: the earlier copy goes first and
            // takes this one's payload, so a pair never shows an older payload after a newer one.
            oldest->state.store(slot_queued, std::memory_order_release);
            continue;
        }
        event = oldest->event;
        MergeLaterCopies(event, key, oldestOrder);
        oldest->state.store(slot_free, std::memory_order_release);
        return true;
    }
}

void CGuiEventQueue::MergeLaterCopies(CGuiEvent& event, uint64_t key, uint64_t order) noexcept
{
    // Two posts that raced for a pair not yet queued each took a slot; the later ones merge into the
    // first here, in the order they were posted, as if they had met it in Post.
    for (;;)
    {
        uint64_t nextOrder = 0;
        Slot* later = FindOldest(false, key, order, nextOrder);
        if (later == nullptr)
            return;
        order = nextOrder;
        uint32_t expected = slot_queued;
        if (!later->state.compare_exchange_strong(expected, slot_taking, std::memory_order_acquire))
            return; // a poster is writing into it: it and any later copy are handled after this one
        if (later->key.load(std::memory_order_relaxed) == key)
        {
            event.mCounter = later->event.mCounter;
            std::memcpy(event.mPayload, later->event.mPayload, CGuiEvent::kPayloadSize);
            later->state.store(slot_free, std::memory_order_release);
        }
        else
        {
            later->state.store(slot_queued, std::memory_order_release);
        }
    }
}

CGuiEventQueue::Slot* CGuiEventQueue::FindOldest(bool anyKey, uint64_t key, uint64_t after,
                                                 uint64_t& order) noexcept
{
    Slot* oldest = nullptr;
    order = std::numeric_limits<uint64_t>::max();
    for (Slot& slot : slots)
    {
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state != slot_queued && state != slot_merging)
            continue;
        if (!anyKey && slot.key.load(std::memory_order_relaxed) != key)
            continue;
        const uint64_t slotOrder = slot.order.load(std::memory_order_relaxed);
        if (slotOrder > after && slotOrder < order)
        {
            oldest = &slot;
            order = slotOrder;
        }
    }
    return oldest;
}

bool CGuiEventQueue::HasDeferred() const noexcept
{
    for (const Slot& slot : slots)
    {
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if ((state == slot_queued || state == slot_merging) && slot.deferred.load(std::memory_order_relaxed))
            return true;
    }
    return false;
}

int CGuiEventQueue::GetCount() const noexcept
{
    int count = 0;
    for (const Slot& slot : slots)
    {
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state == slot_queued || state == slot_merging)
            ++count;
    }
    return count;
}
