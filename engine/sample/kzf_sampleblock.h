#pragma once

#include "engine/flow/kzf_helpers.h"

#include <cstdint>
#include <memory>
#include <mutex>

// 2^18 samples per block; the fuzz build uses small blocks, so that an input neither pays for a
// megabyte of zeros nor stays inside one block.
#ifndef KZF_SAMPLE_BLOCK_SHIFT
#define KZF_SAMPLE_BLOCK_SHIFT 18
#endif

/** One cached block of a sound: 2^18 samples with 8 guard samples on each side, shared between readers
    by reference count. Every accessor except GetLoadTime and GetBuffer takes the block's lock; the
    block lock is taken inside the cache lock or alone, never the other way round. */
class CSampleBlock
{
public:
    static constexpr int kBlockShift = KZF_SAMPLE_BLOCK_SHIFT;
    static constexpr int kBlockSamples = 1 << kBlockShift; ///< samples of the sound per block
    static constexpr int kGuardSamples = 8;                ///< guard samples before and after
    static constexpr int kBufferLength = kBlockSamples + 2 * kGuardSamples;

    /** Any thread (the cache creates blocks under its lock). No buffer yet. */
    CSampleBlock() = default;
    /** Frees the buffer. Caller: the cache, under its lock. */
    ~CSampleBlock() = default;
    CSampleBlock(const CSampleBlock&) = delete;
    CSampleBlock& operator=(const CSampleBlock&) = delete;

    /** Stores the key and load time and allocates the buffer when missing (not zeroed). Returns false
        when the buffer cannot be allocated. Caller: the cache, under its lock. */
    bool Assign(int sampleId, int blockIndex, int64_t loadTime);
    /** Stores the span of the sound held (start, one past the end) and the guard samples before it. */
    void SetRange(float start, float end, float guard);
    /** Sets the last touch time (0 means never touched). */
    void Touch(int64_t time);
    /** Adds one reader reference. */
    void AddRef();
    /** Drops one reader reference. Caller: the reader that holds it (audio thread). */
    void Release();

    /** Marks whether the block holds the sound's samples; an unloaded block is loaded again by the next
        AcquireBlock that finds it. Caller: the cache, under its lock. */
    void SetLoaded(bool loaded);
    bool IsLoaded();
    /** Cache clock of the last load attempt (a failed load is tried again at a later clock value). */
    void SetLoadAttempt(int64_t time);
    int64_t GetLoadAttempt();

    int GetSampleId();
    int GetBlockIndex();
    int64_t GetLastTouch();
    int GetRefCount();
    float GetStart();
    float GetEnd();
    float GetGuard();
    /** Without lock: the cache clock when the block was (re)assigned. */
    int64_t GetLoadTime() const { return mLoadTime; }
    /** Without lock: kBufferLength floats, 16-byte aligned, or null before the first assignment. */
    float* GetBuffer() const { return mBuffer.get(); }

    void Lock() { mLock.lock(); }
    void Unlock() { mLock.unlock(); }

private:
    std::recursive_mutex mLock;
    int mSampleId = 0;
    int mBlockIndex = 0;
    int64_t mLoadTime = 0;
    int64_t mLastTouch = 0;
    int mRefCount = 0;
    CAlignedArray<float> mBuffer;
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mGuard = 0.0f;
    bool mLoaded = false;
    int64_t mLoadAttempt = 0;
};
