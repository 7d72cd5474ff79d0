/*
 * Maps each widget type code to a function that builds a widget of that type, and hands the whole
 * table to the editor framework through GetFrameworkWidgetTypes.
 */
#include "editor/VLTWidget.h"

#include "editor/VLTControls.h"
#include "editor/VLTProgramName.h"
#include "editor/VLTRotary.h"
#include "editor/VLTStatusWidgets.h"
#include "editor/VLTVUMeter.h"

#include <new>

// The create function of each widget type.

namespace
{
template <typename T> CVLTWidget* NewWidget()
{
    // With std::nothrow a failed allocation yields null instead of throwing, so callers must check
    // the result.
    return new (std::nothrow) T();
}

// Entry order need not follow the type codes, because each entry carries its own code.
const CWidgetTypeEntry kWidgetTypes[] = {
    {wt_button, &NewWidget<CVLTButton>},           {wt_combo, &NewWidget<CVLTCombo>},
    {wt_command, &NewWidget<CVLTCommand>},         {wt_container, &NewWidget<CVLTContainer>},
    {wt_cpuMeter, &NewWidget<CVLTCPUMeter>},       {wt_label, &NewWidget<CVLTLabel>},
    {wt_programName, &NewWidget<CVLTProgramName>}, {wt_rotary, &NewWidget<CVLTRotary>},
    {wt_vuMeter, &NewWidget<CVLTVUMeter>},         {wt_tempo, &NewWidget<CVLTTempo>},
    {wt_polyMeter, &NewWidget<CVLTPolyMeter>},
};
// Compilation fails when a type code is added or removed without a matching entry here.
static_assert(sizeof(kWidgetTypes) / sizeof(kWidgetTypes[0]) == kNumWidgetTypes, "one entry per type");
} // namespace

// count is set to the number of entries, and the returned array is static, so the caller never
// frees it.
const CWidgetTypeEntry* GetFrameworkWidgetTypes(int& count)
{
    count = kNumWidgetTypes;
    return kWidgetTypes;
}
