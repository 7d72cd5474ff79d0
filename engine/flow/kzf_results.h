#pragma once

#include "engine/flow/kzf_helpers.h"

/** Told each time a results buffer completes a half. */
class IResultsFinishedCallback
{
public:
    virtual ~IResultsFinishedCallback() = default;
    /** count = samples per half; samples = the half just completed, valid only during the call. Runs on
        the audio thread with the buffer's lock held. */
    virtual void ResultsFinished(int count, const float* samples) = 0;
};

/** Double-buffered tap: the audio thread pushes samples, readers on other threads copy the latest
    complete half, and a listener hears each completed half. */
class CResultsBuffer
{
public:
    CResultsBuffer() = default;
    ~CResultsBuffer();
    CResultsBuffer(const CResultsBuffer&) = delete;
    CResultsBuffer& operator=(const CResultsBuffer&) = delete;

    /** Frees the data and, for size > 0, allocates two zeroed halves of size samples; a size of 0 or
        less leaves size 0. False when the allocation fails (size 0). Any thread. */
    bool Resize(int size);
    /** Stores the listener (null for none). Any thread. */
    bool SetListener(IResultsFinishedCallback* listener);
    /** Appends one sample; nothing while the size is 0. Audio thread only. */
    void Push(float value) noexcept;
    /** Appends count samples exactly as count calls of Push would: every half completed on the way is
        marked and reported in turn. Audio thread only. */
    void PushBlock(const float* values, int count) noexcept;
    /** Copies min(count, size) samples of the latest complete half into dest (zeroing the rest) unless
        it was read before and force is false; *alreadyRead (when given) tells which. True. Any thread. */
    bool Read(int count, float* dest, bool force, bool* alreadyRead);

    int GetSize() const { return mSize; }
    /** 1: the first half is the latest complete one; 0: the second. */
    int GetCompleteHalf() const { return mCompleteHalf; }

private:
    /** Marks the half that ends at mWritePos complete and tells the listener. */
    void FinishHalf() noexcept;

    CCriticalSection mLock;
    int mSize = 0;
    CAlignedArray<float> mData;
    int mWritePos = 0;
    int mCompleteHalf = 0;
    bool mRead = false;
    IResultsFinishedCallback* mListener = nullptr;
};
