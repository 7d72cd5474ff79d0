#pragma once

#include <memory>

/** Reads a float buffer (not owned) at fractional positions. The owner keeps mLength and mBuffer
    current. Every fetch checks both bounds: outside the buffer the "OrZero" fetches read 0 and the
    "Wrapped" fetches wrap with a true modulo; a non-finite position, or no buffer, reads 0. The read
    routines take no lock and allocate nothing (audio thread). They are defined here so that an owner
    that knows the concrete class can call them without virtual dispatch and have them inlined. */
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

    /** Splits a position into its index (truncated toward zero) and fraction. A position beyond the
        int range is first taken modulo wrapLength (none when it is 0); false when the position is not
        finite or cannot be brought into range. */
    static bool SplitPosition(float position, int wrapLength, int& index, double& fraction) noexcept
    {
        if (position < kPositionLimit && position > -kPositionLimit) // false for NaN
        {
            index = static_cast<int>(position);
            fraction = static_cast<double>(position) - static_cast<double>(index);
            return true;
        }
        return SplitFarPosition(position, wrapLength, index, fraction);
    }

    /** Catmull-Rom through ym, y0, y1, y2 at t, in double precision (double, or vectors of doubles
        that get the same operations lane by lane). */
    template <typename Double>
    static Double Cubic(Double ym, Double y0, Double y1, Double y2, Double t) noexcept
    {
        const Double c1 = 0.5 * (y1 - ym);
        const Double c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
        const Double c2 = ym - y0 + c1 - c3;
        return y0 + t * (c1 + t * (c2 + t * c3));
    }

protected:
    /** Positions this far out are beyond any buffer; converting them to int would overflow. */
    static constexpr float kPositionLimit = 1073741824.0f;

    /** SplitPosition for a position outside the int range or not finite. */
    static bool SplitFarPosition(float position, int wrapLength, int& index, double& fraction) noexcept;

    /** The reads' two kinds of fetch: wrapped (circular buffers) or zero outside (bounded data). */
    template <bool Wrapped> float Fetch(int i) const noexcept
    {
        if constexpr (Wrapped)
            return GetSampleWrapped(i);
        else
            return GetSampleOrZero(i);
    }
    template <bool Wrapped> float FetchBelow(int i) const noexcept
    {
        if constexpr (Wrapped)
            return GetSampleWrappedBelow(i);
        else
            return GetSampleOrZeroBelow(i);
    }
    /** The length far positions are taken modulo: the buffer's when wrapped, none otherwise. */
    template <bool Wrapped> int WrapLength() const noexcept { return Wrapped ? mLength : 0; }

    int mLength = 0;
    float* mBuffer = nullptr;
};

/** Type 0: the sample at the position's integer part. */
class CInterpolator_1SampleTruncate final : public CInterpolator
{
public:
    float ReadWrapped(float position) noexcept override { return Read<true>(position); }
    float ReadClamped(float position) noexcept override { return Read<false>(position); }

private:
    template <bool Wrapped> float Read(float position) const noexcept
    {
        int i;
        double t;
        if (!SplitPosition(position, WrapLength<Wrapped>(), i, t))
            return 0.0f;
        return Fetch<Wrapped>(i);
    }
};

/** Type 1: linear between samples i and i + 1. */
class CInterpolator_2SampleLinear final : public CInterpolator
{
public:
    float ReadWrapped(float position) noexcept override { return Read<true>(position); }
    float ReadClamped(float position) noexcept override { return Read<false>(position); }

private:
    template <bool Wrapped> float Read(float position) const noexcept
    {
        int i;
        double t;
        if (!SplitPosition(position, WrapLength<Wrapped>(), i, t))
            return 0.0f;
        double a, b;
        if (i >= 0 && i < mLength - 1 && mBuffer != nullptr)
        {
            a = mBuffer[i];
            b = mBuffer[i + 1];
        }
        else
        {
            a = Fetch<Wrapped>(i);
            b = Fetch<Wrapped>(i + 1);
        }
        return static_cast<float>((1.0 - t) * a + t * b);
    }
};

/** Type 2: 4-point cubic Hermite (Catmull-Rom) over samples i - 1 .. i + 2. */
class CInterpolator_4SampleCubic final : public CInterpolator
{
public:
    float ReadWrapped(float position) noexcept override { return Read<true>(position); }
    float ReadClamped(float position) noexcept override { return Read<false>(position); }

private:
    template <bool Wrapped> float Read(float position) const noexcept
    {
        int i;
        double t;
        if (!SplitPosition(position, WrapLength<Wrapped>(), i, t))
            return 0.0f;
        double ym, y0, y1, y2;
        if (i >= 1 && i < mLength - 2 && mBuffer != nullptr)
        {
            ym = mBuffer[i - 1];
            y0 = mBuffer[i];
            y1 = mBuffer[i + 1];
            y2 = mBuffer[i + 2];
        }
        else
        {
            ym = FetchBelow<Wrapped>(i - 1);
            y0 = Fetch<Wrapped>(i);
            y1 = Fetch<Wrapped>(i + 1);
            y2 = Fetch<Wrapped>(i + 2);
        }
        return static_cast<float>(Cubic(ym, y0, y1, y2, t));
    }
};

/** Interpolator types for et_setInterpolator. */
enum EInterpolatorType : int
{
    it_truncate = 0,
    it_linear = 1,
    it_cubic = 2,
};

/** A new interpolator of that type (0, 1, 2) without buffer, or null for any other type or without
    memory. Allocates; not on the audio thread. */
std::unique_ptr<CInterpolator> CreateInterpolator(int type);
