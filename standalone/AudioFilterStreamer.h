#pragma once

// The standalone program's audio side: a device callback that runs the plug-in core on the
// computer's audio and MIDI devices with a fixed play head, and the device manager that owns it.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <optional>

/** Sets the tempo the play head reports. */
class ISetTempo
{
public:
    virtual ~ISetTempo() = default;
    /** Any thread. */
    virtual void SetTempo(float bpm) = 0;
};

/** Feeds the core from the audio device and the MIDI inputs (JUCE's processor player holds the
    core's callback lock around each block) and is the core's play head: the tempo (120 bpm unless
    set), 4/4, stopped, at position 0, so that the core runs its own song position.

    The core always runs with 2 inputs and 2 outputs, whatever the device has active (a JACK device's
    active channels are its connected ports, and change as ports are connected): a missing input
    reads the first one or silence, a missing output is dropped. */
class AudioFilterStreamer : public juce::AudioProcessorPlayer, public juce::AudioPlayHead, public ISetTempo
{
public:
    /** Becomes filter's play head; the filter is prepared when the device starts. Message thread. */
    explicit AudioFilterStreamer(juce::AudioProcessor& filter);
    /** Releases the filter and clears its play head. Remove the streamer from the device first. */
    ~AudioFilterStreamer() override;

    /** Audio thread (through the core's processBlock) or any thread. */
    juce::Optional<PositionInfo> getPosition() const override;
    void SetTempo(float bpm) override;

    /** Device thread: prepares the core for 2 inputs and 2 outputs at the device's rate and block. */
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    /** Audio thread: the device's channels as 2 in, 2 out, then JUCE's player. */
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;

    static constexpr int kChannels = 2;

private:
    juce::AudioProcessor& filter;
    std::atomic<float> tempo{120.0f};
    /** Silence for a missing input, a sink for a missing output; sized when the device starts. */
    juce::AudioBuffer<float> spare;
};

/** An audio device manager with JACK before ALSA (a running JACK server is the natural device of
    a Linux audio program; without one ALSA's default device is used) that owns one streamer and
    keeps a device running: a device that stops by itself (a JACK server that ends) is opened again
    once it is back. Message thread. */
class AudioFilterStreamingDeviceManager : public juce::AudioDeviceManager
{
public:
    AudioFilterStreamingDeviceManager() = default;
    /** Removes and deletes the streamer; the device stays as it is. */
    ~AudioFilterStreamingDeviceManager() override;

    /** Null removes the current streamer from the audio and MIDI callbacks and deletes it; a filter
        gets a new streamer that becomes the audio callback and the MIDI input callback. */
    void setFilter(juce::AudioProcessor* filter);
    AudioFilterStreamer* getStreamer() const { return streamer.get(); }

    /** The setup to keep in the preferences: JUCE's state of an explicitly chosen setup, otherwise
        the device running now, or the one that ran last, in the same form; null without any. A
        device's rate is never kept as 0 (a stopped JACK device answers 0): the rate it ran at
        stands in, or the rate is left out. */
    std::unique_ptr<juce::XmlElement> createSetupXml() const;

    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    /** A device is open and its callback runs. */
    bool isDeviceRunning() const;

    /** What checkDevice found. */
    enum class DeviceCheck
    {
        running,   ///< the device runs, as at the last check
        restarted, ///< a device runs again after none did
        stopped,   ///< the device stopped by itself since the last check; retrying
        retrying,  ///< still no device runs; tried again
        idle       ///< no device, closed on purpose (none chosen); nothing tried
    };

    /** Called every second or so. While a device runs, notes its type and setup. When none runs
        because it stopped by itself, or none has run since the start, rescans and opens the one
        that ran last again (before any ran: the saved setup, then the default device). */
    DeviceCheck checkDevice();

    /** The type of the device that ran last ("JACK", "ALSA"), or empty. */
    juce::String getLastDeviceTypeName() const;

private:
    struct RunningSetup
    {
        juce::String type;
        AudioDeviceSetup setup;
        bool bufferIsDefault;
    };
    std::optional<RunningSetup> runningSetup() const;
    static RunningSetup SetupFromXml(const juce::XmlElement& xml);
    void reopen();

    std::unique_ptr<AudioFilterStreamer> streamer;
    /** The device that ran at the last check that saw one run. */
    std::optional<RunningSetup> lastRunning;
    bool retrying = false;
};
