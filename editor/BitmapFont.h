#pragma once

#include <juce_graphics/juce_graphics.h>

// Text drawn from glyph sheets of the image list, so that the panel looks the same in every host.
// Each glyph is a fixed cell of a sheet, drawn at its own size with the picture's own colours and
// followed by a per-character advance. A sheet that is missing draws nothing (the pen still
// moves); a cell that lies outside its sheet is skipped. Message thread (paint routines).

class CImageList;

/** Cell size of the ASCII and Latin-1 sheets. */
constexpr int kGlyphCell = 16;

/** Pen advance after an ASCII glyph: codes 1 to 127 use their entry, any other code entry 0. */
int GetAsciiAdvance(juce::juce_wchar c);
/** Pen advance after a Latin-1 glyph; 3 for a code of 256 and above. */
int GetLatinAdvance(juce::juce_wchar c);

/** Left-aligned text from an ASCII sheet (style 0 img_asciiFont, 1 img_asciiFontAlt) with its pen
    starting at x; characters from 128 up are drawn with a 13-pixel system font in white. Leaves the
    13-pixel font and white selected in g. */
void DrawBitmapText(juce::Graphics& g, const juce::String& text, int x, int y, int style, CImageList* images);

/** The same, centred in width: the pen starts at x + (width - s) / 2 - 2 with s = -2 + the ASCII
    advances of the characters below 128. */
void DrawBitmapTextCentred(juce::Graphics& g, const juce::String& text, int x, int y, int width, int style,
                           CImageList* images);

/** Right-aligned digits (and "%", "/", ".", "-") from img_digits ending at rightX, one pixel apart;
    other characters are skipped. */
void DrawBitmapDigits(juce::Graphics& g, const juce::String& text, int rightX, int y, CImageList* images);

/** Left-aligned text from a Latin-1 sheet with its pen starting at x; a character from 256 up
    leaves a 3-pixel gap. Nothing when sheet is null. */
void DrawLatinText(int x, juce::Graphics& g, const juce::String& text, int y, const juce::Image* sheet);

/** The width DrawLatinText advances over text. */
int GetLatinTextWidth(const juce::String& text);

/** Text from a character buffer of capacity bytes (UTF-8) that may lack its terminator: read up to
    the first zero byte and never past capacity; empty for a null buffer. */
juce::String TextFromBuffer(const char* buffer, int capacity);
