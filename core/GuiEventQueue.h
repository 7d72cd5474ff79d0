#pragma once

#include "editor/EditorIds.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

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

/** One request to change a widget on screen; the queue owns it once posted. */
struct CGuiEvent
{
    static constexpr int kPayloadSize = 128;

    int mWidgetId = 0;
    int mKind = 0;
    int mCounter = 0;
    uint8_t mPayload[kPayloadSize] = {};
    bool mDeferred = false;

    /** A fresh event as every poster fills it: counter 0, empty payload, not deferred. Null when it
        cannot be allocated. Any thread. */
    static CGuiEvent* Create(int widgetId, int kind);
    /** Stores value as payload int index (0..31). */
    void SetPayloadInt(int index, int value);
    /** Payload int index (0..31). */
    int GetPayloadInt(int index) const;
    /** Stores text (UTF-8; null gives an empty text) cut to at most 127 bytes, never inside a
        character, and terminated. */
    void SetPayloadText(const char* text);
    /** The payload as text, read up to its first zero byte and never past the payload. */
    juce::String GetPayloadText() const;
};
static_assert(sizeof(CGuiEvent) == 144, "GUI event record");

/** The editor's queue of GUI events, at most one per (widget, kind): posting an event whose pair is
    already queued hands its counter and payload to the queued one. Every operation takes the queue's
    own lock, never held while widget code runs. */
class CGuiEventQueue
{
public:
    CGuiEventQueue() = default;
    /** Deletes every event still queued. */
    ~CGuiEventQueue();
    CGuiEventQueue(const CGuiEventQueue&) = delete;
    CGuiEventQueue& operator=(const CGuiEventQueue&) = delete;

    /** Takes ownership of event (null is ignored); always true. Any thread. */
    bool Post(CGuiEvent* event);
    /** Removes the oldest event into event; false when the queue is empty. Message thread. */
    bool Pop(CGuiEvent*& event);
    /** True when a queued event is deferred. */
    bool HasDeferred() const;
    /** Number of queued events. */
    int GetCount() const;

private:
    mutable juce::CriticalSection lock;
    std::vector<CGuiEvent*> events; ///< oldest first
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
    virtual CGuiEventQueue* GetEventQueue() = 0;
};
