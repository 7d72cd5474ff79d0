/*
 * Times each host block with a steady-clock nanosecond counter. Start records the block's rate,
 * length and start time. Stop turns the elapsed time into a percentage of the block's real-time
 * duration and passes it to AddReading. Readings live in atomics read with relaxed ordering, so
 * GetLoad and GetAverage can run on other threads, though an average may include a reading stored
 * while it sums.
 */
#include "engine/voice/kzf_cpumeter.h"

#include <chrono>

namespace
{
int64_t CounterNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr int64_t kCounterFrequency = 1000000000; // steady_clock counted in nanoseconds
} // namespace

CCpuMeter::CCpuMeter()
    : mLoad(0.0f), mCount(0), mNewest(0), mRunning(false), mSampleRate(0.0f), mNumSamples(0), mFrequency(1),
      mStart(0)
{
    for (auto& reading : mReadings)
        reading.store(0.0f, std::memory_order_relaxed);
}

bool CCpuMeter::Start(float sampleRate, int numSamples)
{
    mRunning = true;
    mSampleRate = sampleRate;
    mNumSamples = numSamples;
    mFrequency = kCounterFrequency;
    mStart = CounterNow();
    return true;
}

bool CCpuMeter::Stop()
{
    mRunning = false;
    const int64_t now = CounterNow();
    // A block of no samples, or before the rate is known, has no duration to compare with.
    if (mNumSamples <= 0 || !(mSampleRate > 0.0f))
        return true;
    // Elapsed microseconds over the block's duration, times 100. At 48000 Hz and 480 samples the
    // block lasts 10000 us, so 2500 us elapsed gives 2500 * 0.0001 * 100 = 25.
    const double elapsedUs = static_cast<double>(now - mStart) * 1000000.0 / static_cast<double>(mFrequency);
    AddReading(static_cast<float>(elapsedUs * 0.0001 * (mSampleRate / mNumSamples)));
    return true;
}

void CCpuMeter::AddReading(float reading) noexcept
{
    mLoad.store(reading, std::memory_order_relaxed);
    const int count = mCount.load(std::memory_order_relaxed);
    // The first kNumReadings readings fill the slots in turn; after that mNewest wraps and each
    // reading overwrites the oldest slot, while GetAverage averages every filled slot.
    if (count < kNumReadings)
    {
        mNewest = count;
        mReadings[mNewest].store(reading, std::memory_order_relaxed);
        mCount.store(count + 1, std::memory_order_relaxed);
    }
    else
    {
        mNewest = (mNewest + 1) % kNumReadings;
        mReadings[mNewest].store(reading, std::memory_order_relaxed);
    }
}

float CCpuMeter::GetAverage() const
{
    const int count = mCount.load(std::memory_order_relaxed);
    if (count <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += mReadings[i].load(std::memory_order_relaxed);
    return sum / static_cast<float>(count);
}

void CStopwatch::Start()
{
    mFrequency = kCounterFrequency;
    mStart = CounterNow();
}

double CStopwatch::GetElapsedMicroseconds() const
{
    return static_cast<double>(CounterNow() - mStart) * 1000000.0 / static_cast<double>(mFrequency);
}
