#include "engine/module/kzf_moduleregistry.h"

#include "engine/voice/kzf_audiostream.h"

#include "engine/module/kzf_module_2multiply.h"
#include "engine/module/kzf_module_buffer.h"
#include "engine/module/kzf_module_delay.h"
#include "engine/module/kzf_module_fadein.h"
#include "engine/module/kzf_module_fadeout.h"
#include "engine/module/kzf_module_genfilter.h"
#include "engine/module/kzf_module_inertiav.h"
#include "engine/module/kzf_module_lfo.h"
#include "engine/module/kzf_module_linearcrossfade.h"
#include "engine/module/kzf_module_mixer.h"
#include "engine/module/kzf_module_phasorhz.h"
#include "engine/module/kzf_module_results.h"
#include "engine/module/kzf_module_static.h"
#include "engine/module/kzf_module_widenstereo.h"

void RegisterBuiltInModules(CAudioStream& stream)
{
    stream.RegisterModuleType(0, &CreateModule<CModule_InertiaV>);
    stream.RegisterModuleType(2, &CreateModule<CModule_FadeIn>);
    stream.RegisterModuleType(3, &CreateModule<CModule_FadeOut>);
    stream.RegisterModuleType(5, &CreateModule<CModule_Buffer>);
    stream.RegisterModuleType(6, &CreateModule<CModule_2Multiply>);
    stream.RegisterModuleType(9, &CreateModule<CModule_Static>);
    stream.RegisterModuleType(14, &CreateModule<CModule_LinearCrossfade>);
    stream.RegisterModuleType(15, &CreateModule<CModule_PhasorHz>);
    stream.RegisterModuleType(19, &CreateModule<CModule_Delay>);
    stream.RegisterModuleType(20, &CreateModule<CModule_Mixer>);
    stream.RegisterModuleType(34, &CreateModule<CModule_LFO>);
    stream.RegisterModuleType(35, &CreateModule<CModule_WidenStereo>);
    stream.RegisterModuleType(40, &CreateModule<CModule_Results>);
    stream.RegisterModuleType(42, &CreateModule<CModule_GenFilter>);
}
