#pragma once

// The engine's timing: the CPU meter the stream runs around every host block, and a stopwatch.

#include <atomic>
#include <cstdint>

/** Load of the last host blocks in percent of real time. Written inside the block (audio thread); the
    readings are read without a lock from any thread. */
class CCpuMeter
{
public:
    static constexpr int kNumReadings = 24;

    CCpuMeter();
    /** Starts timing a block of numSamples at sampleRate; true. */
    bool Start(float sampleRate, int numSamples);
    /** Stops timing and stores the reading (blocks of 0 samples or rate 0 store none); true. */
    bool Stop();
    /** Stores one reading in the ring (what Stop does with its measurement). */
    void AddReading(float reading) noexcept;
    /** The last reading. */
    float GetLoad() const { return mLoad.load(std::memory_order_relaxed); }
    /** Mean of the stored readings (at most the last 24); 0 when there is none. Any thread. */
    float GetAverage() const;

private:
    std::atomic<float> mLoad;
    std::atomic<float> mReadings[kNumReadings];
    std::atomic<int> mCount;
    int mNewest;
    bool mRunning;
    float mSampleRate;
    int mNumSamples;
    int64_t mFrequency;
    int64_t mStart;
};

/** Elapsed time since Start, for ad-hoc measurements. */
class CStopwatch
{
public:
    void Start();
    double GetElapsedMicroseconds() const;

private:
    int64_t mFrequency = 1;
    int64_t mStart = 0;
};
