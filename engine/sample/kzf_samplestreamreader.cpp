/*
 * Reads a registered sound sample by sample through the cache, holding at most one block at a
 * time. mRead switches between ReadWithoutBlock, which fetches the block for a position, and
 * ReadInBlock, which interpolates inside the held block and moves to another block when the
 * position leaves it. Init must come before SetSample, which takes the sound length from the
 * cache's descriptor.
 */
#include "engine/sample/kzf_samplestreamreader.h"

#include <new>

CSampleStreamReader::~CSampleStreamReader() = default;

void CSampleStreamReader::Init(CSampleCache* cache)
{
    mCache = cache;
    mInterpolator = MakeUniqueNoThrow<CInterpolator_4SampleCubic>();
}

void CSampleStreamReader::SetSample(int sampleId)
{
    mSampleId = sampleId;
    if (!mCache)
        return;
    if (const CSampleDescriptor* descriptor = mCache->GetDescriptor(sampleId))
        mLength = descriptor->mLength;
}

void CSampleStreamReader::ReleaseBlock()
{
    if (mBlock)
    {
        // The block is touched with the current clock before release, so eviction treats it as
        // recently used.
        mBlock->Touch(mCache->GetClock());
        mBlock->Release();
        mBlock = nullptr;
    }
    mRead = &CSampleStreamReader::ReadWithoutBlock;
}

void CSampleStreamReader::ResetInterpolator()
{
    mInterpolator = MakeUniqueNoThrow<CInterpolator_4SampleCubic>();
    if (mInterpolator && mBlock)
        mInterpolator->SetBuffer(CSampleBlock::kBufferLength, mBlock->GetBuffer());
}

void CSampleStreamReader::DeleteInterpolator()
{
    mInterpolator.reset();
}

bool CSampleStreamReader::Fetch(float position)
{
    if (!mCache)
        return false;
    // Truncating division gives the block index; with the default 2^18 block, position 300000
    // gives index 1.
    const int index = static_cast<int>(position * (1.0f / CSampleBlock::kBlockSamples));
    mBlock = mCache->AcquireBlock(mSampleId, index);
    if (!mBlock)
        return false;
    mBlockStart = mBlock->GetStart();
    mBlockEnd = mBlock->GetEnd();
    mBlockGuard = mBlock->GetGuard();
    if (mInterpolator)
        mInterpolator->SetBuffer(CSampleBlock::kBufferLength, mBlock->GetBuffer());
    mRead = &CSampleStreamReader::ReadInBlock;
    return true;
}

float CSampleStreamReader::ReadWithoutBlock(float position)
{
    // NaN fails this test and reads 0, as does any position outside [0, mLength].
    if (!(position >= 0.0f && position <= static_cast<float>(mLength)))
        return 0.0f;
    return Fetch(position) ? ReadInBlock(position) : 0.0f;
}

float CSampleStreamReader::ReadInBlock(float position)
{
    if (!(position >= 0.0f && position <= static_cast<float>(mLength)))
        return 0.0f;
    if (position < mBlockStart || position >= mBlockEnd)
    {
        ReleaseBlock();
        // The block fetched for a position may still not hold it (at the very end of the sound, or a
        // block whose load failed): that position reads 0 rather than fetching again.
        if (!Fetch(position) || position < mBlockStart || position >= mBlockEnd)
            return 0.0f;
    }
    if (!mInterpolator)
        return 0.0f;
    // The sample at mBlockStart sits at buffer index kGuardSamples, so position 262150 in block 1
    // reads buffer offset 6 + 8 = 14.
    return mInterpolator->ReadClamped(position - mBlockStart +
                                      static_cast<float>(CSampleBlock::kGuardSamples));
}
