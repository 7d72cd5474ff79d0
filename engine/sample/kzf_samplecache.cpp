/*
 * Keeps the registered sounds and a pool of fixed-size sample blocks in two maps, both guarded by
 * one recursive lock, and hands blocks to readers with a reference added. AcquireBlock looks a
 * block up by sound id and block index. When it finds none, it takes one through ObtainBlock: a
 * parked block, an unreferenced block with the oldest touch once at the limit, or a new one.
 * LoadBlock then fills that block from the stream callback. The touch clock, advanced by Tick,
 * orders eviction and retries, and WorkerCycle purges, evicts and prefetches, each task under the
 * same lock. CWorkerThread repeats that routine until Stop.
 */
#include "engine/sample/kzf_samplecache.h"

#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;

void Pause()
{
    // Runs between maintenance tasks, outside the lock, because each task takes and drops the lock
    // itself; this leaves gaps in which readers can acquire blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

CWorkerThread::~CWorkerThread()
{
    Stop();
}

void CWorkerThread::Start()
{
    if (mState.load() != ws_stopped || !mRoutine)
        return;
    // A thread that has already finished must still be joined before mThread is assigned again,
    // because assigning to a joinable std::thread terminates the program.
    if (mThread.joinable())
        mThread.join();
    mState.store(ws_running);
    // The routine and argument are copied, so SetRoutine or SetArgument calls made during the run
    // do not affect the running thread.
    mRunRoutine = mRoutine;
    mRunArgument = mArgument;
    try
    {
        mThread = std::thread(
            [this]
            {
                // The state is checked only between runs, so a stop request takes effect after the
                // current cycle returns; the thread itself then stores ws_stopped, which is what
                // Stop waits for.
                while (mState.load() == ws_running)
                    mRunRoutine(mRunArgument);
                mState.store(ws_stopped);
            });
    }
    catch (...)
    {
        // If the thread cannot be created, the state goes back to stopped, so Start can be tried
        // again.
        mState.store(ws_stopped);
    }
}

void CWorkerThread::Stop()
{
    if (mState.load() != ws_stopped)
    {
        mState.store(ws_stopRequested);
        // This wait can last a whole cycle, because the thread reports ws_stopped only after its
        // routine has returned.
        while (mState.load() != ws_stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (mThread.joinable())
        mThread.join();
}

CSampleCache::CSampleCache(CAudioStream* owner) : mStream(owner)
{
    mWorker.SetRoutine(&CSampleCache::WorkerCycle);
    mWorker.SetArgument(this);
}

CSampleCache::~CSampleCache()
{
    {
        Guard lock(mLock);
        // Both maps are emptied under the lock before the worker is stopped, so a cycle that is
        // still running finds nothing to work on.
        mSamples.clear();
        mBlocks.clear();
    }
    mWorker.Stop();
}

void CSampleCache::SetStream(CAudioStream* owner)
{
    mStream = owner;
}

int CSampleCache::RegisterSample(const CSampleDescriptor* descriptor)
{
    if (!descriptor)
        return 0;
    Guard lock(mLock);
    // Linear search for a descriptor that is already registered. Entries marked unregistered but
    // not yet purged also match, and their existing id is returned.
    for (const auto& item : mSamples)
    {
        const CSampleDescriptor& known = item.second->mDescriptor;
        // A file and a resource are never the same sound, even when their bytes happen to match.
        if ((known.mKind == sk_waveFile) != (descriptor->mKind == sk_waveFile))
            continue;
        // Paths are compared up to kPathLength characters, so a path that fills the whole field
        // without a terminator still compares correctly.
        const bool same = descriptor->mKind == sk_waveFile ? std::strncmp(known.mPath, descriptor->mPath,
                                                                          CSampleDescriptor::kPathLength) == 0
                                                           : known.mResourceId == descriptor->mResourceId;
        if (same)
            return item.first;
    }
    std::unique_ptr<CSampleEntry> entry = MakeUniqueNoThrow<CSampleEntry>();
    if (!entry)
        return 0;
    const int id = mNextSampleId;
    entry->mId = id;
    entry->mDescriptor = *descriptor;
    try
    {
        mSamples.emplace(id, std::move(entry));
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    // The id advances only after the insert succeeds, so a failed allocation uses up no id; with
    // ids 1 and 2 taken, the next new sound gets 3.
    ++mNextSampleId;
    return id;
}

void CSampleCache::UnregisterSample(int id)
{
    bool none = false;
    {
        Guard lock(mLock);
        const auto it = mSamples.find(id);
        if (it != mSamples.end())
            it->second->mUnregistered = true;
        // Marking leaves the entry in the map, so the worker is stopped here only when the map
        // holds no entries at all.
        none = mSamples.empty();
    }
    if (none)
        mWorker.Stop();
}

void CSampleCache::PreallocateBlocks(int n)
{
    Guard lock(mLock);
    for (int i = 0; i < n; ++i)
    {
        std::unique_ptr<CSampleBlock> block = MakeUniqueNoThrow<CSampleBlock>();
        if (!block)
            return;
        try
        {
            // Every parked block shares kParkedKey, which the multimap allows; if an allocation
            // fails, the loop stops and keeps the blocks already made.
            mBlocks.emplace(kParkedKey, std::move(block));
        }
        catch (const std::bad_alloc&)
        {
            return;
        }
    }
}

const CSampleDescriptor* CSampleCache::GetDescriptor(int id)
{
    Guard lock(mLock);
    const auto it = mSamples.find(id);
    return it == mSamples.end() ? nullptr : &it->second->mDescriptor;
}

CSampleBlock* CSampleCache::AcquireBlock(int sampleId, int blockIndex)
{
    if (blockIndex < 0)
        return nullptr;
    Guard lock(mLock);
    const auto entry = mSamples.find(sampleId);
    if (entry == mSamples.end())
        return nullptr;
    const CSampleDescriptor& descriptor = entry->second->mDescriptor;

    // Every block of this sound, with the index matched by a linear scan within that range.
    const auto range = mBlocks.equal_range(sampleId);
    for (auto it = range.first; it != range.second; ++it)
    {
        CSampleBlock* block = it->second.get();
        if (block->GetBlockIndex() != blockIndex)
            continue;
        // A block whose load failed is loaded again, so a sound that appears later is picked up; at most
        // once per clock tick, since a reader asks again for every sample it cannot read.
        if (!block->IsLoaded() && mStreamCallback && block->GetLoadAttempt() < mClock)
            LoadBlock(block, sampleId, descriptor, blockIndex);
        // The reference is added while the cache lock is still held, so eviction, which skips
        // referenced blocks, cannot take this block between the lookup and the return.
        block->AddRef();
        return block;
    }

    // ObtainBlock returns the block with its own lock held; that lock is kept through loading and
    // the new reference and is released here.
    CSampleBlock* block = ObtainBlock(sampleId, blockIndex);
    if (!block)
        return nullptr;
    LoadBlock(block, sampleId, descriptor, blockIndex);
    block->AddRef();
    block->Unlock();
    return block;
}

void CSampleCache::LoadBlock(CSampleBlock* block, int sampleId, const CSampleDescriptor& descriptor,
                             int blockIndex)
{
    // The attempt is stamped first, so a failed load is tried again only after Tick has advanced
    // mClock past this value.
    block->SetLoadAttempt(mClock);
    float* buffer = block->GetBuffer();
    constexpr int kGuard = CSampleBlock::kGuardSamples;
    constexpr int kLength = CSampleBlock::kBufferLength;
    if (!mStreamCallback)
    {
        std::fill(buffer, buffer + kLength, 0.0f);
        block->SetRange(0.0f, 0.0f, 0.0f);
        block->SetLoaded(false);
        return;
    }
    // With the default 2^18 block and a sound of 300000 samples, block 1 gives start 262144, n
    // 37856, end 300000, before 8 and after 0. It reads 37864 samples from 262136 into buffer[0],
    // and everything from buffer[37872] on is zeroed. Block 0 of the same sound gives before 0 and
    // after 8, so its 8 leading floats are zeros.
    const int64_t length = std::max<int64_t>(descriptor.mLength, 0);
    const int64_t start = static_cast<int64_t>(blockIndex) * CSampleBlock::kBlockSamples;
    const int64_t n = std::clamp<int64_t>(length - start, 0, CSampleBlock::kBlockSamples);
    const int64_t end = start + n;
    const int64_t before = std::min<int64_t>(start, kGuard);
    const int64_t after = std::clamp<int64_t>(length - end, 0, kGuard);

    // Only the guard slots that the sound cannot fill are zeroed, so interpolation near the
    // sound's first or last sample reads silence.
    std::fill(buffer, buffer + (kGuard - before), 0.0f);
    std::fill(buffer + kGuard + n + after, buffer + kLength, 0.0f);
    // The range is stored before the read and cleared again if the read fails.
    block->SetRange(static_cast<float>(start), static_cast<float>(end), static_cast<float>(before));
    const int count = static_cast<int>(before + n + after);
    bool loaded = true;
    // With count 0 (block 0 of an empty sound), the fills above have zeroed the whole buffer, and
    // the block counts as loaded.
    if (count > 0 && start - before <= INT32_MAX)
        loaded = mStreamCallback->ReadSamples(sampleId, &descriptor, static_cast<int>(start - before), count,
                                              buffer + (kGuard - before));
    if (!loaded)
    {
        // After a failed read the buffer is all zeros and the range is empty, so ReadInBlock finds
        // no position inside this block and returns 0.
        std::fill(buffer, buffer + kLength, 0.0f);
        block->SetRange(0.0f, 0.0f, 0.0f);
    }
    block->SetLoaded(loaded);
}

void CSampleCache::Rekey(BlockMap::iterator it, int sampleId)
{
    if (it->first == sampleId)
        return;
    // Re-keying moves the map node itself: no allocation on the audio thread.
    auto node = mBlocks.extract(it);
    node.key() = sampleId;
    mBlocks.insert(std::move(node));
}

CSampleBlock* CSampleCache::ObtainBlock(int sampleId, int blockIndex)
{
    BlockMap::iterator chosen = mBlocks.end();
    bool created = false;

    const auto parked = mBlocks.find(kParkedKey);
    if (parked != mBlocks.end())
    {
        // A parked block is always taken first, whatever the block count.
        chosen = parked;
    }
    else if (static_cast<int>(mBlocks.size()) >= mBlockLimit)
    {
        // Starting at mClock skips blocks touched at the current tick, and touch 0 (never touched)
        // is skipped as well. With mClock 50 and unreferenced touches of 12, 30 and 0, the block
        // touched at 12 is chosen.
        int64_t oldest = mClock;
        for (auto it = mBlocks.begin(); it != mBlocks.end(); ++it)
        {
            CSampleBlock* block = it->second.get();
            const int64_t touch = block->GetLastTouch();
            if (block->GetRefCount() == 0 && touch != 0 && touch < oldest)
            {
                oldest = touch;
                chosen = it;
            }
        }
        if (chosen == mBlocks.end())
            chosen = std::find_if(mBlocks.begin(), mBlocks.end(),
                                  [](const auto& item) { return item.second->GetRefCount() == 0; });
    }
    // Below the limit, or when every block is referenced, a new block is made; this is the only
    // way the count goes past mBlockLimit.
    if (chosen == mBlocks.end())
    {
        std::unique_ptr<CSampleBlock> made = MakeUniqueNoThrow<CSampleBlock>();
        if (!made)
            return nullptr;
        try
        {
            chosen = mBlocks.emplace(sampleId, std::move(made));
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        created = true;
    }

    CSampleBlock* block = chosen->second.get();
    const int oldKey = chosen->first;
    block->Lock();
    if (!block->Assign(sampleId, blockIndex, mClock))
    {
        // Only a block made in this call is removed; a reused block stays in the map under its old
        // key with its old contents.
        block->Unlock();
        if (created)
            mBlocks.erase(chosen);
        return nullptr;
    }
    // A nonzero touch at the current clock makes the block a later candidate for age-based
    // eviction.
    block->Touch(mClock);
    if (oldKey != sampleId)
        Rekey(chosen, sampleId);
    return block;
}

int64_t CSampleCache::GetClock()
{
    Guard lock(mLock);
    return mClock;
}

void CSampleCache::Tick()
{
    Guard lock(mLock);
    ++mClock;
}

int CSampleCache::GetBlockCount()
{
    Guard lock(mLock);
    return static_cast<int>(mBlocks.size());
}

std::string CSampleCache::DebugDump()
{
    Guard lock(mLock);
    std::string text;
    for (const auto& item : mSamples)
    {
        const CSampleDescriptor& d = item.second->mDescriptor;
        // snprintf truncates a line that is too long to the buffer, so long paths shorten the dump
        // instead of overrunning it.
        char line[1024];
        if (d.mKind == sk_waveFile)
            std::snprintf(line, sizeof line, "\tid:%i len:%i file:%.*s\n", item.first, d.mLength,
                          CSampleDescriptor::kPathLength, d.mPath);
        else
            std::snprintf(line, sizeof line, "\tid:%i len:%i res:%i\n", item.first, d.mLength, d.mResourceId);
        text += line;
    }
    for (const auto& item : mBlocks)
    {
        CSampleBlock* b = item.second.get();
        char line[128];
        std::snprintf(line, sizeof line,
                      "  sampleid:%i block:%i start:%i end:%i touch:%" PRId64 " load:%" PRId64 " ref:%i\n",
                      item.first, b->GetBlockIndex(), static_cast<int>(b->GetStart()),
                      static_cast<int>(b->GetEnd()), b->GetLastTouch(), b->GetLoadTime(), b->GetRefCount());
        text += line;
    }
    return text;
}

void CSampleCache::WorkerCycle(void* argument)
{
    auto* cache = static_cast<CSampleCache*>(argument);
    // The tasks take the lock one at a time, so the pauses between them run unlocked.
    cache->PurgeUnregistered();
    Pause();
    cache->EvictOne();
    Pause();
    cache->PurgeStale();
    Pause();
    cache->PrefetchReferenced();
    Pause();
    cache->PrefetchMostRecent();
    Pause();
}

void CSampleCache::PurgeUnregistered()
{
    Guard lock(mLock);
    // Unreferenced blocks of unregistered sounds are deleted only when more sounds are registered
    // than the block limit; otherwise they stay until eviction or PurgeStale removes them.
    const bool deleteBlocks = static_cast<int>(mSamples.size()) > mBlockLimit;
    for (auto entry = mSamples.begin(); entry != mSamples.end();)
    {
        if (!entry->second->mUnregistered)
        {
            ++entry;
            continue;
        }
        bool referenced = false;
        const auto range = mBlocks.equal_range(entry->first);
        for (auto it = range.first; it != range.second;)
        {
            if (it->second->GetRefCount() > 0)
            {
                referenced = true;
                ++it;
            }
            else if (deleteBlocks)
            {
                it = mBlocks.erase(it);
            }
            else
            {
                ++it;
            }
        }
        if (referenced)
        {
            ++entry;
            continue;
        }
        // The entry goes as soon as none of its blocks is referenced, even if its blocks remain in
        // mBlocks.
        entry = mSamples.erase(entry);
    }
}

void CSampleCache::EvictOne()
{
    Guard lock(mLock);
    // At or under the limit nothing is evicted, and at most one block is evicted per cycle.
    if (static_cast<int>(mBlocks.size()) <= mBlockLimit)
        return;
    auto chosen = mBlocks.end();
    // Same choice rule as ObtainBlock: the oldest touch among unreferenced blocks, skipping blocks
    // never touched and blocks touched at the current clock.
    int64_t oldest = mClock;
    for (auto it = mBlocks.begin(); it != mBlocks.end(); ++it)
    {
        const int64_t touch = it->second->GetLastTouch();
        if (it->second->GetRefCount() == 0 && touch != 0 && touch < oldest)
        {
            oldest = touch;
            chosen = it;
        }
    }
    if (chosen == mBlocks.end())
        return;
    mBlocks.erase(chosen);
}

void CSampleCache::PurgeStale()
{
    Guard lock(mLock);
    if (static_cast<int>(mBlocks.size()) <= mBlockLimit)
        return;
    const double rate = GetStreamSampleRate();
    if (!(rate > 0.0))
        return;
    // The period is in clock ticks: 15728640 / (rate / 256). At 48000 Hz that is 15728640 / 187.5,
    // giving 83886 ticks, so an untouched block goes 83886 ticks after loading and a touched one
    // 838860 ticks after its last touch.
    const auto period = static_cast<int64_t>(15728640.0 / (rate * 0.00390625));
    for (auto it = mBlocks.begin(); it != mBlocks.end();)
    {
        CSampleBlock* block = it->second.get();
        const int64_t touch = block->GetLastTouch();
        const bool stale = (touch == 0 && block->GetLoadTime() < mClock - period) ||
                           (touch != 0 && touch < mClock - 10 * period);
        if (block->GetRefCount() == 0 && stale)
        {
            it = mBlocks.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Takes no lock of its own; its callers hold mLock. The -1 for an unknown id fails every GetEnd()
// < length test, so blocks of purged sounds are never prefetched.
int CSampleCache::SoundLength(int sampleId)
{
    const auto it = mSamples.find(sampleId);
    return it == mSamples.end() ? -1 : it->second->mDescriptor.mLength;
}

void CSampleCache::AcquireAndRelease(int sampleId, int blockIndex)
{
    // The reference is dropped at once, so the block is loaded and cached without being pinned.
    if (CSampleBlock* block = AcquireBlock(sampleId, blockIndex))
        block->Release();
}

void CSampleCache::PrefetchReferenced()
{
    Guard lock(mLock);
    // Keys are collected first, because AcquireBlock may insert or re-key nodes of mBlocks while
    // this loop would still be walking it.
    std::vector<std::pair<int, int>> next;
    for (const auto& item : mBlocks)
    {
        CSampleBlock* block = item.second.get();
        if (block->GetRefCount() > 0 && block->GetEnd() < static_cast<float>(SoundLength(item.first)))
            next.emplace_back(item.first, block->GetBlockIndex() + 1);
    }
    for (const auto& key : next)
        AcquireAndRelease(key.first, key.second);
}

void CSampleCache::PrefetchMostRecent()
{
    Guard lock(mLock);
    // Prefetch happens only below the limit, so it never forces an eviction.
    if (static_cast<int>(mBlocks.size()) >= mBlockLimit)
        return;
    const BlockMap::value_type* newest = nullptr;
    int64_t newestTouch = 0;
    for (const auto& item : mBlocks)
    {
        CSampleBlock* block = item.second.get();
        const int64_t touch = block->GetLastTouch();
        // The first block that qualifies is kept unless a later one has a strictly newer touch.
        if ((!newest || touch > newestTouch) && block->GetEnd() < static_cast<float>(SoundLength(item.first)))
        {
            newest = &item;
            newestTouch = touch;
        }
    }
    if (newest)
        AcquireAndRelease(newest->first, newest->second->GetBlockIndex() + 1);
}

double CSampleCache::GetStreamSampleRate() const
{
    // 0 when there is no stream, which makes PurgeStale return without deleting anything.
    return mStream ? mStream->GetSampleRate() : 0.0;
}
