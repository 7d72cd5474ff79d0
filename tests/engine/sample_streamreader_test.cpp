/*
 * Reads a sound through CSampleStreamReader over a sample cache, fed either by FunctionSource or
 * by a wave file through CStreamSink. Integer positions are expected to return the frame's value
 * exactly, and fractional ones a Catmull-Rom mix of four neighbouring frames. Positions outside
 * the sound, including NaN, read 0. The reader holds one block at a time; moving into another
 * block releases the previous one, which shows in reference counts and touch times.
 */
#include "engine/sample/kzf_samplestreamreader.h"
#include "engine/sample/kzf_streamsink.h"
#include "sample_source.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

namespace
{
constexpr int kBlock = 1 << 18;

using wavetest::CatmullRom;
using wavetest::FunctionSource;

// Registers one file sound of the given length and binds a reader to it. The members are destroyed
// in reverse order: reader, cache, then source.
struct Fixture
{
    explicit Fixture(std::function<float(int)> value, int length) : source(std::move(value))
    {
        cache.SetStreamCallback(&source);
        CSampleDescriptor d = wavetest::FileDescriptor("sound", length);
        id = cache.RegisterSample(&d);
        reader.Init(&cache);
        reader.SetSample(id);
    }
    FunctionSource source;
    CSampleCache cache;
    CSampleStreamReader reader;
    int id = 0;
};
} // namespace

TEST(SampleStreamReader, ShortSoundReadsItsSamplesAndZerosOutside)
{
    const auto square = [](int k)
    { return k >= 0 && k < 100 ? static_cast<float>((k + 1) * (k + 1)) : -1.0f; };
    Fixture f(square, 100);
    EXPECT_EQ(f.reader.GetLength(), 100);

    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(f.reader.Read(static_cast<float>(k)), square(k)) << k;

    // A NaN position is expected to read 0 like any other position outside the sound.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        float position;
        double expected;
    } cases[] = {
        {0.5f, CatmullRom(0, 1, 4, 9, 0.5)}, // the guard before sample 0 reads 0
        {50.25f, CatmullRom(50 * 50, 51 * 51, 52 * 52, 53 * 53, 0.25)},
        {99.5f, CatmullRom(99 * 99, 100 * 100, 0, 0, 0.5)}, // past the last sample: 0
        {100.0f, 0.0},
        {100.5f, 0.0},
        {1e9f, 0.0},
        {-0.5f, 0.0},
        {-1e9f, 0.0},
        {static_cast<float>(nan), 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(f.reader.Read(c.position), c.expected, 1e-3) << c.position;

    // One block served all of it.
    EXPECT_EQ(f.source.mCalls, 1);
    EXPECT_EQ(f.cache.GetBlockCount(), 1);
}

TEST(SampleStreamReader, PositionAtABlockEndFetchesTheNextBlock)
{
    const auto ramp = [](int k) { return static_cast<float>(k + 1); };
    Fixture f(ramp, kBlock + 20);

    // kBlock - 1 is the last frame of block 0, whose value is kBlock.
    EXPECT_EQ(f.reader.Read(kBlock - 1.0f), static_cast<float>(kBlock));
    CSampleBlock* first = f.reader.GetBlock();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetBlockIndex(), 0);
    // Guard samples after the block are the sound's own: interpolation across the border is exact.
    EXPECT_EQ(f.reader.Read(kBlock - 0.5f), kBlock + 0.5f);
    EXPECT_EQ(f.reader.GetBlock(), first);

    // The tick lets the touch written when block 0 is released be compared with the current clock.
    f.cache.Tick();
    EXPECT_EQ(f.reader.Read(static_cast<float>(kBlock)), kBlock + 1.0f);
    CSampleBlock* second = f.reader.GetBlock();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetBlockIndex(), 1);
    // Moving into block 1 released block 0 and stamped it with the clock.
    EXPECT_EQ(first->GetRefCount(), 0);
    EXPECT_EQ(first->GetLastTouch(), f.cache.GetClock());
    EXPECT_EQ(second->GetRefCount(), 1);

    // Guard samples before block 1 are the sound's own as well.
    EXPECT_EQ(f.reader.Read(kBlock + 0.5f), kBlock + 1.5f);
    EXPECT_EQ(f.reader.Read(kBlock + 19.0f), kBlock + 20.0f);
    // kBlock + 20 equals the sound's length, so it reads 0.
    EXPECT_EQ(f.reader.Read(kBlock + 20.0f), 0.0f);
    EXPECT_EQ(f.source.mCalls, 2);
}

TEST(SampleStreamReader, ReleasingGivesTheBlockBackAndSampleIdsKeepTheirLength)
{
    Fixture f([](int k) { return static_cast<float>(k); }, 1000);
    EXPECT_EQ(f.reader.Read(10.0f), 10.0f);
    CSampleBlock* block = f.reader.GetBlock();
    for (int i = 0; i < 5; ++i)
        f.cache.Tick();
    f.reader.ReleaseBlock();
    EXPECT_EQ(f.reader.GetBlock(), nullptr);
    EXPECT_EQ(block->GetRefCount(), 0);
    // Five ticks from 1 give clock 6, which the release writes as the touch.
    EXPECT_EQ(block->GetLastTouch(), 6);

    f.reader.SetSample(42); // unknown: no block, length unchanged
    EXPECT_EQ(f.reader.GetLength(), 1000);
    EXPECT_EQ(f.reader.Read(10.0f), 0.0f);
    EXPECT_EQ(f.reader.GetBlock(), nullptr);

    f.reader.SetSample(f.id);
    f.reader.ResetInterpolator();
    EXPECT_EQ(f.reader.Read(20.0f), 20.0f);
    f.reader.ResetInterpolator(); // rebinds to the held block
    EXPECT_EQ(f.reader.Read(21.0f), 21.0f);
    // With the interpolator deleted, Read returns 0.
    f.reader.DeleteInterpolator();
    EXPECT_EQ(f.reader.Read(22.0f), 0.0f);
}

TEST(SampleStreamReader, ReadsAWaveFileThroughTheSinkAndPicksUpAFileThatAppearsLater)
{
    std::string dir = ::testing::TempDir() + "sample_reader_XXXXXX";
    // mkdtemp replaces the XXXXXX in place and returns null on failure.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/s.wav";

    CStreamSink sink;
    CSampleCache cache;
    cache.SetStreamCallback(&sink);
    CSampleDescriptor d = wavetest::FileDescriptor(path, 4, 1);
    CSampleStreamReader reader;
    reader.Init(&cache);
    reader.SetSample(cache.RegisterSample(&d));

    EXPECT_EQ(reader.Read(1.0f), 0.0f); // no file yet
    // The values read at frames 1 and 3 are the second number of each pair divided by 32768.
    ASSERT_TRUE(wavetest::WriteFile(path, wavetest::Wave16(2, {1, 100, 2, 200, 3, 300, 4, 400})));
    EXPECT_EQ(reader.Read(1.0f), 0.0f); // tried again only in the next sub-block
    cache.Tick();
    EXPECT_EQ(reader.Read(1.0f), 200 / 32768.0f);
    EXPECT_EQ(reader.Read(3.0f), 400 / 32768.0f);
    EXPECT_EQ(reader.Read(4.0f), 0.0f);
    reader.ReleaseBlock();
    std::filesystem::remove_all(dir);
}
