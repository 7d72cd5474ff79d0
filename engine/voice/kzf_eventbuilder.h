#pragma once

#include "engine/flow/kzf_event.h"

#include <cstdint>

class CAudioEngine;

/** Composes events and hands them to the engine as one ordered batch: each setter fills the event and
    posts it into the builder's own producer queue (opened on the first post); Flush or the destructor
    commits the batch. Setters write only their own fields; target, offset and earlier values carry over.
    Used by one thread at a time; posts wait while a host block runs. */
class CEventBuilder
{
public:
    CEventBuilder();
    /** Commits the open batch, as Flush. */
    ~CEventBuilder();
    CEventBuilder(const CEventBuilder&) = delete;
    CEventBuilder& operator=(const CEventBuilder&) = delete;

    // Set-up (no post)
    bool SetEngine(CAudioEngine* engine);
    void SetTarget(int chainType, int moduleId);
    /** ct_voice with voiceId. */
    void SetVoiceTarget(int voiceId, int moduleId);
    void SetDelta(int offset);

    /** Commits the open batch; the next post opens a new one. True. */
    bool Flush();
    /** Posts the event with its present fields. */
    bool Post();
    /** The event being composed. */
    const CEvent& GetEvent() const { return mEvent; }
    bool IsOpen() const { return mOpen; }

    // Typed setters: each writes its type and fields, then posts.
    bool Connect(int sourceChain, int sourceModule, int sourceOutput, int destInput);
    bool AllocateVoice(int voiceId, int value);
    bool SetChainsPerVoice(int n);
    /** Always enables (mIntValue 1). */
    bool SetChainEnabled();
    bool SetResource(int sampleId);
    /** Always on (mIntValue 1). */
    bool SetVoiceControl();
    bool SetGate(bool gate);
    bool SetAttack(float ms);
    bool SetDecay(float ms);
    bool SetSustain(float level);
    bool SetRelease(float ms);
    bool SetValue(float value);
    /** Always 256. */
    bool SetSize();
    bool SetSlewUpTime(float ms);
    bool SetSlewDownTime(float ms);
    bool SetFilterType(int type);
    bool SetNumerator(int n);
    bool SetDenominator(int n);
    /** Always shape 1. */
    bool SetLFOShape();
    bool SetUsePolyphony(int n);
    bool SetUpperBound(float value);
    bool SetLowerBound(float value);
    bool SetRootPitch(float value);
    bool SetReverseMode(bool flag);
    bool SetCompleteMode(bool flag);
    bool SetLoopMode(bool flag);
    bool SetLoopBidirectionalMode(bool flag);
    bool SetMarker(float position, int markerIndex);
    bool SetComparisonOperator(int op);
    bool SetLag(float value);
    bool SetInertiaMode(int mode);
    bool SetSyncMode(int mode);
    bool SetJumpOnEnable(bool flag);
    bool ClearTable();
    bool DeleteTablePoint(int index);
    bool InsertTablePoint(int index, int type, float duration, float level, float shape);
    bool SetTablePoint(int index, int type, float duration, float level, float shape);
    bool SetTableSustainPoint(int index, bool flag);
    bool SetTableTempoSync(bool flag);
    bool Reset();
    bool SetDebugDumpMode(int mode);

private:
    bool PostType(int type);
    /** A table point event of the given type (insert or set). */
    bool PostTablePoint(int eventType, int index, int type, float duration, float level, float shape);

    CAudioEngine* mEngine;
    CEvent mEvent;
    int64_t mQueueId;
    bool mOpen;
};
