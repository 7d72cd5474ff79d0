/*
 * Composes events in the single member mEvent and posts them through the engine's producer queue.
 * Each setter overwrites only the fields its event type uses and then posts. The target, voice id,
 * delta and other earlier fields therefore carry over into later events until changed. The first
 * Post after construction or a Flush opens a producer queue and keeps its id. Flush, also run by
 * the destructor, flushes that queue and closes it. SetEngine must come before any post, or Post
 * returns false.
 */
#include "engine/voice/kzf_eventbuilder.h"

#include "engine/voice/kzf_audioengine.h"

CEventBuilder::CEventBuilder() : mEngine(nullptr), mEvent(MakeEvent()), mQueueId(0), mOpen(false) {}

CEventBuilder::~CEventBuilder()
{
    Flush();
}

bool CEventBuilder::SetEngine(CAudioEngine* engine)
{
    mEngine = engine;
    return true;
}

// Leaves mVoiceId as it is, so a voice id from an earlier SetVoiceTarget or AllocateVoice still
// travels with later events.
void CEventBuilder::SetTarget(int chainType, int moduleId)
{
    mEvent.mChainType = chainType;
    mEvent.mModuleId = moduleId;
}

void CEventBuilder::SetVoiceTarget(int voiceId, int moduleId)
{
    mEvent.mChainType = ct_voice;
    mEvent.mVoiceId = voiceId;
    mEvent.mModuleId = moduleId;
}

void CEventBuilder::SetDelta(int offset)
{
    mEvent.mDelta = offset;
}

bool CEventBuilder::Flush()
{
    // With no engine an open queue is only forgotten; either way the builder returns to its closed
    // state and reports true.
    if (mOpen && mEngine != nullptr)
        mEngine->FlushProducerQueue(mQueueId);
    mOpen = false;
    mQueueId = 0;
    return true;
}

bool CEventBuilder::Post()
{
    if (mEngine == nullptr)
        return false;
    // The queue is opened once and reused by every post until Flush; a failed post leaves it open
    // and returns the engine's result.
    if (!mOpen)
    {
        mOpen = true;
        mQueueId = mEngine->OpenProducerQueue();
    }
    return mEngine->PostToProducerQueue(mEvent, mQueueId);
}

bool CEventBuilder::PostType(int type)
{
    mEvent.mType = type;
    return Post();
}

bool CEventBuilder::Connect(int sourceChain, int sourceModule, int sourceOutput, int destInput)
{
    // The source chain travels as a float in mValue, the source module in mIntValue, the output
    // and input in the two integer arguments.
    mEvent.mValue = static_cast<float>(sourceChain);
    mEvent.mIntValue = sourceModule;
    mEvent.mArg1 = sourceOutput;
    mEvent.mArg2 = destInput;
    return PostType(et_connect);
}

bool CEventBuilder::AllocateVoice(int voiceId, int value)
{
    // The voice id set here also stays in mEvent for the events that follow.
    mEvent.mVoiceId = voiceId;
    mEvent.mIntValue = value;
    return PostType(et_allocateVoice);
}

namespace
{
int Flag(bool flag)
{
    return flag ? 1 : 0;
}
} // namespace

// clang-format off
bool CEventBuilder::SetChainsPerVoice(int n) { mEvent.mIntValue = n; return PostType(et_setChainsPerVoice); }
// SetChainEnabled, SetVoiceControl, SetSize and SetLFOShape take no argument and always post the
// same fixed value in mIntValue.
bool CEventBuilder::SetChainEnabled() { mEvent.mIntValue = 1; return PostType(et_setChainEnabled); }
bool CEventBuilder::SetResource(int sampleId) { mEvent.mIntValue = sampleId; return PostType(et_setResource); }
bool CEventBuilder::SetVoiceControl() { mEvent.mIntValue = 1; return PostType(et_setVoiceControl); }
bool CEventBuilder::SetGate(bool gate) { mEvent.mIntValue = Flag(gate); return PostType(et_setGate); }
bool CEventBuilder::SetAttack(float ms) { mEvent.mValue = ms; return PostType(et_setAttack); }
bool CEventBuilder::SetDecay(float ms) { mEvent.mValue = ms; return PostType(et_setDecay); }
bool CEventBuilder::SetSustain(float level) { mEvent.mValue = level; return PostType(et_setSustain); }
bool CEventBuilder::SetRelease(float ms) { mEvent.mValue = ms; return PostType(et_setRelease); }
bool CEventBuilder::SetValue(float value) { mEvent.mValue = value; return PostType(et_setValue); }
bool CEventBuilder::SetSize() { mEvent.mIntValue = 256; return PostType(et_setSize); }
bool CEventBuilder::SetSlewUpTime(float ms) { mEvent.mValue = ms; return PostType(et_setSlewUpTime); }
bool CEventBuilder::SetSlewDownTime(float ms) { mEvent.mValue = ms; return PostType(et_setSlewDownTime); }
bool CEventBuilder::SetFilterType(int type) { mEvent.mIntValue = type; return PostType(et_setFilterType); }
bool CEventBuilder::SetNumerator(int n) { mEvent.mIntValue = n; return PostType(et_setNumerator); }
bool CEventBuilder::SetDenominator(int n) { mEvent.mIntValue = n; return PostType(et_setDenominator); }
bool CEventBuilder::SetLFOShape() { mEvent.mIntValue = 1; return PostType(et_setLFOShape); }
bool CEventBuilder::SetUsePolyphony(int n) { mEvent.mIntValue = n; return PostType(et_setUsePolyphony); }
bool CEventBuilder::SetUpperBound(float value) { mEvent.mValue = value; return PostType(et_setUpperBound); }
bool CEventBuilder::SetLowerBound(float value) { mEvent.mValue = value; return PostType(et_setLowerBound); }
bool CEventBuilder::SetRootPitch(float value) { mEvent.mValue = value; return PostType(et_setRootPitch); }
bool CEventBuilder::SetReverseMode(bool flag) { mEvent.mIntValue = Flag(flag); return PostType(et_setReverseMode); }
bool CEventBuilder::SetCompleteMode(bool flag) { mEvent.mIntValue = Flag(flag); return PostType(et_setCompleteMode); }
bool CEventBuilder::SetLoopMode(bool flag) { mEvent.mIntValue = Flag(flag); return PostType(et_setLoopMode); }
bool CEventBuilder::SetLoopBidirectionalMode(bool flag) { mEvent.mIntValue = Flag(flag); return PostType(et_setLoopBidirectionalMode); }
bool CEventBuilder::SetComparisonOperator(int op) { mEvent.mIntValue = op; return PostType(et_setComparisonOperator); }
bool CEventBuilder::SetLag(float value) { mEvent.mValue = value; return PostType(et_setLag); }
bool CEventBuilder::SetInertiaMode(int mode) { mEvent.mIntValue = mode; return PostType(et_setInertiaMode); }
bool CEventBuilder::SetSyncMode(int mode) { mEvent.mIntValue = mode; return PostType(et_setSyncMode); }
bool CEventBuilder::SetJumpOnEnable(bool flag) { mEvent.mIntValue = Flag(flag); return PostType(et_setJumpOnEnable); }
// ClearTable and Reset set no field, so they carry whatever target and values the previous events
// left.
bool CEventBuilder::ClearTable() { return PostType(et_clearTable); }
// The point index is sent as a float in mValue, as in PostTablePoint and SetTableSustainPoint.
bool CEventBuilder::DeleteTablePoint(int index) { mEvent.mValue = static_cast<float>(index); return PostType(et_deleteTablePoint); }
bool CEventBuilder::SetTableTempoSync(bool flag) { mEvent.mIntValue = Flag(flag); return PostType(et_setTableTempoSync); }
bool CEventBuilder::Reset() { return PostType(et_reset); }
bool CEventBuilder::SetDebugDumpMode(int mode) { mEvent.mIntValue = mode; return PostType(et_setDebugDumpMode); }
// clang-format on

bool CEventBuilder::SetMarker(float position, int markerIndex)
{
    mEvent.mValue = position;
    mEvent.mIntValue = markerIndex;
    return PostType(et_setMarker);
}

bool CEventBuilder::PostTablePoint(int eventType, int index, int type, float duration, float level,
                                   float shape)
{
    // Insert and set share this layout: index as a float in mValue, point type in mIntValue,
    // duration and level in the float arguments, shape in mArg3.
    mEvent.mValue = static_cast<float>(index);
    mEvent.mIntValue = type;
    mEvent.mArg1Float = duration;
    mEvent.mArg2Float = level;
    mEvent.mArg3 = shape;
    return PostType(eventType);
}

bool CEventBuilder::InsertTablePoint(int index, int type, float duration, float level, float shape)
{
    return PostTablePoint(et_insertTablePoint, index, type, duration, level, shape);
}

bool CEventBuilder::SetTablePoint(int index, int type, float duration, float level, float shape)
{
    return PostTablePoint(et_setTablePoint, index, type, duration, level, shape);
}

bool CEventBuilder::SetTableSustainPoint(int index, bool flag)
{
    mEvent.mValue = static_cast<float>(index);
    mEvent.mIntValue = flag ? 1 : 0;
    return PostType(et_setTableSustainPoint);
}
