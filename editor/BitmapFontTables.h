#pragma once

// Pen advances of the glyph sheets, in pixels: how far the pen moves after each glyph. The glyph
// pictures of resources/images (asciiFont, asciiFontAlt, latinFont, latinFontAlt) are drawn to
// these widths; one row of 16 codes per line.

/** ASCII sheets, by code 0 to 127 (codes outside 1 to 127 use entry 0). */
inline constexpr unsigned char kAsciiAdvances[128] = {
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  // 0-15
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  // 16-31
     3,  3,  4,  7,  6,  8,  7,  2,  4,  4,  6,  6,  3,  5,  2,  7,  // 32-47
     5,  4,  5,  5,  5,  5,  5,  5,  5,  6,  2,  3,  5,  6,  5,  5,  // 48-63
     9,  6,  6,  6,  6,  5,  5,  6,  6,  2,  4,  6,  5,  6,  6,  6,  // 64-79
     6,  6,  6,  6,  6,  6,  6,  7,  6,  6,  6,  3,  5,  3,  5,  6,  // 80-95
     3,  5,  5,  5,  5,  5,  4,  5,  5,  2,  3,  5,  2,  8,  5,  5,  // 96-111
     5,  5,  4,  5,  4,  5,  5,  7,  5,  5,  5,  4,  2,  4,  6,  3,  // 112-127
};

/** Latin-1 sheets, by code 0 to 255. */
inline constexpr unsigned char kLatinAdvances[256] = {
     5,  5,  5,  5,  5,  5,  5,  5,  5, 32,  0,  5,  5,  0,  5,  5,  // 0-15
     5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  // 16-31
     2,  3,  4,  7,  6,  9,  7,  2,  4,  4,  5,  6,  3,  6,  2,  5,  // 32-47
     6,  4,  6,  6,  7,  6,  6,  6,  6,  6,  3,  3,  6,  6,  6,  5,  // 48-63
    10,  7,  6,  7,  7,  6,  6,  7,  7,  2,  4,  6,  5,  8,  7,  7,  // 64-79
     6,  7,  6,  6,  6,  7,  7,  8,  6,  6,  6,  3,  5,  3,  6,  6,  // 80-95
     3,  5,  6,  5,  6,  6,  4,  6,  6,  2,  3,  5,  2,  8,  6,  6,  // 96-111
     6,  6,  4,  5,  4,  6,  6,  8,  6,  6,  5,  4,  2,  4,  6,  5,  // 112-127
     5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  // 128-143
     5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  // 144-159
     5,  3,  6,  6,  6,  6,  2,  6,  4,  9,  4,  6,  6,  4,  9,  5,  // 160-175
     4,  6,  4,  4,  3,  6,  6,  2,  3,  3,  4,  6,  9,  9,  9,  5,  // 176-191
     7,  7,  7,  7,  7,  7, 10,  7,  6,  6,  6,  6,  3,  3,  3,  3,  // 192-207
     7,  7,  7,  7,  7,  7,  7,  6,  7,  7,  7,  7,  7,  6,  6,  6,  // 208-223
     5,  5,  5,  5,  5,  5,  9,  5,  6,  6,  6,  6,  3,  3,  3,  3,  // 224-239
     6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  // 240-255
};

/** One glyph of the digit strip img_digits: its character, width and x offset in the strip. */
struct CDigitGlyph
{
    char character;
    int width;
    int offset;
};

/** The fourteen glyphs of img_digits (69 x 5), left to right. */
inline constexpr CDigitGlyph kDigitGlyphs[14] = {
    {'0', 4, 0},  {'1', 3, 5},  {'2', 4, 9},  {'3', 4, 14}, {'4', 4, 19}, {'5', 4, 24}, {'6', 4, 29},
    {'7', 4, 34}, {'8', 4, 39}, {'9', 4, 44}, {'%', 5, 49}, {'/', 3, 55}, {'.', 1, 59}, {'-', 3, 61},
};
