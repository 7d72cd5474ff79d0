#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The framework's small dialogs: a modal window for any component, the About box, the licence
// agreement, and the manual and the maker's web site opened outside the plug-in. Message thread.

class CImageList;

/** The addresses the Options menu and the manual command open. */
struct CProductLinks
{
    /** The maker's web site; "?from=Quorvane" is appended when it is opened. */
    static constexpr const char* kWebsite = "https://tralvek.example/";
    /** The manual on the web, opened when no manual is installed. */
    static constexpr const char* kOnlineManual = "https://tralvek.example/quorvane/manual";
    /** Installed manuals, looked for in this order. */
    static constexpr const char* kMakerManual = "/usr/share/doc/tralvek/Quorvane Manual.pdf";
    static constexpr const char* kSharedManual = "/usr/share/doc/quorvane/Quorvane Manual.pdf";
    /** Appended to every web address. */
    static constexpr const char* kFromProduct = "?from=Quorvane";
};

/** Opens web addresses and files outside the plug-in; tests replace it. Returns true when the
    system took the request. */
struct CExternalOpener
{
    std::function<bool(const juce::URL&)> openUrl;
    std::function<bool(const juce::File&)> openFile;
};

/** Installs opener for every later OpenManual and OpenMakerWebSite (empty functions restore the
    system's: the default browser and the default application). Returns the one before. */
CExternalOpener SetExternalOpener(CExternalOpener opener);

/** The maker's web site with "?from=Quorvane", in the default browser. Always true. */
bool OpenMakerWebSite();
/** The first installed manual with the default application; without one, the manual on the web
    with "?from=Quorvane" in the default browser. Always true. */
bool OpenManual();

/** A dialog window with a close button that hides it (ending a modal loop with 0) and Escape
    closing it. */
class CVLTModalDialogWindow : public juce::DialogWindow
{
public:
    explicit CVLTModalDialogWindow(const juce::String& title);
    void closeButtonPressed() override;

    /** Runs content (still owned by the caller) in a centred, always-on-top modal window titled
        title and answers the modal result; through the modal seam, so tests answer without a
        display. */
    static int RunModal(const juce::String& title, juce::Component* content);
};

/** The text lines of the About box under its picture: versions, then the credits. */
juce::String GetAboutText(const juce::String& engineVersion);

/** The About box: its own picture and the version lines in the Latin-1 bitmap font. It holds its
    own references to both pictures, so it stays whole when the editor it came from is deleted
    while it is open. A click anywhere closes it. */
class CAboutDialogComponent : public juce::Component
{
public:
    /** latinFont: the glyph sheet (the box keeps its own reference; a null image draws no text). */
    CAboutDialogComponent(const juce::Image& latinFont, const juce::String& engineVersion);
    /** Takes the glyph sheet from images (may be null). */
    CAboutDialogComponent(CImageList* images, const juce::String& engineVersion);

    void resized() override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    const juce::String& GetText() const { return text; }
    const juce::Image& GetBackground() const { return background; }
    const juce::Image& GetFontSheet() const { return fontSheet; }

private:
    /** Draws the text lines 13 pixels apart from the sheet; passes clicks to the box. */
    class Label : public juce::Component
    {
    public:
        Label(const juce::Image& sheet, const juce::String& text);
        void paint(juce::Graphics& g) override;

    private:
        juce::Image sheet;
        juce::String text;
    };

    juce::Image fontSheet;
    juce::Image background;
    juce::String text;
    Label label;
    bool iconsSet = false;
};

/** Shows the About box for the editor (its glyph sheet) with the engine's version; a null editor
    shows nothing. Always true. */
bool ShowAboutBox(juce::Component* editor, CImageList* images);

/** The licence agreement: "Accept" ends its modal state with 1, "Cancel" with 0. */
class CEULADialog : public juce::Component, public juce::Button::Listener
{
public:
    CEULADialog();
    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    juce::Button& GetAcceptButton() { return acceptButton; }
    juce::Button& GetCancelButton() { return cancelButton; }

private:
    juce::Label infoLabel;
    juce::TextEditor agreementText;
    juce::TextButton acceptButton;
    juce::TextButton cancelButton;
};

/** Shows the licence agreement modally; a refusal asks the application to quit. Nothing in this
    product calls it. Always true. */
bool ShowAgreementDialog();
