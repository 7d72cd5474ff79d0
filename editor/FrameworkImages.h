#pragma once

#include "editor/EditorIds.h"

// The framework's artwork: each image id, the embedded resource it is decoded from and the size
// and frame layout the widgets expect.

/** One image of the framework's artwork. */
struct CFrameworkImage
{
    int id;           ///< image id (EFrameImageId)
    const char* name; ///< resource name without "_png": the PNG is resources/images/<name>.png
    int width;        ///< whole picture
    int height;
    int frames; ///< equal frames side by side (1 for a single picture)
};

/** The nineteen framework images (ids 10000 to 10018), in id order. */
inline constexpr CFrameworkImage kFrameworkImages[] = {
    {img_knobStrip, "knobStrip", 13824, 54, 256},
    {img_midiInActive, "midiInActive", 18, 18, 1},
    {img_midiInIdle, "midiInIdle", 18, 18, 1},
    {img_buttonOn, "buttonOn", 23, 23, 1},
    {img_buttonOff, "buttonOff", 23, 23, 1},
    {img_buttonPressed, "buttonPressed", 23, 23, 1},
    {img_meterBack, "meterBack", 10, 58, 1},
    {img_meterStrip, "meterStrip", 768, 54, 128},
    {img_meterStripClipped, "meterStripClipped", 768, 54, 128},
    {img_separator, "separator", 1, 22, 1},
    {img_asciiFont, "asciiFont", 256, 128, 1},
    {img_asciiFontAlt, "asciiFontAlt", 256, 128, 1},
    {img_tempoLed, "tempoLed", 13, 13, 1},
    {img_gearIcon, "gearIcon", 18, 18, 1},
    {img_comboBox, "comboBox", 67, 16, 1},
    {img_polyLed, "polyLed", 13, 13, 1},
    {img_digits, "digits", 69, 5, 1},
    {img_latinFont, "latinFont", 256, 256, 1},
    {img_latinFontAlt, "latinFontAlt", 256, 256, 1},
};

/** The effect panel's background (id 1), added by the effect's editor. */
inline constexpr CFrameworkImage kBackgroundImage = {img_background, "background", 508, 148, 1};
