#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The typeface name of the framework's JUCE fonts: JUCE's default sans-serif face. */
juce::String GetDefaultFontName();

/** Colours of the look-and-feel. */
namespace VLTColours
{
constexpr juce::uint32 surface = 0xff343434;   ///< dark grey surfaces
constexpr juce::uint32 highlight = 0xff585c89; ///< violet highlight
constexpr juce::uint32 outline = 0xff555555;   ///< text editor outline
constexpr juce::uint32 editorText = 0xff181818;
constexpr juce::uint32 dialogSurface = 0xffc0c0c0;   ///< silver of the standalone window and its dialogs
constexpr juce::uint32 dialogLabelText = 0xff181818; ///< labels on dialogSurface (white reads 1.8:1 there)
constexpr juce::uint32 fileDetailText = 0xff444444;  ///< sizes and dates in the file list
} // namespace VLTColours

/** The product's look for everything JUCE draws for it (popup menus, text editors, dialogs and
    their buttons, alert windows, scroll bars, tick boxes, combo boxes, the file browser): dark grey
    surfaces, a violet highlight, white text, popup-menu texts from the Latin-1 glyph sheets.
    Message thread. */
class CVLTLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** Decodes the two Latin-1 sheets from the embedded artwork (either stays invalid when it is
        missing or does not decode) and sets the colours. */
    CVLTLookAndFeel();
    /** Uses the given sheets instead of the embedded ones (tests). */
    CVLTLookAndFeel(const juce::Image& menuFont, const juce::Image& menuFontDisabled);
    ~CVLTLookAndFeel() override;

    const juce::Image& GetMenuFontImage() const { return mMenuFontImage; }
    const juce::Image& GetMenuFontDisabledImage() const { return mMenuFontDisabledImage; }

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                        bool isButtonDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                     bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& scrollbar, int width, int height,
                             int buttonDirection, bool isScrollbarVertical, bool isMouseOverButton,
                             bool isButtonDown) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::File& file,
                            const juce::String& filename, juce::Image* icon,
                            const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                            bool isDirectory, bool isItemSelected, int itemIndex,
                            juce::DirectoryContentsDisplayComponent& list) override;
    void layoutFileBrowserComponent(juce::FileBrowserComponent& browser,
                                    juce::DirectoryContentsDisplayComponent* list,
                                    juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                    juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;

private:
    void SetColours();
    /** JUCE's alert icon of type, whole inside area. */
    static void DrawAlertIcon(juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<int> area);

    juce::Image mMenuFontImage;         ///< active popup items (the img_latinFont picture)
    juce::Image mMenuFontDisabledImage; ///< inactive items (the img_latinFontAlt picture)
};

/** The look-and-feel that every core of the product shares: made when the first asks for it, gone
    with the last reference, giving up JUCE's default first when it still is the default. Any thread
    may ask; the last reference goes on the message thread (it touches JUCE's desktop). */
std::shared_ptr<CVLTLookAndFeel> GetSharedLookAndFeel();
