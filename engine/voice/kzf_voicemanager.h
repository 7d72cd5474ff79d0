#pragma once

#include "engine/flow/kzf_helpers.h"

#include <cstdint>
#include <memory>

/** One voice record per dynamic chain (record i belongs to chain 5 + i). A free record has state 0 and
    -1 in its first five fields. */
struct CVoiceRecord
{
    int64_t mAllocStamp;   ///< allocation counter when last allocated
    int64_t mReleaseStamp; ///< release counter when released; 0 while active
    int mValue;            ///< integer value of the allocating event
    int mVoiceId;          ///< voice that holds the record; -1 when none
    int mSubIndex;         ///< which of the voice's chains this is; -1 when none
    int mState;            ///< 0 free, 1 active, 2 released
};

/** Voice record states. */
enum EVoiceState : int
{
    vs_free = 0,
    vs_active = 1,
    vs_released = 2,
};

/** Hands dynamic chains to voices. Allocation and lookup run on the audio thread under the stream
    lock; GetVoiceCounts may come from any thread. */
class CVoiceManager
{
public:
    /** Records in a set-up table. */
    static constexpr int kNumRecords = 20;
    /** Most chains one voice holds. */
    static constexpr int kMaxChainsPerVoice = 5;

    CVoiceManager() = default;
    virtual ~CVoiceManager();
    /** The dynamic chain index (5 + record) given to that voice's sub-index, or 0 for none. */
    virtual int AllocateVoice(int value, int voiceId, int subIndex) noexcept = 0;
    /** Writes the chain indexes held by voiceId (at most 5) and returns their count. */
    virtual int FindVoiceChains(int voiceId, int chains[kMaxChainsPerVoice]) noexcept = 0;

    /** Builds the table of 20 free records; polyphony 20. True (also when allocation fails: no table).
        Under the stream lock. */
    bool Setup();
    void SetPolyphony(int n) noexcept { mPolyphony = n; }
    int GetPolyphony() const noexcept { return mPolyphony; }
    int GetNumRecords() const { return mNumRecords; }
    /** Clears the keys of free and released records whose sub-index >= chainsPerVoice. */
    void DropSubIndexes(int chainsPerVoice) noexcept;
    /** The record of that chain is active or released; false for a chain without a record. */
    bool IsVoiceActive(int chainIndex) const noexcept;
    /** Record state released with the next release stamp; nothing for a chain without a record. */
    void MarkReleased(int chainIndex) noexcept;
    /** Frees the record of that chain; nothing for a chain without a record. */
    void FreeVoice(int chainIndex) noexcept;
    /** (records << 16) | records not free. Any thread; takes the count lock. */
    int GetVoiceCounts();
    /** The record of that chain, or null. For tests and debug modules. */
    const CVoiceRecord* GetRecord(int chainIndex) const;

protected:
    /** Index of the record for chainIndex, or -1. */
    int RecordIndex(int chainIndex) const noexcept;

    int mNumRecords = 0;
    int mPolyphony = 0;
    CAlignedArray<CVoiceRecord> mRecords;
    int64_t mAllocCounter = 1;
    int64_t mReleaseCounter = 1;
    CCriticalSection mAllocLock;
    CCriticalSection mCountLock;
};

/** Allocates by voice id: reuse, free, oldest released, oldest allocated. */
class CVoiceManager_PolyphonicID : public CVoiceManager
{
public:
    int AllocateVoice(int value, int voiceId, int subIndex) noexcept override;
    int FindVoiceChains(int voiceId, int chains[kMaxChainsPerVoice]) noexcept override;
};

/** Never hands out a chain: the owner of the graph enables voice chains itself. */
class CVoiceManager_Unmanaged : public CVoiceManager
{
public:
    int AllocateVoice(int, int, int) noexcept override { return 0; }
    int FindVoiceChains(int, int[kMaxChainsPerVoice]) noexcept override { return 0; }
};

/** Kinds for CreateVoiceManager. */
enum EVoiceManagerKind : int
{
    vk_polyphonicId = 0,
    vk_unmanaged = 1,
};

/** 0 a CVoiceManager_PolyphonicID, 1 a CVoiceManager_Unmanaged, else (or without memory) null.
    Allocates; not on the audio thread. */
std::unique_ptr<CVoiceManager> CreateVoiceManager(int kind);
