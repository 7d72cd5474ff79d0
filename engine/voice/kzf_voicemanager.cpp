/*
 * Keeps a fixed table of voice records, one per dynamic chain, where chain ct_dynamic + i maps to
 * record i. Setup builds the table under both locks. AllocateVoice, FindVoiceChains and
 * DropSubIndexes hold the alloc lock, while GetVoiceCounts takes only the count lock and reads
 * states atomically. A record moves from active (AllocateVoice) to released (MarkReleased) to free
 * (FreeVoice). CreateVoiceManager picks the allocation policy by kind.
 */
#include "engine/voice/kzf_voicemanager.h"

#include "engine/flow/kzf_event.h"

#include <new>

namespace
{
// A record's state is read by GetVoiceCounts from other threads while the audio thread changes it.
int LoadState(const CVoiceRecord& record)
{
    return __atomic_load_n(&record.mState, __ATOMIC_RELAXED);
}

void StoreState(CVoiceRecord& record, int state)
{
    __atomic_store_n(&record.mState, state, __ATOMIC_RELAXED);
}

void MakeFree(CVoiceRecord& record)
{
    record.mAllocStamp = -1;
    record.mReleaseStamp = -1;
    record.mValue = -1;
    record.mVoiceId = -1;
    record.mSubIndex = -1;
    StoreState(record, vs_free);
}
} // namespace

CVoiceManager::~CVoiceManager() = default;

bool CVoiceManager::Setup()
{
    CScopedLock allocLock(mAllocLock);
    CScopedLock countLock(mCountLock);
    mRecords.reset();
    mNumRecords = 0;
    // If this allocation fails, mNumRecords stays 0, so RecordIndex answers -1 for every chain and
    // the per-chain calls do nothing.
    mRecords = MakeAlignedArray<CVoiceRecord>(kNumRecords);
    if (mRecords == nullptr)
        return true;
    for (int i = 0; i < kNumRecords; ++i)
        MakeFree(mRecords[i]);
    mNumRecords = kNumRecords;
    mPolyphony = kNumRecords;
    return true;
}

int CVoiceManager::RecordIndex(int chainIndex) const noexcept
{
    // With ct_dynamic at 5, chain 7 maps to record 2, and chains below 5 give a negative index and
    // so -1.
    const int i = chainIndex - ct_dynamic;
    if (mRecords == nullptr || i < 0 || i >= mNumRecords)
        return -1;
    return i;
}

void CVoiceManager::DropSubIndexes(int chainsPerVoice) noexcept
{
    CScopedLock lock(mAllocLock);
    for (int i = 0; i < mNumRecords; ++i)
    {
        CVoiceRecord& record = mRecords[i];
        const int state = LoadState(record);
        // Active records keep their keys. Only idle records past the new per-voice count lose
        // voice id and sub-index, so AllocateVoice no longer takes them for a repeated request;
        // their state is left unchanged.
        if (record.mSubIndex >= chainsPerVoice && (state == vs_free || state == vs_released))
        {
            record.mValue = -1;
            record.mVoiceId = -1;
            record.mSubIndex = -1;
        }
    }
}

bool CVoiceManager::IsVoiceActive(int chainIndex) const noexcept
{
    const int i = RecordIndex(chainIndex);
    if (i < 0)
        return false;
    const int state = LoadState(mRecords[i]);
    return state == vs_active || state == vs_released;
}

void CVoiceManager::MarkReleased(int chainIndex) noexcept
{
    const int i = RecordIndex(chainIndex);
    if (i < 0)
        return;
    // Release stamps only grow, so the smallest stamp among released records marks the one
    // released longest ago.
    mRecords[i].mReleaseStamp = mReleaseCounter++;
    StoreState(mRecords[i], vs_released);
}

void CVoiceManager::FreeVoice(int chainIndex) noexcept
{
    const int i = RecordIndex(chainIndex);
    if (i < 0)
        return;
    MakeFree(mRecords[i]);
}

int CVoiceManager::GetVoiceCounts()
{
    CScopedLock lock(mCountLock);
    int used = 0;
    for (int i = 0; i < mNumRecords; ++i)
        if (LoadState(mRecords[i]) != vs_free)
            ++used;
    // For example, 20 records with 3 not free give (20 << 16) | 3 = 1310723.
    return (mNumRecords << 16) | (used & 0xFFFF);
}

const CVoiceRecord* CVoiceManager::GetRecord(int chainIndex) const
{
    const int i = RecordIndex(chainIndex);
    return i < 0 ? nullptr : &mRecords[i];
}

int CVoiceManager_PolyphonicID::AllocateVoice(int value, int voiceId, int subIndex) noexcept
{
    CScopedLock lock(mAllocLock);
    // Only the first min(polyphony, records) records are candidates, so polyphony 8 limits
    // allocation to chains ct_dynamic to ct_dynamic + 7.
    int count = mPolyphony < mNumRecords ? mPolyphony : mNumRecords;
    if (mRecords == nullptr || count <= 0)
        return 0;
    int chosen = -1;
    // A repeated request is recognised by its voice id and sub-index.
    for (int i = 0; i < count && chosen < 0; ++i)
        if (LoadState(mRecords[i]) != vs_free && mRecords[i].mVoiceId == voiceId &&
            mRecords[i].mSubIndex == subIndex)
            chosen = i;
    // The fallbacks run in order: a free record, then the longest-released one, then the oldest
    // allocated.
    for (int i = 0; i < count && chosen < 0; ++i)
        if (LoadState(mRecords[i]) == vs_free)
            chosen = i;
    if (chosen < 0)
    {
        for (int i = 0; i < count; ++i)
            if (LoadState(mRecords[i]) == vs_released &&
                (chosen < 0 || mRecords[i].mReleaseStamp < mRecords[chosen].mReleaseStamp))
                chosen = i;
    }
    if (chosen < 0)
    {
        // All candidates are active here; count > 0 ensures this loop always picks one, stealing
        // the smallest allocation stamp.
        for (int i = 0; i < count; ++i)
            if (chosen < 0 || mRecords[i].mAllocStamp < mRecords[chosen].mAllocStamp)
                chosen = i;
    }
    CVoiceRecord& record = mRecords[chosen];
    record.mAllocStamp = mAllocCounter++;
    // A release stamp of 0 marks the record as active.
    record.mReleaseStamp = 0;
    record.mSubIndex = subIndex;
    record.mValue = value;
    record.mVoiceId = voiceId;
    StoreState(record, vs_active);
    return ct_dynamic + chosen;
}

int CVoiceManager_PolyphonicID::FindVoiceChains(int voiceId, int chains[kMaxChainsPerVoice]) noexcept
{
    CScopedLock lock(mAllocLock);
    int found = 0;
    // Scans the whole table rather than only the polyphony range and returns chains in record
    // order. Records in any state match if they still hold the voice id.
    for (int i = 0; i < mNumRecords && found < kMaxChainsPerVoice; ++i)
        if (mRecords[i].mVoiceId == voiceId)
            chains[found++] = ct_dynamic + i;
    return found;
}

std::unique_ptr<CVoiceManager> CreateVoiceManager(int kind)
{
    switch (kind)
    {
        case vk_polyphonicId:
            return MakeUniqueNoThrow<CVoiceManager_PolyphonicID>();
        case vk_unmanaged:
            return MakeUniqueNoThrow<CVoiceManager_Unmanaged>();
        default:
            return nullptr;
    }
}
