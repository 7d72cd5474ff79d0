/*
 * Allocates a module's output ports, each with its own kBlockLength buffer, and drives their write
 * cursors. BindPort ties a port to the module's cursor member. Rewind or RewindKeepLast resets
 * every cursor per sub-block. Skip advances without writing. WriteConstant avoids rewriting a
 * constant that mFilled and mConstantValue show the buffer already holds.
 */
#include "engine/flow/kzf_outputmanager.h"

bool COutputManager::Create(int count)
{
    Free();
    if (count <= 0)
        return true;
    mPorts = MakeAlignedArray<COutputPort>(count);
    mBuffers = MakeUniqueNoThrow<CAlignedArray<float>[]>(count);
    if (mPorts == nullptr || mBuffers == nullptr)
    {
        // Either failure frees both arrays, so no port is left half made.
        Free();
        return false;
    }
    mCount = count;
    for (int i = 0; i < count; ++i)
    {
        mBuffers[i] = MakeAlignedArray<float>(kBlockLength);
        if (mBuffers[i] == nullptr)
        {
            Free();
            return false;
        }
        COutputPort& port = mPorts[i];
        port.mBuffer = mBuffers[i].get();
        port.mSilent = true;
        port.mConstant = true;
        // Before any write, a feedback reader gets the buffer's final sample.
        port.mLastSample = port.mBuffer + kBlockLength - 1;
        port.mData = port.mBuffer;
    }
    return true;
}

void COutputManager::Free()
{
    mPorts.reset();
    mBuffers.reset();
    mCount = 0;
}

void COutputManager::BindPort(int i, float** cursor)
{
    if (i < 0 || i >= mCount || cursor == nullptr)
        return;
    COutputPort& port = mPorts[i];
    port.mCursor = cursor;
    *cursor = port.mBuffer + kBlockLength;
    port.mLastSample = port.mBuffer + kBlockLength - 1;
}

void COutputManager::RewindKeepLast() noexcept
{
    for (int i = 0; i < mCount; ++i)
    {
        COutputPort& port = mPorts[i];
        // A cursor still at the buffer start means nothing was written, so the earlier last sample
        // is kept. A cursor at mBuffer + 256 gives mBuffer + 255.
        if (port.mCursor != nullptr && *port.mCursor != port.mBuffer)
            port.mLastSample = *port.mCursor - 1;
    }
    Rewind();
}

void COutputManager::Skip(int i, int n) noexcept
{
    COutputPort& port = mPorts[i];
    // Once the buffer is skipped it is no longer known to hold the constant.
    port.mFilled = 0;
    if (port.mCursor != nullptr)
        *port.mCursor += n;
}

void COutputManager::SkipAll(int n) noexcept
{
    for (int i = 0; i < mCount; ++i)
        Skip(i, n);
}

float* COutputManager::WriteConstantFill(int i, float value, int n) noexcept
{
    COutputPort& port = mPorts[i];
    float* c = port.mCursor != nullptr ? *port.mCursor : port.mBuffer;
    // For example, if 64 samples already hold 0.5 and n is 128 with the same value, only samples
    // 64 to 127 are filled.
    if (port.mWasConstant && IsEqual(value, port.mConstantValue))
    {
        if (port.mFilled < n)
        {
            BlockFill(n - port.mFilled, value, c + port.mFilled);
            port.mFilled = n;
        }
    }
    else
    {
        BlockFill(n, value, c);
        port.mFilled = n;
        port.mConstantValue = value;
    }
    c += n;
    if (port.mCursor != nullptr)
        *port.mCursor = c;
    return c;
}
