#include "editor/VLTWidget.h"

#include <new>

// The create function of each widget type. A type whose own class is not written yet makes a plain
// widget with the type's default size.

namespace
{
template <int TypeId>
CVLTWidget* NewPlainWidget()
{
    return new (std::nothrow) CVLTPlainWidget(TypeId);
}

const CWidgetTypeEntry kWidgetTypes[] = {
    {wt_button, &NewPlainWidget<wt_button>},
    {wt_combo, &NewPlainWidget<wt_combo>},
    {wt_command, &NewPlainWidget<wt_command>},
    {wt_container, &NewPlainWidget<wt_container>},
    {wt_cpuMeter, &NewPlainWidget<wt_cpuMeter>},
    {wt_label, &NewPlainWidget<wt_label>},
    {wt_programName, &NewPlainWidget<wt_programName>},
    {wt_rotary, &NewPlainWidget<wt_rotary>},
    {wt_vuMeter, &NewPlainWidget<wt_vuMeter>},
    {wt_tempo, &NewPlainWidget<wt_tempo>},
    {wt_polyMeter, &NewPlainWidget<wt_polyMeter>},
};
static_assert(sizeof(kWidgetTypes) / sizeof(kWidgetTypes[0]) == kNumWidgetTypes, "one entry per type");
} // namespace

const CWidgetTypeEntry* GetFrameworkWidgetTypes(int& count)
{
    count = kNumWidgetTypes;
    return kWidgetTypes;
}
