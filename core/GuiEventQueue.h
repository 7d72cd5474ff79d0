#pragma once

#include "core/GuiEventIds.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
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

/** The editor's queue of GUI events, the core's mailbox into the editor. A short lock guards a
    fixed set of slots, one per queued (widget, kind): a post for a queued pair hands it its counter
    and payload in place, any other takes a free slot after every queued one. A poster never waits:
    when the lock is busy its event goes into an inbox record of its own, and whoever takes the lock
    next (a post, or the drain at the latest) moves the handed-in records into the slots in the order
    they were handed in, before anything else. A drained event keeps its slot while the editor handles
    it, so putting it back can neither fail for want of room nor overwrite a post made meanwhile.
    Nothing allocates. */
class CGuiEventQueue
{
public:
    /** Slots: far more (widget, kind) pairs than an editor ever has queued at once. */
    static constexpr int kCapacity = 64;
    /** Inbox records: posts that may wait at once for the lock, far more than all posters make
        while one holder of the lock runs its short scan. */
    static constexpr int kInboxSize = 128;

    /** A drain's place: the slot of the event it holds and the queue order of that event. */
    struct Taken
    {
        int slot = -1;
        uint64_t order = 0;
    };

    /** Where a test may pause a thread (see SetPauseHook). */
    enum EPause
    {
        pause_postHoldsLock,   ///< a post holds the lock, before it moves the inbox and stores its event
        pause_postFillsInbox,  ///< a post that found the lock busy has filled an inbox record, not yet handed in
        pause_drainHoldsLock,  ///< Take holds the lock, before it moves the inbox
    };
    /** Called with the post's event, or null for the drain. */
    using PauseHook = void (*)(void* context, EPause where, const CGuiEvent* event);

    CGuiEventQueue() = default;
    CGuiEventQueue(const CGuiEventQueue&) = delete;
    CGuiEventQueue& operator=(const CGuiEventQueue&) = delete;

    /** Copies event in: into the queued event of its (widget, kind) when there is one (its counter
        and payload; that one keeps its own deferred flag, and one the drain holds then stays as this
        post leaves it), else into a free slot after every queued event. False when it is not posted:
        every slot is taken by other pairs, or the lock is busy and every inbox record is taken (an
        event in the inbox waits there until a slot is free). Any thread, the audio thread included:
        it neither allocates nor waits. */
    bool Post(const CGuiEvent& event) noexcept;
    /** Copies into event the oldest queued event after taken (0 at the start of a drain) and keeps
        its slot for Return: each event once per drain, events posted meanwhile included. False when
        there is none. Message thread, one drain at a time (the editor's dispatch lock). */
    bool Take(Taken& taken, CGuiEvent& event) noexcept;
    /** Ends the handling of the event Take handed out: keep stores event's counter and payload back
        in its slot, otherwise the slot is freed; when its pair was posted since Take, that post
        stands and event is dropped. Message thread, right after Take. */
    void Return(const Taken& taken, const CGuiEvent& event, bool keep) noexcept;
    /** Moves the oldest queued event into event; false when none is queued. Message thread, not
        during a drain. */
    bool Pop(CGuiEvent& event) noexcept;
    /** True when a queued event is deferred. Any thread but the audio thread (waits for the lock). */
    bool HasDeferred() noexcept;
    /** Number of queued events. Any thread but the audio thread (waits for the lock). */
    int GetCount() noexcept;

    /** Lets a test pause the calling thread at the named points. Before any thread uses the queue. */
    void SetPauseHook(PauseHook hook, void* context) noexcept;

private:
    enum ESlotState
    {
        slot_free,
        slot_queued,
        slot_taken, ///< the drain holds a copy and has not returned it
    };
    /** One queued pair; only a holder of the lock touches it. */
    struct Slot
    {
        ESlotState state = slot_free;
        uint64_t order = 0; ///< when its pair was queued: smaller is older
        CGuiEvent event;
    };
    static_assert(sizeof(Slot) == 160, "GUI event slot");

    enum EInboxState : uint32_t
    {
        inbox_free,
        inbox_filling, ///< a poster owns it and writes its event
        inbox_full,    ///< handed in: the next holder of the lock moves it into the slots
    };
    /** An event waiting for the lock. A poster claims a free record alone (compare-exchange) and
        hands it in with a release store; only a holder of the lock reads a full one and frees it. */
    struct InboxRecord
    {
        std::atomic<uint32_t> state{inbox_free};
        uint64_t filled = 0; ///< when it was handed in: smaller is earlier
        CGuiEvent event;
    };
    static_assert(sizeof(InboxRecord) == 160, "GUI event inbox record");
    static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
                  "the inbox is lock-free");

    /** Merges event into its pair's slot or appends it. Lock held. */
    bool Store(const CGuiEvent& event) noexcept;
    /** Stores each record handed in before the move began, earliest first, and frees it. Lock held. */
    void MoveInbox() noexcept;
    /** Leaves event in a free inbox record; false when there is none. */
    bool Mail(const CGuiEvent& event) noexcept;
    void Pause(EPause where, const CGuiEvent* event) noexcept;

    std::mutex lock;
    std::array<Slot, kCapacity> slots;
    uint64_t nextOrder = 1;
    std::array<InboxRecord, kInboxSize> inbox;
    std::atomic<uint64_t> nextFilled{1};
    PauseHook pauseHook = nullptr;
    void* pauseContext = nullptr;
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
