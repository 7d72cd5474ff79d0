#pragma once

#include "engine/flow/kzf_helpers.h"

/** One output port of a module: a 256-sample buffer and the flags that tell consumers what it carries
    this sub-block. A new port is silent and constant, not audio-rate. */
struct COutputPort
{
    float** mCursor;          ///< the module member that holds its write cursor for this output
    float* mBuffer;           ///< 256 samples, 16-byte aligned
    bool mSilent;             ///< all zeros this sub-block; consumers read the zero buffer instead
    bool mConstant;           ///< every sample of this sub-block equals the first
    bool mAudioRate;          ///< changes at audio rate (or derives from a feedback input)
    bool mWasConstant;        ///< mConstant of the previous sub-block
    float mConstantValue;     ///< the value last filled by WriteConstant
    int mFilled;              ///< samples at the start of mBuffer that already hold mConstantValue
    const float* mLastSample; ///< last sample written in the previous sub-block (feedback reads)
    const float* mData;       ///< this sub-block's samples: mBuffer, or an input passed through unchanged
};

/** A module's output ports. All operations run on the audio thread inside block processing, or under
    the stream lock while the graph is built. */
class COutputManager
{
public:
    COutputManager() = default;
    ~COutputManager() { Free(); }
    COutputManager(const COutputManager&) = delete;
    COutputManager& operator=(const COutputManager&) = delete;

    /** Allocates count ports, each with a zeroed buffer, silent and constant. False (no ports) when an
        allocation fails. */
    bool Create(int count);
    /** Frees every buffer and the port array. */
    void Free();
    /** Ties port i to the module's write-cursor member; the cursor is left at the end of the buffer. */
    void BindPort(int i, float** cursor);

    /** Every cursor to its buffer start; the flags move to the previous sub-block and are cleared. */
    void Rewind() noexcept;
    /** As Rewind, but first remembers the last sample written in the previous sub-block. */
    void RewindKeepLast() noexcept;

    /** Silent and constant, not audio-rate. Called from Prepare. */
    void SetSilent(int i) noexcept
    {
        mPorts[i].mSilent = true;
        mPorts[i].mConstant = true;
        mPorts[i].mAudioRate = false;
    }
    /** Constant, not audio-rate. Called from Prepare. */
    void SetConstant(int i) noexcept
    {
        mPorts[i].mConstant = true;
        mPorts[i].mAudioRate = false;
    }
    /** Audio-rate. Called from Prepare. */
    void SetAudioRate(int i) noexcept { mPorts[i].mAudioRate = true; }

    /** Nothing written: mFilled = 0, the cursor advances by n (a silent output's routine). */
    void Skip(int i, int n) noexcept;
    /** This sub-block port i carries the samples at source unchanged: consumers read them there and the
        module writes nothing to the port. Only from Prepare of a module outside feedback runs, with
        source an input that holds the same samples for every reader until the module's next rewind. */
    void PassThrough(int i, const float* source) noexcept { mPorts[i].mData = source; }
    /** Every port as Skip. */
    void SkipAll(int n) noexcept;
    /** Fills n samples from the cursor with value unless the buffer already holds it (within 1e-6);
        advances the cursor by n and returns it. For whole sub-blocks. */
    float* WriteConstant(int i, float value, int n) noexcept
    {
        // Inline for the common case of a constant that the buffer already holds.
        COutputPort& port = mPorts[i];
        if (port.mCursor != nullptr && port.mWasConstant && port.mFilled >= n &&
            IsEqual(value, port.mConstantValue))
            return *port.mCursor += n;
        return WriteConstantFill(i, value, n);
    }

    int GetCount() const { return mCount; }
    COutputPort& GetPort(int i) { return mPorts[i]; }
    const COutputPort& GetPort(int i) const { return mPorts[i]; }
    /** The port's own buffer. */
    float* GetBuffer(int i) const { return mPorts[i].mBuffer; }
    /** Where the samples of the current (or last) sub-block are. */
    const float* GetData(int i) const { return mPorts[i].mData; }
    const float* GetLastSample(int i) const { return mPorts[i].mLastSample; }
    bool IsSilent(int i) const { return mPorts[i].mSilent; }
    bool IsConstant(int i) const { return mPorts[i].mConstant; }
    bool IsAudioRate(int i) const { return mPorts[i].mAudioRate; }

private:
    /** WriteConstant when samples must be written. */
    float* WriteConstantFill(int i, float value, int n) noexcept;

    CAlignedArray<COutputPort> mPorts;
    /** Each port's 256 samples, allocated apart so that a sanitizer sees a write past one. */
    std::unique_ptr<CAlignedArray<float>[]> mBuffers;
    int mCount = 0;
};

// Inline: it runs for every module in every sub-block.
inline void COutputManager::Rewind() noexcept
{
    for (COutputPort *port = mPorts.get(), *end = port + mCount; port != end; ++port)
    {
        if (port->mCursor != nullptr)
            *port->mCursor = port->mBuffer;
        port->mData = port->mBuffer;
        const bool wasConstant = port->mConstant;
        port->mSilent = false;
        port->mConstant = false;
        port->mAudioRate = false;
        port->mWasConstant = wasConstant;
    }
}
