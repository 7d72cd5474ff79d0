/*
 * Repaints JUCE's stock widgets (buttons, tick boxes, scroll bars, text editors, alert windows,
 * the file browser, popup menus and combo boxes) in a dark grey and violet scheme by overriding
 * LookAndFeel_V2's drawing and layout hooks. The constructor decodes two glyph sheets from the
 * embedded resources and sets the colour table once, and the draw methods read these back through
 * findColour. Popup menu items are drawn and measured with the bitmap-font helpers DrawLatinText
 * and GetLatinTextWidth rather than a JUCE font. GetSharedLookAndFeel hands every caller the same
 * instance while any reference lives, and its deleter unhooks it from JUCE's default look-and-feel
 * before deleting it.
 */
#include "editor/VLTLookAndFeel.h"

#include "editor/BitmapFont.h"

#include "QuorvaneData.h"

#include <mutex>

namespace
{
// Returns an invalid image when the resource is absent or has no bytes; loadFrom also yields an
// invalid image for data it cannot decode, and drawPopupMenuItem then draws no text.
juce::Image DecodeResource(const char* name)
{
    int size = 0;
    const char* data = QuorvaneData::getNamedResource(name, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

// The popup menu and combo box font: the default sans-serif face at 11.5 points, the same face and
// size CVLTProgramName uses.
juce::Font FrameworkFont()
{
    return juce::Font(GetDefaultFontName(), 11.5f, juce::Font::plain);
}
} // namespace

juce::String GetDefaultFontName()
{
    return juce::Font::getDefaultSansSerifFontName();
}

// Delegates so that the embedded sheets and test-supplied sheets go through the same
// initialisation.
CVLTLookAndFeel::CVLTLookAndFeel()
    : CVLTLookAndFeel(DecodeResource("latinFont_png"), DecodeResource("latinFontAlt_png"))
{
}

CVLTLookAndFeel::CVLTLookAndFeel(const juce::Image& menuFont, const juce::Image& menuFontDisabled)
    : mMenuFontImage(menuFont), mMenuFontDisabledImage(menuFontDisabled)
{
    // Must run in the constructor: the draw methods below read buttonColourId and the highlight
    // colours through findColour and would otherwise get LookAndFeel_V2's defaults.
    SetColours();
}

CVLTLookAndFeel::~CVLTLookAndFeel() = default;

void CVLTLookAndFeel::SetColours()
{
    const juce::Colour surface(VLTColours::surface);
    const juce::Colour white(0xffffffff);
    setColour(juce::PopupMenu::textColourId, white);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(VLTColours::highlight));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff000000));
    setColour(juce::PopupMenu::headerTextColourId, white);
    // contrasting(1.0f) overlays a fully opaque white or black, whichever stands further from the
    // surface's brightness, so text on the dark surface comes out white.
    setColour(juce::TextButton::textColourOffId, surface.contrasting(1.0f));
    setColour(juce::TextButton::textColourOnId, surface.contrasting(1.0f));
    setColour(juce::TextButton::buttonColourId, surface);
    setColour(juce::AlertWindow::backgroundColourId, surface);
    setColour(juce::AlertWindow::textColourId, white);
    setColour(juce::Label::textColourId, surface.contrasting(1.0f));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(VLTColours::outline));
    setColour(juce::TextEditor::textColourId, juce::Colour(VLTColours::editorText));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(VLTColours::highlight));
    setColour(juce::TextEditor::highlightedTextColourId, white);
    // The file browser dialog lies on the alert windows' dark grey, where JUCE's black title reads 1.7:1.
    setColour(juce::FileChooserDialogBox::titleTextColourId, white);
}

// A flat fill with a one-pixel bevel: light top and left edges with dark bottom and right edges
// when up, swapped when pressed. It ignores the passed colour and the hover state and reads
// buttonColourId from this look-and-feel, not from the button.
void CVLTLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                           bool isButtonDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const juce::Colour face = findColour(juce::TextButton::buttonColourId);
    g.setColour(face);
    g.fillRect(0, 0, w, h);
    const juce::Colour light = face.brighter(0.4f);
    const juce::Colour dark = face.darker(0.4f);
    g.setColour(isButtonDown ? dark : light);
    g.fillRect(0, 0, w, 1);
    g.fillRect(0, 0, 1, h);
    g.setColour(isButtonDown ? light : dark);
    g.fillRect(0, h - 1, w, 1);
    g.fillRect(w - 1, 0, 1, h);
}

void CVLTLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // JUCE's, except that a disabled text is dimmed to 60 % instead of half: half of white on the
    // buttons' dark grey reads 4.4:1.
    const juce::Font font(getTextButtonFont(button, button.getHeight()));
    g.setFont(font);
    g.setColour(button
                    .findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                        : juce::TextButton::textColourOffId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.6f));
    // The indents follow JUCE's layout; e.g. an 80x24 button with a 15-pixel font gives yIndent
    // min(4, 7) = 4, cornerSize 12, fontHeight 9 and a left indent of min(9, 2 + 12 / 2) = 8.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // On a button too narrow to leave any width after both indents no text is drawn.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth,
                         button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

// The box is a square 70 % of the given width, centred vertically and drawn in whatever colour the
// Graphics already holds; the tick is defined in a 9x9 unit space and scaled into w by h at x, y.
void CVLTLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                  bool ticked, bool isEnabled, bool, bool)
{
    const float side = w * 0.7f;
    g.drawRect(x, y + (h - side) * 0.5f, side, side, 1.0f);
    if (!ticked)
        return;
    juce::Path tick;
    tick.startNewSubPath(1.5f, 3.0f);
    tick.lineTo(3.0f, 6.0f);
    tick.lineTo(6.0f, 0.0f);
    g.setColour(isEnabled ? juce::Colours::black : juce::Colour(0xff808080));
    const auto transform = juce::AffineTransform::scale(w / 9.0f, h / 9.0f).translated(x, y);
    g.strokePath(tick, juce::PathStrokeType(1.2f), transform);
}

// JUCE numbers the directions 0 up, 1 right, 2 down, 3 left; any other value draws nothing. Each
// triangle is placed in fractions of the button's size and drawn filled and then outlined in the
// surface colour.
void CVLTLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar&, int width, int height,
                                          int buttonDirection, bool, bool, bool)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    juce::Path p;
    switch (buttonDirection)
    {
        case 0:
            p.addTriangle(w * 0.5f, h * 0.2f, w * 0.1f, h * 0.7f, w * 0.9f, h * 0.7f);
            break;
        case 1:
            p.addTriangle(w * 0.8f, h * 0.5f, w * 0.3f, h * 0.1f, w * 0.3f, h * 0.9f);
            break;
        case 2:
            p.addTriangle(w * 0.5f, h * 0.8f, w * 0.1f, h * 0.3f, w * 0.9f, h * 0.3f);
            break;
        case 3:
            p.addTriangle(w * 0.2f, h * 0.5f, w * 0.7f, h * 0.1f, w * 0.7f, h * 0.9f);
            break;
        default:
            return;
    }
    g.setColour(juce::Colour(VLTColours::surface));
    g.fillPath(p);
    g.strokePath(p, juce::PathStrokeType(0.5f));
}

// No track is painted, only the thumb, inset one pixel on each side across the bar. A thumb size
// of zero or less draws nothing.
void CVLTLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool,
                                    bool)
{
    if (thumbSize <= 0)
        return;
    g.setColour(juce::Colour(VLTColours::surface));
    if (isScrollbarVertical)
        g.fillRect(x + 1, thumbStartPosition, width - 2, thumbSize);
    else
        g.fillRect(thumbStartPosition, y + 1, thumbSize, height - 2);
}

// Fixed at 12 pixels regardless of the scroll bar asking.
int CVLTLookAndFeel::getDefaultScrollbarWidth()
{
    return 12;
}

// Disabled editors get no outline at all; enabled ones get a rounded frame with 5-pixel corners
// and a 4-pixel line.
void CVLTLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                            juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;
    g.setColour(juce::Colour(VLTColours::surface));
    g.drawRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 5.0f, 4.0f);
}

void CVLTLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                   const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));

    // JUCE's icon hangs over the top left corner and under the text. Here it lies whole in the room
    // AlertWindow keeps for it left of the text, above the buttons.
    constexpr int kIconRoom = 80; // AlertWindow's layout moves the text this far right of an icon
    constexpr int kGap = 8;
    // Stays zero without an icon, so the text then keeps the whole text area.
    int iconRoom = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        iconRoom = kIconRoom;
        // The icon's lower limit starts 8 pixels above the alert's bottom and is raised to 8
        // pixels above the highest visible button or box; e.g. buttons at y 120 and text at y 40
        // give bottom 112 and size min(64, 72) = 64.
        int bottom = alert.getHeight() - kGap;
        // Buttons and boxes; the alert's label, under the text, is only read by screen readers.
        for (auto* child : alert.getChildren())
            if (child->isVisible() && dynamic_cast<juce::Label*>(child) == nullptr)
                bottom = juce::jmin(bottom, child->getY() - kGap);
        const int size = juce::jmin(kIconRoom - 2 * kGap, bottom - textArea.getY());
        // When the buttons sit too close under the text top, size is zero or less and the icon is
        // left out.
        if (size > 0)
            DrawAlertIcon(g, alert.getAlertType(), {textArea.getX(), textArea.getY(), size, size});
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.withTrimmedLeft(iconRoom).toFloat());

    // Drawn last so the one-pixel frame lies over the background and text.
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight());
}

void CVLTLookAndFeel::DrawAlertIcon(juce::Graphics& g, juce::MessageBoxIconType type,
                                    juce::Rectangle<int> area)
{
    // JUCE's shapes and colours: a triangle with "!" for a warning, a circle with "i" or "?" otherwise.
    const auto box = area.toFloat();
    // Starts with the warning colour and character; only the non-warning branch replaces them.
    juce::Path icon;
    juce::uint32 colour = 0x55ff5555;
    char character = '!';
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        icon.addTriangle(box.getCentreX(), box.getY(), box.getRight(), box.getBottom(), box.getX(),
                         box.getBottom());
        // Rounds the triangle's corners with a radius of 5.
        icon = icon.createPathWithRoundedCorners(5.0f);
    }
    else
    {
        const bool info = type == juce::MessageBoxIconType::InfoIcon;
        colour = info ? 0x605555ff : 0x40b69900;
        character = info ? 'i' : '?';
        icon.addEllipse(box);
    }
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(juce::Font(box.getHeight() * 0.9f, juce::Font::bold),
                         juce::String::charToString(static_cast<juce::juce_wchar>(character)), box.getX(),
                         box.getY(), box.getWidth(), box.getHeight(), juce::Justification::centred, false);
    // The glyph outline is added to the same path as the shape.
    glyphs.createPath(icon);
    // Even-odd filling makes the glyph's area a hole in the triangle or circle, so one fill draws
    // both the shape and the cut-out character.
    icon.setUsingNonZeroWinding(false);
    g.setColour(juce::Colour(colour));
    g.fillPath(icon);
}

juce::Button* CVLTLookAndFeel::createFileBrowserGoUpButton()
{
    // An upward arrow from (50, 100) to (50, 0) with a 40-unit shaft and a 100-wide, 50-long head;
    // DrawableButton copies the drawable passed to setImages and scales it to the button, so the
    // local image need not outlive this call.
    auto* button = new juce::DrawableButton("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrow;
    arrow.addArrow({50.0f, 100.0f, 50.0f, 0.0f}, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath image;
    image.setFill(juce::Colours::white);
    image.setPath(arrow);
    button->setImages(&image);
    return button;
}

void CVLTLookAndFeel::drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::File& file,
                                         const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription,
                                         const juce::String& fileTimeDescription, bool isDirectory,
                                         bool isItemSelected, int itemIndex,
                                         juce::DirectoryContentsDisplayComponent& list)
{
    // JUCE draws size and date in a fixed grey that reads 4.4:1 on a selected row; it draws the rest,
    // and they are drawn here where it puts them.
    LookAndFeel_V2::drawFileBrowserRow(g, width, height, file, filename, icon, {}, {}, isDirectory,
                                       isItemSelected, itemIndex, list);
    // The same condition under which JUCE draws these columns: only for files, and only on rows
    // wider than 450 pixels.
    if (width <= 450 || isDirectory)
        return;
    // Columns start at 70 % and 80 % of the width; e.g. width 600 puts the size in 420 to 472 (52
    // wide, 8 short of the date) and the date in 480 to 592.
    const int sizeX = juce::roundToInt(static_cast<float>(width) * 0.7f);
    const int dateX = juce::roundToInt(static_cast<float>(width) * 0.8f);
    g.setFont(static_cast<float>(height) * 0.5f);
    g.setColour(juce::Colour(VLTColours::fileDetailText));
    g.drawFittedText(fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height,
                     juce::Justification::centredRight, 1);
    g.drawFittedText(fileTimeDescription, dateX, 0, width - 8 - dateX, height,
                     juce::Justification::centredRight, 1);
}

// The path box spans the top and leaves 46 pixels at the right for the 24-pixel go-up button with
// 8-pixel margins; the list runs from y 30 to 30 pixels above the bottom, and the file name box
// sits 4 pixels under it. The preview component gets no bounds.
void CVLTLookAndFeel::layoutFileBrowserComponent(juce::FileBrowserComponent& browser,
                                                 juce::DirectoryContentsDisplayComponent* list,
                                                 juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                                 juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    const int w = browser.getWidth();
    const int h = browser.getHeight();
    if (currentPathBox != nullptr)
        currentPathBox->setBounds(8, 4, w - 46, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds(w - 32, 4, 24, 22);
    // Where the list would end, used when the list is not a Component.
    int listBottom = 30 + h - 60;
    // The list arrives as a display interface, so it is cast to reach its bounds.
    if (auto* listComponent = dynamic_cast<juce::Component*>(list))
    {
        listComponent->setBounds(8, 30, w - 16, h - 60);
        listBottom = listComponent->getBottom();
    }
    if (filenameBox != nullptr)
        filenameBox->setBounds(58, listBottom + 4, w - 66, 22);
}

void CVLTLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Black fill under a surface-coloured fill inset by one pixel leaves a one-pixel black border.
    g.setColour(juce::Colours::black);
    g.fillRect(0, 0, width, height);
    g.setColour(juce::Colour(VLTColours::surface));
    g.fillRect(1, 1, width - 2, height - 2);
}

void CVLTLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool, bool,
                                        const juce::String& text, const juce::String&, const juce::Drawable*,
                                        const juce::Colour*)
{
    const float left = static_cast<float>(area.getX());
    const float top = static_cast<float>(area.getY());
    const float w = static_cast<float>(area.getWidth());
    const float h = static_cast<float>(area.getHeight());
    if (isSeparator)
    {
        // A dark line with a light line one pixel under it gives an engraved separator, inset 5.5
        // pixels at each end.
        g.setColour(juce::Colour(0x33000000));
        g.drawLine(left + 5.5f, top + h / 2 - 1, left + w - 5.5f, top + h / 2 - 1);
        g.setColour(juce::Colour(0x66ffffff));
        g.drawLine(left + 5.5f, top + h / 2, left + w - 5.5f, top + h / 2);
        return;
    }
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        // The highlight is inset 4 pixels from each side of the item.
        g.fillRect(area.getX() + 4, area.getY(), area.getWidth() - 8, area.getHeight());
    }
    // Tick marks, submenu arrows, shortcut text, icons and the passed text colour are not drawn;
    // only the text is, from the sheet that matches the item's state.
    const juce::Image& sheet = isActive ? mMenuFontImage : mMenuFontDisabledImage;
    if (sheet.isValid())
    {
        // Resets any opacity left in the Graphics so the glyph sheet is drawn opaque.
        g.setOpacity(1.0f);
        DrawLatinText(area.getX() + 16, g, text, area.getY() - 1, &sheet);
    }
}

juce::Font CVLTLookAndFeel::getPopupMenuFont()
{
    return FrameworkFont();
}

void CVLTLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A host height below 1 falls back to 6 for separators and 14 for items.
        idealHeight = standardMenuItemHeight < 1 ? 6 : standardMenuItemHeight / 2;
        return;
    }
    idealHeight = standardMenuItemHeight < 1 ? 14 : standardMenuItemHeight;
    // The 25 pixels cover the 16-pixel text offset used in drawPopupMenuItem plus a right margin;
    // e.g. text 60 pixels wide on the sheet gives 85.
    idealWidth = GetLatinTextWidth(text) + 25;
}

// A white field with the rounded surface frame and a small black downward triangle in the button
// area; e.g. a 20x20 button at 0, 0 puts the tip at (10, 15) and the base at y 11 from x 6 to 14.
void CVLTLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                   int buttonW, int buttonH, juce::ComboBox&)
{
    g.setColour(juce::Colours::white);
    g.fillRect(0, 0, width, height);
    g.setColour(juce::Colour(VLTColours::surface));
    g.drawRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 5.0f, 4.0f);
    const float bx = static_cast<float>(buttonX);
    const float by = static_cast<float>(buttonY);
    const float bw = static_cast<float>(buttonW);
    const float bh = static_cast<float>(buttonH);
    juce::Path arrow;
    arrow.addTriangle(bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f,
                      by + bh * 0.55f);
    g.setColour(juce::Colours::black);
    g.fillPath(arrow);
}

juce::Font CVLTLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return FrameworkFont();
}

juce::Label* CVLTLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // A plain label; its colours and font come from the look-and-feel.
    return new juce::Label();
}

std::shared_ptr<CVLTLookAndFeel> GetSharedLookAndFeel()
{
    static std::mutex mutex;
    // Weak, so the instance lives only as long as some caller holds the shared pointer; the next
    // call after the last release builds a new one.
    static std::weak_ptr<CVLTLookAndFeel> shared;
    // Serialises callers so two that ask at once get the same instance rather than two.
    const std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<CVLTLookAndFeel> lookAndFeel = shared.lock();
    if (lookAndFeel == nullptr)
    {
        lookAndFeel.reset(new CVLTLookAndFeel(),
                          [](CVLTLookAndFeel* dying)
                          {
                              // JUCE asserts on a default look-and-feel that dies.
                              if (&juce::LookAndFeel::getDefaultLookAndFeel() == dying)
                                  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
                              // Runs on whichever thread drops the last reference.
                              delete dying;
                          });
        shared = lookAndFeel;
    }
    return lookAndFeel;
}
