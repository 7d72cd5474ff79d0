/*
 * Runs the framework's small dialogs and opens the manual or the maker's site. External opening
 * goes through a replaceable opener that falls back to the system browser and default application.
 * Modal windows go through RunModalDialog, whose lambda runs a real modal loop only where the
 * build permits modal loops and otherwise answers 0. The About box builds its picture and version
 * text once at construction and draws the text from the Latin-1 bitmap font. The licence dialog
 * maps its two buttons to modal results 1 and 0, and a 0 may quit a standalone application.
 */
#include "editor/Dialogs.h"

#include "editor/BitmapFont.h"
#include "editor/EditorIds.h"
#include "editor/ImageList.h"
#include "editor/ModalSeam.h"
#include "engine/voice/kzf_audioengine.h"

#include "QuorvaneData.h"

namespace
{
constexpr juce::uint32 kDialogBackground = 0xffc0c0c0;
constexpr juce::uint32 kPanelColour = 0xff343434;
constexpr int kAboutWidth = 330;
constexpr int kAboutHeight = 250;
constexpr int kAboutLineHeight = 13;

// This is file-wide state that SetExternalOpener swaps. Its empty function members make OpenUrl
// and OpenFile fall back to the system.
CExternalOpener gOpener;

bool OpenUrl(const juce::URL& url)
{
    // An empty openUrl means the system's default browser is used; its result is passed back.
    return gOpener.openUrl ? gOpener.openUrl(url) : url.launchInDefaultBrowser();
}

bool OpenFile(const juce::File& file)
{
    // An empty openFile means the file is started with its default application.
    return gOpener.openFile ? gOpener.openFile(file) : file.startAsProcess();
}

juce::URL WithFrom(const char* address)
{
    // The suffix is appended as plain text, so an address that already has a query gains a second
    // "?".
    return juce::URL(juce::String(address) + CProductLinks::kFromProduct);
}

/** An embedded picture by resource name; invalid when it is missing or does not decode. */
juce::Image EmbeddedImage(const char* name)
{
    int size = 0;
    const char* data = QuorvaneData::getNamedResource(name, size);
    // getNamedResource fills size; a missing resource gives null data and an invalid image, as
    // does data that no image format decodes.
    return data != nullptr ? juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)) : juce::Image();
}

/** The About box's picture: the embedded one, or a plain panel when it is missing. */
juce::Image AboutBackground()
{
    juce::Image image = EmbeddedImage("aboutBackground_png");
    if (image.isValid())
        return image;
    // The fallback panel is two pixels wider and taller than the box and cleared before filling,
    // so it covers the whole box.
    image = juce::Image(juce::Image::ARGB, kAboutWidth + 2, kAboutHeight + 2, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(kPanelColour));
    return image;
}
} // namespace

CExternalOpener SetExternalOpener(CExternalOpener opener)
{
    // After the swap, opener holds the previous one, which is returned so a caller can restore it.
    std::swap(gOpener, opener);
    return opener;
}

bool OpenMakerWebSite()
{
    // The opener's result is not checked; the function returns true either way.
    OpenUrl(WithFrom(CProductLinks::kWebsite));
    return true;
}

bool OpenManual()
{
    // The first path is tried before the second, and the first existing file wins; the web manual
    // is used only when neither exists.
    for (const char* path : {CProductLinks::kMakerManual, CProductLinks::kSharedManual})
    {
        const juce::File manual(path);
        if (manual.existsAsFile())
        {
            OpenFile(manual);
            return true;
        }
    }
    OpenUrl(WithFrom(CProductLinks::kOnlineManual));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// CVLTModalDialogWindow

CVLTModalDialogWindow::CVLTModalDialogWindow(const juce::String& title)
    : juce::DialogWindow(title, juce::Colour(kDialogBackground), true, true)
{
    // Only the close button is shown, placed on the right of the title bar.
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
}

void CVLTModalDialogWindow::closeButtonPressed()
{
    // The window is hidden whether or not it is modal; only a running modal loop is ended, with
    // result 0.
    if (isCurrentlyModal())
        exitModalState(0);
    setVisible(false);
}

int CVLTModalDialogWindow::RunModal(const juce::String& title, juce::Component* content)
{
    // A null content has nothing to show and answers 0 without opening a window.
    if (content == nullptr)
        return 0;
    return RunModalDialog(title, *content,
                          [&title, content]
                          {
#if JUCE_MODAL_LOOPS_PERMITTED
                              CVLTModalDialogWindow window(title);
                              // The window does not take ownership, and with the second argument
                              // true it sizes itself to the content before centring at that size.
                              window.setContentNonOwned(content, true);
                              window.centreWithSize(window.getWidth(), window.getHeight());
                              window.setResizable(false, false);
                              window.setAlwaysOnTop(true);
                              window.setVisible(true);
                              window.toFront(true);
                              const int result = window.runModalLoop();
                              // The content is detached before the stack window is destroyed, so
                              // the caller's component outlives it.
                              window.clearContentComponent();
                              return result;
#else
                              // Without modal loops no window is shown and the result is 0, the
                              // same as a close.
                              return 0;
#endif
                          });
}

// ---------------------------------------------------------------------------------------------------
// The About box

juce::String GetAboutText(const juce::String& engineVersion)
{
    juce::StringArray lines;
    // The engine version goes on the third line, followed by two empty lines that push the credits
    // lower.
    for (const juce::String& line : {juce::String("Version 1.3.2"), juce::String("Interface engine 1.3.2 "),
                                     "Audio engine " + engineVersion, juce::String(), juce::String(),
                                     juce::String("Quorvane ensemble effect"),
                                     juce::String("Copyright Tralvek"), juce::String("Built with JUCE")})
        lines.add(line);
    return lines.joinIntoString("\n");
}

CAboutDialogComponent::Label::Label(const juce::Image& fontSheet, const juce::String& labelText)
    : sheet(fontSheet), text(labelText)
{
    setName("InfoDetails");
    setInterceptsMouseClicks(false, false);
}

void CAboutDialogComponent::Label::paint(juce::Graphics& g)
{
    // Without a valid sheet no text is drawn; the background behind the label still shows.
    if (!sheet.isValid())
        return;
    juce::StringArray lines;
    lines.addTokens(text, "\n", "");
    // Each line i is drawn at y = 13 * i, so the fourth line starts 39 pixels below the label's
    // top.
    for (int i = 0; i < lines.size(); ++i)
        DrawLatinText(0, g, lines[i], kAboutLineHeight * i, &sheet);
}

CAboutDialogComponent::CAboutDialogComponent(const juce::Image& latinFont, const juce::String& engineVersion)
    : fontSheet(latinFont), background(AboutBackground()), text(GetAboutText(engineVersion)),
      label(fontSheet, text)
{
    addAndMakeVisible(label);
    setSize(kAboutWidth, kAboutHeight);
}

CAboutDialogComponent::CAboutDialogComponent(CImageList* images, const juce::String& engineVersion)
    : CAboutDialogComponent(images != nullptr && images->Find(img_latinFont) != nullptr
                                ? *images->Find(img_latinFont)
                                : juce::Image(),
                            engineVersion)
{
}

void CAboutDialogComponent::resized()
{
    // The label starts at (9, 58), below the picture's top area, and spans the box less 20 pixels
    // in width and 10 in height.
    label.setBounds(9, 58, getWidth() - 20, getHeight() - 10);
}

void CAboutDialogComponent::mouseUp(const juce::MouseEvent&)
{
    // The click reaches the box because the label passes clicks through. A box outside any dialog
    // window ignores it.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(1);
}

void CAboutDialogComponent::paint(juce::Graphics& g)
{
    // This runs only once per box. The window icon is set only when both embedded icons decode and
    // the window has a peer, and only the 32-pixel one is used.
    if (!iconsSet)
    {
        iconsSet = true;
        const juce::Image small = EmbeddedImage("aboutIcon16_png");
        const juce::Image large = EmbeddedImage("aboutIcon32_png");
        auto* window = findParentComponentOfClass<juce::DialogWindow>();
        if (small.isValid() && large.isValid() && window != nullptr && window->getPeer() != nullptr)
            window->getPeer()->setIcon(large);
    }
    // White fills whatever the background picture does not cover.
    g.fillAll(juce::Colours::white);
    g.drawImageAt(background, 0, 0);
}

bool ShowAboutBox(juce::Component* editor, CImageList* images)
{
    if (editor == nullptr)
        return true;
    // The box lives on this stack frame for the whole modal run; the modal result is not used.
    CAboutDialogComponent about(images, CAudioEngine::GetVersion());
    CVLTModalDialogWindow::RunModal("About Quorvane", &about);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The licence agreement

CEULADialog::CEULADialog()
    : infoLabel("Info",
                "Please read the following licence agreement and press Accept to agree to the terms below:"),
      acceptButton("Accept"), cancelButton("Cancel")
{
    infoLabel.setFont(juce::Font(13.0f, juce::Font::bold));
    agreementText.setMultiLine(true, true);
    agreementText.setReadOnly(true);
    agreementText.setText(
        "Quorvane is licensed to you, not sold. You may install and use it on the computers you "
        "own or control. You may not redistribute it, alter it or remove its notices. It comes "
        "without warranty of any kind; Tralvek is not liable for any damage arising from its use.");
    for (juce::Component* child :
         {static_cast<juce::Component*>(&infoLabel), static_cast<juce::Component*>(&agreementText),
          static_cast<juce::Component*>(&acceptButton), static_cast<juce::Component*>(&cancelButton)})
        addAndMakeVisible(child);
    acceptButton.addListener(this);
    cancelButton.addListener(this);
    setSize(500, 400);
}

void CEULADialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    infoLabel.setBounds(10, 10, w - 20, 25);
    // The text area runs from y = 35 to h - 44, leaving 10 pixels above the buttons, which start
    // at h - 34.
    agreementText.setBounds(10, 35, w - 20, h - 79);
    // Accept ends at w - 86, ten pixels left of Cancel, which ends ten pixels inside the right
    // edge.
    acceptButton.setBounds(w - 152, h - 34, 66, 24);
    cancelButton.setBounds(w - 76, h - 34, 66, 24);
}

void CEULADialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPanelColour));
}

void CEULADialog::buttonClicked(juce::Button* button)
{
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    // Outside a dialog window there is no modal state to end, so clicks do nothing.
    if (window == nullptr)
        return;
    if (button == &acceptButton)
        window->exitModalState(1);
    else if (button == &cancelButton)
        window->exitModalState(0);
}

bool ShowAgreementDialog()
{
    CEULADialog dialog;
    // A result of 0 comes from Cancel, or from a build without modal loops, where no dialog is
    // shown at all.
    const int result = RunModalDialog("End User Licence Agreement", dialog,
                                      [&dialog]
                                      {
#if JUCE_MODAL_LOOPS_PERMITTED
                                          return juce::DialogWindow::showModalDialog(
                                              "End User Licence Agreement", &dialog, nullptr,
                                              juce::Colour(kDialogBackground), true);
#else
                                          return 0;
#endif
                                      });
    // Only a program of our own may be quit; in a plug-in the application is the host's.
    if (result == 0 && juce::JUCEApplicationBase::getInstance() != nullptr)
        juce::JUCEApplicationBase::quit();
    return true;
}
