#pragma once

#include "engine/sample/kzf_sampleblock.h"
#include "engine/sample/kzf_streamcallback.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CAudioStream;

/** One registered sound. */
struct CSampleEntry
{
    int mId = 0;
    bool mUnregistered = false;
    CSampleDescriptor mDescriptor;
};

/** Thread record for the cache's maintenance routine. Created stopped; nothing in the system starts
    it. */
class CWorkerThread
{
public:
    using Routine = void (*)(void*);
    enum EState : int
    {
        ws_running = 0,
        ws_stopRequested = 1,
        ws_stopped = 2,
    };

    CWorkerThread() = default;
    /** Stops a running thread. */
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    /** Configures the routine that the thread repeats. Any thread, while stopped. */
    void SetRoutine(Routine routine) { mRoutine = routine; }
    /** Configures the routine's argument. Any thread, while stopped. */
    void SetArgument(void* argument) { mArgument = argument; }
    /** Starts a thread that runs the routine over and over until stopped. Any thread, while stopped. */
    void Start();
    /** Asks the thread to stop and waits (polling every 5 ms) until it has. Any thread but the worker. */
    void Stop();
    /** The state (ws_ names). */
    int GetState() const { return mState.load(); }

private:
    std::thread mThread;
    std::atomic<int> mState{ws_stopped};
    Routine mRunRoutine = nullptr;
    void* mRunArgument = nullptr;
    Routine mRoutine = nullptr;
    void* mArgument = nullptr;
};

/** Streams registered sounds into blocks of 2^18 float samples that readers share by reference count.
    Blocks load synchronously in the call that first asks for them, on the asking thread. Once the
    cache holds mBlockLimit blocks, unreferenced ones are reused least recently touched first; the limit
    is soft (exceeded only while every block is referenced). Lock order: cache lock, then block lock. */
class CSampleCache
{
public:
    static constexpr int kDefaultBlockLimit = 10;
    static constexpr int kParkedKey = -1; ///< key of preallocated blocks that hold nothing yet

    /** Caller: the owning stream's constructor (owner may be null in tests). */
    explicit CSampleCache(CAudioStream* owner = nullptr);
    /** Deletes every entry and block, then stops the worker. Caller: the owning stream's destructor. */
    ~CSampleCache();
    CSampleCache(const CSampleCache&) = delete;
    CSampleCache& operator=(const CSampleCache&) = delete;

    /** Stores the owner (the stream sets itself). Construction thread. */
    void SetStream(CAudioStream* owner);
    CAudioStream* GetStream() const { return mStream; }

    /** Stores the sample source (not owned; null means blocks are not loaded). No lock; set once at
        start-up before any block is read. */
    void SetStreamCallback(IStreamCallback* callback) { mStreamCallback = callback; }
    IStreamCallback* GetStreamCallback() const { return mStreamCallback; }

    /** Registers a sound and returns its id (first id 1); the same file path or resource id returns the
        id it already has; null gives 0. Caller: the engine handle, under the stream lock. */
    int RegisterSample(const CSampleDescriptor* descriptor);
    /** Marks the sound with that id unregistered (its entry and blocks stay until purged). Caller: the
        engine handle, under the stream lock. */
    void UnregisterSample(int id);
    /** Creates n empty blocks parked for later use. Caller: the engine handle, under the stream lock. */
    void PreallocateBlocks(int n);
    /** The descriptor of the sound with that id, or null. Any thread. */
    const CSampleDescriptor* GetDescriptor(int id);

    /** The block of that sound with that index, loaded, with one reference added for the caller, who
        gives it back with CSampleBlock::Release. Null when the sound is not registered or no block can
        be had. Caller: a stream reader (audio thread). */
    CSampleBlock* AcquireBlock(int sampleId, int blockIndex);

    /** The touch clock (starts at 1). Any thread. */
    int64_t GetClock();
    /** Advances the touch clock by one. Caller: the stream, after every sub-block (audio thread). */
    void Tick();

    /** The cache lock (recursive), for callers that must hold it across several operations. */
    std::recursive_mutex& GetLock() { return mLock; }

    /** Number of blocks the cache keeps before reusing old ones (10). */
    int GetBlockLimit() const { return mBlockLimit; }
    /** Number of blocks the cache holds, parked ones included. Any thread. */
    int GetBlockCount();

    /** One line per registered sound, then one per block. Debug only; any thread. */
    std::string DebugDump();

    /** One maintenance cycle (the worker's routine): the five tasks below with 1 ms pauses. */
    static void WorkerCycle(void* cache);
    /** Deletes unreferenced blocks of unregistered sounds (when more sounds are registered than the
        limit) and the entries none of whose blocks is referenced. Maintenance thread. */
    void PurgeUnregistered();
    /** Over the limit: deletes the unreferenced touched block with the oldest touch. Maintenance
        thread. */
    void EvictOne();
    /** Over the limit: deletes unreferenced blocks untouched since loading long ago or not touched for
        ten times as long. Maintenance thread. */
    void PurgeStale();
    /** Loads the block after every referenced block that does not reach its sound's end. Maintenance
        thread. */
    void PrefetchReferenced();
    /** Under the limit: loads the block after the most recently touched one. Maintenance thread. */
    void PrefetchMostRecent();

private:
    using BlockMap = std::multimap<int, std::unique_ptr<CSampleBlock>>;

    CSampleBlock* ObtainBlock(int sampleId, int blockIndex);
    void LoadBlock(CSampleBlock* block, int sampleId, const CSampleDescriptor& descriptor, int blockIndex);
    void Rekey(BlockMap::iterator it, int sampleId);
    void AcquireAndRelease(int sampleId, int blockIndex);
    int SoundLength(int sampleId);
    double GetStreamSampleRate() const;

    CAudioStream* mStream = nullptr;
    std::recursive_mutex mLock;
    int mNextSampleId = 1;
    int mBlockLimit = kDefaultBlockLimit;
    int64_t mClock = 1;
    std::map<int, std::unique_ptr<CSampleEntry>> mSamples;
    BlockMap mBlocks;
    IStreamCallback* mStreamCallback = nullptr;
    CWorkerThread mWorker;
};
