/*
 * Tests the sample cache the audio stream owns. Its clock advances once per processed sub-block.
 * PurgeStale removes unreferenced blocks that were last touched more than ten periods ago, where
 * the period depends on the stream rate.
 */
#include "engine/sample/kzf_samplecache.h"
#include "support/engine/engine_fixture.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ZeroSource : public IStreamCallback
{
public:
    // Answers every read by filling the requested count with zeros and reporting success.
    bool ReadSamples(int, const CSampleDescriptor*, int, int count, float* dest) override
    {
        std::fill(dest, dest + count, 0.0f);
        return true;
    }
};
} // namespace

TEST(SampleCacheInStream, ClockAdvancesOncePerSubBlock)
{
    qtest::EngineFixture f(44100.0f);
    CSampleCache* cache = f.Stream().GetSampleCache();
    const int64_t before = cache->GetClock();
    f.Run(600); // 256 + 256 + 88
    // 600 samples run as three sub-blocks, so the clock moves by 3.
    EXPECT_EQ(cache->GetClock(), before + 3);
}

TEST(SampleCacheInStream, StalePurgeCountsInSubBlocksOfTheStreamRate)
{
    // One minute of 256-sample sub-blocks: 91304 at 44.1 kHz, 83886 at 48 kHz.
    const struct
    {
        float rate;
        int64_t period;
    } cases[] = {{44100.0f, 91304}, {48000.0f, 83886}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        qtest::EngineFixture f(c.rate);
        ZeroSource source;
        f.Engine().SetStreamCallback(&source);
        CSampleCache* cache = f.Stream().GetSampleCache();
        const CSampleDescriptor d = wavetest::FileDescriptor("long", 40 << 18);
        const int id = f.Engine().RegisterSample(&d);

        // Twelve blocks (over the limit of ten) loaded at clock 1, then the clock moves on.
        std::vector<CSampleBlock*> blocks;
        // Each acquired block holds a reference until the Release below.
        for (int i = 0; i < 12; ++i)
            blocks.push_back(cache->AcquireBlock(id, i));
        const int64_t now = 10 * c.period + 100;
        // Ticks the clock forward by hand instead of running the stream.
        while (cache->GetClock() < now)
            cache->Tick();
        // Releasing drops the references, so only touch times decide the purge, except for
        // blocks[3], which takes a reference again.
        for (CSampleBlock* b : blocks)
            b->Release();

        blocks[0]->Touch(0);                       // never touched, loaded long ago: goes
        blocks[1]->Touch(now - 10 * c.period - 1); // touched before ten periods: goes
        // The limit is inclusive: a block touched exactly ten periods ago is kept.
        blocks[2]->Touch(now - 10 * c.period);     // exactly ten periods: stays
        for (int i = 3; i < 12; ++i)
            blocks[i]->Touch(now - 1);
        blocks[3]->AddRef();
        blocks[3]->Touch(0); // referenced blocks always stay
        cache->PurgeStale();
        // Of the twelve blocks, only blocks 0 and 1 are removed.
        EXPECT_EQ(cache->GetBlockCount(), 10);
        const std::string dump = cache->DebugDump();
        EXPECT_EQ(dump.find("block:0 "), std::string::npos);
        EXPECT_EQ(dump.find("block:1 "), std::string::npos);
        EXPECT_NE(dump.find("block:2 "), std::string::npos);
        EXPECT_NE(dump.find("block:3 "), std::string::npos);
        // Drops the extra reference taken above.
        blocks[3]->Release();
    }
}
