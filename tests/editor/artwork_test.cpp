// The embedded editor artwork: every picture decodes at the size its widget draws from, film strips
// hold their frames without one bleeding into the next, and the glyph sheets agree with the advance
// tables that the bitmap text routines move the pen by.
#include <gtest/gtest.h>

#include <QuorvaneData.h>
#include <juce_graphics/juce_graphics.h>

#include "resources/BitmapFontAdvances.h"

#include <string>
#include <vector>

namespace
{

juce::Image LoadArtwork(const std::string& name)
{
    int size = 0;
    const char* data = QuorvaneData::getNamedResource((name + "_png").c_str(), size);
    if (data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

int Alpha(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

/** True when no pixel of the rectangle has any coverage. */
bool IsClear(const juce::Image& image, int x0, int y0, int w, int h)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (Alpha(image, x, y) != 0)
                return false;
    return true;
}

/** Columns [first, last] and rows [top, bottom] that hold ink inside a rectangle; first is -1
    when the rectangle is clear. Positions are relative to the rectangle. */
struct Ink
{
    int first = -1, last = -1, top = -1, bottom = -1;
};

Ink FindInk(const juce::Image& image, int x0, int y0, int w, int h)
{
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Alpha(image, x0 + x, y0 + y) != 0)
            {
                if (ink.first < 0 || x < ink.first)
                    ink.first = x;
                if (x > ink.last)
                    ink.last = x;
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
    return ink;
}

struct ArtworkCase
{
    const char* name;
    int width;
    int height;
    bool clearCorners; // drawn over another surface: only the shape covers it
    bool opaque;       // every pixel fully covered
};

const ArtworkCase kArtwork[] = {
    {"knobStrip", 13824, 54, true, false},
    {"midiInActive", 18, 18, true, false},
    {"midiInIdle", 18, 18, true, false},
    {"buttonOn", 23, 23, true, false},
    {"buttonOff", 23, 23, true, false},
    {"buttonPressed", 23, 23, true, false},
    {"meterBack", 10, 58, false, false},
    {"meterStrip", 768, 54, false, true},
    {"meterStripClipped", 768, 54, false, true},
    {"separator", 1, 22, false, false},
    {"asciiFont", 256, 128, true, false},
    {"asciiFontAlt", 256, 128, true, false},
    {"tempoLed", 13, 13, true, false},
    {"gearIcon", 18, 18, true, false},
    {"comboBox", 67, 16, false, false},
    {"polyLed", 13, 13, true, false},
    {"digits", 69, 5, false, false},
    {"latinFont", 256, 256, true, false},
    {"latinFontAlt", 256, 256, true, false},
    {"background", 508, 148, false, true},
};

TEST(Artwork, EveryImageDecodesFromTheEmbeddedDataAtItsSize)
{
    for (const auto& art : kArtwork)
    {
        SCOPED_TRACE(art.name);
        const juce::Image image = LoadArtwork(art.name);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), art.width);
        EXPECT_EQ(image.getHeight(), art.height);
        EXPECT_FALSE(IsClear(image, 0, 0, art.width, art.height));
        if (art.clearCorners)
        {
            EXPECT_EQ(Alpha(image, 0, 0), 0);
            EXPECT_EQ(Alpha(image, art.width - 1, 0), 0);
            EXPECT_EQ(Alpha(image, 0, art.height - 1), 0);
            EXPECT_EQ(Alpha(image, art.width - 1, art.height - 1), 0);
        }
        if (art.opaque)
        {
            bool allOpaque = true;
            for (int y = 0; y < art.height && allOpaque; ++y)
                for (int x = 0; x < art.width && allOpaque; ++x)
                    allOpaque = Alpha(image, x, y) == 255;
            EXPECT_TRUE(allOpaque);
        }
    }
}

TEST(Artwork, UnknownResourceNameGivesNoData)
{
    int size = 123;
    EXPECT_EQ(QuorvaneData::getNamedResource("knobStrip", size), nullptr);
    EXPECT_FALSE(LoadArtwork("noSuchImage").isValid());
}

// Accent pixels: the value arc's colour, clearly bluer than it is red.
int CountArcPixels(const juce::Image& strip, int frame)
{
    int count = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 54; ++x)
        {
            const auto c = strip.getPixelAt(frame * 54 + x, y);
            if (c.getAlpha() > 128 && c.getBlue() - c.getRed() > 50)
                ++count;
        }
    return count;
}

TEST(Artwork, KnobFramesStayInsideTheirCellAndTheArcGrowsWithTheValue)
{
    const juce::Image strip = LoadArtwork("knobStrip");
    ASSERT_TRUE(strip.isValid());
    int previousArc = -1;
    juce::Image previous;
    for (int frame = 0; frame < 256; ++frame)
    {
        SCOPED_TRACE(frame);
        // Nothing on the first and last columns: a frame never reaches into its neighbour, even
        // when the strip is sampled a pixel off.
        EXPECT_TRUE(IsClear(strip, frame * 54, 0, 1, 54));
        EXPECT_TRUE(IsClear(strip, frame * 54 + 53, 0, 1, 54));
        // The knob keeps clear of the value text box that is filled at y 46.
        EXPECT_TRUE(IsClear(strip, frame * 54, 46, 54, 8));

        const int arc = CountArcPixels(strip, frame);
        EXPECT_GE(arc, previousArc);
        previousArc = arc;

        const juce::Image current = strip.getClippedImage({frame * 54, 0, 54, 54}).createCopy();
        if (previous.isValid())
        {
            bool differs = false;
            for (int y = 0; y < 54 && !differs; ++y)
                for (int x = 0; x < 54 && !differs; ++x)
                    differs = current.getPixelAt(x, y) != previous.getPixelAt(x, y);
            EXPECT_TRUE(differs) << "frame shows the same as the one before";
        }
        previous = current;
    }
    EXPECT_GT(CountArcPixels(strip, 255), 20 * CountArcPixels(strip, 0));
}

// Rows lit in the middle column of a meter frame: bright against the dark unlit segments.
int LitRows(const juce::Image& strip, int frame)
{
    int lit = 0;
    for (int y = 0; y < 54; ++y)
        if (strip.getPixelAt(frame * 6 + 3, y).getBrightness() > 0.5f)
            ++lit;
    return lit;
}

TEST(Artwork, MeterStripsLightFromTheBottomUpAndTheClippedOneShowsTheClip)
{
    const juce::Image strip = LoadArtwork("meterStrip");
    const juce::Image clipped = LoadArtwork("meterStripClipped");
    ASSERT_TRUE(strip.isValid() && clipped.isValid());

    EXPECT_EQ(LitRows(strip, 0), 0);
    int previous = 0;
    for (int frame = 1; frame < 128; ++frame)
    {
        const int lit = LitRows(strip, frame);
        EXPECT_GE(lit, previous) << "frame " << frame;
        previous = lit;
    }
    // Two of every three rows are lit at full scale (one dark row between segments).
    EXPECT_GE(LitRows(strip, 127), 54 * 2 / 3 - 1);
    // Halfway up, the top is dark and the bottom lit.
    EXPECT_LT(strip.getPixelAt(64 * 6 + 3, 2).getBrightness(), 0.3f);
    EXPECT_GT(strip.getPixelAt(64 * 6 + 3, 52).getBrightness(), 0.5f);

    for (int frame = 0; frame < 128; ++frame)
    {
        SCOPED_TRACE(frame);
        // The clip lamp at the top is lit, red, in every frame, silence included.
        const auto top = clipped.getPixelAt(frame * 6 + 3, 1);
        EXPECT_GT(top.getRed(), 200);
        EXPECT_LT(top.getGreen(), 120);
        // The bar below it reads as the plain strip does.
        EXPECT_EQ(clipped.getPixelAt(frame * 6 + 3, 40), strip.getPixelAt(frame * 6 + 3, 40));
    }
}

TEST(Artwork, AdvanceTablesHoldTheRequiredEntries)
{
    struct Entry
    {
        int code;
        int advance;
    };
    const Entry ascii[] = {{0, 3}, {1, 3}, {32, 3}, {33, 3}, {'.', 2}, {'i', 2}, {'1', 4}, {'0', 5},
                           {'2', 5}, {'5', 5}, {'8', 5}, {'9', 6}, {'a', 5}, {'A', 6}, {'M', 6},
                           {'W', 7}, {'m', 8}, {'%', 8}, {'/', 7}, {'-', 5}};
    for (const auto& e : ascii)
        EXPECT_EQ(kAsciiFontAdvances[e.code], e.advance) << "ASCII code " << e.code;

    const Entry latin[] = {{0, 5}, {8, 5}, {9, 32}, {10, 0}, {13, 0}, {31, 5}, {32, 2}, {128, 5},
                           {160, 5}, {'.', 2}, {'i', 2}, {'1', 4}, {'0', 6}, {'2', 6}, {'4', 7},
                           {'a', 5}, {'M', 8}, {'W', 8}, {'m', 8}, {'w', 8}, {'%', 9}, {'/', 5},
                           {'-', 6}, {233, 6}};
    for (const auto& e : latin)
        EXPECT_EQ(kLatinFontAdvances[e.code], e.advance) << "Latin-1 code " << e.code;
}

struct SheetCase
{
    const char* name;
    int codes;
    const int* advances;
    int inkTop;    // rows of the cell that letters and digits keep to
    int inkBottom;
};

bool IsDrawn(int code, int codes)
{
    return (code > 32 && code < 127) || (codes == 256 && code > 160);
}

TEST(Artwork, GlyphSheetsKeepEachGlyphWithinItsAdvance)
{
    // Letters of the ASCII sheets stay within rows 2 to 11: drawn at y 44 under a knob, that is the
    // black value box from y 46 to 55. The Latin-1 sheets keep to rows 1 to 14: a menu item of 14
    // pixels is drawn from y -1.
    const SheetCase sheets[] = {{"asciiFont", 128, kAsciiFontAdvances, 2, 11},
                                {"asciiFontAlt", 128, kAsciiFontAdvances, 2, 11},
                                {"latinFont", 256, kLatinFontAdvances, 1, 14},
                                {"latinFontAlt", 256, kLatinFontAdvances, 1, 14}};
    for (const auto& sheet : sheets)
    {
        const juce::Image image = LoadArtwork(sheet.name);
        ASSERT_TRUE(image.isValid()) << sheet.name;
        for (int code = 0; code < sheet.codes; ++code)
        {
            SCOPED_TRACE(std::string(sheet.name) + " code " + std::to_string(code));
            const Ink ink = FindInk(image, (code % 16) * 16, (code / 16) * 16, 16, 16);
            if (!IsDrawn(code, sheet.codes))
            {
                EXPECT_LT(ink.first, 0) << "control codes and the space are blank";
                continue;
            }
            ASSERT_GE(ink.first, 0) << "printable character without a glyph";
            // Ink from the pen position up to, not onto, the next glyph's pen position.
            EXPECT_EQ(ink.first, 0);
            EXPECT_LT(ink.last, sheet.advances[code]);
            if (juce::CharacterFunctions::isLetterOrDigit(static_cast<juce::juce_wchar>(code)) &&
                code < 128 && code != 'g' && code != 'j' && code != 'p' && code != 'q' && code != 'y')
            {
                EXPECT_GE(ink.top, sheet.inkTop);
                EXPECT_LE(ink.bottom, sheet.inkBottom);
            }
        }
    }
}

TEST(Artwork, DigitStripGlyphsFillTheirBoxesWithClearColumnsBetween)
{
    struct Digit
    {
        char character;
        int width;
        int offset;
    };
    const Digit digits[] = {{'0', 4, 0},  {'1', 3, 5},  {'2', 4, 9},  {'3', 4, 14}, {'4', 4, 19},
                            {'5', 4, 24}, {'6', 4, 29}, {'7', 4, 34}, {'8', 4, 39}, {'9', 4, 44},
                            {'%', 5, 49}, {'/', 3, 55}, {'.', 1, 59}, {'-', 3, 61}};
    const juce::Image strip = LoadArtwork("digits");
    ASSERT_TRUE(strip.isValid());
    std::vector<bool> used(69, false);
    for (const auto& d : digits)
    {
        SCOPED_TRACE(d.character);
        EXPECT_FALSE(IsClear(strip, d.offset, 0, d.width, 5));
        for (int x = d.offset; x < d.offset + d.width; ++x)
            used[static_cast<size_t>(x)] = true;
    }
    for (int x = 0; x < 69; ++x)
        if (!used[static_cast<size_t>(x)])
            EXPECT_TRUE(IsClear(strip, x, 0, 1, 5)) << "column " << x << " lies between glyphs";
}

} // namespace
