#pragma once

// Identifier spaces of the editor: widget ids of the frame and the panel, the commands that open
// the frame's menus, widget type ids and image ids. The core's own command ids live in
// core/VLTCore.h (ECoreCommandId).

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

/** Commands that come back from the core to the editor, which shows a menu for them. */
enum EEditorCommandId
{
    cmd_fileMenu = 100007,
    cmd_programMenu = 100009,
    cmd_optionsMenu = 100016,
};

/** The parameter index that CreateWidget takes as "no parameter". */
constexpr int kNoParameter = 9999;

/** Widget type ids: the key of the editor's factory map. */
enum EWidgetType
{
    wt_container = 0,
    wt_rotary = 1,
    wt_button = 2,
    wt_command = 3,
    wt_label = 4,
    wt_programName = 5,
    wt_cpuMeter = 6,
    wt_vuMeter = 7,
    wt_combo = 8,
    wt_tempo = 9,
    wt_polyMeter = 10,
};
constexpr int kNumWidgetTypes = 11;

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
