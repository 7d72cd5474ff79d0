// Speed of the module classes in the effect's voice layout: twenty voice chains of a constant rate,
// phasor, sine LFO, slewed depth, multiply and modulated delay, and the filters and mixers around them.

#include "bench/bench_graph.h"
#include "engine/module/kzf_module_delay.h"
#include "engine/module/kzf_moduleregistry.h"
#include "engine/voice/kzf_audioengine.h"
#include "engine/voice/kzf_chain.h"
#include "support/engine/module_events.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Host input 0 -> high-pass -> low-pass in the pre chain; voices delay it with LFO-modulated lines;
// a mixer sums them into host output 0.
void BuildEnsemble(CAudioStream& s, int voices)
{
    s.UseUnmanagedVoices();
    s.AddModule(ct_pre, mt_buffer, 1);
    s.AddModule(ct_pre, mt_genFilter, 2);
    s.AddModule(ct_pre, mt_genFilter, 3);
    s.AddModule(ct_pre, mt_inertiaV, 4);
    s.Connect(ct_pre, ct_pre, 1, 0, 2, 0);
    s.Connect(ct_pre, ct_pre, 2, 0, 3, 0);
    s.Connect(ct_pre, ct_pre, 4, 0, 2, 1);
    s.Connect(ct_pre, ct_pre, 4, 0, 3, 1);
    s.CreateVoiceChains();
    s.AddModule(ct_allDynamic, mt_static, 12);
    s.AddModule(ct_allDynamic, mt_phasorHz, 13);
    s.AddModule(ct_allDynamic, mt_lfo, 14);
    s.AddModule(ct_allDynamic, mt_inertiaV, 11);
    s.AddModule(ct_allDynamic, mt_multiply, 15);
    s.AddModule(ct_allDynamic, mt_delay, 10016);
    s.Connect(ct_allDynamic, ct_allDynamic, 12, 0, 13, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 13, 0, 14, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 14, 0, 15, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 11, 0, 15, 1);
    s.Connect(ct_allDynamic, ct_allDynamic, 15, 0, 10016, 1);
    s.Connect(ct_allDynamic, ct_pre, 3, 0, 10016, 0);
    bench::SumVoicesToOutput(s, voices, 10016, 20);
    s.SetNumInputs(1);
    s.SetInputModule(0, 1);
    s.SetInputConnected(0, true);
    s.SendModuleCommand(ct_allDynamic, CModuleCommand{0, 110});
    s.SetSampleRate(48000.0f);

    s.ApplyEventNow(qtest::ModuleEvent(et_setFilterType, ct_pre, 2, 0.0f, 1));
    s.ApplyEventNow(qtest::ModuleEvent(et_setValue, ct_pre, 4, -0.5f));
    for (int v = 0; v < voices; ++v)
    {
        const int chain = ct_dynamic + v;
        s.ApplyEventNow(qtest::ModuleEvent(et_setValue, chain, 12, 0.2f + 0.4f * static_cast<float>(v)));
        s.ApplyEventNow(qtest::ModuleEvent(et_setLFOShape, chain, 14, 0.0f, 1));
        s.ApplyEventNow(qtest::ModuleEvent(et_setValue, chain, 11, 3.0f + 0.1f * static_cast<float>(v)));
        s.ApplyEventNow(qtest::ModuleEvent(et_setValue, chain, 10016, 20.0f + 3.0f * static_cast<float>(v)));
    }
    bench::StartVoices(s, voices);
}

// Arguments: voices; 1 to let the delays use the processor's wider vectors, 0 for the 128-bit reads.
void BM_Ensemble(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    CAudioEngine engine;
    CAudioStream& s = *engine.GetStream();
    BuildEnsemble(s, voices);
    for (int v = 0; v < voices; ++v)
    {
        CChain* chain = s.GetChain(ct_dynamic + v);
        if (auto* delay = dynamic_cast<CModule_Delay*>(chain != nullptr ? chain->GetModule(10016) : nullptr))
            delay->UseWideReads(state.range(1) != 0);
    }
    std::vector<float> in(bench::kBlock);
    for (int i = 0; i < bench::kBlock; ++i)
        in[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 101) / 50.0f - 1.0f;
    const float* inputs[] = {in.data()};
    bench::TimeBlocks(state, s, inputs);
}
BENCHMARK(BM_Ensemble)->ArgsProduct({{4, 20}, {1, 0}});

} // namespace

BENCHMARK_MAIN();
