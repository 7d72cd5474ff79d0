#include "engine/flow/kzf_results.h"

#include <climits>
#include <cstring>

CResultsBuffer::~CResultsBuffer() = default;

bool CResultsBuffer::Resize(int size)
{
    CScopedLock lock(mLock);
    mData.reset();
    mSize = 0;
    mWritePos = 0;
    mCompleteHalf = 0;
    if (size <= 0)
        return true;
    // Two halves, and the write position runs up to their end in an int: a size whose double does
    // not fit is refused.
    const long long samples = 2LL * size;
    if (samples > INT_MAX)
        return false;
    mData = MakeAlignedArray<float>(static_cast<int>(samples));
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
    if (mWritePos == mSize || mWritePos >= 2 * mSize)
        FinishHalf();
}

void CResultsBuffer::PushBlock(const float* values, int count) noexcept
{
    // The size is looked at again after every half, as Push does per sample: a listener may resize.
    while (count > 0 && mSize > 0)
    {
        // Runs stop at each half's end, so that the half is reported before the next one is written.
        const int end = mWritePos < mSize ? mSize : 2 * mSize;
        const int run = end - mWritePos < count ? end - mWritePos : count;
        std::memcpy(mData.get() + mWritePos, values, sizeof(float) * static_cast<std::size_t>(run));
        mWritePos += run;
        values += run;
        count -= run;
        if (mWritePos == end)
            FinishHalf();
    }
}

void CResultsBuffer::FinishHalf() noexcept
{
    CScopedLock lock(mLock);
    const float* half = mData.get();
    if (mWritePos == mSize)
    {
        mCompleteHalf = 1;
    }
    else
    {
        mCompleteHalf = 0;
        mWritePos = 0;
        half = mData.get() + mSize;
    }
    mRead = false;
    if (mListener != nullptr)
        mListener->ResultsFinished(mSize, half);
}

bool CResultsBuffer::Read(int count, float* dest, bool force, bool* alreadyRead)
{
    CScopedLock lock(mLock);
    if ((!mRead || force) && dest != nullptr && count > 0)
    {
        const int n = count < mSize ? count : mSize;
        const float* half = mCompleteHalf == 1 ? mData.get() : mData.get() + mSize;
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
