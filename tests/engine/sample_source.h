#pragma once

// A sample source computed by a function, and the cubic reference that reads of it are checked against.

#include "engine/sample/kzf_streamcallback.h"

#include <functional>
#include <utility>

namespace wavetest
{

/** Sound frame k holds Value(k). */
class FunctionSource : public IStreamCallback
{
public:
    explicit FunctionSource(std::function<float(int)> value) : mValue(std::move(value)) {}
    bool ReadSamples(int, const CSampleDescriptor*, int first, int count, float* dest) override
    {
        ++mCalls;
        for (int i = 0; i < count; ++i)
            dest[i] = mValue(first + i);
        return true;
    }
    std::function<float(int)> mValue;
    int mCalls = 0;
};

/** Catmull-Rom between y0 and y1, written out from the textbook form. */
inline double CatmullRom(double ym, double y0, double y1, double y2, double t)
{
    return 0.5 * ((2 * y0) + (-ym + y1) * t + (2 * ym - 5 * y0 + 4 * y1 - y2) * t * t +
                  (-ym + 3 * y0 - 3 * y1 + y2) * t * t * t);
}

} // namespace wavetest
