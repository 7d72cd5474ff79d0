/*
 * Draws text by copying fixed 16-pixel cells from glyph sheets in the image list, or, for digits,
 * narrow slices of one strip, and measures text from per-code advance tables. Each drawing routine
 * walks the string and picks a cell by code (column code % 16, row code / 16). It draws the cell
 * when the sheet is present and the cell lies inside it, and moves the pen by the table advance in
 * either case. Layout therefore stays the same whether or not a sheet loaded. The routines fetch
 * sheets themselves, except DrawLatinText, which takes one.
 */
#include "editor/BitmapFont.h"

#include "editor/EditorIds.h"
#include "editor/ImageList.h"
#include "resources/BitmapFontAdvances.h"

#include <cstring>

namespace
{
/** One glyph of the digit strip img_digits (69 x 5): its character, width and x offset. */
struct CDigitGlyph
{
    char character;
    int width;
    int offset;
};

constexpr CDigitGlyph kDigitGlyphs[14] = {
    {'0', 4, 0},  {'1', 3, 5},  {'2', 4, 9},  {'3', 4, 14}, {'4', 4, 19}, {'5', 4, 24}, {'6', 4, 29},
    {'7', 4, 34}, {'8', 4, 39}, {'9', 4, 44}, {'%', 5, 49}, {'/', 3, 55}, {'.', 1, 59}, {'-', 3, 61},
};

/** Draws cell (column, row) of sheet at (x, y) at its own size; a cell outside the sheet is skipped. */
void DrawCell(juce::Graphics& g, const juce::Image& sheet, int column, int row, int x, int y)
{
    const juce::Rectangle<int> cell(column * kGlyphCell, row * kGlyphCell, kGlyphCell, kGlyphCell);
    // A sheet smaller than 16 x 16 cells drops the cells beyond its edge instead of reading
    // outside the picture.
    if (!sheet.getBounds().contains(cell))
        return;
    g.drawImage(sheet, x, y, kGlyphCell, kGlyphCell, cell.getX(), cell.getY(), kGlyphCell, kGlyphCell);
}

const juce::Image* FindSheet(CImageList* images, int id)
{
    const juce::Image* sheet = images != nullptr ? images->Find(id) : nullptr;
    return sheet != nullptr && sheet->isValid() ? sheet : nullptr;
}

int AsciiIndex(juce::juce_wchar c)
{
    const auto code = static_cast<juce::uint32>(c);
    // Code 0 and every code above 127 fall to entry 0, so GetAsciiAdvance gives all such
    // characters the same advance.
    return code >= 1 && code <= 127 ? static_cast<int>(code) : 0;
}
} // namespace

int GetAsciiAdvance(juce::juce_wchar c)
{
    return kAsciiFontAdvances[AsciiIndex(c)];
}

int GetLatinAdvance(juce::juce_wchar c)
{
    const auto code = static_cast<juce::uint32>(c);
    // Codes from 256 up have no cell in a 16 x 16 sheet and take a fixed 3-pixel advance, the same
    // gap DrawLatinText leaves.
    return code < 256 ? kLatinFontAdvances[code] : 3;
}

void DrawBitmapText(juce::Graphics& g, const juce::String& text, int x, int y, int style, CImageList* images)
{
    // Only style 1 selects the alternate sheet; any other value uses the plain one.
    const juce::Image* sheet = FindSheet(images, style == 1 ? img_asciiFontAlt : img_asciiFont);
    const juce::Font font(13.0f, juce::Font::plain);
    g.setFont(font);
    g.setColour(juce::Colours::white);
    int px = x;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (static_cast<juce::uint32>(c) < 128)
        {
            const int index = AsciiIndex(c);
            if (sheet != nullptr)
                DrawCell(g, *sheet, index % 16, index / 16, px, y);
            px += kAsciiFontAdvances[index];
        }
        else
        {
            // A character outside the ASCII sheet is drawn with the system font, and the pen moves
            // one pixel less than its measured width, pulling the next glyph one pixel closer.
            const juce::String one = juce::String::charToString(c);
            const int w = font.getStringWidth(one);
            g.drawText(one, px, y, w, kGlyphCell, juce::Justification::centredLeft, false);
            px += w - 1;
        }
    }
}

void DrawBitmapTextCentred(juce::Graphics& g, const juce::String& text, int x, int y, int width, int style,
                           CImageList* images)
{
    // s starts at -2 and counts only ASCII advances, so characters drawn with the system font add
    // nothing to it. Example: advances summing to 20 give s = 18, and with width 60 the pen starts
    // at x + (60 - 18) / 2 - 2 = x + 19.
    int s = -2;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (static_cast<juce::uint32>(c) < 128)
            s += kAsciiFontAdvances[AsciiIndex(c)];
    }
    DrawBitmapText(g, text, x + (width - s) / 2 - 2, y, style, images);
}

void DrawBitmapDigits(juce::Graphics& g, const juce::String& text, int rightX, int y, CImageList* images)
{
    const juce::Image* strip = FindSheet(images, img_digits);
    const int height = 5;
    int px = rightX;
    // Walks from the last character back, drawing each glyph with its right edge at the pen, then
    // moving left by its width plus one pixel. Example: "12" with rightX 20 puts '2' on pixels 16
    // to 19 and '1' on 12 to 14.
    for (int i = text.length(); --i >= 0;)
    {
        const juce::juce_wchar c = text[i];
        const CDigitGlyph* glyph = nullptr;
        // This is a linear search over the fourteen glyphs; each character appears only once in
        // the table.
        for (const CDigitGlyph& candidate : kDigitGlyphs)
            if (static_cast<juce::juce_wchar>(candidate.character) == c)
                glyph = &candidate;
        // An unknown character is skipped without moving the pen, so it leaves no gap.
        if (glyph == nullptr)
            continue;
        const juce::Rectangle<int> source(glyph->offset, 0, glyph->width, height);
        if (strip != nullptr && strip->getBounds().contains(source))
            g.drawImage(*strip, px - glyph->width, y, glyph->width, height, source.getX(), 0, glyph->width,
                        height);
        px -= glyph->width + 1;
    }
}

void DrawLatinText(int x, juce::Graphics& g, const juce::String& text, int y, const juce::Image* sheet)
{
    const bool drawable = sheet != nullptr && sheet->isValid();
    int px = x;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto code = static_cast<juce::uint32>(p.getAndAdvance());
        // Such a character has no cell, so it leaves the same 3-pixel gap that GetLatinAdvance
        // reports.
        if (code >= 256)
        {
            px += 3;
            continue;
        }
        if (drawable)
            DrawCell(g, *sheet, static_cast<int>(code % 16), static_cast<int>(code / 16), px, y);
        px += kLatinFontAdvances[code];
    }
}

int GetLatinTextWidth(const juce::String& text)
{
    int width = 0;
    // This uses the same advances as DrawLatinText, so the width matches what drawing moves over,
    // sheet or not.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        width += GetLatinAdvance(p.getAndAdvance());
    return width;
}

juce::String TextFromBuffer(const char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return {};
    // strnlen stops at capacity when no zero byte is present, and fromUTF8 gets that explicit
    // length, so an unterminated buffer is never read past its end.
    return juce::String::fromUTF8(buffer, static_cast<int>(strnlen(buffer, static_cast<size_t>(capacity))));
}
