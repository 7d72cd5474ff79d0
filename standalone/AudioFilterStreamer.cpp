#include "standalone/AudioFilterStreamer.h"

#include <dlfcn.h>

#include <utility>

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

/** libjack reports every connection that finds no server on stderr, five lines each time; the
    retries while no server runs would fill it. Once JUCE has loaded libjack its reports go nowhere,
    as JUCE's own JACK device does with them once it has made a client. */
void QuietJackReports()
{
    static bool quiet = false;
    if (quiet)
        return;
    if (void* jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD))
    {
        using SetFunction = void (*)(void (*)(const char*));
        if (auto* set = reinterpret_cast<SetFunction>(dlsym(jack, "jack_set_error_function")))
        {
            set([](const char*) {});
            quiet = true;
        }
        dlclose(jack);
    }
}
} // namespace

AudioFilterStreamingDeviceManager::RunningSetup
AudioFilterStreamingDeviceManager::SetupFromXml(const juce::XmlElement& xml)
{
    // As JUCE's initialise reads it.
    RunningSetup saved{xml.getStringAttribute("deviceType"), {}, true};
    auto& setup = saved.setup;
    if (xml.getStringAttribute("audioDeviceName").isNotEmpty())
        setup.inputDeviceName = setup.outputDeviceName = xml.getStringAttribute("audioDeviceName");
    else
    {
        setup.inputDeviceName = xml.getStringAttribute("audioInputDeviceName");
        setup.outputDeviceName = xml.getStringAttribute("audioOutputDeviceName");
    }
    setup.bufferSize = xml.getIntAttribute("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = xml.getDoubleAttribute("audioDeviceRate", setup.sampleRate);
    setup.inputChannels.parseString(xml.getStringAttribute("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString(xml.getStringAttribute("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = !xml.hasAttribute("audioDeviceInChans");
    setup.useDefaultOutputChannels = !xml.hasAttribute("audioDeviceOutChans");
    saved.bufferIsDefault = !xml.hasAttribute("audioDeviceBufferSize");
    return saved;
}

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
    auto xml = createStateXml();
    if (xml == nullptr)
    {
        const auto running = isDeviceRunning() ? runningSetup() : lastRunning;
        if (!running)
            return nullptr;
        // The form JUCE writes for a chosen setup, so that initialise reads it back.
        xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
        xml->setAttribute("deviceType", running->type);
        xml->setAttribute("audioOutputDeviceName", running->setup.outputDeviceName);
        xml->setAttribute("audioInputDeviceName", running->setup.inputDeviceName);
        xml->setAttribute("audioDeviceRate", running->setup.sampleRate);
        if (!running->bufferIsDefault)
            xml->setAttribute("audioDeviceBufferSize", running->setup.bufferSize);
    }
    // JUCE notes a chosen setup with the rate its device answers, and a stopped device answers 0.
    if (xml->getDoubleAttribute("audioDeviceRate") <= 0.0)
    {
        if (lastRunning && lastRunning->setup.sampleRate > 0.0)
            xml->setAttribute("audioDeviceRate", lastRunning->setup.sampleRate);
        else
            xml->removeAttribute("audioDeviceRate");
    }
    return xml;
}

bool AudioFilterStreamingDeviceManager::isDeviceRunning() const
{
    auto* device = getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

std::optional<AudioFilterStreamingDeviceManager::RunningSetup>
AudioFilterStreamingDeviceManager::runningSetup() const
{
    auto* device = getCurrentAudioDevice();
    if (device == nullptr)
        return std::nullopt;
    RunningSetup running{device->getTypeName(), getAudioDeviceSetup(), true};
    running.setup.sampleRate = device->getCurrentSampleRate();
    running.setup.bufferSize = device->getCurrentBufferSizeSamples();
    running.bufferIsDefault = device->getDefaultBufferSize() == running.setup.bufferSize;
    return running;
}

AudioFilterStreamingDeviceManager::DeviceCheck AudioFilterStreamingDeviceManager::checkDevice()
{
    if (isDeviceRunning())
    {
        lastRunning = runningSetup();
        return std::exchange(retrying, false) ? DeviceCheck::restarted : DeviceCheck::running;
    }
    auto found = DeviceCheck::retrying;
    if (!retrying)
    {
        // A device that is there but stopped went away by itself; no device at all after one ran
        // was closed on purpose.
        const bool stoppedByItself = getCurrentAudioDevice() != nullptr;
        if (!stoppedByItself && lastRunning)
            return DeviceCheck::idle;
        found = stoppedByItself ? DeviceCheck::stopped : DeviceCheck::retrying;
        retrying = true;
    }
    reopen();
    if (!isDeviceRunning())
        return found;
    lastRunning = runningSetup();
    retrying = false;
    return DeviceCheck::restarted;
}

juce::String AudioFilterStreamingDeviceManager::getLastDeviceTypeName() const
{
    return lastRunning ? lastRunning->type : juce::String();
}

void AudioFilterStreamingDeviceManager::reopen()
{
    // A stopped device keeps its dead connection (JACK's client): a new device is made.
    if (getCurrentAudioDevice() != nullptr)
        closeAudioDevice();

    auto target = lastRunning;
    if (!target)
        if (const auto saved = createStateXml())
            target = SetupFromXml(*saved);

    // The device lists are those of the last scan: a JACK server that came back has to be seen.
    QuietJackReports();
    for (auto* type : getAvailableDeviceTypes())
        if (!lastRunning || type->getTypeName() == lastRunning->type)
            type->scanForDevices();

    if (target && (target->setup.inputDeviceName.isNotEmpty() || target->setup.outputDeviceName.isNotEmpty()))
    {
        if (getCurrentAudioDeviceType() != target->type)
            setCurrentAudioDeviceType(target->type, false);
        setAudioDeviceSetup(target->setup, false);
    }
    // Before any device ran, the default device will do, as at the start.
    if (!isDeviceRunning() && !lastRunning)
        initialise(AudioFilterStreamer::kChannels, AudioFilterStreamer::kChannels, nullptr, false);
}

void AudioFilterStreamingDeviceManager::createAudioDeviceTypes(
    juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
        types.add(jack);
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add(alsa);
}
