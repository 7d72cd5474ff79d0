#pragma once

#include "engine/flow/kzf_helpers.h"

#include <cstdint>

/** writePosition - offset, wrapped into [0, length) (r + length may round up to length). */
inline float ReadPositionAt(int writePosition, float offset, float length) noexcept
{
    float r = static_cast<float>(writePosition) - offset;
    r = r < 0.0f ? r + length : r;
    return r >= length ? r - length : r;
}

/** What the cubic reads of one sub-block of a delay line depend on. */
struct CDelayReadPlan
{
    bool constant;           ///< one offset for the whole sub-block
    const float* modulation; ///< per-sample modulation in ms (unused when constant)
    float constantOffset;    ///< the offset in samples when constant
    float delayTime;         ///< ms, added to the modulation
    float samplesPerMs;
    int writePosition; ///< where the sub-block's first sample is written
    int length;        ///< of the line
    float lowest;      ///< the offsets the block reads allow
    float highest;
};

/** The cubic reads of a whole sub-block of a delay line, CInterpolator::Cubic at (write position -
    offset) for every sample, with the numbers of the sample-by-sample reads. Plan checks and prepares
    the positions before the sub-block is written into the line; Read then reads. Uses the processor's
    wide vectors when allowed and UseWideVectors says so. Audio thread; allocates nothing (the
    positions live in the object, which belongs on the stack). */
class CDelayBlockReader
{
public:
    /** False, with nothing to read, when some offset lies outside [lowest, highest] or is not a
        number. n <= kBlockLength. */
    bool Plan(const CDelayReadPlan& plan, int n, bool allowWide) noexcept;
    /** Reads the n samples into out from the line, whose kGuard samples before and after hold copies
        of its other end. */
    void Read(const float* line, float* out) noexcept;

private:
    CDelayReadPlan mPlan = {};
    int mCount = 0;
    bool mWide = false;
    /** The index and fraction of each read (the wide routines: of the last n mod 8 only). */
    alignas(32) std::int32_t mIndex[kBlockLength];
    alignas(32) float mFraction[kBlockLength];
    /** The wide routines: the offset of each read. */
    alignas(32) float mOffset[kBlockLength];
};
