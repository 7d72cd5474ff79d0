// Bitmap fonts drawn from marker sheets: every cell carries one marker pixel whose red channel is
// its code, so a drawing shows which glyph landed at which pen position.

#include "editor_support.h"

#include "editor/BitmapFont.h"

#include <gtest/gtest.h>

namespace
{
// Each sheet's markers carry one of these tags, so a marker shows which sheet a glyph came from:
// style 0 draws from the kAsciiTag sheet and style 1 from the kAsciiAltTag one.
constexpr juce::uint8 kAsciiTag = 1;
constexpr juce::uint8 kAsciiAltTag = 2;
constexpr juce::uint8 kLatinTag = 3;
constexpr int kRow = 10; // y of every drawing

/** The digit strip: one marker at the left column of each glyph, red = glyph index. */
juce::Image DigitStrip()
{
    // Left column of each of the 14 glyphs; the cases below read indices 0 to 9 as the digits, 10
    // as '%', 11 as '/', 12 as '.' and 13 as '-'. The gap to the next offset is the advance: glyph
    // 1 at 5 and glyph 2 at 9 give 4, which is why '1' at 21 pushes the next glyph to 25.
    const int offsets[14] = {0, 5, 9, 14, 19, 24, 29, 34, 39, 44, 49, 55, 59, 61};
    // 69 by 5 and cleared, so only the 14 markers are opaque; the 9 in their green channel is the
    // third field every digit case expects.
    juce::Image strip(juce::Image::ARGB, 69, 5, true);
    for (int i = 0; i < 14; ++i)
        strip.setPixelAt(
            offsets[i], 0,
            juce::Colour(static_cast<juce::uint8>(i), juce::uint8{9}, juce::uint8{0x5a}, juce::uint8{255}));
    return strip;
}

struct Sheets
{
    Sheets()
    {
        // Both ASCII sheets are 256 by 128, one per style, each added under the id that the draw
        // calls look up in the list.
        images.Add(new juce::Image(MarkerSheet(256, 128, kAsciiTag)), img_asciiFont);
        images.Add(new juce::Image(MarkerSheet(256, 128, kAsciiAltTag)), img_asciiFontAlt);
        images.Add(new juce::Image(DigitStrip()), img_digits);
    }
    CImageList images;
    // Twice as tall as the ASCII sheets; the 256 by 128 half sheet in the Latin test lacks the
    // cell of 0xe9.
    juce::Image latin = MarkerSheet(256, 256, kLatinTag);
};

/** Runs draw on a fresh transparent canvas and answers the markers of the drawing's row. */
template <typename Draw> std::vector<Marker> Drawn(Draw draw)
{
    // 320 wide for the longest drawing, and transparent, so only what draw puts on the row can
    // show up as a marker.
    juce::Image canvas(juce::Image::ARGB, 320, 32, true);
    {
        juce::Graphics g(canvas);
        draw(g);
    }
    // Read only after the inner scope has ended the Graphics, so the drawing is complete.
    return MarkersInRow(canvas, kRow);
}

// Builds a string from code points, so a case can hold control codes such as 1, 9, 10 and 13, or
// codes beyond ASCII, that a literal can't show plainly.
juce::String Text(std::initializer_list<juce::juce_wchar> codes)
{
    juce::String text;
    for (juce::juce_wchar c : codes)
        text += juce::String::charToString(c);
    return text;
}
} // namespace

TEST(BitmapFont, AsciiTextAdvancesByTheTableAndPicksTheSheetByStyle)
{
    Sheets sheets;
    struct Case
    {
        juce::String text;
        int x;
        int style;
        std::vector<Marker> expected;
    };
    // Each expected x is the running sum of GetAsciiAdvance: "i/-M" from 0 gives 0, 0 + 2, 2 + 7
    // and 9 + 5. Codes 1 and 2 are drawn like printable characters and advance 3 each.
    const Case cases[] = {
        {"Aa", 10, 0, {{10, 'A', kAsciiTag}, {16, 'a', kAsciiTag}}},
        {"Aa", 10, 1, {{10, 'A', kAsciiAltTag}, {16, 'a', kAsciiAltTag}}},
        {"1.9%", 0, 0, {{0, '1', kAsciiTag}, {4, '.', kAsciiTag}, {6, '9', kAsciiTag}, {12, '%', kAsciiTag}}},
        {"W m", 0, 0, {{0, 'W', kAsciiTag}, {7, ' ', kAsciiTag}, {10, 'm', kAsciiTag}}},
        {"i/-M", 0, 0, {{0, 'i', kAsciiTag}, {2, '/', kAsciiTag}, {9, '-', kAsciiTag}, {14, 'M', kAsciiTag}}},
        {Text({1, '!', 2}), 0, 0, {{0, 1, kAsciiTag}, {3, '!', kAsciiTag}, {6, 2, kAsciiTag}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Drawn([&](juce::Graphics& g) { DrawBitmapText(g, c.text, c.x, kRow, c.style, &sheets.images); }),
            c.expected)
            << c.text;
}

TEST(BitmapFont, CentredTextStartsHalfTheRemainingWidthIn)
{
    Sheets sheets;
    // s = -2 + 6 + 6 + 3 + 5 = 18; start = 0 + (54 - 18) / 2 - 2 = 16
    const std::vector<Marker> ccSeven = {
        {16, 'C', kAsciiAltTag}, {22, 'C', kAsciiAltTag}, {28, ' ', kAsciiAltTag}, {31, '7', kAsciiAltTag}};
    EXPECT_EQ(
        Drawn([&](juce::Graphics& g) { DrawBitmapTextCentred(g, "CC 7", 0, kRow, 54, 1, &sheets.images); }),
        ccSeven);
    // Odd remainders divide toward zero: "-" has s = 3; (22 - 3) / 2 - 2 = 7; (0 - 3) / 2 - 2 = -3.
    EXPECT_EQ(
        Drawn([&](juce::Graphics& g) { DrawBitmapTextCentred(g, "-", 100, kRow, 22, 0, &sheets.images); }),
        (std::vector<Marker>{{107, '-', kAsciiTag}}));
    EXPECT_EQ(
        Drawn([&](juce::Graphics& g) { DrawBitmapTextCentred(g, "-", 100, kRow, 0, 0, &sheets.images); }),
        (std::vector<Marker>{{97, '-', kAsciiTag}}));
}

TEST(BitmapFont, AsciiCharactersAbove127UseTheSystemFontAndDoNotCountWhenCentring)
{
    Sheets sheets;
    const juce::String e = Text({0xe9});
    // The é goes through a 13-point system font, so its width is measured the same way here rather
    // than written as a number.
    const int w = juce::Font(13.0f).getStringWidth(e);
    ASSERT_GT(w, 0);
    // 'A' at 10 advances 6 to 16; the é then moves the pen w - 1 further, so the second 'A' lands
    // at 16 + w - 1.
    EXPECT_EQ(
        Drawn([&](juce::Graphics& g) { DrawBitmapText(g, "A" + e + "A", 10, kRow, 0, &sheets.images); }),
        (std::vector<Marker>{{10, 'A', kAsciiTag}, {16 + w - 1, 'A', kAsciiTag}}));
    const std::vector<Marker> centred = Drawn(
        [&](juce::Graphics& g) { DrawBitmapTextCentred(g, "CC 7" + e, 0, kRow, 54, 0, &sheets.images); });
    ASSERT_FALSE(centred.empty());
    // Same start as "CC 7" alone in the centring test, so the é adds nothing to the measured
    // width.
    EXPECT_EQ(centred.front().x, 16);
}

TEST(BitmapFont, DigitsEndAtTheRightEdgeOnePixelApart)
{
    Sheets sheets;
    struct Case
    {
        const char* text;
        int right;
        std::vector<Marker> expected; // code = glyph index
    };
    // Each run ends one pixel short of its last advance at right: in "42%" the '%' (index 10,
    // advance 6) starts at 17 and 17 + 6 - 1 = 22, with '2' and '4' 5 pixels before each other.
    const Case cases[] = {
        {"42%", 22, {{7, 4, 9}, {12, 2, 9}, {17, 10, 9}}},
        {"4x2", 22, {{13, 4, 9}, {18, 2, 9}}}, // unknown characters are skipped
        {"-1.5/0", 40, {{17, 13, 9}, {21, 1, 9}, {25, 12, 9}, {27, 5, 9}, {32, 11, 9}, {36, 0, 9}}},
        {"", 22, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Drawn([&](juce::Graphics& g) { DrawBitmapDigits(g, c.text, c.right, kRow, &sheets.images); }),
            c.expected)
            << c.text;
}

TEST(BitmapFont, LatinTextSkipsCodesBeyondItsSheetAndMeasuresWhatItDraws)
{
    Sheets sheets;
    // A code far beyond the Latin sheet: it is not drawn but still advances 3, so 'b' lands at 0 +
    // 5 + 3 = 8.
    const juce::juce_wchar beyond = 0x4e2d;
    EXPECT_EQ(Drawn(
                  [&](juce::Graphics& g) {
                      DrawLatinText(0, g, Text({'a', beyond, 'b'}), kRow, &sheets.latin);
                  }),
              (std::vector<Marker>{{0, 'a', kLatinTag}, {8, 'b', kLatinTag}}));
    EXPECT_EQ(Drawn(
                  [&](juce::Graphics& g) {
                      // From 4, the é advances 6 to 10 and '%' advances 9 to 19.
                      DrawLatinText(4, g, Text({0xe9, '%', '4'}), kRow, &sheets.latin);
                  }),
              (std::vector<Marker>{{4, 0xe9, kLatinTag}, {10, '%', kLatinTag}, {19, '4', kLatinTag}}));

    // A sheet too small for a code: that cell is skipped, nothing is read outside the sheet.
    const juce::Image halfSheet = MarkerSheet(256, 128, kLatinTag);
    EXPECT_EQ(Drawn(
                  [&](juce::Graphics& g) {
                      // The é cell lies outside the 256 by 128 sheet, yet its advance of 6 still
                      // moves 'a' to 6.
                      DrawLatinText(0, g, Text({0xe9, 'a'}), kRow, &halfSheet);
                  }),
              (std::vector<Marker>{{6, 'a', kLatinTag}}));
    // A null sheet and an invalid image both draw nothing at all.
    EXPECT_TRUE(Drawn([&](juce::Graphics& g) { DrawLatinText(0, g, "abc", kRow, nullptr); }).empty());
    const juce::Image invalid;
    EXPECT_TRUE(Drawn([&](juce::Graphics& g) { DrawLatinText(0, g, "abc", kRow, &invalid); }).empty());

    // The measured width is the pen's movement: a closing "|" lands at x + width.
    const juce::String texts[] = {"",
                                  "Save Bank...",
                                  Text({'a', 9, 'b', 10}),
                                  Text({'x', beyond, 'y', 13}),
                                  Text({0xe9, 0xe8, 0xe0, 0xff}),
                                  "Visit Tralvek Website..."};
    for (const juce::String& text : texts)
    {
        const std::vector<Marker> markers =
            Drawn([&](juce::Graphics& g) { DrawLatinText(3, g, text + "|", kRow, &sheets.latin); });
        ASSERT_FALSE(markers.empty()) << text;
        EXPECT_EQ(markers.back(), (Marker{3 + GetLatinTextWidth(text), '|', kLatinTag})) << text;
    }
    EXPECT_EQ(GetLatinTextWidth(""), 0);
    EXPECT_EQ(GetLatinTextWidth(Text({'a', 10, 13})), 5); // line feed and return advance 0
    EXPECT_EQ(GetLatinTextWidth(Text({9})), 32);
    // Both codes lie beyond the sheet, and each still counts 3.
    EXPECT_EQ(GetLatinTextWidth(Text({beyond, 0x1f600})), 6);
}

TEST(BitmapFont, AdvancesTheArtworkIsDrawnTo)
{
    struct Case
    {
        juce::juce_wchar c;
        int ascii; // -1: not checked
        int latin;
    };
    // Each row gives the ASCII advance and then the Latin one. The Latin table gives tab 32 and
    // line feed and return 0, while the ASCII table gives all three 3.
    const Case cases[] = {
        {0, 3, 5},    {1, 3, 5},    {9, 3, 32},      {10, 3, 0},   {13, 3, 0},   {' ', 3, 2},  {'!', 3, -1},
        {'.', 2, 2},  {'i', 2, 2},  {'1', 4, 4},     {'0', 5, 6},  {'2', 5, 6},  {'3', 5, -1}, {'4', 5, 7},
        {'8', 5, -1}, {'9', 6, -1}, {'a', 5, 5},     {'A', 6, -1}, {'C', 6, -1}, {'M', 6, 8},  {'W', 7, 8},
        {'m', 8, 8},  {'w', -1, 8}, {'%', 8, 9},     {'/', 7, 5},  {'-', 5, 6},  {128, 3, 5},  {160, 3, 5},
        {233, 3, 6},  {256, 3, 3},  {0x10000, 3, 3},
    };
    for (const Case& c : cases)
    {
        if (c.ascii >= 0)
            EXPECT_EQ(GetAsciiAdvance(c.c), c.ascii) << c.c;
        if (c.latin >= 0)
            EXPECT_EQ(GetLatinAdvance(c.c), c.latin) << c.c;
    }
    // Every code from 0 to 33 ('!') advances 3 in the ASCII table, and every code from 128 to 160
    // advances 5 in the Latin table.
    for (juce::juce_wchar c = 0; c <= 33; ++c)
        EXPECT_EQ(GetAsciiAdvance(c), 3) << c;
    for (juce::juce_wchar c = 128; c <= 160; ++c)
        EXPECT_EQ(GetLatinAdvance(c), 5) << c;
}

TEST(BitmapFont, TextFromABufferStopsAtItsCapacity)
{
    // No terminating zero, so only the capacity ends the text, whether 16 or a smaller count such
    // as 4.
    const char unterminated[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                   'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
    EXPECT_EQ(TextFromBuffer(unterminated, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(TextFromBuffer(unterminated, 4), "ABCD");
    // A zero byte ends the text before the capacity is reached, and the bytes after it are
    // dropped.
    EXPECT_EQ(TextFromBuffer("Lowpass\0junk", 16), "Lowpass");
    // A null buffer, or a capacity of 0, yields an empty string.
    EXPECT_EQ(TextFromBuffer(nullptr, 16), "");
    EXPECT_EQ(TextFromBuffer("x", 0), "");
    // The bytes are read as UTF-8: each two-byte pair here becomes one é.
    EXPECT_EQ(TextFromBuffer("\xc3\xa9t\xc3\xa9", 16), Text({0xe9, 't', 0xe9}));
}
