// The standalone program's classes without a display: the streamer's play head and its audio
// through the core, the device manager's saved setup, and the window's start, settings and end
// with devices of the test's own, and its device stopping and coming back with a server of the
// test's own.

#include "core/MessageBox.h"
#include "core/VLTCore.h"
#include "effect/PluginFilter.h"
#include "standalone/AudioFilterStreamer.h"
#include "standalone/QuitSignals.h"
#include "standalone/StandaloneFilterWindow.h"
#include "support/save_render.h"
#include "support/temporary_home.h"
#include "support/text_contrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <vector>

namespace
{
class FakeDevice;

/** What a JACK server is to its devices: while it is down no device is listed or opens, and the
    devices made before it stopped are dead (stopped, with a rate of 0, as JUCE's JACK devices). */
struct FakeServer
{
    bool up = true;
    int scans = 0;
    std::vector<FakeDevice*> devices;
    void Stop();
};

/** A device that records how it is driven; the test calls its callback by hand. */
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice(const juce::String& name, int* openDevices, FakeServer* fakeServer = nullptr)
        : juce::AudioIODevice(name, "Fake"), openCount(openDevices), server(fakeServer),
          dead(server != nullptr && !server->up)
    {
        if (server != nullptr)
            server->devices.push_back(this);
    }
    ~FakeDevice() override
    {
        close();
        if (server != nullptr)
            server->devices.erase(std::find(server->devices.begin(), server->devices.end(), this));
    }
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {"L", "R"}; }
    juce::Array<double> getAvailableSampleRates() override { return dead ? juce::Array<double>() : juce::Array<double>{48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        if (dead)
            return "no server";
        if (!isOpenNow)
            ++*openCount;
        isOpenNow = true;
        inputs = ins;
        outputs = outs;
        return {};
    }
    void close() override
    {
        stop();
        if (isOpenNow)
            --*openCount;
        isOpenNow = false;
    }
    bool isOpen() override { return isOpenNow; }
    void start(juce::AudioIODeviceCallback* c) override
    {
        callback = c;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart(this);
    }
    void stop() override
    {
        if (callback != nullptr)
            callback->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return dead ? 0 : 256; }
    double getCurrentSampleRate() override { return dead ? 0.0 : 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** The server went away: the device stops and closes by itself, as JUCE's JACK device does. */
    void Die()
    {
        dead = true;
        close();
    }

    juce::AudioIODeviceCallback* callback = nullptr;

private:
    int* openCount;
    FakeServer* server;
    bool dead;
    bool isOpenNow = false;
    juce::BigInteger inputs, outputs;
};

void FakeServer::Stop()
{
    up = false;
    for (auto* device : std::vector<FakeDevice*>(devices))
        device->Die();
}

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType(juce::StringArray deviceNames, int* openDevices, FakeServer* fakeServer = nullptr)
        : juce::AudioIODeviceType("Fake"), names(std::move(deviceNames)), open(openDevices), server(fakeServer)
    {
    }
    void scanForDevices() override
    {
        if (server != nullptr)
            ++server->scans;
        visible = server == nullptr || server->up ? names : juce::StringArray();
    }
    juce::StringArray getDeviceNames(bool) const override { return visible; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? visible.indexOf(device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String& input) override
    {
        const juce::String name = output.isNotEmpty() ? output : input;
        return visible.contains(name) ? new FakeDevice(name, open, server) : nullptr;
    }

private:
    juce::StringArray names, visible;
    int* open;
    FakeServer* server;
};

/** The program's device manager with the fake devices in place of JACK and ALSA. */
class FakeDeviceManager : public AudioFilterStreamingDeviceManager
{
public:
    FakeDeviceManager(juce::StringArray deviceNames, int* openDevices, FakeServer* fakeServer = nullptr)
        : names(std::move(deviceNames)), open(openDevices), server(fakeServer)
    {
    }
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add(new FakeDeviceType(names, open, server));
    }

private:
    juce::StringArray names;
    int* open;
    FakeServer* server;
};

class RecordingPresenter : public IMessageBoxPresenter
{
public:
    RecordingPresenter() { previous = SetMessageBoxPresenter(this); }
    ~RecordingPresenter() override { SetMessageBoxPresenter(previous); }
    void ShowMessage(const juce::String&, const juce::String& text) override { messages.add(text); }
    juce::StringArray messages;

private:
    IMessageBoxPresenter* previous = nullptr;
};

/** The window off the desktop, with fake devices; counts the settings dialogs instead of showing one. */
class TestWindow : public StandaloneFilterWindow
{
public:
    TestWindow(juce::StringArray deviceNames, int* openDevices, FakeServer* server = nullptr)
        : StandaloneFilterWindow("Quorvane", juce::Colours::red,
                                 Options(std::move(deviceNames), openDevices, server))
    {
    }
    void showAudioSettingsDialog() override { ++dialogs; }
    int dialogs = 0;

private:
    static StandaloneWindowOptions Options(juce::StringArray names, int* open, FakeServer* server)
    {
        StandaloneWindowOptions options;
        options.onDesktop = false;
        options.makeDeviceManager = [names, open, server]
        { return std::make_unique<FakeDeviceManager>(names, open, server); };
        return options;
    }
};

FakeDevice* CurrentFake(AudioFilterStreamingDeviceManager& manager)
{
    return dynamic_cast<FakeDevice*>(manager.getCurrentAudioDevice());
}

juce::PropertiesFile Preferences(const TemporaryHome& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = true;
    return juce::PropertiesFile(home.folder.getChildFile(".Tralvek/Quorvane.xml"), options);
}
} // namespace

TEST(AudioFilterStreamer, PlayHeadIsFixedAtTheTempoFourFourAndStopped)
{
    TemporaryHome home;
    CVLTCore core(EffectCoreOptions());
    AudioFilterStreamer streamer(core);
    EXPECT_EQ(core.getPlayHead(), &streamer);

    for (const float bpm : {120.0f, 93.5f})
    {
        if (bpm != 120.0f)
            static_cast<ISetTempo&>(streamer).SetTempo(bpm);
        const auto position = streamer.getPosition();
        ASSERT_TRUE(position.hasValue());
        EXPECT_EQ(*position->getBpm(), bpm);
        EXPECT_EQ(position->getTimeSignature()->numerator, 4);
        EXPECT_EQ(position->getTimeSignature()->denominator, 4);
        EXPECT_EQ(*position->getPpqPosition(), 0.0);
        EXPECT_EQ(*position->getPpqPositionOfLastBarStart(), 0.0);
        EXPECT_EQ(*position->getEditOriginTime(), 0.0);
        EXPECT_FALSE(position->getIsPlaying());
        EXPECT_FALSE(position->getIsRecording());
    }
}

// The device's blocks reach the core and come back at the gain Mix and Volume give: Mix 0 is the
// dry signal, scaled by Volume's gain 0.01 + 1.99 v^3. Whatever channels the device has active
// (a JACK device's are its connected ports), the core keeps 2 inputs and 2 outputs: a mono input
// feeds both sides, no input is silence, a missing output is dropped.
TEST(AudioFilterStreamer, DeviceBlocksRunThroughTheCoreAtTheVolumeGain)
{
    TemporaryHome home;
    CVLTCore core(EffectCoreOptions());
    core.setParameter(5, 0.0f); // Mix
    core.setParameter(6, 0.5f); // Volume
    const double gain = 0.01 + 1.99 * 0.125;
    struct Case
    {
        int ins, outs;
        double expectedGain;
    };
    const Case cases[] = {{2, 2, gain}, {1, 1, gain}, {1, 2, gain}, {0, 2, 0.0}, {2, 0, 0.0}, {2, 1, gain}};
    int open = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ins << " in, " << c.outs << " out");
        AudioFilterStreamer streamer(core);
        FakeDevice device("A", &open);
        juce::BigInteger ins, outs;
        ins.setRange(0, c.ins, true);
        outs.setRange(0, c.outs, true);
        device.open(ins, outs, 48000.0, 256);
        device.start(&streamer);
        EXPECT_TRUE(core.IsPrepared());
        EXPECT_EQ(core.getTotalNumInputChannels(), 2);
        EXPECT_EQ(core.getTotalNumOutputChannels(), 2);

        std::vector<float> in(256), out0(256, 1.0f), out1(256, 1.0f);
        double phase = 0.0;
        double sumIn = 0.0, sumOut = 0.0, worst = 0.0;
        for (int block = 0; block < 60; ++block)
        {
            for (auto& s : in)
            {
                s = 0.3f * static_cast<float>(std::sin(phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 441.0 / 48000.0;
            }
            const float* inputs[] = {in.data(), in.data()};
            float* outputs[] = {out0.data(), out1.data()};
            device.callback->audioDeviceIOCallbackWithContext(inputs, c.ins, outputs, c.outs, 256, {});
            if (block < 20 || c.outs == 0) // past the parameter ramps
                continue;
            for (size_t i = 0; i < in.size(); ++i)
            {
                sumIn += in[i] * in[i];
                sumOut += out0[i] * out0[i];
                worst = std::max(worst, std::fabs(out0[i] - c.expectedGain * in[i]));
                if (c.outs == 2)
                    ASSERT_EQ(out0[i], out1[i]);
            }
        }
        if (c.outs > 0)
        {
            EXPECT_NEAR(std::sqrt(sumOut / sumIn), c.expectedGain, 1e-4);
            EXPECT_LT(worst, 1e-4);
        }
        device.close();
    }
    EXPECT_EQ(core.getPlayHead(), nullptr);
}

TEST(AudioFilterStreamingDeviceManager, JackComesBeforeAlsa)
{
    AudioFilterStreamingDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes(types);
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0]->getTypeName(), "JACK");
    EXPECT_EQ(types[1]->getTypeName(), "ALSA");
}

// A setup that was never chosen is still kept (as the device running now), and a new manager
// started from it opens that device; with no device there is nothing to keep.
TEST(AudioFilterStreamingDeviceManager, SetupXmlRestoresTheRunningDevice)
{
    int open = 0;
    std::unique_ptr<juce::XmlElement> xml;
    {
        FakeDeviceManager manager({"A", "B"}, &open);
        manager.initialise(2, 2, nullptr, true);
        ASSERT_NE(CurrentFake(manager), nullptr);
        EXPECT_EQ(manager.createStateXml(), nullptr);
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "B";
        ASSERT_EQ(manager.setAudioDeviceSetup(setup, false), "");
        xml = manager.createSetupXml();
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("deviceType"), "Fake");
    }
    EXPECT_EQ(open, 0);

    FakeDeviceManager restored({"A", "B"}, &open);
    restored.initialise(2, 2, xml.get(), true);
    ASSERT_NE(CurrentFake(restored), nullptr);
    EXPECT_EQ(CurrentFake(restored)->getName(), "B");

    FakeDeviceManager none({}, &open);
    none.initialise(2, 2, nullptr, true);
    EXPECT_EQ(none.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(none.createSetupXml(), nullptr);
}

TEST(StandaloneFilterWindow, ChooseBoundsCentresWithoutASavedPositionAndKeepsASavedOneOnScreen)
{
    const juce::Rectangle<int> screen(0, 0, 1024, 768);
    struct Case
    {
        int x, y;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        {-100, -100, {259, 284, 506, 200}}, // nothing saved: centred
        {-100, 50, {259, 284, 506, 200}},   // one coordinate unsaved counts as none
        {120, 80, {120, 80, 506, 200}},     // saved and on screen: kept
        {-100 + 1, -99, {0, 0, 506, 200}},  // a real position left of the screen comes in
        {5000, 4000, {518, 568, 506, 200}}, // off screen: back to the nearest corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandaloneFilterWindow::chooseBounds(c.x, c.y, 506, 200, screen), c.expected)
            << "saved " << c.x << ", " << c.y;
}

// A first start places nothing saved; the end saves the position and the device; a second start
// restores both. Ending stops the device before the core goes.
TEST(StandaloneFilterWindow, EndSavesPositionAndDeviceAndTheNextStartRestoresThem)
{
    TemporaryHome home;
    RecordingPresenter presenter;
    int open = 0;
    {
        TestWindow window({"A", "B"}, &open);
        ASSERT_NE(window.getFilter(), nullptr);
        auto* manager = window.getDeviceManager();
        ASSERT_NE(CurrentFake(*manager), nullptr);
        EXPECT_EQ(CurrentFake(*manager)->getName(), "A");
        EXPECT_EQ(open, 1);
        EXPECT_EQ(window.getContentComponent()->getWidth(), 505);
        EXPECT_EQ(window.getContentComponent()->getHeight(), 200);
        EXPECT_EQ(window.getBackgroundColour(), juce::Colour(0xffc0c0c0));

        auto setup = manager->getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "B";
        ASSERT_EQ(manager->setAudioDeviceSetup(setup, true), "");
        window.setTopLeftPosition(120, 80);
    }
    EXPECT_EQ(open, 0);
    {
        auto preferences = Preferences(home);
        EXPECT_EQ(preferences.getIntValue("WindowX"), 120);
        EXPECT_EQ(preferences.getIntValue("WindowY"), 80);
        const auto setup = preferences.getXmlValue("AudioSetup");
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->getStringAttribute("audioOutputDeviceName"), "B");
    }
    TestWindow again({"A", "B"}, &open);
    EXPECT_EQ(again.getPosition(), juce::Point<int>(120, 80));
    ASSERT_NE(CurrentFake(*again.getDeviceManager()), nullptr);
    EXPECT_EQ(CurrentFake(*again.getDeviceManager())->getName(), "B");
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.joinIntoString("\n").toStdString();
}

/** A dialog window off the desktop, as the launch options make it on the screen. */
class OffscreenDialog : public juce::DialogWindow
{
public:
    explicit OffscreenDialog(juce::DialogWindow::LaunchOptions& options)
        : juce::DialogWindow(options.dialogTitle, options.dialogBackgroundColour,
                             options.escapeKeyTriggersCloseButton, false)
    {
        setUsingNativeTitleBar(options.useNativeTitleBar);
        setContentOwned(options.content.release(), true);
    }
};

void SaveRender(const juce::Image& image, const juce::String& name)
{
    SaveRenderTo("standalone-renders", image, name);
}

// No device at all: the window still comes up and opens the settings dialog, which says why in it
// (no message box, which would stack apart from the dialog and block it); the core's audio
// settings command opens the dialog too, then without the notice.
TEST(StandaloneFilterWindow, WithoutAnyDeviceTheSettingsDialogOpensAndSaysWhy)
{
    TemporaryHome home;
    RecordingPresenter presenter;
    int open = 0;
    TestWindow window({}, &open);
    ASSERT_NE(window.getFilter(), nullptr);
    EXPECT_EQ(window.getDeviceManager()->getCurrentAudioDevice(), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.joinIntoString("\n").toStdString();
    EXPECT_EQ(window.dialogs, 1);

    juce::DialogWindow::LaunchOptions first;
    ASSERT_TRUE(window.prepareAudioSettingsDialog(first));
    auto* panel = dynamic_cast<AudioSettingsPanel*>(first.content.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->getNotice().startsWith("No audio device could be opened")) << panel->getNotice();
    EXPECT_TRUE(panel->getNotice().contains("Choose a device below"));
    EXPECT_EQ(panel->getWidth(), 500);
    EXPECT_GT(panel->getHeight(), 450); // the selector keeps its 450 below the notice
    OffscreenDialog dialog(first);
    SaveRender(dialog.createComponentSnapshot(dialog.getLocalBounds()), "audio-midi-configuration-no-device");

    auto* commands = dynamic_cast<ICommandHandler*>(window.getFilter());
    ASSERT_NE(commands, nullptr);
    EXPECT_TRUE(commands->HandleCommand(cmd_audioMidiConfiguration, 0));
    EXPECT_EQ(window.dialogs, 2);
    juce::DialogWindow::LaunchOptions again;
    ASSERT_TRUE(window.prepareAudioSettingsDialog(again));
    panel = dynamic_cast<AudioSettingsPanel*>(again.content.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getNotice(), "");
    EXPECT_EQ(panel->getHeight(), 450);
}

CVLTCore& CoreOf(StandaloneFilterWindow& window)
{
    return *dynamic_cast<CVLTCore*>(window.getFilter());
}

// The device stops by itself (its server ends): the window says so once, in the window and without
// a message box, tries again at every check while the server is away, and once the server is back
// its own timer opens the device that ran (not the default one) and feeds the core again.
TEST(StandaloneFilterWindow, ADeviceThatStopsIsReportedOnceAndComesBackWithItsServer)
{
    TemporaryHome home;
    RecordingPresenter presenter;
    int open = 0;
    FakeServer server;
    TestWindow window({"A", "B"}, &open, &server);
    auto& manager = *window.getDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "B";
    ASSERT_EQ(manager.setAudioDeviceSetup(setup, false), "");
    window.checkAudioDevice();
    EXPECT_EQ(window.getDeviceNotice(), "");
    EXPECT_TRUE(CoreOf(window).IsPrepared());

    server.Stop();
    EXPECT_FALSE(manager.isDeviceRunning());
    EXPECT_FALSE(CoreOf(window).IsPrepared());
    const juce::String notice =
        "The Fake audio device stopped. Quorvane will reconnect when it is available again.";
    for (int check = 1; check <= 3; ++check)
    {
        SCOPED_TRACE(testing::Message() << "check " << check);
        const int scans = server.scans;
        window.checkAudioDevice();
        EXPECT_EQ(window.getDeviceNotice(), notice);
        EXPECT_GT(server.scans, scans); // looked for the device again
        EXPECT_FALSE(manager.isDeviceRunning());
    }
    EXPECT_EQ(open, 0);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.joinIntoString("\n").toStdString();
    EXPECT_EQ(window.dialogs, 0);

    server.up = true;
    for (int wait = 0; wait < 50 && !manager.isDeviceRunning(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    ASSERT_TRUE(manager.isDeviceRunning());
    EXPECT_EQ(CurrentFake(manager)->getName(), "B");
    EXPECT_EQ(manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(CoreOf(window).IsPrepared());
    EXPECT_EQ(window.getDeviceNotice(), "");
    EXPECT_TRUE(presenter.messages.isEmpty());
}

// A device closed on purpose (none chosen in the dialog) is not opened again; a start with no device
// (said in the settings dialog it opens) keeps trying quietly and takes the device once there is one.
TEST(StandaloneFilterWindow, RetriesOnlyWhileNoDeviceRunsThatShould)
{
    TemporaryHome home;
    RecordingPresenter presenter;
    int open = 0;
    {
        FakeServer server;
        TestWindow window({"A"}, &open, &server);
        auto& manager = *window.getDeviceManager();
        window.checkAudioDevice();
        auto none = manager.getAudioDeviceSetup();
        none.inputDeviceName = none.outputDeviceName = "";
        ASSERT_EQ(manager.setAudioDeviceSetup(none, true), "");
        const int scans = server.scans;
        window.checkAudioDevice();
        window.checkAudioDevice();
        EXPECT_EQ(server.scans, scans);
        EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ(window.getDeviceNotice(), "");
    }
    {
        FakeServer server;
        server.up = false;
        TestWindow window({"A"}, &open, &server);
        auto& manager = *window.getDeviceManager();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        ASSERT_EQ(window.dialogs, 1); // the start's own dialog
        window.checkAudioDevice();
        EXPECT_EQ(window.getDeviceNotice(), "");
        server.up = true;
        window.checkAudioDevice();
        ASSERT_TRUE(manager.isDeviceRunning());
        EXPECT_EQ(CurrentFake(manager)->getName(), "A");
        EXPECT_EQ(window.getDeviceNotice(), "");
        EXPECT_EQ(window.dialogs, 1);
        EXPECT_TRUE(presenter.messages.isEmpty());
    }
    EXPECT_EQ(open, 0);
}

// Whatever state the device is in when the program ends, the saved setup names the device that ran
// at the rate it ran at, never 0: ended while the device is away (before or after the window noticed
// it), and a saved setup with a rate of 0 (as the program once wrote) read at the start.
TEST(StandaloneFilterWindow, TheSavedSetupNeverHoldsARateOfZero)
{
    struct Case
    {
        const char* what;
        bool savedRateZero;
        int checksBeforeStop;
        bool stop;
        int checksAfterStop;
    };
    const Case cases[] = {
        {"ended while the device is away, before any check", false, 0, true, 0},
        {"ended while the device is away, unnoticed", false, 1, true, 0},
        {"ended while the device is away, retried", false, 1, true, 2},
        {"a saved rate of 0 at the start", true, 1, false, 0},
        {"a saved rate of 0 and the device away", true, 1, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        RecordingPresenter presenter;
        int open = 0;
        if (c.savedRateZero)
        {
            auto preferences = Preferences(home);
            juce::XmlElement saved("DEVICESETUP");
            saved.setAttribute("deviceType", "Fake");
            saved.setAttribute("audioOutputDeviceName", "B");
            saved.setAttribute("audioInputDeviceName", "B");
            saved.setAttribute("audioDeviceRate", 0);
            preferences.setValue("AudioSetup", &saved);
            ASSERT_TRUE(preferences.save());
        }
        {
            FakeServer server;
            TestWindow window({"A", "B"}, &open, &server);
            ASSERT_TRUE(window.getDeviceManager()->isDeviceRunning());
            for (int check = 0; check < c.checksBeforeStop; ++check)
                window.checkAudioDevice();
            if (c.stop)
                server.Stop();
            for (int check = 0; check < c.checksAfterStop; ++check)
                window.checkAudioDevice();
        }
        const auto setup = Preferences(home).getXmlValue("AudioSetup");
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->getStringAttribute("deviceType"), "Fake");
        EXPECT_EQ(setup->getStringAttribute("audioOutputDeviceName"), c.savedRateZero ? "B" : "A");
        EXPECT_EQ(setup->getDoubleAttribute("audioDeviceRate"), 48000.0) << setup->toString().toStdString();
    }
}

void CollectLabels(juce::Component& parent, std::vector<juce::Label*>& labels)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*>(child))
            if (label->isVisible() && label->getText().isNotEmpty())
                labels.push_back(label);
        CollectLabels(*child, labels);
    }
}

// The dialog's labels (device, rate, buffer, MIDI inputs) read at WCAG AA contrast (4.5:1) on its
// silver, where the product's white labels gave 1.8:1; the product's own look (the editor's and
// the other dialogs') keeps its white labels. The dialog is rendered to
// build/tests/standalone-renders/audio-midi-configuration.png.
TEST(StandaloneFilterWindow, AudioSettingsDialogLabelsAreDarkOnItsSilver)
{
    EXPECT_NEAR(Contrast(juce::Colours::white, juce::Colour(0xffc0c0c0)), 1.8, 0.05);
    EXPECT_NEAR(Contrast(juce::Colours::white, juce::Colours::black), 21.0, 1e-9);

    TemporaryHome home;
    RecordingPresenter presenter;
    int open = 0;
    TestWindow window({"A", "B"}, &open);
    const juce::Colour productLabels = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::Label::textColourId);

    juce::DialogWindow::LaunchOptions options;
    ASSERT_TRUE(window.prepareAudioSettingsDialog(options));
    EXPECT_EQ(options.dialogTitle, "Audio & MIDI Configuration");
    EXPECT_EQ(options.content->getWidth(), 500);
    EXPECT_EQ(options.content->getHeight(), 450);
    const juce::Colour background = options.dialogBackgroundColour;
    EXPECT_EQ(background, juce::Colour(0xffc0c0c0));
    OffscreenDialog dialog(options);

    std::vector<juce::Label*> labels;
    CollectLabels(dialog, labels);
    juce::StringArray texts;
    for (auto* label : labels)
        texts.add(label->getText());
    for (const char* text : {"Device:", "Sample rate:", "Audio buffer size:", "Active MIDI inputs:"})
        EXPECT_TRUE(texts.contains(text)) << text << " in " << texts.joinIntoString(", ").toStdString();
    for (auto* label : labels)
    {
        // What the label is drawn over, and its text drawn over that (JUCE's overlaidWith rounds a
        // transparent overlay a step darker).
        const juce::Colour labelBackground = label->findColour(juce::Label::backgroundColourId);
        const juce::Colour behind = labelBackground.isTransparent() ? background
                                                                    : background.overlaidWith(labelBackground);
        const juce::Colour colour = label->findColour(juce::Label::textColourId);
        const juce::Colour text = colour.isOpaque() ? colour : behind.overlaidWith(colour);
        EXPECT_GE(Contrast(text, behind), 4.5)
            << label->getText() << ": " << text.toDisplayString(true) << " on " << behind.toDisplayString(true);
    }

    SaveRender(dialog.createComponentSnapshot(dialog.getLocalBounds()), "audio-midi-configuration");
    EXPECT_EQ(juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::Label::textColourId), productLabels);
    EXPECT_EQ(productLabels, juce::Colours::white);
}

// The icon is drawn in code: transparent corners, the rings' colour in the middle.
TEST(StandaloneFilterWindow, WindowIconHasTransparentCornersAndAColouredMiddle)
{
    const juce::Image icon = MakeWindowIcon();
    ASSERT_EQ(icon.getWidth(), 16);
    ASSERT_EQ(icon.getHeight(), 16);
    for (const auto corner :
         {juce::Point<int>(0, 0), juce::Point<int>(15, 0), juce::Point<int>(0, 15), {15, 15}})
        EXPECT_EQ(icon.getPixelAt(corner.x, corner.y).getAlpha(), 0) << corner.toString();
    const juce::Colour middle = icon.getPixelAt(8, 8);
    EXPECT_GT(middle.getAlpha(), 200);
    EXPECT_GT(middle.getRed(), middle.getBlue());
}

// SIGTERM and SIGINT reach the message thread as a quit, once each, instead of ending the process
// (without the handler the raise below ends the test program); the handler is a one-shot, so a
// second signal ends a program stuck in its quit; the old actions come back afterwards.
TEST(QuitSignals, TermAndIntQuitThroughTheMessageLoopOnce)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        struct sigaction before {};
        ASSERT_EQ(sigaction(signal, nullptr, &before), 0);
        int quits = 0;
        {
            QuitSignals quitSignals([&quits] { ++quits; });
            ASSERT_EQ(raise(signal), 0);
            EXPECT_EQ(quits, 0); // not in the handler
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            EXPECT_EQ(quits, 1);
            struct sigaction now {};
            ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
            EXPECT_EQ(now.sa_handler, SIG_DFL);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            EXPECT_EQ(quits, 1);
        }
        struct sigaction after {};
        ASSERT_EQ(sigaction(signal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}
