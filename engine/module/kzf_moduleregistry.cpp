/*
 * Fills the stream's table of module factories. Each call ties a numeric type id to CreateModule
 * instantiated for one module class, so the stream can build a module of that class from its id.
 * The ids are the values of EModuleType, written out as numbers.
 */
#include "engine/module/kzf_moduleregistry.h"

#include "engine/voice/kzf_audiostream.h"

#include "engine/module/kzf_module_2multiply.h"
#include "engine/module/kzf_module_adsr.h"
#include "engine/module/kzf_module_arithmetic.h"
#include "engine/module/kzf_module_buffer.h"
#include "engine/module/kzf_module_compare.h"
#include "engine/module/kzf_module_delay.h"
#include "engine/module/kzf_module_fadein.h"
#include "engine/module/kzf_module_fadeout.h"
#include "engine/module/kzf_module_genfilter.h"
#include "engine/module/kzf_module_inertiav.h"
#include "engine/module/kzf_module_lfo.h"
#include "engine/module/kzf_module_linearcrossfade.h"
#include "engine/module/kzf_module_mixer.h"
#include "engine/module/kzf_module_oscillators.h"
#include "engine/module/kzf_module_phasorhz.h"
#include "engine/module/kzf_module_phasors.h"
#include "engine/module/kzf_module_range.h"
#include "engine/module/kzf_module_results.h"
#include "engine/module/kzf_module_smoother.h"
#include "engine/module/kzf_module_state.h"
#include "engine/module/kzf_module_static.h"
#include "engine/module/kzf_module_widenstereo.h"

// Each id and each class appears once here. The graph and the tests name classes by these ids, so
// changing a number changes which module they get.
void RegisterBuiltInModules(CAudioStream& stream)
{
    // The numbers are literals rather than enum names, yet each must still equal the enum value of
    // its class; for example, 35 is mt_widenStereo and 42 is mt_genFilter.
    stream.RegisterModuleType(0, &CreateModule<CModule_InertiaV>);
    stream.RegisterModuleType(1, &CreateModule<CModule_ADSR>);
    stream.RegisterModuleType(2, &CreateModule<CModule_FadeIn>);
    stream.RegisterModuleType(3, &CreateModule<CModule_FadeOut>);
    stream.RegisterModuleType(4, &CreateModule<CModule_Copy>);
    stream.RegisterModuleType(5, &CreateModule<CModule_Buffer>);
    stream.RegisterModuleType(6, &CreateModule<CModule_2Multiply>);
    stream.RegisterModuleType(7, &CreateModule<CModule_Smoother>);
    stream.RegisterModuleType(8, &CreateModule<CModule_Noise>);
    stream.RegisterModuleType(9, &CreateModule<CModule_Static>);
    stream.RegisterModuleType(10, &CreateModule<CModule_2Add>);
    stream.RegisterModuleType(11, &CreateModule<CModule_4Add>);
    stream.RegisterModuleType(12, &CreateModule<CModule_2Subtract>);
    stream.RegisterModuleType(13, &CreateModule<CModule_2Divide>);
    stream.RegisterModuleType(14, &CreateModule<CModule_LinearCrossfade>);
    stream.RegisterModuleType(15, &CreateModule<CModule_PhasorHz>);
    stream.RegisterModuleType(16, &CreateModule<CModule_PhasorTuned>);
    stream.RegisterModuleType(17, &CreateModule<CModule_PhasorTempo>);
    stream.RegisterModuleType(18, &CreateModule<CModule_PhasorRamp>);
    stream.RegisterModuleType(19, &CreateModule<CModule_Delay>);
    stream.RegisterModuleType(20, &CreateModule<CModule_Mixer>);
    stream.RegisterModuleType(21, &CreateModule<CModule_Pan>);
    stream.RegisterModuleType(22, &CreateModule<CModule_PhOscillatorZarnSaw>);
    stream.RegisterModuleType(23, &CreateModule<CModule_PhOscillatorZarnSine>);
    stream.RegisterModuleType(24, &CreateModule<CModule_PhOscillatorZarnTri>);
    stream.RegisterModuleType(25, &CreateModule<CModule_PhOscillatorZarnPulse>);
    stream.RegisterModuleType(27, &CreateModule<CModule_Wrap>);
    stream.RegisterModuleType(32, &CreateModule<CModule_SampleAndHold>);
    stream.RegisterModuleType(33, &CreateModule<CModule_Bounds>);
    stream.RegisterModuleType(34, &CreateModule<CModule_LFO>);
    stream.RegisterModuleType(35, &CreateModule<CModule_WidenStereo>);
    stream.RegisterModuleType(36, &CreateModule<CModule_State>);
    stream.RegisterModuleType(37, &CreateModule<CModule_ChainState>);
    stream.RegisterModuleType(38, &CreateModule<CModule_Compare>);
    stream.RegisterModuleType(39, &CreateModule<CModule_SelectIn>);
    stream.RegisterModuleType(40, &CreateModule<CModule_Results>);
    stream.RegisterModuleType(42, &CreateModule<CModule_GenFilter>);
}
