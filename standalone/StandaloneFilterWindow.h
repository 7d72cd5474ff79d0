#pragma once

// The standalone program's main window: holds the core's editor, runs the core on the audio and
// MIDI devices and keeps its position and the device setup in the core's preferences.

#include "core/VLTCoreInterfaces.h"
#include "standalone/AudioFilterStreamer.h"

#include "editor/VLTLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** How a window is made; the defaults give the program's window. */
struct StandaloneWindowOptions
{
    /** False keeps the window off the desktop (no native window; tests without a display). */
    bool onDesktop = true;
    /** Makes the device manager; null makes the program's (JACK, then ALSA). */
    std::function<std::unique_ptr<AudioFilterStreamingDeviceManager>()> makeDeviceManager;
};

/** The content of the "Audio & MIDI Configuration" dialog: JUCE's device selector (500 x 450) for a
    device manager with exactly the given numbers of input and output channels, the MIDI inputs and
    no MIDI output, drawn in a look-and-feel of its own. A notice, when given, stands above the
    selector (why the dialog opened by itself). Message thread. */
class AudioSettingsPanel : public juce::Component
{
public:
    AudioSettingsPanel(juce::AudioDeviceManager& devices, int inputs, int outputs,
                       const juce::String& notice = {});
    ~AudioSettingsPanel() override;
    void resized() override;

    /** The notice's text, empty without one. */
    juce::String getNotice() const { return notice.getText(); }

private:
    CVLTLookAndFeel look; // outlives the selector
    juce::Label notice;
    juce::AudioDeviceSelectorComponent selector;
};

/** The window of the standalone program. It owns the core (made by createPluginFilter), the device
    manager and the editor (its content). Every second it checks the device: when the device stops
    by itself (its JACK server ends) a notice at the bottom of the window says so until a device
    runs again, and the device manager opens it again once it is back. Message thread. */
class StandaloneFilterWindow : public juce::DocumentWindow, public IAudioSettingsHandler, private juce::Timer
{
public:
    /** Makes the core, starts the devices with the saved setup, shows the editor and places the window
        at its saved position (kept on screen), or centres it when none was saved. colour is replaced
        by silver. Without a device it opens the settings dialog (asynchronously, once the window
        shows), which says so. */
    StandaloneFilterWindow(const juce::String& title, juce::Colour colour,
                           StandaloneWindowOptions options = {});
    /** Saves the position and the device setup, then takes the program apart (deleteFilter). */
    ~StandaloneFilterWindow() override;

    /** The modal "Audio & MIDI Configuration" dialog for this window's device manager, with exactly
        the core's numbers of input and output channels. Returns when the user closes it. */
    virtual void showAudioSettingsDialog() override;

    /** Sets dialog to how showAudioSettingsDialog launches its dialog: title, silver background,
        centred on the window, and as content an AudioSettingsPanel for the device manager with the
        core's numbers of channels. False (dialog unchanged) without a device manager. */
    bool prepareAudioSettingsDialog(juce::DialogWindow::LaunchOptions& dialog);

    /** Stops the devices and deletes the streamer, then the device manager, the editor (after the
        core's guarded editor deletion) and the core. Safe to call twice. */
    void deleteFilter();

    void closeButtonPressed() override;
    void resized() override;

    /** One device check (the window's timer runs it every second): shows the notice when the device
        stopped by itself, hides it when one runs again. */
    void checkAudioDevice();
    /** The notice's text while it shows, else empty. */
    juce::String getDeviceNotice() const;

    juce::AudioProcessor* getFilter() const { return filter.get(); }
    AudioFilterStreamingDeviceManager* getDeviceManager() const { return deviceManager.get(); }

    /** The window's bounds: the saved position (both coordinates other than -100) moved inside
        screen, or size centred in screen when none was saved. */
    static juce::Rectangle<int> chooseBounds(int savedX, int savedY, int width, int height,
                                             juce::Rectangle<int> screen);

private:
    /** The settings dialog, saying in it that no audio device could be opened. */
    void reportMissingDevice(const juce::String& error);
    void timerCallback() override;

    std::unique_ptr<juce::AudioProcessor> filter;
    std::unique_ptr<AudioFilterStreamingDeviceManager> deviceManager;
    /** Over the editor's bottom bar while the device is away. */
    juce::Label deviceNotice;
    /** For the next settings dialog: why it opened by itself. */
    juce::String missingDeviceNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneFilterWindow)
};

/** The window icon, drawn in code: overlapping rings, the ensemble of copies. */
juce::Image MakeWindowIcon(int size = 16);
