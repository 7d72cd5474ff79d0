#include "standalone/AudioFilterStreamer.h"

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

void AudioFilterStreamingDeviceManager::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
        types.add(jack);
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add(alsa);
}
