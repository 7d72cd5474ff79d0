/*
 * Splits read positions beyond the int range for the interpolators and builds an interpolator from
 * its type number.
 */
#include "engine/module/kzf_interpolator.h"

#include "engine/flow/kzf_helpers.h"

#include <cmath>
#include <new>

bool CInterpolator::SplitFarPosition(float position, int wrapLength, int& index, double& fraction) noexcept
{
    // A wrap length of 0 marks bounded data, so a far position lies outside the buffer and the
    // read returns 0.
    if (!std::isfinite(position) || wrapLength <= 0)
        return false;
    // fmod keeps the sign: 3e9 modulo 7 gives index 4 and fraction 0, while -3e9 gives index -4.
    position = static_cast<float>(std::fmod(static_cast<double>(position), static_cast<double>(wrapLength)));
    index = static_cast<int>(position);
    fraction = static_cast<double>(position) - static_cast<double>(index);
    return true;
}

std::unique_ptr<CInterpolator> CreateInterpolator(int type)
{
    switch (type)
    {
        case it_truncate:
            return MakeUniqueNoThrow<CInterpolator_1SampleTruncate>();
        case it_linear:
            return MakeUniqueNoThrow<CInterpolator_2SampleLinear>();
        case it_cubic:
            return MakeUniqueNoThrow<CInterpolator_4SampleCubic>();
        default:
            return nullptr;
    }
}
