#pragma once

#include "engine/voice/kzf_audiostream.h"

/** An event for one module of a chain, as the benchmarks apply them before timing starts. */
inline CEvent Event(int type, int chain, int moduleId, float value, int intValue = 0)
{
    CEvent e = MakeEvent();
    e.mType = type;
    e.mChainType = chain;
    e.mModuleId = moduleId;
    e.mValue = value;
    e.mIntValue = intValue;
    return e;
}
