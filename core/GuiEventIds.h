#pragma once

// The ids that GUI events name (core/GuiEventQueue.h): the widgets of the editor's frame and panel
// that code outside the editor addresses, and the images of the editor's image list, which a blink
// names.

/** Widget ids that the frame, the panel and code outside the editor address. */
enum EFrameWidgetId
{
    wid_root = 100000,
    wid_topBar = 100001,
    wid_bottomBar = 100002,
    wid_programName = 100008,
    wid_cpuMeter = 100022,
    wid_midiActivity = 100024,
    wid_bottomLabel = 100026,
    wid_panel = 20001,
    wid_levelMeterLeft = 20009,
    wid_levelMeterRight = 20010,
};

/** Image ids of the image list: the framework's artwork and the panel's background. */
enum EFrameImageId
{
    img_background = 1,
    img_knobStrip = 10000,
    img_midiInActive = 10001,
    img_midiInIdle = 10002,
    img_buttonOn = 10003,
    img_buttonOff = 10004,
    img_buttonPressed = 10005,
    img_meterBack = 10006,
    img_meterStrip = 10007,
    img_meterStripClipped = 10008,
    img_separator = 10009,
    img_asciiFont = 10010,
    img_asciiFontAlt = 10011,
    img_tempoLed = 10012,
    img_gearIcon = 10013,
    img_comboBox = 10014,
    img_polyLed = 10015,
    img_digits = 10016,
    img_latinFont = 10017,
    img_latinFontAlt = 10018,
};
