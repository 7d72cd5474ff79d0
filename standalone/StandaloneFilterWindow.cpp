/*
 * Builds the standalone window around the plug-in core. The constructor creates the core, gives it
 * a device manager that streams it, opens the device from the setup the core saved, shows the
 * core's editor and places the window at the saved position. A one-second timer asks the manager
 * how the device is doing, then shows or hides a notice over the editor's bottom bar. When no
 * device opens, the audio settings dialog opens with the error in a notice. The destructor hands
 * the position and setup back to the core, then takes everything down in order.
 */
#include "standalone/StandaloneFilterWindow.h"

#include "core/VLTAudioProcessor.h"

#include <utility>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Marks x and y as not given by the core, so chooseBounds centres the window.
constexpr int kNoPosition = -100;
constexpr int kPanelWidth = 505;
constexpr int kPanelHeight = 200;
constexpr int kNoticeHeight = 22; // the editor's bottom bar
constexpr int kDeviceCheckMs = 1000;
constexpr int kSelectorWidth = 500;
constexpr int kSelectorHeight = 450;
// Extra panel height for the notice bar above the selector.
constexpr int kSettingsNoticeHeight = 58;

// The usable area of the display containing bounds, else that of the primary display, else bounds
// itself, so chooseBounds always has an area to work within.
juce::Rectangle<int> ScreenAreaFor(juce::Rectangle<int> bounds)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = displays.getDisplayForRect(bounds))
        return display->userArea;
    if (const auto* primary = displays.getPrimaryDisplay())
        return primary->userArea;
    return bounds;
}
} // namespace

// Draws three overlapping translucent orange circles with grey outlines on a transparent square
// size pixels wide. The outline is size / 16 pixels and never thinner than 1.
juce::Image MakeWindowIcon(int size)
{
    juce::Image icon(juce::Image::ARGB, size, size, true);
    juce::Graphics g(icon);
    const float s = static_cast<float>(size);
    const float r = s * 0.30f;
    const juce::Colour orange(255, 128, 64);
    const juce::Point<float> centres[] = {
        {s * 0.36f, s * 0.38f}, {s * 0.64f, s * 0.38f}, {s * 0.50f, s * 0.64f}};
    for (const auto& c : centres)
    {
        g.setColour(orange.withAlpha(0.55f));
        g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    }
    g.setColour(juce::Colour(0xff404040));
    for (const auto& c : centres)
        g.drawEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r, juce::jmax(1.0f, s / 16.0f));
    return icon;
}

// The selector is fixed at exactly inputs and outputs channels (minimum equals maximum). It shows
// MIDI inputs but no MIDI output selector, and lists channels as stereo pairs.
AudioSettingsPanel::AudioSettingsPanel(juce::AudioDeviceManager& devices, int inputs, int outputs,
                                       const juce::String& noticeText)
    : selector(devices, inputs, inputs, outputs, outputs, true, false, true, false)
{
    // The product's white labels are made for its dark surfaces; this panel sits on the silver.
    look.setColour(juce::Label::textColourId, juce::Colour(VLTColours::dialogLabelText));
    setLookAndFeel(&look);
    // Inside the dialog, not a box of its own: a second modal window would stack under or over
    // the dialog as the window manager (or none) pleases, and block it either way.
    notice.setText(noticeText, juce::dontSendNotification);
    notice.setColour(juce::Label::backgroundColourId, juce::Colour(VLTColours::highlight));
    notice.setColour(juce::Label::textColourId, juce::Colours::white);
    notice.setJustificationType(juce::Justification::centredLeft);
    notice.setFont(juce::Font(GetDefaultFontName(), 13.0f, juce::Font::plain));
    notice.setBorderSize(juce::BorderSize<int>(4, 8, 4, 8));
    addChildComponent(notice);
    notice.setVisible(noticeText.isNotEmpty());
    addAndMakeVisible(selector);
    setSize(kSelectorWidth, kSelectorHeight + (notice.isVisible() ? kSettingsNoticeHeight : 0));
}

// look is a member destroyed after this body, so the panel stops pointing at it first.
AudioSettingsPanel::~AudioSettingsPanel()
{
    setLookAndFeel(nullptr);
}

void AudioSettingsPanel::resized()
{
    auto area = getLocalBounds();
    if (notice.isVisible())
        notice.setBounds(area.removeFromTop(kSettingsNoticeHeight).reduced(10, 6));
    selector.setBounds(area);
}

// A missing coordinate centres the window in screen. Otherwise the saved spot is moved back inside
// screen: for example, x = 3000 with width 505 in an area from 0 to 1920 becomes 1415.
juce::Rectangle<int> StandaloneFilterWindow::chooseBounds(int savedX, int savedY, int width, int height,
                                                          juce::Rectangle<int> screen)
{
    if (savedX == kNoPosition || savedY == kNoPosition)
        return screen.withSizeKeepingCentre(width, height);
    return juce::Rectangle<int>(savedX, savedY, width, height).constrainedWithin(screen);
}

StandaloneFilterWindow::StandaloneFilterWindow(const juce::String& title, juce::Colour colour,
                                               StandaloneWindowOptions options)
    : juce::DocumentWindow(title, colour,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                           options.onDesktop)
{
    setUsingNativeTitleBar(false);
    setBackgroundColour(juce::Colour(VLTColours::dialogSurface));
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                               false);

    // Only a window already on the desktop has a peer. Otherwise no icon is set here.
    if (auto* peer = getPeer())
        peer->setIcon(MakeWindowIcon());

    juce::String deviceError;
    int x = kNoPosition;
    int y = kNoPosition;
    // Exceptions in this block are swallowed. Whether the window carries on depends only on
    // whether deviceManager was created.
    try
    {
        filter.reset(createPluginFilter());
        if (filter != nullptr)
        {
            deviceManager = options.makeDeviceManager ? options.makeDeviceManager()
                                                      : std::make_unique<AudioFilterStreamingDeviceManager>();
            // The streamer is attached before initialise, so the core is prepared when the device
            // starts.
            deviceManager->setFilter(filter.get());

            auto* state = dynamic_cast<IGetStateValue*>(filter.get());
            juce::XmlElement* savedSetup = nullptr;
            if (state != nullptr)
            {
                state->SetAudioSettingsHandler(this);
                state->GetWindowState(&x, &y, &savedSetup);
            }
            // This code owns the setup element the core hands back and frees it here. The pointer
            // stays null when the core lacks IGetStateValue.
            const std::unique_ptr<juce::XmlElement> setup(savedSetup);
            // The last argument makes the manager fall back to a default device when the saved
            // setup fails. The returned error is empty on success and is kept for the
            // missing-device notice.
            deviceError = deviceManager->initialise(filter->getTotalNumInputChannels(),
                                                    filter->getTotalNumOutputChannels(), setup.get(), true);

            juce::Component* content = filter->createEditorIfNeeded();
            if (content == nullptr)
            {
                // No editor: an empty panel of the editor's size.
                content = new juce::Component();
                content->setSize(kPanelWidth, kPanelHeight);
            }
            // With resize true the window takes the content's size, which is why the bounds below
            // are computed afterwards from getWidth and getHeight.
            setContentOwned(content, true);
        }
    }
    catch (...)
    {
    }

    // With no device manager (no core, or an exception before it was made), the application quits
    // and the window stays empty.
    if (deviceManager == nullptr)
    {
        juce::JUCEApplicationBase::quit();
        return;
    }

    // The saved position wins over centring; a position off the screens comes back onto one.
    const auto bounds =
        chooseBounds(x, y, getWidth(), getHeight(), ScreenAreaFor({x, y, getWidth(), getHeight()}));
    setBounds(bounds);

    deviceNotice.setColour(juce::Label::backgroundColourId, juce::Colour(VLTColours::highlight));
    deviceNotice.setColour(juce::Label::textColourId, juce::Colours::white);
    deviceNotice.setColour(juce::Label::outlineColourId, juce::Colours::black);
    deviceNotice.setJustificationType(juce::Justification::centredLeft);
    deviceNotice.setFont(juce::Font(GetDefaultFontName(), 12.0f, juce::Font::plain));
    // Over the content, not in it: the editor is the core's.
    juce::Component::addChildComponent(deviceNotice);
    // The device that runs now is the one to come back to, should it stop before the first tick.
    if (deviceManager->isDeviceRunning())
        deviceManager->checkDevice();
    startTimer(kDeviceCheckMs);

    // The report is posted so the dialog opens after the constructor returns and the window is
    // placed. The SafePointer drops it if the window is gone by then.
    if (deviceManager->getCurrentAudioDevice() == nullptr)
    {
        juce::Component::SafePointer<StandaloneFilterWindow> window(this);
        juce::MessageManager::callAsync(
            [window, deviceError]
            {
                if (window != nullptr)
                    window->reportMissingDevice(deviceError);
            });
    }
}

// Position and setup go to the core before deleteFilter, while the device manager still exists. A
// null setup is passed on as it is.
StandaloneFilterWindow::~StandaloneFilterWindow()
{
    if (filter != nullptr)
    {
        if (auto* state = dynamic_cast<IGetStateValue*>(filter.get()))
        {
            const auto setup = deviceManager != nullptr ? deviceManager->createSetupXml() : nullptr;
            state->SetWindowState(getX(), getY(), setup.get());
        }
    }
    deleteFilter();
}

// Order matters. The timer stops device checks, and the streamer leaves the device before the
// device closes and the manager goes. The editor is reported to the core before
// clearContentComponent deletes it, and the core goes last.
void StandaloneFilterWindow::deleteFilter()
{
    stopTimer();
    if (deviceManager != nullptr)
    {
        deviceManager->setFilter(nullptr);
        deviceManager->closeAudioDevice();
        deviceManager.reset();
    }
    if (filter != nullptr)
    {
        if (auto* state = dynamic_cast<IGetStateValue*>(filter.get()))
            state->SetAudioSettingsHandler(nullptr);
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(getContentComponent()))
        {
            if (auto* core = dynamic_cast<CVLTAudioProcessor*>(filter.get()))
                core->editorBeingDeleted(editor);
            else
                filter->editorBeingDeleted(editor);
        }
    }
    clearContentComponent();
    filter.reset();
}

// Returns false without a manager or core. The pending missing-device text is taken out
// (std::exchange leaves it empty), so it shows in one dialog only.
bool StandaloneFilterWindow::prepareAudioSettingsDialog(juce::DialogWindow::LaunchOptions& dialog)
{
    if (deviceManager == nullptr || filter == nullptr)
        return false;
    dialog.dialogTitle = "Audio & MIDI Configuration";
    dialog.dialogBackgroundColour = juce::Colour(VLTColours::dialogSurface);
    dialog.componentToCentreAround = this;
    dialog.escapeKeyTriggersCloseButton = true;
    dialog.useNativeTitleBar = false;
    dialog.resizable = false;
    dialog.content.setOwned(new AudioSettingsPanel(*deviceManager, filter->getTotalNumInputChannels(),
                                                   filter->getTotalNumOutputChannels(),
                                                   std::exchange(missingDeviceNotice, {})));
    return true;
}

void StandaloneFilterWindow::showAudioSettingsDialog()
{
    juce::DialogWindow::LaunchOptions options;
    if (!prepareAudioSettingsDialog(options))
        return;
#if JUCE_MODAL_LOOPS_PERMITTED
    // Owned here, not by JUCE's modal manager: a quit (a signal) ends the loop with the dialog still
    // open, and the dialog has to go before the device manager that its selector listens to.
    const std::unique_ptr<juce::DialogWindow> dialog(options.create());
    dialog->runModalLoop();
#else
    options.launchAsync();
#endif
}

void StandaloneFilterWindow::reportMissingDevice(const juce::String& error)
{
    // For example, the error "  busy " gives "No audio device could be opened (busy)." followed by
    // the line about choosing a device.
    missingDeviceNotice = "No audio device could be opened";
    missingDeviceNotice << (error.isNotEmpty() ? " (" + error.trim() + ")." : juce::String("."))
                        << "\nChoose a device below, or start a JACK server and choose JACK.";
    showAudioSettingsDialog();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
    // The notice covers the 22 pixels ending one pixel above the content's bottom, inset one pixel
    // on each side. For example, content at x 5, width 505, bottom 230 gives a notice at (6, 207)
    // of size 503 × 22.
    if (auto* content = getContentComponent())
        deviceNotice.setBounds(content->getBounds().withTop(content->getBottom() - kNoticeHeight - 1)
                                   .withHeight(kNoticeHeight)
                                   .reduced(1, 0));
}

void StandaloneFilterWindow::timerCallback()
{
    checkAudioDevice();
}

void StandaloneFilterWindow::checkAudioDevice()
{
    if (deviceManager == nullptr)
        return;
    using Check = AudioFilterStreamingDeviceManager::DeviceCheck;
    // Only a stop shows the notice. Retrying leaves it as it is, so it stays up until a device
    // runs again, and every other result hides it.
    switch (deviceManager->checkDevice())
    {
    case Check::stopped:
    {
        const juce::String type = deviceManager->getLastDeviceTypeName();
        deviceNotice.setText("The " + (type.isNotEmpty() ? type + " " : juce::String()) +
                                 "audio device stopped. Quorvane will reconnect when it is available again.",
                             juce::dontSendNotification);
        // resized positions the notice before it is shown. toFront(false) raises it above the
        // editor without taking focus.
        resized();
        deviceNotice.setVisible(true);
        deviceNotice.toFront(false);
        break;
    }
    case Check::retrying:
        break;
    case Check::running:
    case Check::restarted:
    case Check::idle:
        deviceNotice.setVisible(false);
        break;
    }
}

// Empty while no notice is showing.
juce::String StandaloneFilterWindow::getDeviceNotice() const
{
    return deviceNotice.isVisible() ? deviceNotice.getText() : juce::String();
}
