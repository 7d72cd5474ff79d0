/*
 * Tests a debug-dump module that writes its input to numbered wave files in the working directory,
 * two bytes per frame. InTemporaryFolder gives each test its own working directory. Dump wires a
 * test source into the dump module inside an engine the test can destroy. Each test builds a Dump,
 * runs the engine, resets it so the header is completed, and only then inspects the file: either
 * the raw header fields through Bytes and U32, or the decoded samples through ReadBack.
 */
#include "engine/module/kzf_moduleregistry.h"
#include "module_graph.h"
#include "wave_builder.h"

#include "engine/module/kzf_module_dbgdump.h"
#include "engine/sample/kzf_wavereader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace qtest;
namespace fs = std::filesystem;

namespace
{
// Runs a test in a fresh working directory (the dump files go there), restoring the old one after.
class InTemporaryFolder
{
public:
    // The old directory is captured before anything changes, so the destructor can return to it.
    InTemporaryFolder() : mOld(fs::current_path())
    {
        // The process id and a per-run counter keep folder names distinct across concurrent test
        // processes and across tests in one run; remove_all clears any leftover folder of the same
        // name.
        mFolder = fs::temp_directory_path() /
                  ("dbgdump_test_" + std::to_string(::getpid()) + "_" + std::to_string(sCount++));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        fs::current_path(mFolder);
    }
    ~InTemporaryFolder()
    {
        // The process leaves the folder before deleting it, so it is never left inside a removed
        // directory.
        fs::current_path(mOld);
        fs::remove_all(mFolder);
    }
    const fs::path& Folder() const { return mFolder; }

private:
    static inline int sCount = 0;
    fs::path mOld;
    fs::path mFolder;
};

std::vector<uint8_t> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t U32(const std::vector<uint8_t>& b, int at)
{
    // Reads four bytes as little-endian. The top byte is widened to uint32_t first because
    // shifting a promoted int left by 24 can reach the sign bit. Example: bytes 0x80 0xBB 0 0 give
    // 48000.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::string Name(int number)
{
    return "dbgdump" + std::to_string(number) + ".wav";
}

// The dump (id 1, post chain) reading source 10, in an engine that the test can destroy.
struct Dump
{
    // The number is peeked before the module exists, so it is the file number this module will
    // take.
    explicit Dump(const Feed& input, float rate = 48000.0f) : number(CModule_DbgDump::PeekNextFileNumber())
    {
        f = std::make_unique<EngineFixture>(rate);
        f->Add(ct_post, mt_dbgDump, 1);
        f->Add(ct_post, kTestSourceType, 10);
        f->Connect(ct_post, 1, 0, ct_post, 10);
        auto* source = f->Get<CTestSource>(ct_post, 10);
        if (input.mKind == Feed::Signal)
            source->SetSignal(input.mSignal);
        else
            source->SetConstant(input.mValue);
    }
    void Send(int type, float value, int intValue = 0)
    {
        f->Apply(ModuleEvent(type, ct_post, 1, value, intValue));
    }
    CModule_DbgDump* Module() { return f->Get<CModule_DbgDump>(ct_post, 1); }
    /** Reads the file back through the engine's wave reader. */
    Channel ReadBack(int frames)
    {
        CWaveFileReader reader;
        // Valid only after f has been reset, because the header is completed when the stream is
        // destroyed.
        const CSampleDescriptor d = wavetest::FileDescriptor(Name(number), frames);
        EXPECT_TRUE(reader.Open(&d));
        Channel out(static_cast<std::size_t>(frames));
        reader.Read(&d, 0, frames, out.data());
        return out;
    }
    int number;
    std::unique_ptr<EngineFixture> f;
};
} // namespace

TEST(DebugDump, WritesAWaveThatReadsBackToItsInput)
{
    InTemporaryFolder folder;
    const Channel wave = TestWave(3000);
    Channel input(3000);
    for (int k = 0; k < 3000; ++k)
        input[k] = wave[k] / 6.0f;
    // Out-of-range values and a NaN exercise the clamping and NaN handling in the conversion
    // checked below.
    input[5] = 1.5f; // saturates
    input[6] = -1.5f;
    input[7] = std::nanf("");
    Dump d(Feed::Wave(input));
    d.f->RunBlocks(3000, 512);
    EXPECT_EQ(d.Module()->GetSamplesWritten(), 3000u);
    d.f.reset(); // destroying the stream completes the header

    const std::vector<uint8_t> bytes = Bytes(Name(d.number));
    // The file is a 44-byte header plus 2 bytes for each of the 3000 frames. The RIFF size at
    // offset 4 is the file size minus 8, and the byte rate at offset 28 is 48000 x 2.
    ASSERT_EQ(bytes.size(), 44u + 6000u);
    EXPECT_EQ(U32(bytes, 4), 36u + 6000u);
    EXPECT_EQ(U32(bytes, 24), 48000u); // the stream's rate
    EXPECT_EQ(U32(bytes, 28), 96000u);
    EXPECT_EQ(U32(bytes, 40), 6000u);
    Channel back = d.ReadBack(3000);
    for (int k = 0; k < 3000; ++k)
    {
        // Expected stored value: truncate x*32767, map NaN to 0, then clamp to the 16-bit range;
        // reading back divides by 32768. Example: 1.5 gives 49150, which clamps to 32767.
        double expected = std::trunc(static_cast<double>(input[k]) * 32767.0);
        if (std::isnan(input[k]))
            expected = 0;
        expected = std::min(std::max(expected, -32768.0), 32767.0);
        ASSERT_EQ(back[k], static_cast<float>(expected / 32768.0)) << k;
    }
}

TEST(DebugDump, FilesAreNumberedAcrossModulesAndGainApplies)
{
    InTemporaryFolder folder;
    Dump a(Feed::Of(0.5f));
    a.f->Run(10);
    Dump b(Feed::Of(0.25f));
    b.Send(et_setValue, 2.0f);
    b.f->Run(10);
    EXPECT_EQ(b.number, a.number + 1);
    a.f.reset();
    b.f.reset();
    // 0.5 x 32767 = 16383.5 truncates to 16383. Source b gives 0.25 with a gain of 2 set through
    // et_setValue, so both files hold the same value.
    EXPECT_EQ(a.ReadBack(10), Channel(10, 16383.0f / 32768.0f));
    EXPECT_EQ(b.ReadBack(10), Channel(10, 16383.0f / 32768.0f));
}

TEST(DebugDump, MarkersAtHostBlocksAndSubBlocks)
{
    InTemporaryFolder folder;
    for (int mode : {1, 2})
    {
        Dump d(Feed::Of(0.0f));
        d.Send(et_setDebugDumpMode, 0.0f, mode);
        d.f->RunBlocks(1536, 512);
        d.f.reset();
        Channel back = d.ReadBack(1536);
        for (int k = 0; k < 1536; ++k)
        {
            // Mode 1 marks each 512-sample host block and mode 2 marks every 256 samples. Marked
            // samples read +10000, all others -10000.
            const bool marked = mode == 1 ? k % 512 == 0 : k % 256 == 0;
            ASSERT_EQ(back[k], (marked ? 10000.0f : -10000.0f) / 32768.0f) << mode << " " << k;
        }
    }
}

TEST(DebugDump, VoiceShareAndNoVoiceRecords)
{
    InTemporaryFolder folder;
    Dump none(Feed::Of(0.0f));
    none.Send(et_setDebugDumpMode, 0.0f, 3);
    none.f->Run(8);
    none.f.reset();
    EXPECT_EQ(none.ReadBack(8), Channel(8, 0.0f));

    Dump d(Feed::Of(0.0f));
    ASSERT_TRUE(d.f->CreateVoiceChains());
    CEvent alloc = MakeTestEvent(et_allocateVoice, ct_null, 0);
    alloc.mVoiceId = 1;
    d.f->Apply(alloc);
    d.Send(et_setDebugDumpMode, 0.0f, 3);
    d.f->Run(8);
    d.f.reset();
    // With one voice allocated, mode 3 records 32767/20, which integer division makes 1638. With
    // no voice chains, as above, it records zeros.
    EXPECT_EQ(d.ReadBack(8), Channel(8, static_cast<float>(32767 / 20) / 32768.0f));
}

TEST(DebugDump, HeaderIsValidFromTheOpenAndWritingStopsAtTheLimit)
{
    InTemporaryFolder folder;
    Dump d(Feed::Of(0.5f));
    d.Module()->SetSampleLimit(1000);
    d.f->Run(100);
    const std::vector<uint8_t> early = Bytes(Name(d.number));
    ASSERT_GE(early.size(), 44u);
    // After 100 samples the header is already complete but still claims an empty data chunk, so
    // the size fields are filled in only at close.
    EXPECT_EQ(U32(early, 4), 36u);
    EXPECT_EQ(U32(early, 40), 0u);
    d.f->RunBlocks(2000, 256);
    EXPECT_EQ(d.Module()->GetSamplesWritten(), 1000u);
    d.f.reset();
    const std::vector<uint8_t> bytes = Bytes(Name(d.number));
    // The writer stopped at the 1000-sample limit, so the file holds 1000 x 2 data bytes.
    EXPECT_EQ(bytes.size(), 44u + 2000u);
    EXPECT_EQ(U32(bytes, 40), 2000u);
}

TEST(DebugDump, AFailedOpenIsNotRetried)
{
    fs::path gone;
    {
        InTemporaryFolder folder;
        gone = folder.Folder();
        fs::current_path(gone);
        // Removing the current directory makes the dump's file creation fail.
        fs::remove_all(gone); // the working directory no longer exists: nothing can be created in it
        Dump d(Feed::Of(0.5f));
        d.f->RunBlocks(2048, 256);
        // Only one file number was used across all eight blocks, so the open is attempted once and
        // not retried on each later block.
        EXPECT_EQ(CModule_DbgDump::PeekNextFileNumber(), d.number + 1);
        EXPECT_EQ(d.Module()->GetSamplesWritten(), 0u);
    }
    // Leaving the scope restored the old directory, and the removed folder was not re-created by
    // the dump.
    EXPECT_FALSE(fs::exists(gone));
}
