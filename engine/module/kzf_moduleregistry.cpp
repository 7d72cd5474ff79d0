#include "engine/module/kzf_moduleregistry.h"

#include "engine/voice/kzf_audiostream.h"

// Module class headers go here.

void RegisterBuiltInModules(CAudioStream& stream)
{
    // One line per class, for example:
    // stream.RegisterModuleType(19, &CreateModule<CModule_Delay>);
    (void)stream;
}
