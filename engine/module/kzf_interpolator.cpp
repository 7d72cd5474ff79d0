#include "engine/module/kzf_interpolator.h"

#include <cmath>
#include <new>

namespace
{
// Positions this far out are beyond any buffer; converting them to int would overflow.
constexpr float kPositionLimit = 1073741824.0f;

// Splits a position into index and fraction; false for a non-finite position.
bool Split(float position, int length, int& index, double& fraction)
{
    if (!std::isfinite(position))
        return false;
    if (position >= kPositionLimit || position <= -kPositionLimit)
    {
        if (length <= 0)
            return false;
        position = static_cast<float>(std::fmod(static_cast<double>(position), static_cast<double>(length)));
    }
    index = static_cast<int>(position);
    fraction = static_cast<double>(position) - static_cast<double>(index);
    return true;
}

double Cubic(double ym, double y0, double y1, double y2, double t)
{
    const double c1 = 0.5 * (y1 - ym);
    const double c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    const double c2 = ym - y0 + c1 - c3;
    return y0 + t * (c1 + t * (c2 + t * c3));
}
} // namespace

float CInterpolator_1SampleTruncate::ReadWrapped(float position)
{
    int i;
    double t;
    if (!Split(position, mLength, i, t))
        return 0.0f;
    return GetSampleWrapped(i);
}

float CInterpolator_1SampleTruncate::ReadClamped(float position)
{
    int i;
    double t;
    if (!Split(position, 0, i, t))
        return 0.0f;
    return GetSampleOrZero(i);
}

float CInterpolator_2SampleLinear::ReadWrapped(float position)
{
    int i;
    double t;
    if (!Split(position, mLength, i, t))
        return 0.0f;
    const double a = GetSampleWrapped(i);
    const double b = GetSampleWrapped(i + 1);
    return static_cast<float>((1.0 - t) * a + t * b);
}

float CInterpolator_2SampleLinear::ReadClamped(float position)
{
    int i;
    double t;
    if (!Split(position, 0, i, t))
        return 0.0f;
    const double a = GetSampleOrZero(i);
    const double b = GetSampleOrZero(i + 1);
    return static_cast<float>((1.0 - t) * a + t * b);
}

float CInterpolator_4SampleCubic::ReadWrapped(float position)
{
    int i;
    double t;
    if (!Split(position, mLength, i, t))
        return 0.0f;
    double y0, y1, y2;
    if (i >= 0 && i < mLength - 2 && mBuffer != nullptr)
    {
        y0 = mBuffer[i];
        y1 = mBuffer[i + 1];
        y2 = mBuffer[i + 2];
    }
    else
    {
        y0 = GetSampleWrapped(i);
        y1 = GetSampleWrapped(i + 1);
        y2 = GetSampleWrapped(i + 2);
    }
    const double ym = GetSampleWrappedBelow(i - 1);
    return static_cast<float>(Cubic(ym, y0, y1, y2, t));
}

float CInterpolator_4SampleCubic::ReadClamped(float position)
{
    int i;
    double t;
    if (!Split(position, 0, i, t))
        return 0.0f;
    double y0, y1, y2;
    if (i >= 0 && i < mLength - 2 && mBuffer != nullptr)
    {
        y0 = mBuffer[i];
        y1 = mBuffer[i + 1];
        y2 = mBuffer[i + 2];
    }
    else
    {
        y0 = GetSampleOrZero(i);
        y1 = GetSampleOrZero(i + 1);
        y2 = GetSampleOrZero(i + 2);
    }
    const double ym = GetSampleOrZeroBelow(i - 1);
    return static_cast<float>(Cubic(ym, y0, y1, y2, t));
}

CInterpolator* CreateInterpolator(int type)
{
    switch (type)
    {
        case it_truncate:
            return new (std::nothrow) CInterpolator_1SampleTruncate();
        case it_linear:
            return new (std::nothrow) CInterpolator_2SampleLinear();
        case it_cubic:
            return new (std::nothrow) CInterpolator_4SampleCubic();
        default:
            return nullptr;
    }
}
