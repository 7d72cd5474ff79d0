#pragma once

// The effect without a host: a real engine, parameter table, channel-name lists and stream sink wired to
// a CVLTProcess the way the core wires them, with a listener that forwards every parameter change to the
// process (and records it) and a block runner that binds the host channels.
//
//   EffectRig rig;                        // built, 48 kHz, 2 in / 2 out, every parameter at its default
//   rig.Set(CVLTProcess::kMix, 1.0f);     // through the parameter table, position 0
//   Channels out = rig.Run(256, {left, right});

#include "core/ChannelNameList.h"
#include "core/ParameterManager.h"
#include "effect/VLTProcess.h"
#include "engine/sample/kzf_streamsink.h"
#include "engine/voice/kzf_audioengine.h"

#include <vector>

namespace etest
{

using Channel = std::vector<float>;
using Channels = std::vector<Channel>;

constexpr float kRate = 48000.0f;

/** One call of the parameter table's listener. */
struct Change
{
    int position;
    int index;
    float engineValue;
    float normalisedValue;
};

class EffectRig : public IParameterChangeListener
{
public:
    struct Options
    {
        float sampleRate = kRate;
        int hostInputs = 2;
        int hostOutputs = 2;
        bool build = true;    ///< define parameters and channels and build the graph
        bool defaults = true; ///< then set every parameter to its default, as a program load would
    };

    EffectRig() : EffectRig(Options()) {}
    explicit EffectRig(const Options& options);

    void ParameterChanged(int position, int index, float engineValue, float normalisedValue) override;

    /** Sets a parameter through the table at a sample offset of the next block. */
    void Set(int index, float normalised, int position = 0)
    {
        parameters.SetParameterValue(position, index, normalised);
    }
    /** Re-points the graph's ends for a host with these channel counts. */
    void Configure(int hostInputs, int hostOutputs);
    /** One host block of n samples; inputs[c] feeds host input c (missing: silence). Returns the
        declared outputs (channels the host lacks stay at the fill value). */
    Channels Run(int n, const Channels& inputs = {}, float fill = 0.0f);
    /** total samples in blocks of blockSize, joined. */
    Channels RunBlocks(int total, int blockSize, const Channels& inputs = {});

    CAudioStream& Stream() { return *engine.GetStream(); }
    CModule* Module(int chain, int moduleId);
    template <typename T> T* Get(int chain, int moduleId)
    {
        return dynamic_cast<T*>(Module(chain, moduleId));
    }
    /** Sample i of a module's output buffer from the last sub-block. */
    float Output(int chain, int moduleId, int output = 0, int i = 0);
    bool ChainEnabled(int chain) { return Stream().GetChain(chain)->IsEnabled(); }

    CAudioEngine engine;
    CParameterManager parameters;
    CChannelNameList inputNames;
    CChannelNameList outputNames;
    CStreamSink sink;
    CVLTProcess process;
    std::vector<Change> changes;

private:
    int hostInputs;
    int hostOutputs;
};

/** A channel of n zeros with value at index. */
Channel Impulse(int n, int index, float value = 1.0f);
/** Uniform noise in -0.5..0.5 from a fixed seed. */
Channel Noise(int n, unsigned seed);
/** Index of the largest absolute value in [from, to). */
int PeakIndex(const Channel& c, int from, int to);
/** Largest absolute value in [from, to). */
float PeakValue(const Channel& c, int from, int to);

} // namespace etest
