// Speed of the engine core: block processing over twenty voice chains, event queues and producer
// batches.

#include "bench/bench_graph.h"
#include "engine/voice/kzf_audioengine.h"
#include "engine/voice/kzf_eventbuilder.h"
#include "support/engine/signal_source.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// A saw from 0 to 1, 100 samples a period.
class CBenchSource : public qtest::CSignalSource<CBenchSource>
{
public:
    float Next() noexcept
    {
        mPhase += 0.01f;
        if (mPhase >= 1.0f)
            mPhase -= 1.0f;
        return mPhase;
    }

private:
    float mPhase = 0.0f;
};

class CBenchSum : public CModule
{
public:
    CBenchSum()
    {
        mNumInputs = 2;
        mNumOutputs = 1;
    }
    bool BindPorts() override
    {
        mInputs.BindPort(0, &mA);
        mInputs.BindPort(1, &mB);
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    void Process(int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
            *mOut++ = *mA++ + *mB++;
    }

private:
    const float* mA = nullptr;
    const float* mB = nullptr;
    float* mOut = nullptr;
};

constexpr int kSourceType = 9300;
constexpr int kSumType = 9301;

void BuildVoices(CAudioStream& s, int voices)
{
    s.RegisterModuleType(kSourceType, &CreateModule<CBenchSource>);
    s.RegisterModuleType(kSumType, &CreateModule<CBenchSum>);
    s.SetSampleRate(48000.0f);
    s.UseUnmanagedVoices();
    s.CreateVoiceChains();
    s.AddModule(ct_allDynamic, kSourceType, 1);
    s.AddModule(ct_allDynamic, kSumType, 2);
    s.Connect(ct_allDynamic, ct_allDynamic, 1, 0, 2, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 1, 0, 2, 1);
    // A chain of sums in the post chain reads every voice.
    for (int v = 0; v < 20; ++v)
    {
        s.AddModule(ct_post, kSumType, 100 + v);
        s.Connect(ct_post, 5 + v, 2, 0, 100 + v, 0);
        if (v > 0)
            s.Connect(ct_post, ct_post, 100 + v - 1, 0, 100 + v, 1);
        if (v > 0)
            s.LinkChains(5 + v, 5);
    }
    s.SetNumOutputs(1);
    s.SetOutputModule(0, 119);
    s.SetOutputConnected(0, true);
    bench::StartVoices(s, voices);
}

void BM_ProcessBlock(benchmark::State& state)
{
    CAudioEngine engine;
    BuildVoices(*engine.GetStream(), static_cast<int>(state.range(0)));
    bench::TimeBlocks(state, *engine.GetStream());
}
BENCHMARK(BM_ProcessBlock)->Arg(4)->Arg(20);

void BM_BlockWithBatches(benchmark::State& state)
{
    CAudioEngine engine;
    BuildVoices(*engine.GetStream(), 20);
    std::vector<float> out(512);
    float* outputs[1] = {out.data()};
    for (auto _ : state)
    {
        {
            CEventBuilder b;
            b.SetEngine(&engine);
            b.SetTarget(ct_allDynamic, 1);
            for (int k = 0; k < 8; ++k)
            {
                b.SetDelta(k * 64);
                b.SetValue(static_cast<float>(k));
            }
        }
        engine.ProcessBlock(nullptr, outputs, 512, false);
    }
}
BENCHMARK(BM_BlockWithBatches);

void BM_EventQueueInsertOutOfOrder(benchmark::State& state)
{
    CEventQueue queue;
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
        {
            CEvent e = MakeEvent();
            e.mDelta = (i * 37) % 512;
            queue.Insert(e);
        }
        queue.Clear();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_EventQueueInsertOutOfOrder);
} // namespace

BENCHMARK_MAIN();
