#pragma once

#include "core/GuiEventIds.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

/** Kinds of GUI event. */
enum EGuiEventKind
{
    ge_repaint = 1,        ///< repaint the widget once
    ge_repaintAlways = 2,  ///< repaint the widget on every tick
    ge_moveTo = 3,         ///< ints: target x, target y, start x, start y
    ge_setProgramName = 4, ///< NUL-terminated text, at most 127 bytes
    ge_setVisible = 5,     ///< one bool byte
    ge_blinkImage = 6,     ///< ints: image A, image B, ticks
    ge_resetClip = 7,      ///< clear a level meter's clip latch
};

/** One request to change a widget on screen: a fixed-size value that a poster fills on its own
    stack and the queue copies into a slot of its own, so posting never touches the heap. */
struct CGuiEvent
{
    static constexpr int kPayloadSize = 128;

    int mWidgetId = 0;
    int mKind = 0;
    int mCounter = 0;
    uint8_t mPayload[kPayloadSize] = {};
    bool mDeferred = false;

    CGuiEvent() = default;
    /** A fresh event as every poster fills it: counter 0, empty payload, not deferred. Any thread. */
    CGuiEvent(int widgetId, int kind) noexcept : mWidgetId(widgetId), mKind(kind) {}

    /** Stores value as payload int index (0..31). Any thread. */
    void SetPayloadInt(int index, int value) noexcept;
    /** Payload int index (0..31). Any thread. */
    int GetPayloadInt(int index) const noexcept;
    /** Stores text (UTF-8; null gives an empty text) cut to at most 127 bytes, never inside a
        character, and terminated. Any thread. */
    void SetPayloadText(const char* text) noexcept;
    /** The payload as text, read up to its first zero byte and never past the payload. Message
        thread (makes a juce::String). */
    juce::String GetPayloadText() const;
};
static_assert(sizeof(CGuiEvent) == 144, "GUI event record");
static_assert(std::is_trivially_copyable_v<CGuiEvent>, "GUI events are copied as plain values");

/** The editor's queue of GUI events, the core's mailbox into the editor, in a fixed set of slots made
    with the queue. An event whose (widget, kind) is queued hands its counter and payload to the
    queued one in place, so each pair is queued once (two posts racing for a pair that is not queued
    may each take a slot; Pop merges them). Nothing allocates, and a post never waits: it claims a
    slot with one atomic exchange, so the audio thread never waits for the message thread or for
    another poster. */
class CGuiEventQueue
{
public:
    /** Slots: far more (widget, kind) pairs than an editor ever has queued at once. */
    static constexpr int kCapacity = 64;

    CGuiEventQueue() = default;
    CGuiEventQueue(const CGuiEventQueue&) = delete;
    CGuiEventQueue& operator=(const CGuiEventQueue&) = delete;

    /** Copies event in: into the newest queued event of its (widget, kind) when there is one (its
        counter and payload; that one keeps its own deferred flag), else into a free slot after every
        queued event. A post that meets another post of the same pair at the same moment merges with
        it (the other one's payload wins). False when every slot is taken: nothing is posted, and the
        poster's next post (the next block, the next change) tries again. Any thread, the audio
        thread included: it neither allocates nor waits. */
    bool Post(const CGuiEvent& event) noexcept;
    /** Moves the oldest queued event into event; false when none is queued. Message thread, one
        drain at a time (the editor's dispatch lock). It may wait the moment a poster needs to finish
        copying into the slot it wants. */
    bool Pop(CGuiEvent& event) noexcept;
    /** True when a queued event is deferred. Any thread (a snapshot). */
    bool HasDeferred() const noexcept;
    /** Number of queued events. Any thread (a snapshot). */
    int GetCount() const noexcept;

private:
    enum ESlotState : uint32_t
    {
        slot_free,    ///< holds nothing
        slot_filling, ///< a poster is writing a new event into it
        slot_queued,  ///< holds a queued event
        slot_merging, ///< a poster is writing a newer payload into its queued event
        slot_taking,  ///< the drain is copying its event out
    };

    /** One slot. Only the thread that moved state away from slot_free or slot_queued touches event;
        key, order and deferred are read by every scan. */
    struct Slot
    {
        std::atomic<uint32_t> state{slot_free};
        std::atomic<bool> deferred{false};
        std::atomic<uint64_t> key{0};   ///< widget id and kind of the queued event
        std::atomic<uint64_t> order{0}; ///< when its pair was queued: smaller is older
        CGuiEvent event;
    };
    static_assert(sizeof(Slot) == 168, "GUI event slot");
    static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
                  "slot states are lock-free");

    static uint64_t KeyOf(const CGuiEvent& event) noexcept;
    /** Copies event into a free slot; false when there is none. */
    bool Append(const CGuiEvent& event, uint64_t key) noexcept;
    /** The queued slot (or one being merged into) with the smallest order above after, of key unless
        anyKey, and its order; null when there is none. */
    Slot* FindOldest(bool anyKey, uint64_t key, uint64_t after, uint64_t& order) noexcept;
    /** Hands event the counter and payload of later copies of its pair, in order, and frees them. */
    void MergeLaterCopies(CGuiEvent& event, uint64_t key, uint64_t order) noexcept;

    std::array<Slot, kCapacity> slots;
    std::atomic<uint64_t> nextOrder{1};
};

/** Timer intervals of the editor's GUI event queue, in milliseconds. */
constexpr int kGuiFirstTickMs = 10;    ///< the first tick after the editor is built
constexpr int kGuiIdleTickMs = 100;    ///< while no deferred event waits
constexpr int kGuiDeferredTickMs = 25; ///< while deferred events wait (they run every fourth tick)

/** Number of steps of a ge_moveTo before it lands on its target. */
constexpr int kMoveSteps = 15;

/** Applies one GUI event; the editor implements it, a derived editor may handle kinds of its own. */
class IGuiEventHandler
{
public:
    virtual ~IGuiEventHandler() = default;
    /** Applies event; true keeps it queued for the next tick. Message thread. */
    virtual bool HandleGuiEvent(CGuiEvent* event) = 0;
};

/** Gives code outside the editor the editor's GUI event queue. */
class IEventQueueAccessor
{
public:
    virtual ~IEventQueueAccessor() = default;
    /** The editor's queue, for the editor's whole life. Any thread. */
    virtual CGuiEventQueue* GetEventQueue() = 0;
};
