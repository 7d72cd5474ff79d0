#pragma once

// What the engine benchmarks share: the post-chain mixer that sums the voices onto host output 0, and
// the timed loop of host blocks.

#include "engine/module/kzf_moduleregistry.h"
#include "engine/voice/kzf_audiostream.h"
#include "support/engine/module_events.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench
{

constexpr int kBlock = 512;

/** A mixer (mixerId) in the post chain sums output 0 of module voiceModule of the first voices voice
    chains onto host output 0, the stream's only output. */
inline void SumVoicesToOutput(CAudioStream& s, int voices, int voiceModule, int mixerId)
{
    s.AddModule(ct_post, mt_mixer, mixerId);
    for (int v = 0; v < voices; ++v)
        s.Connect(ct_post, ct_dynamic + v, voiceModule, 0, mixerId, v);
    s.SetNumOutputs(1);
    s.SetOutputModule(0, mixerId);
    s.SetOutputConnected(0, true);
}

/** Enables the first voices voice chains at once, after the settings a build gave them, and sets the
    graph ready: the end of every build. */
inline void StartVoices(CAudioStream& s, int voices)
{
    for (int v = 0; v < voices; ++v)
        s.ApplyEventNow(qtest::ModuleEvent(et_setChainEnabled, ct_dynamic + v, 0, 0.0f, 1));
    s.SetGraphReady();
}

/** Times host blocks of kBlock samples with inputs (null: none) into one output channel. */
inline void TimeBlocks(benchmark::State& state, CAudioStream& s, const float* const* inputs = nullptr)
{
    std::vector<float> out(kBlock);
    float* outputs[] = {out.data()};
    for (auto _ : state)
    {
        s.ProcessBlock(inputs, outputs, kBlock, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace bench
