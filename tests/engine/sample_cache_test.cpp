/*
 * Tests the sample cache against a counting source. The areas covered are registration of
 * descriptors into ids, loading fixed-size blocks with guard frames, sharing blocks by reference
 * count, reuse of the least recently touched free block once ten blocks exist, retries of failed
 * loads once per clock tick, the maintenance tasks, the worker thread and the text dump. Each test
 * builds its own cache and registers descriptors. Tests that expect loads attach a source with
 * SetStreamCallback before acquiring blocks. Touch times are set by hand, so eviction order
 * follows the test's numbers rather than timing.
 */
#include "engine/sample/kzf_samplecache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Frames per block: 1 << 18 = 262144. Block n starts at frame n * kBlock, and the expected starts,
// ends and requests below are written in these units.
constexpr int kBlock = 1 << 18;

// A sample source whose sound frame k holds k + 1; it records every request.
class CountingSource : public IStreamCallback
{
public:
    // One ReadSamples request as the cache issued it, kept so tests can check which frames were
    // asked for and how many.
    struct Call
    {
        int sampleId, first, count;
    };

    // Writes first + i + 1 so each buffer cell shows which frame landed in it (a cell holding 0
    // had no frame). When mFail is set it writes zeros and returns false, which the tests expect
    // to leave the block unloaded.
    bool ReadSamples(int sampleId, const CSampleDescriptor*, int first, int count, float* dest) override
    {
        mCalls.push_back({sampleId, first, count});
        for (int i = 0; i < count; ++i)
            dest[i] = mFail ? 0.0f : static_cast<float>(first + i + 1);
        return !mFail;
    }

    std::vector<Call> mCalls;
    bool mFail = false;
};

// Builds a valid file descriptor; snprintf cuts a path longer than mPath and always ends it with a
// terminator.
CSampleDescriptor File(const char* path, int length)
{
    CSampleDescriptor d;
    d.mValid = 1;
    d.mKind = sk_waveFile;
    d.mLength = length;
    std::snprintf(d.mPath, sizeof d.mPath, "%s", path);
    return d;
}

// Builds a valid resource descriptor that is identified by its id rather than a path.
CSampleDescriptor Resource(int id, int length)
{
    CSampleDescriptor d;
    d.mValid = 1;
    d.mKind = sk_resource;
    d.mLength = length;
    d.mResourceId = id;
    return d;
}
} // namespace

// Ids are expected to start at 1 in registration order. A null descriptor gives 0, a repeated path
// or resource id gives back its existing id, and an unregistered sound keeps its id until it is
// purged.
TEST(SampleCache, RegistrationGivesOneIdPerSound)
{
    CSampleCache cache;
    const CSampleDescriptor a = File("/sounds/a.wav", 10);
    const CSampleDescriptor b = File("/sounds/b.wav", 20);
    const CSampleDescriptor upper = File("/sounds/A.wav", 30);
    const CSampleDescriptor r7 = Resource(7, 40);

    EXPECT_EQ(cache.RegisterSample(nullptr), 0);
    EXPECT_EQ(cache.RegisterSample(&a), 1);
    EXPECT_EQ(cache.RegisterSample(&b), 2);
    EXPECT_EQ(cache.RegisterSample(&a), 1);
    EXPECT_EQ(cache.RegisterSample(&upper), 3); // paths compare case-sensitively
    EXPECT_EQ(cache.RegisterSample(&r7), 4);
    EXPECT_EQ(cache.RegisterSample(&r7), 4);
    CSampleDescriptor fileLikeResource = File("", 50); // a path whose bytes spell resource id 7
    // The path now holds the bytes of r7's id, and the descriptor still gets a new id (5), so a
    // file is not matched to a resource through those bytes.
    std::memcpy(fileLikeResource.mPath, &r7.mResourceId, sizeof r7.mResourceId);
    EXPECT_EQ(cache.RegisterSample(&fileLikeResource), 5);
    cache.UnregisterSample(2);
    EXPECT_EQ(cache.RegisterSample(&b), 2); // still known while not purged

    ASSERT_NE(cache.GetDescriptor(2), nullptr);
    EXPECT_EQ(cache.GetDescriptor(2)->mLength, 20);
    EXPECT_STREQ(cache.GetDescriptor(2)->mPath, "/sounds/b.wav");
    EXPECT_EQ(cache.GetDescriptor(4)->mResourceId, 7);
    // Id 6 was never handed out, so it has neither a descriptor nor a block.
    EXPECT_EQ(cache.GetDescriptor(6), nullptr);
    EXPECT_EQ(cache.AcquireBlock(6, 0), nullptr);
}

// Checks each block's bounds, the single source request and the whole buffer. A block reads up to
// 8 guard frames on each side where the sound has them, and the first frame of a block's range
// lands at buffer index 8.
TEST(SampleCache, BlocksHoldTheSoundBetweenGuardSamples)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor shortSound = File("short", 100);
    const CSampleDescriptor longSound = File("long", kBlock + 20);
    const int s = cache.RegisterSample(&shortSound);
    const int l = cache.RegisterSample(&longSound);

    struct Case
    {
        int sampleId, blockIndex;
        float start, end, guard;
        int first, count; // the request to the source
        int bufferFrom;   // buffer index of the first frame read
    };
    // Short sound: frames 0..99 fill indices 8..107, with no guard on either side. Long block 0:
    // frames 0..262151 (the block plus 8 after it, count 262152), with no guard before it. Long
    // block 1: it starts 8 frames early at 262136 and reads its 20 frames plus the 8 before, so
    // count is 28 from index 0 and GetGuard reports 8.
    const Case cases[] = {
        {s, 0, 0.0f, 100.0f, 0.0f, 0, 100, 8},
        {l, 0, 0.0f, 262144.0f, 0.0f, 0, 262152, 8},
        {l, 1, 262144.0f, 262164.0f, 8.0f, 262136, 28, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blockIndex);
        source.mCalls.clear();
        CSampleBlock* block = cache.AcquireBlock(c.sampleId, c.blockIndex);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetStart(), c.start);
        EXPECT_EQ(block->GetEnd(), c.end);
        EXPECT_EQ(block->GetGuard(), c.guard);
        ASSERT_EQ(source.mCalls.size(), 1u);
        EXPECT_EQ(source.mCalls[0].sampleId, c.sampleId);
        EXPECT_EQ(source.mCalls[0].first, c.first);
        EXPECT_EQ(source.mCalls[0].count, c.count);
        const float* buffer = block->GetBuffer();
        const int last = c.bufferFrom + c.count;
        for (int i = 0; i < CSampleBlock::kBufferLength; ++i)
        {
            // Frame first + j is stored at index bufferFrom + j with value first + j + 1. Every
            // other cell must read 0, including cells past the sound's end.
            const float expected = i >= c.bufferFrom && i < last ? c.first + (i - c.bufferFrom) + 1 : 0.0f;
            ASSERT_EQ(buffer[i], expected) << "buffer index " << i;
        }
        block->Release();
    }
}

TEST(SampleCache, ReadersShareABlockByReference)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor d = File("x", 3 * kBlock);
    const int id = cache.RegisterSample(&d);

    CSampleBlock* first = cache.AcquireBlock(id, 1);
    CSampleBlock* second = cache.AcquireBlock(id, 1);
    EXPECT_EQ(first, second);
    // Both acquires return one block with count 2, and the source saw a single request.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(source.mCalls.size(), 1u); // loaded once
    CSampleBlock* other = cache.AcquireBlock(id, 2);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.GetBlockCount(), 2);
    first->Release();
    second->Release();
    // A count of 0 does not drop the block; it stays listed under (id, 1).
    EXPECT_EQ(first->GetRefCount(), 0);
    EXPECT_EQ(cache.AcquireBlock(id, 1), first); // pooled, not loaded again
    EXPECT_EQ(source.mCalls.size(), 2u);
}

// Twenty ticks take the clock from 1 to 21. Ten free blocks of sound a get hand-set touch times.
// An uncached block of b then takes the free block with the smallest touch, reloads it for b and
// stamps it with clock 21.
TEST(SampleCache, FullCacheReusesTheLeastRecentlyTouchedBlock)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor a = File("a", 20 * kBlock);
    const CSampleDescriptor b = File("b", 20 * kBlock);
    const int idA = cache.RegisterSample(&a);
    const int idB = cache.RegisterSample(&b);
    for (int i = 0; i < 20; ++i)
        cache.Tick();
    ASSERT_EQ(cache.GetClock(), 21);

    std::vector<CSampleBlock*> blocks;
    // The smallest touch is 3 at index 1, and the next smallest is 4 at index 6; these pick the
    // two reuses below.
    const int64_t touches[10] = {5, 3, 9, 12, 7, 20, 4, 18, 6, 15};
    for (int i = 0; i < 10; ++i)
    {
        blocks.push_back(cache.AcquireBlock(idA, i));
        blocks.back()->Release();
        blocks.back()->Touch(touches[i]);
    }
    ASSERT_EQ(cache.GetBlockCount(), 10);

    CSampleBlock* reused = cache.AcquireBlock(idB, 4);
    EXPECT_EQ(reused, blocks[1]); // touched at 3
    EXPECT_EQ(cache.GetBlockCount(), 10);
    EXPECT_EQ(reused->GetSampleId(), idB);
    EXPECT_EQ(reused->GetBlockIndex(), 4);
    EXPECT_EQ(reused->GetStart(), 4.0f * kBlock);
    EXPECT_EQ(reused->GetLastTouch(), 21);
    EXPECT_EQ(source.mCalls.back().sampleId, idB);
    // The request starts 8 frames before block 4, at its leading guard.
    EXPECT_EQ(source.mCalls.back().first, 4 * kBlock - 8);

    // The block that held (a, 1) no longer answers for it: asking again reuses the next oldest (4).
    reused->Release();
    CSampleBlock* again = cache.AcquireBlock(idA, 1);
    EXPECT_EQ(again, blocks[6]);
    EXPECT_EQ(again->GetBlockIndex(), 1);
    // After the reload, index 8 holds frame kBlock, whose value is kBlock + 1.
    EXPECT_EQ(again->GetBuffer()[8], 1.0f * kBlock + 1);
    again->Release();
}

TEST(SampleCache, BlockTouchedNowIsNotTheLeastRecentlyTouched)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor a = File("a", 20 * kBlock);
    const int id = cache.RegisterSample(&a);
    // Two ticks set the clock to 3, so block 5's touch equals the current clock.
    cache.Tick();
    cache.Tick();

    std::vector<CSampleBlock*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(cache.AcquireBlock(id, i));
    // Only blocks 0 and 5 are free: block 0 was never touched, block 5 is touched at the current clock.
    // Neither qualifies as least recently touched, so the first free block in map order is taken.
    blocks[0]->Release();
    blocks[0]->Touch(0);
    blocks[5]->Release();
    blocks[5]->Touch(cache.GetClock());
    EXPECT_EQ(cache.AcquireBlock(id, 12), blocks[0]);

    // Blocks 0 and 5 were released above; this releases the others that are still held.
    for (int i = 1; i < 10; ++i)
        if (i != 5)
            blocks[i]->Release();
}

// Eleven blocks are held at once, which is more than the ten at which reuse starts. With no block
// free, each acquire is expected to add a new block, so all eleven are distinct.
TEST(SampleCache, LimitIsSoftWhenEveryBlockIsReferenced)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor a = File("a", 20 * kBlock);
    const int id = cache.RegisterSample(&a);
    std::vector<CSampleBlock*> held;
    for (int i = 0; i < 11; ++i)
        held.push_back(cache.AcquireBlock(id, i));
    EXPECT_EQ(cache.GetBlockCount(), 11);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < i; ++j)
            ASSERT_NE(held[i], held[j]);
    for (CSampleBlock* b : held)
        b->Release();
}

// The three preallocated blocks count before any sound exists. The first three acquires use them,
// and only the fourth adds a block.
TEST(SampleCache, PreallocatedBlocksAreUsedFirst)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    cache.PreallocateBlocks(3);
    EXPECT_EQ(cache.GetBlockCount(), 3);
    const CSampleDescriptor a = File("a", 20 * kBlock);
    const int id = cache.RegisterSample(&a);
    for (int i = 0; i < 4; ++i)
        cache.AcquireBlock(id, i)->Release();
    EXPECT_EQ(cache.GetBlockCount(), 4);
}

// Without a source the acquire still returns a block: unloaded, zero-filled, with bounds 0. A
// later load is tried only after a Tick, so each source change waits for the next tick before it
// is asked.
TEST(SampleCache, UnloadedBlocksReadZerosAndLoadOnALaterAcquire)
{
    CountingSource source;
    CSampleCache cache;
    const CSampleDescriptor a = File("a", 50);
    const int id = cache.RegisterSample(&a);

    // No sample source yet, then a source that fails, then one that works.
    CSampleBlock* block = cache.AcquireBlock(id, 0);
    ASSERT_NE(block, nullptr);
    const auto expectEmpty = [&](CSampleBlock* b)
    {
        EXPECT_FALSE(b->IsLoaded());
        EXPECT_EQ(b->GetStart(), 0.0f);
        EXPECT_EQ(b->GetEnd(), 0.0f);
        EXPECT_EQ(b->GetGuard(), 0.0f);
        for (int i = 0; i < CSampleBlock::kBufferLength; ++i)
            ASSERT_EQ(b->GetBuffer()[i], 0.0f) << i;
    };
    expectEmpty(block);
    block->Release();

    // Loads are tried again at most once per clock tick.
    source.mFail = true;
    cache.SetStreamCallback(&source);
    // Same clock as the first attempt: no request reaches the source.
    EXPECT_EQ(cache.AcquireBlock(id, 0), block);
    EXPECT_TRUE(source.mCalls.empty());
    block->Release();
    cache.Tick();
    EXPECT_EQ(cache.AcquireBlock(id, 0), block);
    EXPECT_EQ(source.mCalls.size(), 1u);
    expectEmpty(block);
    block->Release();

    source.mFail = false;
    EXPECT_EQ(cache.AcquireBlock(id, 0), block);
    EXPECT_EQ(source.mCalls.size(), 1u);
    block->Release();
    cache.Tick();
    EXPECT_EQ(cache.AcquireBlock(id, 0), block);
    EXPECT_EQ(source.mCalls.size(), 2u);
    EXPECT_TRUE(block->IsLoaded());
    EXPECT_EQ(block->GetEnd(), 50.0f);
    // Frame 49 sits at index 8 + 49 and holds 49 + 1.
    EXPECT_EQ(block->GetBuffer()[8 + 49], 50.0f);
    block->Release();

    // A negative block index yields null.
    EXPECT_EQ(cache.AcquireBlock(id, -1), nullptr);
}

TEST(SampleCache, ClockStartsAtOneAndTicks)
{
    CSampleCache cache;
    EXPECT_EQ(cache.GetClock(), 1);
    cache.Tick();
    cache.Tick();
    EXPECT_EQ(cache.GetClock(), 3);
}

// Calls each maintenance task directly on one cache rather than through a worker, checking block
// counts and source requests after each.
TEST(SampleCacheMaintenance, TasksPrefetchEvictAndPurge)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor a = File("a", 30 * kBlock);
    const CSampleDescriptor b = File("b", 10);
    const int idA = cache.RegisterSample(&a);
    const int idB = cache.RegisterSample(&b);

    // A referenced block gets its successor loaded and pooled.
    CSampleBlock* held = cache.AcquireBlock(idA, 0);
    // The held block 0 gets block 1 prefetched, with its request at kBlock - 8.
    cache.PrefetchReferenced();
    ASSERT_EQ(cache.GetBlockCount(), 2);
    EXPECT_EQ(source.mCalls.back().first, kBlock - 8);

    // Under the limit, the most recently touched block gets its successor too.
    cache.Tick();
    CSampleBlock* recent = cache.AcquireBlock(idA, 5);
    recent->Release();
    recent->Touch(cache.GetClock());
    // Block 5 carries the current clock, so block 6 is prefetched and the count rises to 4 (blocks
    // 0, 1, 5, 6).
    cache.PrefetchMostRecent();
    EXPECT_EQ(source.mCalls.back().first, 6 * kBlock - 8);
    EXPECT_EQ(cache.GetBlockCount(), 4);

    // Over the limit, the oldest touched free block goes.
    std::vector<CSampleBlock*> extra;
    // Of the eleven held acquires, three reuse the free blocks 1, 5 and 6, and eight add new
    // blocks, taking the count from 4 to 12.
    for (int i = 10; i < 21; ++i)
        extra.push_back(cache.AcquireBlock(idA, i));
    ASSERT_EQ(cache.GetBlockCount(), 12); // three free blocks were reused, then the limit gave way
    cache.Tick();
    for (CSampleBlock* e : extra)
    {
        e->Release();
        // extra[3] is block 13 and gets touch 1, older than the 2 given to every other block.
        e->Touch(e == extra[3] ? 1 : 2);
    }
    // The free block with the oldest touch (block 13) goes, so the count drops to 11 and the dump
    // no longer lists it.
    cache.EvictOne();
    EXPECT_EQ(cache.GetBlockCount(), 11);
    EXPECT_EQ(cache.DebugDump().find("block:13 "), std::string::npos);
    EXPECT_NE(cache.DebugDump().find("block:14 "), std::string::npos);

    // An unregistered sound whose blocks are free loses its entry.
    CSampleBlock* bBlock = cache.AcquireBlock(idB, 0);
    bBlock->Release();
    // Both sounds are unregistered. The purge removes b, whose only block is free, and keeps a
    // while block 0 is still held.
    cache.UnregisterSample(idB);
    cache.UnregisterSample(idA);
    cache.PurgeUnregistered();
    EXPECT_EQ(cache.GetDescriptor(idB), nullptr);
    EXPECT_NE(cache.GetDescriptor(idA), nullptr); // block 0 is still held
    held->Release();
}

// The routine adds the argument's value to a counter and yields. The test waits for at least three
// runs, stops the worker and checks that the counter stays put for 10 ms.
TEST(SampleCacheMaintenance, WorkerRunsItsRoutineUntilStopped)
{
    CWorkerThread worker;
    EXPECT_EQ(worker.GetState(), CWorkerThread::ws_stopped);
    worker.Stop(); // stopping a stopped worker returns at once

    // The counter is static so the captureless lambda can reach it.
    static std::atomic<int> runs{0};
    worker.SetRoutine(
        [](void* argument)
        {
            runs.fetch_add(*static_cast<int*>(argument));
            std::this_thread::yield();
        });
    int step = 1;
    worker.SetArgument(&step);
    worker.Start();
    while (runs.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.Stop();
    EXPECT_EQ(worker.GetState(), CWorkerThread::ws_stopped);
    const int after = runs.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(runs.load(), after);
}

// Block 1 of a 300000-frame sound spans 262144 up to the sound's end. Its touch and load times
// both equal clock 2 after one tick.
TEST(SampleCache, DebugDumpListsSoundsAndBlocks)
{
    CountingSource source;
    CSampleCache cache;
    cache.SetStreamCallback(&source);
    const CSampleDescriptor f = File("/tmp/a.wav", 300000);
    const CSampleDescriptor r = Resource(9, 12);
    const int id = cache.RegisterSample(&f);
    cache.RegisterSample(&r);
    cache.Tick();
    CSampleBlock* block = cache.AcquireBlock(id, 1);
    EXPECT_EQ(cache.DebugDump(), "\tid:1 len:300000 file:/tmp/a.wav\n"
                                 "\tid:2 len:12 res:9\n"
                                 "  sampleid:1 block:1 start:262144 end:300000 touch:2 load:2 ref:1\n");
    block->Release();
}
