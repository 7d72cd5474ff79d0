// Speed of the module library in a small synthesiser voice: tuned phasor -> saw and pulse -> resonant
// filter -> x ADSR, and a table envelope with a curve; twenty voice chains summed by a mixer.

#include "bench/bench_graph.h"
#include "engine/module/kzf_moduleregistry.h"
#include "engine/voice/kzf_audioengine.h"
#include "support/engine/module_events.h"

#include <benchmark/benchmark.h>

namespace
{
void BuildSynth(CAudioStream& s, int voices, bool audioRateCutoff)
{
    s.UseUnmanagedVoices();
    s.CreateVoiceChains();
    s.AddModule(ct_allDynamic, mt_static, 1);          // pitch
    s.AddModule(ct_allDynamic, mt_phasorTuned, 2);     // phase, increment
    s.AddModule(ct_allDynamic, mt_oscillatorSaw, 3);   // saw
    s.AddModule(ct_allDynamic, mt_oscillatorPulse, 4); // pulse (width unconnected: 0)
    s.AddModule(ct_allDynamic, mt_2add, 5);            // saw + pulse
    s.AddModule(ct_allDynamic, mt_static, 6);          // cutoff
    s.AddModule(ct_allDynamic, mt_dlFilter, 7);        // filter
    s.AddModule(ct_allDynamic, mt_adsr, 8);            // envelope
    s.AddModule(ct_allDynamic, mt_multiply, 9);        // filter x envelope
    s.AddModule(ct_allDynamic, mt_table, 10);          // cutoff modulation
    s.AddModule(ct_allDynamic, mt_2add, 11);           // cutoff + table
    s.Connect(ct_allDynamic, ct_allDynamic, 1, 0, 2, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 2, 0, 3, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 2, 1, 3, 1);
    s.Connect(ct_allDynamic, ct_allDynamic, 2, 0, 4, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 2, 1, 4, 1);
    s.Connect(ct_allDynamic, ct_allDynamic, 3, 0, 5, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 4, 0, 5, 1);
    s.Connect(ct_allDynamic, ct_allDynamic, 5, 0, 7, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 6, 0, 11, 0);
    if (audioRateCutoff)
        s.Connect(ct_allDynamic, ct_allDynamic, 3, 0, 11, 1); // the saw moves the cutoff per sample
    else
        s.Connect(ct_allDynamic, ct_allDynamic, 10, 0, 11, 1);
    s.Connect(ct_allDynamic, ct_allDynamic, 11, 0, 7, 1);
    s.Connect(ct_allDynamic, ct_allDynamic, 7, 0, 9, 0);
    s.Connect(ct_allDynamic, ct_allDynamic, 8, 0, 9, 1);
    bench::SumVoicesToOutput(s, voices, 9, 20);
    s.SetSampleRate(48000.0f);
    for (int v = 0; v < voices; ++v)
    {
        const int chain = ct_dynamic + v;
        s.ApplyEventNow(qtest::ModuleEvent(et_setValue, chain, 1, -0.3f + 0.01f * static_cast<float>(v)));
        s.ApplyEventNow(qtest::ModuleEvent(et_setValue, chain, 6, 0.0f));
        s.ApplyEventNow(qtest::ModuleEvent(et_setAttack, chain, 8, 5.0f));
        s.ApplyEventNow(qtest::ModuleEvent(et_setDecay, chain, 8, 200.0f));
        s.ApplyEventNow(qtest::ModuleEvent(et_setSustain, chain, 8, 0.6f));
        CEvent point = qtest::ModuleEvent(et_setTablePoint, chain, 10, 0.0f, 3);
        point.mArg1Float = 1e6f;
        point.mArg2Float = 0.2f;
        point.mArg3 = 0.3f;
        s.ApplyEventNow(point);
        s.ApplyEventNow(qtest::ModuleEvent(et_setGate, chain, 10, 0.0f, 1));
        s.ApplyEventNow(qtest::ModuleEvent(et_setGate, chain, 8, 0.0f, 1));
    }
    bench::StartVoices(s, voices);
}

// Arguments: voices; 1 for an audio-rate cutoff (slewed per sample), 0 for a control-rate one.
void BM_Synth(benchmark::State& state)
{
    CAudioEngine engine;
    CAudioStream& s = *engine.GetStream();
    BuildSynth(s, static_cast<int>(state.range(0)), state.range(1) != 0);
    bench::TimeBlocks(state, s);
}
BENCHMARK(BM_Synth)->ArgsProduct({{4, 20}, {0, 1}});

} // namespace

BENCHMARK_MAIN();
