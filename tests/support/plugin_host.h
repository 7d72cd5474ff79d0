#pragma once

// The product as a host sees it: the processor from createPluginFilter, prepared for a channel
// layout and fed in blocks, with a private home for its preferences.
//
//   PluginHost host(2, 2);                                   // 48 kHz, blocks of 256
//   host.Set({{CVLTProcess::kMix, 0.0f}});                   // the next block takes it without ramps
//   std::vector<std::vector<float>> out = host.Process({left, right}, 4 * PluginHost::kBlock);

#include "support/temporary_home.h"
#include "core/VLTCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

class PluginHost
{
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;
    using Channels = std::vector<std::vector<float>>;

    PluginHost(int inputs, int outputs)
    {
        processor.reset(createPluginFilter());
        core = dynamic_cast<CVLTCore*>(processor.get());
        processor->setPlayConfigDetails(inputs, outputs, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }
    ~PluginHost() { processor->releaseResources(); }

    /** Sets normalised values as host automation does; the next block takes them without ramps. */
    void Set(std::initializer_list<std::pair<int, float>> values)
    {
        for (auto [index, value] : values)
        {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
            processor->setParameter(index, value);
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        }
        core->GetEngine().SkipSmoothing();
    }

    /** One host block on a buffer the caller fills. */
    void Process(juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    /** Runs total samples through in blocks of kBlock; inputs[c] feeds channel c (missing: silence,
        or fill). Returns as many channels as the buffer had (the larger of inputs and outputs). */
    Channels Process(const Channels& inputs, int total, float fill = 0.0f)
    {
        const int channels =
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        Channels out(static_cast<std::size_t>(channels));
        for (int start = 0; start < total; start += kBlock)
        {
            juce::AudioBuffer<float> buffer(channels, kBlock);
            for (int c = 0; c < channels; ++c)
            {
                if (c < static_cast<int>(inputs.size()))
                    buffer.copyFrom(c, 0, inputs[static_cast<std::size_t>(c)].data() + start, kBlock);
                else
                    juce::FloatVectorOperations::fill(buffer.getWritePointer(c), fill, kBlock);
            }
            Process(buffer);
            for (int c = 0; c < channels; ++c)
                out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                        buffer.getReadPointer(c),
                                                        buffer.getReadPointer(c) + kBlock);
        }
        return out;
    }

    TemporaryHome home; ///< made first, so that the core's preferences land in it
    std::unique_ptr<juce::AudioProcessor> processor;
    CVLTCore* core = nullptr;
};
