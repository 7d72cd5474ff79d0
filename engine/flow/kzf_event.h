#pragma once

#include "engine/flow/kzf_helpers.h"

#include <cstdint>
#include <type_traits>
#include <vector>

/** Event types (CEvent::mType). */
enum EEventType : int
{
    et_none = 0,
    et_connect = 1,
    et_setChainEnabled = 2,
    et_setChainsPerVoice = 3,
    et_allocateVoice = 4,
    et_setRate = 5,
    et_setResource = 6,
    et_setVoiceControl = 7,
    et_setGate = 8,
    et_setAttack = 9,
    et_setDecay = 10,
    et_setSustain = 11,
    et_setRelease = 12,
    et_setValue = 13,
    et_setSize = 14,
    et_setSlewUpTime = 15,
    et_setSlewDownTime = 16,
    et_setFilterType = 17,
    et_setNumerator = 18,
    et_setDenominator = 19,
    et_setInterpolator = 20,
    et_setTuner = 21,
    et_setLFOShape = 22,
    et_setUsePolyphony = 23,
    et_setUpperBound = 24,
    et_setLowerBound = 25,
    et_setRootPitch = 26,
    et_setReverseMode = 27,
    et_setCompleteMode = 28,
    et_setLoopMode = 29,
    et_setLoopBidirectionalMode = 30,
    et_setMarker = 31,
    et_setComparisonOperator = 32,
    et_setLag = 33,
    et_setInertiaMode = 34,
    et_setSyncMode = 35,
    et_setJumpOnEnable = 36,
    et_clearTable = 37,
    et_deleteTablePoint = 38,
    et_insertTablePoint = 39,
    et_setTablePoint = 40,
    et_setTableSustainPoint = 41,
    et_setTableTempoSync = 42,
    et_reset = 43,
    et_setDebugDumpMode = 44,
};

/** Chain types (CEvent::mChainType). Values 3 and above are also chain indexes. */
enum EChainType : int
{
    ct_null = 0,       ///< no chain: the event is dropped
    ct_voice = 1,      ///< the chains that the voice manager holds for mVoiceId
    ct_allDynamic = 2, ///< every dynamic chain of the pool
    ct_pre = 3,        ///< the pre chain
    ct_post = 4,       ///< the post chain
    ct_dynamic = 5,    ///< ct_dynamic + n: dynamic chain n (0..19)
};

/** Number of dynamic (voice) chains in the pool. */
constexpr int kNumDynamicChains = 20;

/** A timed engine event: ten 32-bit words, copied by value everywhere. Fields an event type does not
    use carry no meaning. */
struct CEvent
{
    int mDelta;     ///< sample offset from the first sample of the current host block
    int mModuleId;  ///< target module (et_connect: destination module)
    int mChainType; ///< target chain type (et_connect: destination chain)
    int mType;      ///< event type (et_ names)
    int mVoiceId;   ///< voice of ct_voice routing; et_allocateVoice: the voice to allocate
    float mValue;   ///< float value; some types read it as an int (GetValueAsInt)
    int mIntValue;  ///< integer or flag value
    union
    {
        int mArg1;        ///< third value as int
        float mArg1Float; ///< third value as float
    };
    union
    {
        int mArg2;        ///< fourth value as int
        float mArg2Float; ///< fourth value as float
    };
    float mArg3; ///< fifth value

    /** mValue read as an int (truncated); 0 for a value that is not finite or does not fit. */
    int GetValueAsInt() const noexcept
    {
        return (mValue > -2147483520.0f && mValue < 2147483520.0f) ? static_cast<int>(mValue) : 0;
    }
};
static_assert(sizeof(CEvent) == 40, "CEvent is ten 32-bit words");
static_assert(std::is_trivially_copyable<CEvent>::value, "CEvent travels by value");

/** An all-zero event (et_none to ct_null). */
inline CEvent MakeEvent() noexcept
{
    CEvent e{};
    return e;
}

/** Events kept in non-decreasing mDelta order; equal deltas stay in insertion order. Every operation
    takes the queue's own recursive lock, so any thread may call any of them. */
class CEventQueue
{
public:
    /** Room for this many events is reserved at construction. */
    static constexpr int kReserved = 256;

    CEventQueue();
    ~CEventQueue();
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    /** Stores a copy in delta order (after events of equal delta). True. */
    bool Insert(const CEvent& event);
    /** Copies the event at the read position into out; false (out untouched) when none is left. */
    bool Peek(CEvent& out);
    /** Moves the read position on by one; false at the end. */
    bool Advance();
    /** Removes the consumed events and rewinds the read position to 0. True. */
    bool DropConsumed();
    /** Subtracts n from every stored delta that is n or more. True. */
    bool ShiftDeltas(int n);
    /** Drops every event and rewinds (for recycling a queue). True. */
    bool Clear();
    /** Room for count events in all, so that inserts up to that many never allocate; never shrinks.
        False when the memory cannot be had. Not the audio thread: it may allocate. */
    bool Reserve(int count);

    /** Number of stored events, consumed ones included. */
    int GetCount();
    /** The read position. */
    int GetReadIndex();

private:
    int mReadIndex = 0;
    std::vector<CEvent> mEvents;
    CCriticalSection mLock;
};
