#pragma once

// The sample rates the core runs at. The engine sizes its delay lines by the rate: one far above
// takes gigabytes and seconds to prepare, one far below leaves lines too short to delay anything.

/** The lowest and highest rate served; hosts run between them. */
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;

/** The served rate nearest to rate; NaN stays NaN. Any thread. */
constexpr double ServedSampleRate(double rate) noexcept
{
    return rate < kLowestSampleRate ? kLowestSampleRate : rate > kHighestSampleRate ? kHighestSampleRate : rate;
}
