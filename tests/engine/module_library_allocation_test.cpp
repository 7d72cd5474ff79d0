// Every module class of the library runs its block and per-sample paths, and takes its events, without
// touching the heap once the graph has run, and without writing into what it reads.

#include "support/engine/allocation_counter.h"
#include "support/engine/engine_fixture.h"
#include "support/engine/signal_source.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qtest;

namespace
{
class SineSource : public IStreamCallback
{
public:
    bool ReadSamples(int, const CSampleDescriptor*, int first, int count, float* dest) override
    {
        for (int i = 0; i < count; ++i)
            dest[i] = static_cast<float>(std::sin((first + i) * 0.01));
        return true;
    }
};

// Values that wander over -1 .. 1.
class CQuietSignal : public CSignalSource<CQuietSignal>
{
public:
    float Next() noexcept
    {
        mPhase = mPhase * 1.7f + 0.31f;
        mPhase -= std::floor(mPhase);
        return mPhase * 2.0f - 1.0f;
    }

private:
    float mPhase = 0.1f;
};

// Sample i of the pattern: -0.3125 .. 0.4375 in steps of 0.125, never 0, so a reader that overwrote it
// would show.
float Pattern(int i)
{
    return static_cast<float>(i % 7) * 0.125f - 0.375f + 0.0625f;
}

// Pattern (0), Pattern (1), ...
class CPatternSource : public CSignalSource<CPatternSource>
{
public:
    /** The next sample written is Pattern (0) again. */
    void Restart() { mPosition = 0; }
    float Next() noexcept { return Pattern(mPosition++); }

private:
    int mPosition = 0;
};

struct Member
{
    int type;
    int inputs;
};
// Type ids with their input counts (the debug dump, which does file work by design, is left out).
const Member kLibrary[] = {
    {mt_adsr, 0},          {mt_copy, 1},           {mt_smoother, 1},         {mt_noise, 0},
    {mt_2add, 2},          {mt_4add, 4},           {mt_2subtract, 2},        {mt_2divide, 2},
    {mt_phasorTuned, 2},   {mt_phasorTempo, 0},    {mt_phasorRamp, 3},       {mt_pan, 2},
    {mt_oscillatorSaw, 2}, {mt_oscillatorSine, 1}, {mt_oscillatorTri, 2},    {mt_oscillatorPulse, 3},
    {mt_samplePlayer, 1},  {mt_wrap, 1},           {mt_dlFilter, 3},         {mt_sampleAndHold, 2},
    {mt_bounds, 1},        {mt_state, 0},          {mt_chainState, 0},       {mt_compare, 2},
    {mt_selectIn, 3},      {mt_table, 0}};
// Where a module sits in the list, for the events that only one of them takes.
int IndexOf(int type)
{
    for (int k = 0; k < static_cast<int>(sizeof kLibrary / sizeof kLibrary[0]); ++k)
        if (kLibrary[k].type == type)
            return k;
    return -1;
}
} // namespace

TEST(Allocation, LibraryModulesRunAndTakeEventsWithoutTheHeap)
{
    for (bool feedback : {false, true})
    {
        SCOPED_TRACE(feedback ? "per sample" : "blocks");
        EngineFixture f(48000.0f);
        SineSource sound;
        f.Engine().SetStreamCallback(&sound);
        const CSampleDescriptor d = wavetest::FileDescriptor("sound", 1 << 16);
        const int soundId = f.Engine().RegisterSample(&d);
        f.Stream().RegisterModuleType(9300, &CreateModule<CQuietSignal>);
        f.Add(ct_post, 9300, 2);
        constexpr int kLast = 500 + static_cast<int>(sizeof kLibrary / sizeof kLibrary[0]) - 1;
        int id = 100;
        for (const Member& m : kLibrary)
        {
            ASSERT_TRUE(f.Add(ct_post, m.type, id)) << m.type;
            for (int in = 0; in < m.inputs; ++in)
                f.Connect(ct_post, id, in, ct_post, feedback && in == 0 ? kLast : 2);
            ++id;
        }
        // A chain of 2Add modules sums every output 0 into host output 0; with feedback the sum feeds the
        // first input of every module back, so the whole graph runs per sample.
        int sum = 0;
        for (int k = 0; k < id - 100; ++k)
        {
            const int add = 500 + k;
            f.Add(ct_post, mt_2add, add);
            f.Connect(ct_post, add, 0, ct_post, 100 + k);
            if (sum != 0)
                f.Connect(ct_post, add, 1, ct_post, sum);
            sum = add;
        }
        ASSERT_EQ(sum, kLast);
        f.BindOutput(0, sum);

        const auto send = [&](int type, int module, float value, int intValue)
        { f.Apply(ModuleEvent(type, ct_post, module, value, intValue)); };
        const auto events = [&](int round)
        {
            for (int m = 100; m < id; ++m)
            {
                send(et_setGate, m, 0.0f, round % 2 == 0 ? 1 : 0);
                send(et_setValue, m, 0.3f * round, 0);
            }
            send(et_setSize, 100 + IndexOf(mt_samplePlayer), 0.0f, 500);
            send(et_setResource, 100 + IndexOf(mt_samplePlayer), 0.0f, soundId);
            send(et_setTablePoint, 100 + IndexOf(mt_table), 0.0f, 2);
            send(et_setAttack, 100 + IndexOf(mt_adsr), 3.0f, 0);
            send(et_setFilterType, 100 + IndexOf(mt_dlFilter), 0.0f, round % 3);
            f.Apply(ModuleEvent(et_setTuner, ct_null, 0, 0.0f, round % 2)); // tuned modules lose it and get it back
        };
        std::vector<float> out(1024), out2(1024);
        float* outputs[2] = {out.data(), out2.data()};
        f.Stream().SetGraphReady();
        events(0);
        f.Engine().ProcessBlock(nullptr, outputs, 1024, false); // warm-up: sorting, the first sample block

        long allocations = 0;
        for (int round = 1; round < 12; ++round)
        {
            Armed armed;
            events(round);
            f.Engine().ProcessBlock(nullptr, outputs, 1024, false);
            allocations += Armed::Count();
        }
        EXPECT_EQ(allocations, 0);
    }
}

TEST(LibraryModules, LeaveWhatTheyReadAsItWas)
{
    // Input 0 of every module reads the pattern source, its other inputs stay open (they read the
    // stream's zero buffer); per sample, input 1 reads the end of the summing chain instead, so every
    // module runs in the feedback run. Each host block is one sub-block, so the source's buffer holds
    // exactly the pattern when the block ends.
    for (bool feedback : {false, true})
    {
        SCOPED_TRACE(feedback ? "per sample" : "blocks");
        EngineFixture f(48000.0f);
        f.Stream().RegisterModuleType(9301, &CreateModule<CPatternSource>);
        f.Add(ct_post, 9301, 2);
        constexpr int kCount = static_cast<int>(sizeof kLibrary / sizeof kLibrary[0]);
        constexpr int kLast = 500 + kCount - 1;
        for (int k = 0; k < kCount; ++k)
        {
            ASSERT_TRUE(f.Add(ct_post, kLibrary[k].type, 100 + k)) << kLibrary[k].type;
            if (kLibrary[k].inputs > 0)
                f.Connect(ct_post, 100 + k, 0, ct_post, 2);
            if (feedback && kLibrary[k].inputs > 1)
                f.Connect(ct_post, 100 + k, 1, ct_post, kLast);
            const int add = 500 + k;
            f.Add(ct_post, mt_2add, add);
            f.Connect(ct_post, add, 0, ct_post, 100 + k);
            if (k > 0)
                f.Connect(ct_post, add, 1, ct_post, add - 1);
        }
        f.BindOutput(0, kLast);
        auto* source = f.Get<CPatternSource>(ct_post, 2);
        ASSERT_NE(source, nullptr);

        std::vector<float> out(kBlockLength), out2(kBlockLength);
        float* outputs[2] = {out.data(), out2.data()};
        f.Stream().SetGraphReady();
        for (int round = 0; round < 8; ++round)
        {
            for (int m = 100; m < 100 + kCount; ++m)
            {
                f.Apply(ModuleEvent(et_setGate, ct_post, m, 0.0f, round % 2 == 0 ? 1 : 0));
                f.Apply(ModuleEvent(et_setValue, ct_post, m, 0.3f * round, 0));
            }
            source->Restart();
            f.Engine().ProcessBlock(nullptr, outputs, kBlockLength, false);
            const float* zero = f.Stream().GetZeroBuffer();
            const float* read = source->GetOutputs().GetBuffer(0);
            int zeroChanged = 0;
            int sourceChanged = 0;
            for (int i = 0; i < kBlockLength; ++i)
            {
                zeroChanged += zero[i] != 0.0f;
                sourceChanged += read[i] != Pattern(i);
            }
            EXPECT_EQ(zeroChanged, 0) << "round " << round;
            EXPECT_EQ(sourceChanged, 0) << "round " << round;
        }
    }
}
