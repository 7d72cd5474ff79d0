#pragma once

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

/** Widget ids that code outside the editor addresses. */
enum EFrameWidgetId
{
    wid_root = 100000,
    wid_programName = 100008,
    wid_midiActivity = 100024,
};

/** Image ids of the MIDI indicator. */
enum EFrameImageId
{
    img_midiInActive = 10001,
    img_midiInIdle = 10002,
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

/** Gives code outside the editor the editor's GUI event queue. */
class IEventQueueAccessor
{
public:
    virtual ~IEventQueueAccessor() = default;
    virtual CGuiEventQueue* GetEventQueue() = 0;
};
