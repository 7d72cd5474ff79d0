/*
 * Implements the locked accessors of one cached sound block. Each setter and getter takes the
 * block's recursive lock for its own field only, so another thread never sees a half-written
 * value. Because the lock is recursive, the cache can hold it across several of these calls
 * through Lock and Unlock. Assign has to come before the buffer is used, because it is the only
 * place the buffer is allocated.
 */
#include "engine/sample/kzf_sampleblock.h"

#include <cstdlib>

namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;
}

bool CSampleBlock::Assign(int sampleId, int blockIndex, int64_t loadTime)
{
    Guard lock(mLock);
    if (!mBuffer)
    {
        // Allocated only while the block has no buffer; later reassignments keep it, so reusing a
        // block for another sound allocates nothing.
        mBuffer = MakeAlignedArray<float>(kBufferLength);
        if (!mBuffer)
            return false;
    }
    mSampleId = sampleId;
    mBlockIndex = blockIndex;
    mLoadTime = loadTime;
    // Every new key starts unloaded, so the caller must load the block before its contents mean
    // anything.
    mLoaded = false;
    return true;
}

void CSampleBlock::SetRange(float start, float end, float guard)
{
    Guard lock(mLock);
    mStart = start;
    mEnd = end;
    mGuard = guard;
}

void CSampleBlock::Touch(int64_t time)
{
    Guard lock(mLock);
    mLastTouch = time;
}

void CSampleBlock::AddRef()
{
    Guard lock(mLock);
    ++mRefCount;
}

void CSampleBlock::Release()
{
    Guard lock(mLock);
    --mRefCount;
}

void CSampleBlock::SetLoaded(bool loaded)
{
    Guard lock(mLock);
    mLoaded = loaded;
}

bool CSampleBlock::IsLoaded()
{
    Guard lock(mLock);
    return mLoaded;
}

void CSampleBlock::SetLoadAttempt(int64_t time)
{
    Guard lock(mLock);
    mLoadAttempt = time;
}

int64_t CSampleBlock::GetLoadAttempt()
{
    Guard lock(mLock);
    return mLoadAttempt;
}

int CSampleBlock::GetSampleId()
{
    Guard lock(mLock);
    return mSampleId;
}

int CSampleBlock::GetBlockIndex()
{
    Guard lock(mLock);
    return mBlockIndex;
}

int64_t CSampleBlock::GetLastTouch()
{
    Guard lock(mLock);
    return mLastTouch;
}

int CSampleBlock::GetRefCount()
{
    Guard lock(mLock);
    return mRefCount;
}

float CSampleBlock::GetStart()
{
    Guard lock(mLock);
    return mStart;
}

float CSampleBlock::GetEnd()
{
    Guard lock(mLock);
    return mEnd;
}

float CSampleBlock::GetGuard()
{
    Guard lock(mLock);
    return mGuard;
}
