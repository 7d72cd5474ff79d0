// The look-and-feel drawing menus, buttons, scroll bars and bitmap text into images, and the shared
// look-and-feel giving up JUCE's default before it dies. The renders are also written to
// build/tests/editor-renders for looking at.

#include "editor_support.h"

#include "editor/BitmapFont.h"
#include "editor/VLTLookAndFeel.h"

#include "QuorvaneData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace
{
constexpr juce::uint8 kActiveTag = 21;
constexpr juce::uint8 kDisabledTag = 22;

/** A glyph cell of a sheet, (x, y, w, h), drawn at (at, kTextY) at its own size. */
struct Blit
{
    int x;
    int y;
    int w;
    int h;
    int at;
};

constexpr int kTextWidth = 220;
constexpr int kTextY = 2;

/** A picture decoded from the embedded resource name; invalid when there is none. */
juce::Image Resource(const char* name)
{
    int size = 0;
    const char* data = QuorvaneData::getNamedResource(name, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)) : juce::Image();
}

/** A strip of the panel's dark grey with draw's drawing on it. */
juce::Image OnPanel(const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, kTextWidth, 20, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff343434));
    draw(g);
    return image;
}

/** The panel's strip with the cells of sheet drawn one after the other. */
juce::Image Composed(const juce::Image& sheet, const std::vector<Blit>& blits)
{
    return OnPanel(
        [&](juce::Graphics& g)
        {
            for (const Blit& b : blits)
                g.drawImage(sheet, b.at, kTextY, b.w, b.h, b.x, b.y, b.w, b.h);
        });
}

/** Pixels of columns from to (not including) to that differ between a and b. */
int DifferingPixels(const juce::Image& a, const juce::Image& b, int from, int to)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = from; x < to; ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++differing;
    return differing;
}

/** Draws a menu as JUCE lays it out: background, then each item in its own rectangle. */
juce::Image RenderMenu(CVLTLookAndFeel& lf, const juce::PopupMenu& menu, int highlighted)
{
    struct Item
    {
        juce::String text;
        bool separator;
        bool enabled;
        int height;
        int width;
    };
    std::vector<Item> items;
    int width = 0;
    int height = 4;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        Item entry{item.text, item.isSeparator, item.isEnabled, 0, 0};
        lf.getIdealPopupMenuItemSize(item.text, item.isSeparator, 0, entry.width, entry.height);
        width = std::max(width, entry.width);
        height += entry.height;
        items.push_back(entry);
    }
    juce::Image image(juce::Image::ARGB, width + 4, height, true);
    juce::Graphics g(image);
    lf.drawPopupMenuBackground(g, image.getWidth(), image.getHeight());
    int y = 2;
    int index = 0;
    for (const Item& item : items)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(2, y);
        g.reduceClipRegion(0, 0, width, item.height);
        lf.drawPopupMenuItem(g, {0, 0, width, item.height}, item.separator, item.enabled,
                             index == highlighted, false, false, item.text, {}, nullptr, nullptr);
        y += item.height;
        ++index;
    }
    return image;
}
} // namespace

TEST(LookAndFeel, PopupItemsUseTheSheetOfTheirStateAndAHighlightBarFourPixelsIn)
{
    CVLTLookAndFeel lf(MarkerSheet(256, 256, kActiveTag, 8), MarkerSheet(256, 256, kDisabledTag, 8));
    struct Case
    {
        bool active;
        bool highlighted;
        juce::uint8 tag;
    };
    const Case cases[] = {{true, false, kActiveTag},
                          {false, false, kDisabledTag},
                          {false, true, kDisabledTag},
                          {true, true, kActiveTag}};
    for (const Case& c : cases)
    {
        juce::Image image(juce::Image::ARGB, 100, 14, true);
        {
            juce::Graphics g(image);
            lf.drawPopupMenuItem(g, {0, 0, 100, 14}, false, c.active, c.highlighted, false, false, "Open...",
                                 {}, nullptr, nullptr);
        }
        // Text at x 16, y -1: the markers sit at cell row 8, so in image row 7.
        const std::vector<Marker> markers = MarkersInRow(image, 7);
        ASSERT_FALSE(markers.empty());
        EXPECT_EQ(markers.front(), (Marker{16, 'O', c.tag}));
        const juce::Colour bar(0xff585c89);
        EXPECT_EQ(image.getPixelAt(3, 10) == bar, false);
        EXPECT_EQ(image.getPixelAt(4, 10) == bar, c.highlighted);
        EXPECT_EQ(image.getPixelAt(95, 10) == bar, c.highlighted);
        EXPECT_EQ(image.getPixelAt(96, 10) == bar, false);
    }
    // Without sheets an item draws no text (and does not fail).
    CVLTLookAndFeel bare{juce::Image(), juce::Image()};
    juce::Image image(juce::Image::ARGB, 100, 14, true);
    juce::Graphics g(image);
    bare.drawPopupMenuItem(g, {0, 0, 100, 14}, false, true, false, false, false, "Open...", {}, nullptr,
                           nullptr);
    EXPECT_TRUE(MarkersInRow(image, 7).empty());
}

TEST(LookAndFeel, MenuSizesComeFromTheLatinAdvances)
{
    CVLTLookAndFeel lf{juce::Image(), juce::Image()};
    struct Case
    {
        const char* text;
        bool separator;
        int standard;
        int width;
        int height;
    };
    const Case cases[] = {
        {"Save Bank...", false, 0, GetLatinTextWidth("Save Bank...") + 25, 14},
        {"", false, 20, 25, 20},
        {"", true, 0, 50, 6},
        {"", true, 20, 50, 10},
    };
    for (const Case& c : cases)
    {
        int w = -1;
        int h = -1;
        lf.getIdealPopupMenuItemSize(c.text, c.separator, c.standard, w, h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
    EXPECT_EQ(lf.getPopupMenuFont().getHeight(), 11.5f);
    EXPECT_EQ(lf.getPopupMenuFont().getTypefaceName(), "<Sans-Serif>");
    EXPECT_EQ(lf.getDefaultScrollbarWidth(), 12);
}

TEST(LookAndFeel, ButtonsAreAlwaysDarkGreyWithABevelThatFlipsWhenDown)
{
    CVLTLookAndFeel lf{juce::Image(), juce::Image()};
    juce::TextButton button("OK");
    button.setLookAndFeel(&lf);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::red);
    button.setBounds(0, 0, 66, 24);
    const juce::Colour face(0xff343434);
    for (const bool down : {false, true})
    {
        juce::Image image(juce::Image::ARGB, 66, 24, true);
        {
            juce::Graphics g(image);
            lf.drawButtonBackground(g, button, juce::Colours::red, false, down);
        }
        EXPECT_EQ(image.getPixelAt(30, 12), face);
        const juce::Colour topLeft = image.getPixelAt(10, 0);
        const juce::Colour bottomRight = image.getPixelAt(10, 23);
        EXPECT_EQ(topLeft, down ? face.darker(0.4f) : face.brighter(0.4f));
        EXPECT_EQ(bottomRight, down ? face.brighter(0.4f) : face.darker(0.4f));
        EXPECT_EQ(image.getPixelAt(0, 12), topLeft);
        EXPECT_EQ(image.getPixelAt(65, 12), bottomRight);
    }
    const juce::Image snapshot = button.createComponentSnapshot(button.getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(5, 12), face);
    SaveRender(snapshot, "button");
    button.setLookAndFeel(nullptr);
}

TEST(LookAndFeel, ScrollbarsDrawOnlyTheirThumb)
{
    CVLTLookAndFeel lf{juce::Image(), juce::Image()};
    juce::ScrollBar bar(true);
    juce::Image image(juce::Image::ARGB, 12, 100, true);
    {
        juce::Graphics g(image);
        lf.drawScrollbar(g, bar, 0, 0, 12, 100, true, 20, 0, false, false);
    }
    for (int y = 0; y < 100; y += 7)
        EXPECT_EQ(image.getPixelAt(6, y).getAlpha(), 0) << y;
    {
        juce::Graphics g(image);
        lf.drawScrollbar(g, bar, 0, 0, 12, 100, true, 20, 30, false, false);
    }
    EXPECT_EQ(image.getPixelAt(6, 10).getAlpha(), 0); // no track
    EXPECT_EQ(image.getPixelAt(0, 30).getAlpha(), 0); // one pixel in from each side
    EXPECT_EQ(image.getPixelAt(1, 30), juce::Colour(0xff343434));
    EXPECT_EQ(image.getPixelAt(10, 49), juce::Colour(0xff343434));
    EXPECT_EQ(image.getPixelAt(6, 50).getAlpha(), 0);
}

TEST(LookAndFeel, RendersAMenuAComboAndBitmapTextWithTheProductsSheets)
{
    CVLTLookAndFeel lf; // the embedded Latin-1 sheets
    ASSERT_TRUE(lf.GetMenuFontImage().isValid());
    ASSERT_TRUE(lf.GetMenuFontDisabledImage().isValid());
    juce::PopupMenu menu;
    menu.addItem(1, "Start MIDI Learn");
    menu.addItem(2, "Stop MIDI Learn", false);
    menu.addSeparator();
    menu.addItem(5, "Visit Tralvek Website...");
    menu.addSeparator();
    menu.addItem(4, "About...");
    menu.addItem(6, juce::String::fromUTF8("Caf\xc3\xa9 r\xc3\xa9glages 1.3.2 - 100%"));
    const juce::Image rendered = RenderMenu(lf, menu, 3);
    EXPECT_EQ(rendered.getPixelAt(0, 0), juce::Colours::black);
    EXPECT_EQ(rendered.getPixelAt(1, 1), juce::Colour(0xff343434));
    SaveRender(rendered, "menu");

    // Bitmap text from the editor's image list, each line against a picture composed here: the
    // glyph cells of the sheets decoded from their resources by name, at the pen positions that the
    // advance tables give for these characters.
    IdleProcessor owner;
    CVLTEditorBase editor(owner); // for its image list with the product's artwork
    CImageList* images = editor.GetImageList();
    const juce::Image latin = Resource("latinFont_png");
    const juce::Image latinAlt = Resource("latinFontAlt_png");
    const juce::Image ascii = Resource("asciiFont_png");
    const juce::Image asciiAlt = Resource("asciiFontAlt_png");
    const juce::Image digits = Resource("digits_png");
    for (const juce::Image* sheet : {&latin, &latinAlt, &ascii, &asciiAlt, &digits})
        ASSERT_TRUE(sheet->isValid());
    const std::map<juce::juce_wchar, int> latinAdvance = {
        {' ', 2}, {'.', 2}, {'i', 2}, {'1', 4}, {'0', 6}, {'2', 6}, {'4', 7}, {'a', 5},
        {'M', 8}, {'W', 8}, {'m', 8}, {'w', 8}, {'%', 9}, {'/', 5}, {'-', 6}, {0xe9, 6}};
    const std::map<juce::juce_wchar, int> asciiAdvance = {
        {' ', 3}, {'.', 2}, {'i', 2}, {'1', 4}, {'4', 5}, {'5', 5}, {'7', 5}, {'8', 5},
        {'9', 6}, {'a', 5}, {'A', 6}, {'M', 6}, {'W', 7}, {'%', 8}, {'/', 7}, {'-', 5}};
    /** The cells of text on a 16 x 16 grid, the pen moving by advance from x. */
    auto cells = [](const juce::String& text, int x, const std::map<juce::juce_wchar, int>& advance)
    {
        std::vector<Blit> blits;
        for (const juce::juce_wchar c : text)
        {
            const int code = static_cast<int>(c);
            blits.push_back({code % 16 * 16, code / 16 * 16, 16, 16, x});
            x += advance.at(c);
        }
        return blits;
    };
    const juce::String latinText = juce::String::fromUTF8("Maim 1.40% - 2/4 w\xc3\xa9");
    struct Line
    {
        const char* name;
        std::function<void(juce::Graphics&)> draw;
        const juce::Image* sheet;
        std::vector<Blit> expected;
    };
    const Line lines[] = {
        {"Latin",
         [&](juce::Graphics& g) { DrawLatinText(4, g, latinText, kTextY, images->Find(img_latinFont)); },
         &latin, cells(latinText, 4, latinAdvance)},
        {"Latin, second sheet",
         [&](juce::Graphics& g) { DrawLatinText(4, g, "Wim 20.4%", kTextY, images->Find(img_latinFontAlt)); },
         &latinAlt, cells("Wim 20.4%", 4, latinAdvance)},
        {"ASCII", [&](juce::Graphics& g) { DrawBitmapText(g, "Mia 1.5 - 9/8 W%", 4, kTextY, 0, images); },
         &ascii, cells("Mia 1.5 - 9/8 W%", 4, asciiAdvance)},
        // s = -2 + 6 + 3 + 5 + 5 = 17: the pen starts at 0 + (54 - 17) / 2 - 2 = 16.
        {"ASCII centred, second style",
         [&](juce::Graphics& g) { DrawBitmapTextCentred(g, "A 74", 0, kTextY, 54, 1, images); }, &asciiAlt,
         cells("A 74", 16, asciiAdvance)},
        // From the right edge 200: "%" (5 wide at 49), "2" (4 at 9), "4" (4 at 19), one pixel apart.
        {"digits",
         [&](juce::Graphics& g) { DrawBitmapDigits(g, "42%", 200, kTextY, images); },
         &digits,
         {{49, 0, 5, 5, 195}, {9, 0, 4, 5, 190}, {19, 0, 4, 5, 185}}},
    };
    juce::Image text(juce::Image::ARGB, kTextWidth, 20 * 6, true);
    int row = 0;
    for (const Line& line : lines)
    {
        const juce::Image drawn = OnPanel(line.draw);
        EXPECT_EQ(DifferingPixels(drawn, Composed(*line.sheet, line.expected), 0, kTextWidth), 0)
            << line.name;
        juce::Graphics(text).drawImageAt(drawn, 0, 20 * row++);
    }
    // A character above 127 of the ASCII sheets comes from a system font at the pen: "M" and "a" are
    // cells, and at 4 + 6 + 5 = 15 something more is drawn.
    const juce::Image umlaut =
        OnPanel([&](juce::Graphics& g)
                { DrawBitmapText(g, juce::String::fromUTF8("Ma\xc3\xbc"), 4, kTextY, 0, images); });
    const juce::Image cellsOnly = Composed(ascii, cells("Ma", 4, asciiAdvance));
    EXPECT_EQ(DifferingPixels(umlaut, cellsOnly, 0, 15), 0);
    EXPECT_GT(DifferingPixels(umlaut, cellsOnly, 15, 30), 0);
    juce::Graphics(text).drawImageAt(umlaut, 0, 20 * row);
    SaveRender(text, "bitmap-text");

    juce::ComboBox box;
    box.setLookAndFeel(&lf);
    box.setBounds(0, 0, 90, 20);
    box.addItem("Twelve", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    const juce::Image combo = box.createComponentSnapshot(box.getLocalBounds());
    EXPECT_GT(combo.getPixelAt(45, 10).getBrightness(), 0.9f);
    SaveRender(combo, "combo");
    box.setLookAndFeel(nullptr);
}

TEST(LookAndFeel, TheSharedLookAndFeelIsOneWhileHeldAndGivesUpTheDefaultWhenTheLastGoes)
{
    std::shared_ptr<CVLTLookAndFeel> a = GetSharedLookAndFeel();
    std::shared_ptr<CVLTLookAndFeel> b = GetSharedLookAndFeel();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->GetMenuFontImage().isValid()) << "the embedded sheets";
    const std::weak_ptr<CVLTLookAndFeel> watch = a;
    juce::LookAndFeel::setDefaultLookAndFeel(a.get());
    a.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), b.get());
    b.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(dynamic_cast<CVLTLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // One that is not the default leaves the default alone when it goes.
    CVLTLookAndFeel other{juce::Image(), juce::Image()};
    juce::LookAndFeel::setDefaultLookAndFeel(&other);
    {
        const std::shared_ptr<CVLTLookAndFeel> passing = GetSharedLookAndFeel();
        EXPECT_NE(passing.get(), &other);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
