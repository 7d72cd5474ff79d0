#pragma once

#include "core/GuiEventIds.h"

// Identifier spaces of the editor: the commands that open the frame's menus and widget type ids. The
// widget and image ids that GUI events name live with the GUI event queue (core/GuiEventIds.h), the
// core's own command ids in core/VLTCore.h (ECoreCommandId).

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
