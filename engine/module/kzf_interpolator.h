#pragma once

/** Reads a float buffer (not owned) at fractional positions. The owner keeps mLength and mBuffer
    current. Every fetch checks both bounds: outside the buffer the "OrZero" fetches read 0 and the
    "Wrapped" fetches wrap with a true modulo; a non-finite position, or no buffer, reads 0. The read
    routines take no lock and allocate nothing (audio thread). */
class CInterpolator
{
public:
    CInterpolator() = default;
    virtual ~CInterpolator() = default;
    /** Value at a position, indexes taken modulo the length (circular buffers). */
    virtual float ReadWrapped(float position) = 0;
    /** Value at a position, samples outside the buffer reading 0 (bounded data). */
    virtual float ReadClamped(float position) = 0;

    /** Sets length and buffer; true. */
    bool SetBuffer(int length, float* buffer)
    {
        mLength = length;
        mBuffer = buffer;
        return true;
    }
    int GetLength() const { return mLength; }
    float* GetBuffer() const { return mBuffer; }

    /** mBuffer[i]; 0 outside the buffer. */
    float GetSample(int i) const noexcept { return GetSampleOrZero(i); }
    /** mBuffer[i mod mLength], true modulo. */
    float GetSampleWrapped(int i) const noexcept
    {
        if (mLength <= 0 || mBuffer == nullptr)
            return 0.0f;
        if (i >= 0 && i < mLength)
            return mBuffer[i];
        int m = i % mLength;
        if (m < 0)
            m += mLength;
        return mBuffer[m];
    }
    /** mBuffer[i] inside the buffer, else 0. */
    float GetSampleOrZero(int i) const noexcept
    {
        return (mBuffer != nullptr && i >= 0 && i < mLength) ? mBuffer[i] : 0.0f;
    }
    /** As GetSampleWrapped: an index below 0 counts back from the end. */
    float GetSampleWrappedBelow(int i) const noexcept { return GetSampleWrapped(i); }
    /** As GetSampleOrZero: 0 below 0 (and at or past the end). */
    float GetSampleOrZeroBelow(int i) const noexcept { return GetSampleOrZero(i); }

protected:
    int mLength = 0;
    float* mBuffer = nullptr;
};

/** Type 0: the sample at the position's integer part. */
class CInterpolator_1SampleTruncate : public CInterpolator
{
public:
    float ReadWrapped(float position) override;
    float ReadClamped(float position) override;
};

/** Type 1: linear between samples i and i + 1. */
class CInterpolator_2SampleLinear : public CInterpolator
{
public:
    float ReadWrapped(float position) override;
    float ReadClamped(float position) override;
};

/** Type 2: 4-point cubic Hermite (Catmull-Rom) over samples i - 1 .. i + 2. */
class CInterpolator_4SampleCubic : public CInterpolator
{
public:
    float ReadWrapped(float position) override;
    float ReadClamped(float position) override;
};

/** Interpolator types for et_setInterpolator. */
enum EInterpolatorType : int
{
    it_truncate = 0,
    it_linear = 1,
    it_cubic = 2,
};

/** A new interpolator of that type (0, 1, 2) without buffer, or null for any other type or without
    memory. The caller owns it. Allocates; any thread. */
CInterpolator* CreateInterpolator(int type);
