#include "engine/flow/kzf_results.h"

CResultsBuffer::~CResultsBuffer()
{
    AlignedFree(mData);
}

bool CResultsBuffer::Resize(int size)
{
    CScopedLock lock(mLock);
    AlignedFree(mData);
    mData = nullptr;
    mSize = 0;
    mWritePos = 0;
    mCompleteHalf = 0;
    if (size <= 0)
        return true;
    mData = AlignedAllocArray<float>(2 * size);
    if (mData == nullptr)
        return false;
    mSize = size;
    return true;
}

bool CResultsBuffer::SetListener(IResultsFinishedCallback* listener)
{
    CScopedLock lock(mLock);
    mListener = listener;
    return true;
}

void CResultsBuffer::Push(float value) noexcept
{
    if (mSize <= 0)
        return;
    mData[mWritePos] = value;
    ++mWritePos;
    if (mWritePos == mSize)
    {
        CScopedLock lock(mLock);
        mCompleteHalf = 1;
        mRead = false;
        if (mListener != nullptr)
            mListener->ResultsFinished(mSize, mData);
    }
    else if (mWritePos >= 2 * mSize)
    {
        CScopedLock lock(mLock);
        mCompleteHalf = 0;
        mWritePos = 0;
        mRead = false;
        if (mListener != nullptr)
            mListener->ResultsFinished(mSize, mData + mSize);
    }
}

bool CResultsBuffer::Read(int count, float* dest, bool force, bool* alreadyRead)
{
    CScopedLock lock(mLock);
    if ((!mRead || force) && dest != nullptr && count > 0)
    {
        const int n = count < mSize ? count : mSize;
        const float* half = mCompleteHalf == 1 ? mData : mData + mSize;
        int i = 0;
        for (; i < n; ++i)
            dest[i] = half[i];
        for (; i < count; ++i)
            dest[i] = 0.0f;
    }
    if (alreadyRead != nullptr)
        *alreadyRead = mRead;
    mRead = true;
    return true;
}
