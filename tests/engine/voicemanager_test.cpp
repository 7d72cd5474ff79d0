/*
 * Tests the voice managers. The polyphonic-ID kind keeps 20 records for chains 5 to 24. It
 * allocates a free record first, then the earliest released one, then the oldest allocation.
 * GetVoiceCounts packs the record count into the high 16 bits and the active count into the low
 * bits. The unmanaged kind hands out chain 0, and the chain pool makes 20 disabled chains. An
 * audio stream's reset must disable chains even when the manager has no records.
 */
#include "engine/voice/kzf_audiostream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Setup must succeed before allocation; a manager that was never set up allocates chain 0 and
// reports 0 counts.
std::unique_ptr<CVoiceManager> MakeManager(int kind = 0)
{
    std::unique_ptr<CVoiceManager> manager = CreateVoiceManager(kind);
    EXPECT_TRUE(manager->Setup());
    return manager;
}

// FindVoiceChains fills at most kMaxChainsPerVoice entries and returns how many, so only that
// prefix is copied out.
std::vector<int> Chains(CVoiceManager& manager, int voiceId)
{
    int chains[CVoiceManager::kMaxChainsPerVoice];
    const int count = manager.FindVoiceChains(voiceId, chains);
    return std::vector<int>(chains, chains + count);
}
} // namespace

TEST(VoiceManager, FactoryMakesTheTwoKinds)
{
    EXPECT_NE(dynamic_cast<CVoiceManager_PolyphonicID*>(CreateVoiceManager(vk_polyphonicId).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVoiceManager_Unmanaged*>(CreateVoiceManager(vk_unmanaged).get()), nullptr);
    EXPECT_TRUE(CreateVoiceManager(2) == nullptr);
    EXPECT_TRUE(CreateVoiceManager(-1) == nullptr);
}

TEST(VoiceManager, AllocatesFreeRecordsThenStealsReleasedThenOldest)
{
    auto manager = MakeManager();
    // 20 records and none active give 20 << 16.
    EXPECT_EQ(manager->GetVoiceCounts(), 20 << 16);
    // Record n serves chain n + 5, so the first free record yields chain 5.
    EXPECT_EQ(manager->AllocateVoice(60, 1, 0), 5);
    EXPECT_EQ(manager->AllocateVoice(61, 2, 0), 6);
    // A repeated voice ID and sub-index reuse the record, overwrite its value and renew its
    // allocation.
    EXPECT_EQ(manager->AllocateVoice(99, 1, 0), 5); // the same voice and sub-index again
    EXPECT_EQ(manager->GetRecord(5)->mValue, 99);
    // Voice v lands on chain 4 + v, so voices 3 to 20 fill chains 7 to 24 and leave no record
    // free.
    for (int voice = 3; voice <= 20; ++voice)
        EXPECT_EQ(manager->AllocateVoice(0, voice, 0), 4 + voice);
    EXPECT_EQ(manager->GetVoiceCounts(), (20 << 16) | 20);

    // All active: the oldest allocation (voice 2, chain 6; voice 1 was renewed) is stolen.
    EXPECT_EQ(manager->AllocateVoice(0, 21, 0), 6);
    // Released ones go first, the earliest release first.
    manager->MarkReleased(12);
    // Chain 12 was released before chain 9, so 12 is stolen first even though it sits later in the
    // table.
    manager->MarkReleased(9);
    EXPECT_EQ(manager->GetRecord(12)->mState, vs_released);
    EXPECT_EQ(manager->AllocateVoice(0, 22, 0), 12);
    EXPECT_EQ(manager->AllocateVoice(0, 23, 0), 9);
    // A reallocated record's release stamp reads 0, whereas freeing sets every field to -1.
    EXPECT_EQ(manager->GetRecord(9)->mReleaseStamp, 0);

    manager->FreeVoice(15);
    const CVoiceRecord* freed = manager->GetRecord(15);
    EXPECT_EQ(freed->mState, vs_free);
    EXPECT_EQ(freed->mAllocStamp, -1);
    EXPECT_EQ(freed->mReleaseStamp, -1);
    EXPECT_EQ(freed->mValue, -1);
    EXPECT_EQ(freed->mVoiceId, -1);
    EXPECT_EQ(freed->mSubIndex, -1);
    EXPECT_EQ(manager->GetVoiceCounts(), (20 << 16) | 19);
    // The just-freed record is the only free one, so it is taken ahead of any steal.
    EXPECT_EQ(manager->AllocateVoice(0, 24, 0), 15);
}

TEST(VoiceManager, PolyphonyLimitsTheRecordsInUse)
{
    auto manager = MakeManager();
    // Polyphony 2 limits allocation to the first two records (chains 5 and 6); the third
    // allocation steals the older, chain 5.
    manager->SetPolyphony(2);
    EXPECT_EQ(manager->AllocateVoice(0, 1, 0), 5);
    EXPECT_EQ(manager->AllocateVoice(0, 2, 0), 6);
    EXPECT_EQ(manager->AllocateVoice(0, 3, 0), 5); // steals within the first two
    // The limit is capped at the table's 20 records, so every chain stays within 5 to 24.
    manager->SetPolyphony(50);                     // more than the table: only its records
    for (int voice = 10; voice < 40; ++voice)
    {
        const int chain = manager->AllocateVoice(0, voice, 0);
        EXPECT_GE(chain, 5);
        EXPECT_LE(chain, 24);
    }
    // A polyphony of zero or below leaves no usable record, and allocation returns chain 0.
    manager->SetPolyphony(0);
    EXPECT_EQ(manager->AllocateVoice(0, 1, 0), 0);
    manager->SetPolyphony(-3);
    EXPECT_EQ(manager->AllocateVoice(0, 1, 0), 0);
}

TEST(VoiceManager, FindVoiceChainsReturnsTableOrderAtMostFive)
{
    auto manager = MakeManager();
    manager->AllocateVoice(0, 7, 0); // 5
    manager->AllocateVoice(0, 7, 1); // 6
    manager->AllocateVoice(0, 8, 0); // 7
    manager->AllocateVoice(0, 8, 1); // 8
    manager->AllocateVoice(0, 7, 2); // 9
    // Chains come back in table order; voice 7 ends with 9 records, but only 5 are returned.
    EXPECT_EQ(Chains(*manager, 7), (std::vector<int>{5, 6, 9}));
    for (int sub = 3; sub < 9; ++sub)
        manager->AllocateVoice(0, 7, sub);
    EXPECT_EQ(Chains(*manager, 7).size(), 5u);
    EXPECT_TRUE(Chains(*manager, 99).empty());
}

TEST(VoiceManager, DropSubIndexesClearsKeysOfFreeAndReleasedRecordsOnly)
{
    auto manager = MakeManager();
    for (int sub = 0; sub < 5; ++sub)
        manager->AllocateVoice(40 + sub, 1, sub); // chains 5..9
    manager->MarkReleased(7);                     // sub-index 2, released
    manager->MarkReleased(9);                     // sub-index 4, released
    // The released records with sub-indexes 2 and 4 lose their sub-index, voice ID and value but
    // keep their released state; active records keep their sub-indexes.
    manager->DropSubIndexes(2);
    EXPECT_EQ(manager->GetRecord(7)->mSubIndex, -1);
    EXPECT_EQ(manager->GetRecord(7)->mVoiceId, -1);
    EXPECT_EQ(manager->GetRecord(7)->mValue, -1);
    EXPECT_EQ(manager->GetRecord(7)->mState, vs_released);
    EXPECT_EQ(manager->GetRecord(9)->mSubIndex, -1);
    EXPECT_EQ(manager->GetRecord(8)->mSubIndex, 3); // active: kept
    EXPECT_EQ(manager->GetRecord(6)->mSubIndex, 1);
}

TEST(VoiceManager, RecordOperationsIgnoreChainsWithoutARecord)
{
    auto manager = MakeManager();
    manager->AllocateVoice(0, 1, 0);
    // These chains fall outside 5 to 24 and have no record, so freeing and releasing them changes
    // nothing.
    for (int chain : {-1, 0, 3, 4, 25, 1000})
    {
        manager->FreeVoice(chain);
        manager->MarkReleased(chain);
        EXPECT_FALSE(manager->IsVoiceActive(chain));
        EXPECT_EQ(manager->GetRecord(chain), nullptr);
    }
    EXPECT_TRUE(manager->IsVoiceActive(5));
    // The one real allocation survives the ignored calls.
    EXPECT_EQ(manager->GetVoiceCounts(), (20 << 16) | 1);

    // No table at all (never set up): nothing happens either.
    std::unique_ptr<CVoiceManager> bare(CreateVoiceManager(0));
    bare->FreeVoice(5);
    bare->MarkReleased(5);
    EXPECT_FALSE(bare->IsVoiceActive(5));
    EXPECT_EQ(bare->AllocateVoice(0, 1, 0), 0);
    EXPECT_EQ(bare->GetVoiceCounts(), 0);
}

TEST(VoiceManager, UnmanagedNeverHandsOutAChain)
{
    auto manager = MakeManager(1);
    // The unmanaged kind still has 20 records, yet it allocates chain 0 and never counts one as
    // active.
    EXPECT_EQ(manager->GetNumRecords(), 20);
    EXPECT_EQ(manager->AllocateVoice(0, 1, 0), 0);
    EXPECT_TRUE(Chains(*manager, -1).empty());
    EXPECT_EQ(manager->GetVoiceCounts(), 20 << 16);
}

TEST(DynamicChainPool, CreatesTwentyDisabledChainsAndReplacesThem)
{
    CDynamicChainPool pool;
    EXPECT_EQ(pool.GetChain(5), nullptr);
    ASSERT_TRUE(pool.Create());
    EXPECT_EQ(pool.GetCount(), 20);
    for (int index = 5; index < 25; ++index)
    {
        ASSERT_NE(pool.GetChain(index), nullptr);
        EXPECT_EQ(pool.GetChain(index)->GetIndex(), index);
        EXPECT_FALSE(pool.GetChain(index)->IsEnabled());
    }
    EXPECT_EQ(pool.GetChain(4), nullptr);
    EXPECT_EQ(pool.GetChain(25), nullptr);
    // Creating again replaces the chains and keeps the count at 20.
    ASSERT_TRUE(pool.Create());
    EXPECT_EQ(pool.GetCount(), 20);
    pool.Destroy();
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_EQ(pool.GetChain(5), nullptr);
}

TEST(VoiceManager, ResetOfChainsWithoutRecordsStillDisablesThem)
{
    // An unmanaged manager installed after the chains were created has no table.
    CAudioStream stream;
    // The chains exist before the unmanaged manager is installed, so that manager has no table.
    ASSERT_TRUE(stream.CreateVoiceChains());
    stream.UseUnmanagedVoices();
    // This event enables chain 5 directly, bypassing voice allocation.
    CEvent enable = MakeEvent();
    enable.mType = et_setChainEnabled;
    enable.mChainType = 5;
    enable.mIntValue = 1;
    ASSERT_TRUE(stream.ApplyEventNow(enable));
    stream.SetGraphReady();
    stream.ResetVoices();
    // The test checks only after a processed block, with null buffers of 16 frames, that the reset
    // disabled chain 5.
    stream.ProcessBlock(nullptr, nullptr, 16, false);
    EXPECT_FALSE(stream.GetChain(5)->IsEnabled());
    // Without a table, the packed counts are 0.
    EXPECT_EQ(stream.GetVoiceCounts(), 0);
}
