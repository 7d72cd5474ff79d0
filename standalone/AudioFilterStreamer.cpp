#include "standalone/AudioFilterStreamer.h"

namespace
{
/** The device as JUCE's player sees it: the same rate and block size, with exactly the core's
    two inputs and two outputs active. */
class FixedChannelDevice final : public juce::AudioIODevice
{
public:
    explicit FixedChannelDevice(juce::AudioIODevice& d)
        : juce::AudioIODevice(d.getName(), d.getTypeName()), device(d)
    {
        channels.setRange(0, AudioFilterStreamer::kChannels, true);
    }
    juce::StringArray getOutputChannelNames() override { return device.getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return device.getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return device.getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return device.getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device.getDefaultBufferSize(); }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return device.isOpen(); }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return device.isPlaying(); }
    juce::String getLastError() override { return device.getLastError(); }
    int getCurrentBufferSizeSamples() override { return device.getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device.getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device.getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return channels; }
    juce::BigInteger getActiveInputChannels() const override { return channels; }
    int getOutputLatencyInSamples() override { return device.getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device.getInputLatencyInSamples(); }

private:
    juce::AudioIODevice& device;
    juce::BigInteger channels;
};
} // namespace

AudioFilterStreamer::AudioFilterStreamer(juce::AudioProcessor& f) : filter(f)
{
    SetTempo(120.0f);
    filter.setPlayHead(this);
    setProcessor(&filter);
}

AudioFilterStreamer::~AudioFilterStreamer()
{
    setProcessor(nullptr);
    filter.setPlayHead(nullptr);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> AudioFilterStreamer::getPosition() const
{
    PositionInfo info;
    info.setBpm(tempo.load());
    info.setTimeSignature(TimeSignature{4, 4});
    info.setEditOriginTime(0.0);
    info.setPpqPosition(0.0);
    info.setPpqPositionOfLastBarStart(0.0);
    info.setIsPlaying(false);
    info.setIsRecording(false);
    return info;
}

void AudioFilterStreamer::SetTempo(float bpm)
{
    tempo = bpm;
}

void AudioFilterStreamer::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // The largest block JACK or ALSA may deliver at this setting; the audio thread never grows it.
    const int block = juce::jmax(device->getCurrentBufferSizeSamples(), device->getDefaultBufferSize(), 4096);
    spare.setSize(kChannels + kChannels, block);
    spare.clear();
    FixedChannelDevice fixed(*device);
    juce::AudioProcessorPlayer::audioDeviceAboutToStart(&fixed);
}

void AudioFilterStreamer::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                           float* const* outputs, int numOutputs,
                                                           int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    if (numSamples > spare.getNumSamples())
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
        return;
    }
    const float* ins[kChannels];
    float* outs[kChannels];
    for (int c = 0; c < kChannels; ++c)
    {
        // A mono input feeds both sides, as a mono host input does in the effect.
        ins[c] = c < numInputs ? inputs[c] : numInputs > 0 ? inputs[0] : spare.getReadPointer(c);
        outs[c] = c < numOutputs ? outputs[c] : spare.getWritePointer(kChannels + c);
    }
    juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext(ins, kChannels, outs, kChannels, numSamples,
                                                                 context);
    for (int c = kChannels; c < numOutputs; ++c)
        juce::FloatVectorOperations::clear(outputs[c], numSamples);
}

AudioFilterStreamingDeviceManager::~AudioFilterStreamingDeviceManager()
{
    setFilter(nullptr);
}

void AudioFilterStreamingDeviceManager::setFilter(juce::AudioProcessor* filter)
{
    if (streamer != nullptr)
    {
        removeAudioCallback(streamer.get());
        removeMidiInputDeviceCallback({}, streamer.get());
        streamer.reset();
    }
    if (filter == nullptr)
        return;
    streamer = std::make_unique<AudioFilterStreamer>(*filter);
    addAudioCallback(streamer.get());
    addMidiInputDeviceCallback({}, streamer.get());
}

std::unique_ptr<juce::XmlElement> AudioFilterStreamingDeviceManager::createSetupXml() const
{
    if (auto chosen = createStateXml())
        return chosen;
    auto* device = getCurrentAudioDevice();
    if (device == nullptr)
        return nullptr;
    // The form JUCE writes for a chosen setup, so that initialise reads it back.
    const AudioDeviceSetup setup = getAudioDeviceSetup();
    auto xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
    xml->setAttribute("deviceType", device->getTypeName());
    xml->setAttribute("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute("audioInputDeviceName", setup.inputDeviceName);
    xml->setAttribute("audioDeviceRate", device->getCurrentSampleRate());
    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        xml->setAttribute("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    return xml;
}

void AudioFilterStreamingDeviceManager::createAudioDeviceTypes(
    juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
        types.add(jack);
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add(alsa);
}
