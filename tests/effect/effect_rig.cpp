/*
 * Wraps CVLTProcess in a hostless rig. The constructor connects the parameter table, engine,
 * channel-name lists and sink. Unless told not to, it then defines parameters and channels, builds
 * the graph and applies defaults. Every table change passes through ParameterChanged, which logs
 * it and forwards it to the process. Run hands one host block to the shared runner, RunBlocks
 * slices longer inputs into such blocks, and free helpers make test signals and find peaks.
 */
#include "effect_rig.h"

#include "support/engine/engine_fixture.h"

#include <cmath>
#include <random>

namespace etest
{

// The listener is set first so that even the defaults applied at the end are logged and reach the
// process. With build false the rig is only connected, with no parameters, channels or graph.
EffectRig::EffectRig(const Options& options)
    : hostInputs(options.hostInputs), hostOutputs(options.hostOutputs)
{
    parameters.SetListener(this);
    process.Connect(&parameters, &engine, &inputNames, &outputNames, &sink);
    if (!options.build)
        return;
    process.DefineParameters();
    process.DefineChannels();
    process.BuildGraph(options.sampleRate);
    engine.SetSampleRate(options.sampleRate);
    Configure(options.hostInputs, options.hostOutputs);
    if (options.defaults)
        for (int i = 0; i < parameters.GetAutomatableCount(); ++i)
            Set(i, parameters.GetDefaultValue(i));
}

void EffectRig::ParameterChanged(int position, int index, float engineValue, float normalisedValue)
{
    changes.push_back({position, index, engineValue, normalisedValue});
    process.ParameterChanged(position, index, engineValue);
}

// A stream channel is connected only below the host count. With one host input, stream input 0 is
// connected and every other input is not.
void EffectRig::Configure(int inputs, int outputs)
{
    hostInputs = inputs;
    hostOutputs = outputs;
    process.SetChannelConfiguration(inputs, outputs);
    for (int c = 0; c < Stream().GetNumInputs(); ++c)
        engine.SetInputConnected(c, c < inputs);
    for (int c = 0; c < Stream().GetNumOutputs(); ++c)
        engine.SetOutputConnected(c, c < outputs);
}

Channels EffectRig::Run(int n, const Channels& inputs, float fill)
{
    return qtest::RunHostBlock(Stream(), Stream().GetNumInputs(), Stream().GetNumOutputs(), n, inputs, fill,
                               process.GetAccumulateOutput());
}

// The last block is shorter when total is not a multiple: total 1000 in blocks of 256 runs 256,
// 256, 256 and 232. Samples past a channel's end are zero.
Channels EffectRig::RunBlocks(int total, int blockSize, const Channels& inputs)
{
    Channels joined(static_cast<std::size_t>(Stream().GetNumOutputs()));
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        Channels slice;
        for (const Channel& c : inputs)
        {
            Channel s(static_cast<std::size_t>(n), 0.0f);
            for (int i = 0; i < n && start + i < static_cast<int>(c.size()); ++i)
                s[static_cast<std::size_t>(i)] = c[static_cast<std::size_t>(start + i)];
            slice.push_back(s);
        }
        Channels out = Run(n, slice);
        for (std::size_t c = 0; c < joined.size(); ++c)
            joined[c].insert(joined[c].end(), out[c].begin(), out[c].end());
    }
    return joined;
}

CModule* EffectRig::Module(int chain, int moduleId)
{
    CChain* c = Stream().GetChain(chain);
    return c != nullptr ? c->GetModule(moduleId) : nullptr;
}

// NAN marks a missing chain or module, so any comparison against it fails.
float EffectRig::Output(int chain, int moduleId, int output, int i)
{
    CModule* m = Module(chain, moduleId);
    return m != nullptr ? m->GetOutputBuffer(output)[i] : NAN;
}

Channel Impulse(int n, int index, float value)
{
    Channel c(static_cast<std::size_t>(n), 0.0f);
    c[static_cast<std::size_t>(index)] = value;
    return c;
}

Channel Noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    Channel c(static_cast<std::size_t>(n));
    for (float& x : c)
        x = uniform(random);
    return c;
}

// Ties keep the earliest index, and an empty range returns from.
int PeakIndex(const Channel& c, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::fabs(c[static_cast<std::size_t>(i)]) > std::fabs(c[static_cast<std::size_t>(best)]))
            best = i;
    return best;
}

float PeakValue(const Channel& c, int from, int to)
{
    return std::fabs(c[static_cast<std::size_t>(PeakIndex(c, from, to))]);
}

} // namespace etest
