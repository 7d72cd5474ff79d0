/*
 * Builds WAV files in memory with the wave_builder.h helpers, writes them into a private temporary
 * folder, and reads them back as float samples through CStreamSink::ReadSamples, and in one test
 * through CWaveFileReader::Open alone. The fixture makes the folder in SetUp and removes it in
 * TearDown. ReadVia fills its result with a 7.0 marker before each read, so samples the sink never
 * wrote stand apart from the zeros it pads with. Tests cover sample widths and format tags, chunk
 * layouts, reads past the data, malformed headers, unreadable descriptors, the sink's single open
 * file and in-memory resources registered with the sink.
 */
#include "engine/sample/kzf_streamsink.h"
#include "engine/sample/kzf_wavereader.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

using namespace wavetest;

namespace
{
// A private temp folder per test, removed afterwards.
class WaveFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing six X characters in place, so the pattern must be a
        // writable buffer ending in exactly XXXXXX; data() on a non-const string gives that
        // buffer.
        std::string pattern = ::testing::TempDir() + "wave_reader_XXXXXX";
        // A null result means no folder was made, and the fatal assertion stops the test body from
        // running against it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // pattern now holds the created folder's real name, not the template.
        mDir = pattern;
    }
    // remove_all deletes the folder together with every file a test wrote or renamed into it.
    void TearDown() override { std::filesystem::remove_all(mDir); }

    // Returns the full path even when the write fails; the failure is only recorded, so the test
    // goes on and shows what the reader makes of the path.
    std::string Make(const std::string& name, const Bytes& bytes)
    {
        const std::string path = mDir + "/" + name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // Reads count frames at first through a fresh sink; dest starts filled with a marker so that
    // unwritten samples show.
    static std::vector<float> ReadVia(CStreamSink& sink, int sampleId, const CSampleDescriptor& d, int first,
                                      int count, bool* ok = nullptr)
    {
        // 7.0 is a value none of these tests' samples convert to, so any output still holding it
        // was never written by the sink.
        std::vector<float> out(count, 7.0f);
        // The caller's sink is used rather than a new one, so successive calls share whatever the
        // sink keeps between reads, as the open-file tests need.
        const bool result = sink.ReadSamples(sampleId, &d, first, count, out.data());
        if (ok)
            *ok = result;
        return out;
    }

    std::string mDir;
};

// In a standard fmt body, bytes 12 and 13 hold the little-endian block align field, after the
// 2-byte tag, 2-byte channel count, 4-byte sample rate and 4-byte byte rate; zeroing both gives a
// block align of 0.
Bytes ZeroBlockAlign(Bytes fmt)
{
    fmt[12] = fmt[13] = 0;
    return fmt;
}

// Interleaved frames: channel 0 of frame k is 100·k and every other channel is −3·k−1, so each
// channel can be told apart by value; for 2 frames of 2 channels the vector is {0, −1, 100, −4}.
std::vector<int16_t> Ramp16(int frames, int channels)
{
    std::vector<int16_t> v;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<int16_t>(c == 0 ? 100 * k : -3 * k - 1));
    return v;
}
} // namespace

TEST_F(WaveFiles, StereoSixteenBitDeliversEachChannelFrameByFrame)
{
    // 50 stereo frames, so the frames 10 to 29 read below lie well inside the data.
    const std::string path = Make("stereo.wav", Wave16(2, Ramp16(50, 2)));
    CStreamSink sink;
    for (int channel = 0; channel < 2; ++channel)
    {
        // The descriptor chooses the channel, and one sink with sample id 1 serves both channels
        // in turn.
        const auto out = ReadVia(sink, 1, FileDescriptor(path, 50, channel), 10, 20);
        for (int k = 0; k < 20; ++k)
        {
            const int frame = 10 + k;
            const int value = channel == 0 ? 100 * frame : -3 * frame - 1;
            // A 16-bit sample becomes a float divided by 32768, so channel 1 of frame 12 must be
            // (−3·12−1)/32768 = −37/32768.
            EXPECT_EQ(out[k], value / 32768.0f) << "channel " << channel << " frame " << frame;
        }
    }
}

TEST_F(WaveFiles, SampleWidthsAndFormatTagsConvert)
{
    struct Case
    {
        const char* name;
        Bytes fmt;
        Bytes data;
        std::vector<float> expected;
    };
    // Each case gives a fmt body, the raw data bytes and the floats expected, one per frame of the
    // data.
    const std::vector<Case> cases = {
        {"int16",
         FmtBody(1, 1, 16),
         Pcm16({0, 1, -1, 32767, -32768}),
         {0.0f, 1.0f / 32768, -1.0f / 32768, 32767.0f / 32768, -1.0f}},
        {"int24",
         FmtBody(1, 1, 24),
         {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00},
         {-1.0f, 8388607.0f / 8388608.0f, 1.0f / 8388608.0f, -1.0f / 8388608.0f, 0.0f}},
        {"float32 tag 3",
         FmtBody(3, 1, 32),
         Pcm32({FloatBits(0.25f), FloatBits(-1.5f), FloatBits(1e-20f)}),
         {0.25f, -1.5f, 1e-20f}},
        {"float32 extensible",
         ExtensibleFmtBody(3, 1, 32),
         Pcm32({FloatBits(0.75f), FloatBits(-0.125f)}),
         {0.75f, -0.125f}},
        {"int32 tag 1",
         FmtBody(1, 1, 32),
         Pcm32({0x40000000u, 0x80000000u, 1u, 0u}),
         {0.5f, -1.0f, 1.0f / 2147483648.0f, 0.0f}},
        {"int32 extensible", ExtensibleFmtBody(1, 1, 32), Pcm32({0xC0000000u}), {-0.5f}},
        // 32 bits with any other tag, and widths other than 16, 24 and 32, read as zeros.
        {"int32 tag 2", FmtBody(2, 1, 32), Pcm32({0x40000000u, FloatBits(1.0f)}), {0.0f, 0.0f}},
        {"8 bit", FmtBody(1, 1, 8), {0x10, 0x90, 0xFF}, {0.0f, 0.0f, 0.0f}},
        // 24-bit stereo: channel 0 of each 6-byte frame.
        {"int24 stereo",
         FmtBody(1, 2, 24),
         {0x00, 0x00, 0x40, 0x11, 0x22, 0x33, 0x00, 0x00, 0xC0, 0x11, 0x22, 0x33},
         {0.5f, -0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Make("w.wav", Riff({Chunk("fmt ", c.fmt), Chunk("data", c.data)}));
        CStreamSink sink;
        const int n = static_cast<int>(c.expected.size());
        bool ok = false;
        // Two frames more than the data holds are requested, so the last two outputs show whether
        // the reader pads with zeros instead of leaving the marker.
        const auto out = ReadVia(sink, 1, FileDescriptor(path, n), 0, n + 2, &ok);
        EXPECT_TRUE(ok);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(out[k], c.expected[k]) << "sample " << k;
        EXPECT_EQ(out[n], 0.0f);
        EXPECT_EQ(out[n + 1], 0.0f);
    }
}

TEST_F(WaveFiles, ReadsEndAtTheDataChunkAndPadWithZeros)
{
    std::vector<int16_t> samples(300);
    // Values k+1 keep every data frame non-zero, so a zero in the output can only be padding;
    // frame f holds f+1.
    for (int k = 0; k < 300; ++k)
        samples[k] = static_cast<int16_t>(k + 1);
    // A chunk after the data chunk must not be read as samples.
    const Bytes list = Pcm16(std::vector<int16_t>(64, 12345));
    const std::string path =
        Make("tail.wav",
             Riff({Chunk("fmt ", FmtBody(1, 1, 16)), Chunk("data", Pcm16(samples)), Chunk("LIST", list)}));
    CStreamSink sink;
    // Frames 200 to 1199 are requested: frames 200 to 299 exist and hold 201 to 300, and the other
    // 900 outputs must be zero.
    const auto out = ReadVia(sink, 1, FileDescriptor(path, 300), 200, 1000);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(out[k], (201 + k) / 32768.0f) << k;
    for (int k = 100; k < 1000; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;

    // Entirely past the end, and a start before frame 0: zeros where the sound has no frame.
    const auto past = ReadVia(sink, 1, FileDescriptor(path, 300), 5000, 8);
    EXPECT_EQ(past, std::vector<float>(8, 0.0f));
    // Starting at −3 with 5 frames: outputs 0 to 2 fall before frame 0, and outputs 3 and 4 are
    // frames 0 and 1, holding 1 and 2.
    const auto before = ReadVia(sink, 1, FileDescriptor(path, 300), -3, 5);
    EXPECT_EQ(before, (std::vector<float>{0.0f, 0.0f, 0.0f, 1 / 32768.0f, 2 / 32768.0f}));
}

TEST_F(WaveFiles, LongReadsCrossTheReadBufferAndSequentialReadsContinue)
{
    // 3 channels x 24 bits = 9-byte frames: 131072 / 9 is not whole, so buffer refills split oddly.
    const int frames = 40000;
    Bytes data;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < 3; ++c)
        {
            // Channel 2 carries k·97 and the other channels a constant, so reading the wrong
            // channel or a frame at the wrong offset gives a different value.
            const uint32_t v = c == 2 ? static_cast<uint32_t>(k * 97) : 0xABCDEFu;
            // Each sample is written as three little-endian bytes.
            data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
        }
    const std::string path = Make("long.wav", Riff({Chunk("fmt ", FmtBody(1, 3, 24)), Chunk("data", data)}));
    CStreamSink sink;
    // Channel 2 is the last of the three, so each of its samples ends a 9-byte frame.
    const CSampleDescriptor d = FileDescriptor(path, frames, 2);
    std::vector<float> all;
    // Reads start at 0, 7001 and so on up to 35005: six reads of 7001 give 42006 values, of which
    // the last 2006 lie past frame 39999.
    for (int first = 0; first < frames; first += 7001)
    {
        const auto part = ReadVia(sink, 4, d, first, 7001);
        all.insert(all.end(), part.begin(), part.end());
    }
    for (int k = 0; k < frames; ++k)
    {
        const int32_t raw = (k * 97) & 0xFFFFFF;
        // A 24-bit value is sign-extended before dividing by 8388608; for example, k = 1000 gives
        // 97000/8388608.
        const int32_t value = raw >= 0x800000 ? raw - 0x1000000 : raw;
        ASSERT_EQ(all[k], value / 8388608.0f) << k;
    }
    for (size_t k = frames; k < all.size(); ++k)
        ASSERT_EQ(all[k], 0.0f);
}

TEST_F(WaveFiles, ChunkOrderPaddingAndUnknownChunks)
{
    const Bytes data = Pcm16({1000, -1000, 2000});
    const std::vector<float> expected{1000 / 32768.0f, -1000 / 32768.0f, 2000 / 32768.0f};
    // Every file holds the same three samples in a different layout: fmt after data, an odd-sized
    // chunk before fmt, an 18-byte fmt body, and an odd-sized data chunk followed by fmt.
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"fmt after data", Riff({Chunk("data", data), Chunk("fmt ", FmtBody(1, 1, 16))})},
        {"odd chunk before fmt",
         Riff({Chunk("junk", Bytes{1, 2, 3}), Chunk("fmt ", FmtBody(1, 1, 16)), Chunk("data", data)})},
        {"fmt of 18 bytes", Riff({Chunk("fmt ",
                                        []
                                        {
                                            Bytes b = FmtBody(1, 1, 16);
                                            // The two added zero bytes make the 18-byte fmt form,
                                            // whose last field is a zero extension size.
                                            b.insert(b.end(), {0, 0});
                                            return b;
                                        }()),
                                  Chunk("data", data)})},
        {"odd data then fmt", Riff({Chunk("data",
                                          [&]
                                          {
                                              Bytes b = data;
                                              // The extra byte makes the data chunk 7 bytes long,
                                              // ending halfway through a frame, so only three
                                              // whole frames are expected, and the fmt chunk after
                                              // it must still be found.
                                              b.push_back(0x55);
                                              return b;
                                          }()),
                                    Chunk("fmt ", FmtBody(1, 1, 16))})},
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.first);
        const std::string path = Make("order.wav", file.second);
        CStreamSink sink;
        bool ok = false;
        // Four frames are requested from a 3-frame descriptor, so the fourth output must be
        // padding.
        const auto out = ReadVia(sink, 1, FileDescriptor(path, 3), 0, 4, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), expected);
        EXPECT_EQ(out[3], 0.0f);
    }
}

TEST_F(WaveFiles, MalformedFilesReadAsZeros)
{
    const Bytes data = Pcm16({1000, 2000, 3000, 4000});
    const Bytes fmt = FmtBody(1, 1, 16);
    struct Case
    {
        const char* name;
        Bytes bytes;
        int channel;
        bool opens;
    };
    // opens tells whether the header is accepted; the two cases that open name a channel outside
    // the file, so they still yield only zeros.
    const std::vector<Case> cases = {
        {"zero channels", Riff({Chunk("fmt ", FmtBody(1, 0, 16, 2)), Chunk("data", data)}), 0, false},
        {"block align 0", Riff({Chunk("fmt ", ZeroBlockAlign(fmt)), Chunk("data", data)}), 0, false},
        {"fmt of 8 bytes", Riff({Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 8)), Chunk("data", data)}), 0,
         false},
        {"huge chunk size before fmt",
         Riff({Chunk("junk", Bytes{}, 0xFFFFFFF8), Chunk("fmt ", fmt), Chunk("data", data)}), 0, false},
        {"huge fmt size", Riff({Chunk("fmt ", fmt, 0xFFFFFFF8), Chunk("data", data)}), 0, false},
        {"channel 2 of 2", Riff({Chunk("fmt ", FmtBody(1, 2, 16)), Chunk("data", data)}), 2, true},
        {"negative channel", Wave16(1, {1000, 2000}), -1, true},
        {"12-byte file", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, false},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, 0, false},
        {"no data chunk", Riff({Chunk("fmt ", fmt)}), 0, false},
        {"no fmt chunk", Riff({Chunk("data", data)}), 0, false},
        {"empty file", Bytes{}, 0, false},
        {"truncated chunk header",
         [&]
         {
             Bytes b = Riff({Chunk("fmt ", fmt)});
             b.insert(b.end(), {'d', 'a', 't'});
             return b;
         }(),
         0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Make("bad.wav", c.bytes);
        CSampleDescriptor d = FileDescriptor(path, 4, c.channel);
        CWaveFileReader reader;
        // Open alone must agree with the sink's result for the same descriptor.
        EXPECT_EQ(reader.Open(&d), c.opens);
        CStreamSink sink;
        bool ok = false;
        // Six frames against a 4-frame descriptor; every output must be zero whether or not the
        // file opened.
        const auto out = ReadVia(sink, 1, d, 0, 6, &ok);
        EXPECT_EQ(ok, c.opens);
        EXPECT_EQ(out, std::vector<float>(6, 0.0f));
    }
}

TEST_F(WaveFiles, TruncatedDataChunkDeliversWhatIsThere)
{
    // The data chunk claims 1000 frames but the file ends after 10.
    Bytes file = Riff({Chunk("fmt ", FmtBody(1, 1, 16))});
    // 2000 is the chunk's declared size in bytes, 1000 16-bit frames, while only 20 bytes of
    // samples follow.
    Bytes data = Chunk("data", Pcm16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 2000);
    Append(file, data);
    const std::string path = Make("short.wav", file);
    CStreamSink sink;
    // From frame 5, 20 frames: frames 5 to 9 hold 6 to 10, and the other 15 outputs lie past the
    // end of the file and must be zero.
    const auto out = ReadVia(sink, 1, FileDescriptor(path, 1000), 5, 20);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(out[k], (6 + k) / 32768.0f);
    for (int k = 5; k < 20; ++k)
        EXPECT_EQ(out[k], 0.0f);
}

TEST_F(WaveFiles, DescriptorsThatNameNoReadableSound)
{
    const std::string path = Make("ok.wav", Wave16(1, {1000}));
    // Five descriptors, each unreadable for its own reason: a path with no file, a validity field
    // of 2, a kind of 7, a path filling its whole array with no terminating zero, and a resource
    // id never registered.
    std::vector<CSampleDescriptor> descriptors;
    descriptors.push_back(FileDescriptor(mDir + "/missing.wav", 1));
    descriptors.push_back(FileDescriptor(path, 1));
    descriptors.back().mValid = 2;
    descriptors.push_back(FileDescriptor(path, 1));
    descriptors.back().mKind = 7;
    descriptors.push_back(FileDescriptor(path, 1));
    std::memset(descriptors.back().mPath, 'a', sizeof descriptors.back().mPath); // no terminator
    descriptors.push_back(ResourceDescriptor(99, 1));                            // not registered

    CStreamSink sink;
    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        SCOPED_TRACE(i);
        bool ok = true;
        EXPECT_EQ(ReadVia(sink, 1, descriptors[i], 0, 3, &ok), std::vector<float>(3, 0.0f));
        EXPECT_FALSE(ok);
    }
    // A null descriptor with zero frames and a null destination must return false without writing
    // anything.
    EXPECT_FALSE(sink.ReadSamples(1, nullptr, 0, 0, nullptr));
}

TEST_F(WaveFiles, SinkKeepsOneFileOpenAndReopensWhenTheSoundChanges)
{
    const std::string path1 = Make("one.wav", Wave16(1, {100, 101, 102}));
    const std::string path2 = Make("two.wav", Wave16(1, {200, 201, 202}));
    const CSampleDescriptor d1 = FileDescriptor(path1, 3);
    const CSampleDescriptor d2 = FileDescriptor(path2, 3);
    // Counts this process's open file descriptors whose targets lie in the test folder, through
    // the Linux /proc/self/fd links; descriptors that close while being listed give read errors
    // and are skipped.
    const auto openInDir = [&]
    {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(fd.path(), error);
            // rfind with start position 0 matches only when the target path begins with mDir.
            if (!error && target.string().rfind(mDir, 0) == 0)
                ++n;
        }
        return n;
    };

    CStreamSink sink;
    EXPECT_EQ(ReadVia(sink, 1, d1, 0, 1)[0], 100 / 32768.0f);
    EXPECT_EQ(openInDir(), 1);

    // Replace file 1 on disk: sound 1 keeps reading its open file until another sound is read.
    const std::string fresh = Make("fresh.wav", Wave16(1, {300, 301, 302}));
    // The rename puts a new file at path1, while a descriptor already open on the old file still
    // reads the old contents on Linux.
    std::filesystem::rename(fresh, path1);
    EXPECT_EQ(ReadVia(sink, 1, d1, 1, 1)[0], 101 / 32768.0f);

    // Reading another sound leaves still exactly one file open in the folder.
    EXPECT_EQ(ReadVia(sink, 2, d2, 0, 1)[0], 200 / 32768.0f);
    EXPECT_EQ(openInDir(), 1);
    // Sound 1 opens its path again and now gets the new file's second sample, 301.
    EXPECT_EQ(ReadVia(sink, 1, d1, 1, 1)[0], 301 / 32768.0f);
    EXPECT_EQ(openInDir(), 1);
}

TEST_F(WaveFiles, FailedOpenIsTriedAgainOnTheNextRead)
{
    const std::string path = mDir + "/later.wav";
    const CSampleDescriptor d = FileDescriptor(path, 2);
    CStreamSink sink;
    bool ok = true;
    // The file does not exist yet; the second read after Make must succeed, so a failed open is
    // not remembered.
    EXPECT_EQ(ReadVia(sink, 1, d, 0, 2, &ok), std::vector<float>(2, 0.0f));
    EXPECT_FALSE(ok);
    Make("later.wav", Wave16(1, {5, 6}));
    EXPECT_EQ(ReadVia(sink, 1, d, 0, 2, &ok), (std::vector<float>{5 / 32768.0f, 6 / 32768.0f}));
    EXPECT_TRUE(ok);
}

TEST(WaveResource, RegisteredSixteenBitWaveReadsByFramesAfterItsHeader)
{
    // The resource's length counts the bytes of the whole wave, header included: 44 + 5 frames x 4.
    const Bytes wave = Wave16(2, {10, -10, 11, -11, 12, -12, 13, -13, 14, -14});
    // A 44-byte canonical header plus 5 stereo frames of 4 bytes each gives 64.
    ASSERT_EQ(wave.size(), 64u);
    // The sink takes int16 storage: 32 elements hold all 64 bytes.
    std::vector<int16_t> storage(wave.size() / 2);
    std::memcpy(storage.data(), wave.data(), wave.size());

    CStreamSink sink;
    sink.RegisterResource(5, static_cast<int>(wave.size()), storage.data());
    const std::vector<int16_t> other(32, 0);
    sink.RegisterResource(5, 64, other.data()); // a second registration keeps the first

    std::vector<float> out(8, 7.0f);
    const CSampleDescriptor right = ResourceDescriptor(5, 5, 1);
    // From frame 2, 8 frames: channel 1 of frames 2 to 4 holds −12, −13 and −14, and the five
    // outputs past the 5-frame data are zeros.
    EXPECT_TRUE(sink.ReadSamples(1, &right, 2, 8, out.data()));
    const std::vector<float> expected{-12 / 32768.0f, -13 / 32768.0f, -14 / 32768.0f, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);

    const CSampleDescriptor channel2 = ResourceDescriptor(5, 5, 2);
    std::fill(out.begin(), out.end(), 7.0f);
    // Channel 2 lies outside a two-channel wave: the call still succeeds but every output is zero.
    EXPECT_TRUE(sink.ReadSamples(2, &channel2, 0, 8, out.data()));
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
}

TEST(WaveResource, MalformedResourcesReadAsZeros)
{
    const Bytes good = Wave16(1, {100, 200});
    struct Case
    {
        const char* name;
        Bytes bytes;
        int length;
    };
    std::vector<Case> cases = {
        {"shorter than a header", good, 40},
        {"negative length", good, -4},
        {"24-bit", Riff({Chunk("fmt ", FmtBody(1, 1, 24)), Chunk("data", Bytes{0, 0, 0x40})}), 47},
        {"zero channels", Riff({Chunk("fmt ", FmtBody(1, 0, 16, 2)), Chunk("data", Pcm16({100}))}), 46},
        {"fmt not first", Riff({Chunk("data", Pcm16({100})), Chunk("fmt ", FmtBody(1, 1, 16))}), 70},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Grows every case to at least 66 bytes, zero-filled past its own bytes.
        c.bytes.resize(std::max<size_t>(c.bytes.size(), 64) + 2);
        std::vector<int16_t> storage(c.bytes.size() / 2);
        std::memcpy(storage.data(), c.bytes.data(), storage.size() * 2);
        CStreamSink sink;
        sink.RegisterResource(1, c.length, storage.data());
        const CSampleDescriptor d = ResourceDescriptor(1, 2);
        std::vector<float> out(4, 7.0f);
        // Every case must fail and overwrite all four marker values with zeros.
        EXPECT_FALSE(sink.ReadSamples(1, &d, 0, 4, out.data()));
        EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    }
}
