#pragma once

// Events aimed at one module of a chain, as tests and benchmarks build them.

#include "engine/flow/kzf_event.h"

namespace qtest
{
/** An event of any type with the given target and offset, other fields zero. */
inline CEvent MakeTestEvent(int type, int chain, int moduleId, int delta = 0)
{
    CEvent e = MakeEvent();
    e.mType = type;
    e.mChainType = chain;
    e.mModuleId = moduleId;
    e.mDelta = delta;
    return e;
}

/** An event of any type with its value and int value set. */
inline CEvent ModuleEvent(int type, int chain, int moduleId, float value, int intValue = 0, int delta = 0)
{
    CEvent e = MakeTestEvent(type, chain, moduleId, delta);
    e.mValue = value;
    e.mIntValue = intValue;
    return e;
}

/** An et_setValue event. */
inline CEvent ValueEvent(int chain, int moduleId, float value, int delta = 0)
{
    return ModuleEvent(et_setValue, chain, moduleId, value, 0, delta);
}
} // namespace qtest
