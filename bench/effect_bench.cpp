// Speed of the whole effect: the plug-in core from the factory, fed stereo noise at 48 kHz in blocks of
// 256 samples through processBlock. Reports nanoseconds per stereo frame and the realtime factor
// (seconds of audio per second of processing) for 4, 12 and 20 voices and for every factory program.
// bench/instructions.sh runs it under callgrind for the instructions per frame: every measured block
// goes through TimedBlock, and QUORVANE_COUNT_BLOCKS=1 prints how many there were.

#include "core/VLTCore.h"
#include "effect/VLTProcess.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNoiseBlocks = 64; // cycled, so the input is not one repeated block

/** A prepared core with a ring of stereo noise blocks. */
class Rig
{
public:
    Rig()
    {
        processor.reset(createPluginFilter());
        core = dynamic_cast<CVLTCore*>(processor.get());
        processor->setPlayConfigDetails(2, 2, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        noise.resize(2 * kNoiseBlocks * kBlock);
        for (float& x : noise)
            x = uniform(random);
    }
    ~Rig() { processor->releaseResources(); }

    void Block()
    {
        const float* left = noise.data() + 2 * next * kBlock;
        buffer.copyFrom(0, 0, left, kBlock);
        buffer.copyFrom(1, 0, left + kBlock, kBlock);
        processor->processBlock(buffer, midi);
        next = (next + 1) % kNoiseBlocks;
    }

    /** Lets the values set before settle (voices fade in, controls glide). */
    void Warm()
    {
        for (int i = 0; i < 200; ++i)
            Block();
    }

    /** Block, as the measured loop calls it: the one place callgrind collects. */
    [[gnu::noinline]] void TimedBlock();

    std::unique_ptr<juce::AudioProcessor> processor;
    CVLTCore* core = nullptr;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    std::vector<float> noise;
    int next = 0;
};

long long timedBlocks = 0;

void Rig::TimedBlock()
{
    Block();
    ++timedBlocks;
}

void Report(benchmark::State& state)
{
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

void BM_Voices(benchmark::State& state)
{
    Rig rig;
    // Step of the Voices parameter: 0 gives 4 voices, 4 gives 20.
    const int step = static_cast<int>(state.range(0)) / 4 - 1;
    rig.core->setParameter(CVLTProcess::kVoices, static_cast<float>(step) / 4.0f);
    rig.core->setParameter(CVLTProcess::kMix, 0.5f);
    rig.Warm();
    for (auto _ : state)
        rig.TimedBlock();
    Report(state);
}
BENCHMARK(BM_Voices)->Arg(4)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_FactoryProgram(benchmark::State& state)
{
    Rig rig;
    rig.core->setCurrentProgram(static_cast<int>(state.range(0)));
    state.SetLabel(rig.core->getProgramName(static_cast<int>(state.range(0))).toStdString());
    rig.Warm();
    for (auto _ : state)
        rig.TimedBlock();
    Report(state);
}
BENCHMARK(BM_FactoryProgram)->DenseRange(0, 15)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The core saves its preferences when it is destroyed: keep them out of the real home folder.
    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("quorvane-bench-home", "", false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    if (std::getenv("QUORVANE_COUNT_BLOCKS") != nullptr)
        std::fprintf(stderr, "timed blocks: %lld of %d frames\n", timedBlocks, kBlock);
    return status;
}
