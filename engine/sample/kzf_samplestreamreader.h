#pragma once

#include "engine/module/kzf_interpolator.h"
#include "engine/sample/kzf_samplecache.h"

#include <memory>

/** Reads one registered sound of a sample cache at fractional positions (in samples), holding at most
    one block with one reference and fetching the block that holds the position when the held one does
    not. Audio thread only (the cache and its blocks take their own locks). */
class CSampleStreamReader
{
public:
    /** No cache, no block, no interpolator, sample id 0, length 0. */
    CSampleStreamReader() = default;
    /** A held block is not released here: the owning stream destroys its
        cache before some of its modules, so owners call ReleaseBlock while the cache lives (the sample
        player does on deactivation). */
    ~CSampleStreamReader();
    CSampleStreamReader(const CSampleStreamReader&) = delete;
    CSampleStreamReader& operator=(const CSampleStreamReader&) = delete;

    /** Stores the cache and creates a cubic interpolator (allocates; call before the audio thread
        reads). */
    void Init(CSampleCache* cache);
    /** Stores the sample id and takes the sound's length from the cache (the length stays when the id
        is not registered). Release the held block first. */
    void SetSample(int sampleId);
    /** The interpolated value at position (in samples); 0 below 0, past the length, or when no block
        can be had. */
    float Read(float position) { return (this->*mRead)(position); }
    /** Gives the held block back to the cache (touched now, one reference less). */
    void ReleaseBlock();
    /** Replaces the interpolator by a new cubic one, bound to the held block if any (allocates). */
    void ResetInterpolator();
    /** Deletes the interpolator. */
    void DeleteInterpolator();

    int GetSampleId() const { return mSampleId; }
    int GetLength() const { return mLength; }
    /** The held block, or null. */
    CSampleBlock* GetBlock() const { return mBlock; }

private:
    using ReadRoutine = float (CSampleStreamReader::*)(float);

    float ReadWithoutBlock(float position);
    float ReadInBlock(float position);
    bool Fetch(float position);

    CSampleCache* mCache = nullptr;
    CSampleBlock* mBlock = nullptr;
    std::unique_ptr<CInterpolator> mInterpolator;
    int mSampleId = 0;
    float mBlockStart = -100.0f;
    float mBlockEnd = -100.0f;
    float mBlockGuard = 0.0f;
    int mLength = 0;
    ReadRoutine mRead = &CSampleStreamReader::ReadWithoutBlock;
};
