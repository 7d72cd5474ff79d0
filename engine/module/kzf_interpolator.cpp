#include "engine/module/kzf_interpolator.h"

#include <cmath>
#include <new>

bool CInterpolator::SplitFarPosition(float position, int wrapLength, int& index, double& fraction) noexcept
{
    if (!std::isfinite(position) || wrapLength <= 0)
        return false;
    position = static_cast<float>(std::fmod(static_cast<double>(position), static_cast<double>(wrapLength)));
    index = static_cast<int>(position);
    fraction = static_cast<double>(position) - static_cast<double>(index);
    return true;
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
