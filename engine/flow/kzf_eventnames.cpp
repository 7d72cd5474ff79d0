#include "engine/flow/kzf_eventnames.h"

#include "engine/flow/kzf_event.h"

#include <cstdio>

namespace
{
// Debug names for event and chain types. Type names come from a table indexed by the type value,
// with two more names checked apart from it. Chain names are written with snprintf into a caller's
// buffer. Both functions read only constant data, so any thread may call them. The table holds 36
// entries, indexes 0 to 35, so a type's value is its index.
const char* const kEventTypeNames[] = {"et_none",
                                       "et_connect",
                                       "et_setChainEnabled",
                                       "[?]",
                                       "et_allocateVoice",
                                       "et_setRate",
                                       "et_setResource",
                                       "et_setVoiceControl",
                                       "et_setGate",
                                       "et_setAttack",
                                       "et_setDecay",
                                       "et_setSustain",
                                       "et_setRelease",
                                       "et_setValue",
                                       "et_setSize",
                                       "et_setSlewUpTime",
                                       "et_setSlewDownTime",
                                       "et_setFilterType",
                                       "et_setNumerator",
                                       "et_setDenominator",
                                       "et_setInterpolator",
                                       "et_setTuner",
                                       "et_setLFOShape",
                                       "et_setUsePolyphony",
                                       "et_setUpperBound",
                                       "et_setLowerBound",
                                       "et_setRootPitch",
                                       "et_setReverseMode",
                                       "et_setCompleteMode",
                                       "et_setLoopMode",
                                       "et_setLoopBidirectionalMode",
                                       "et_setMarker",
                                       "et_setComparisonOperator",
                                       "et_setLag",
                                       "et_setInertiaMode",
                                       "et_setSyncMode"};
} // namespace

const char* EventTypeName(int type)
{
    // Negative types and types 36 to 42 fall past the table; 43 and 44 have their own names and
    // everything else gives "[?]".
    if (type >= 0 && type < static_cast<int>(sizeof kEventTypeNames / sizeof kEventTypeNames[0]))
        return kEventTypeNames[type];
    if (type == et_reset)
        return "et_reset";
    if (type == et_setDebugDumpMode)
        return "et_setDebugDumpMode";
    return "[?]";
}

// snprintf cuts the text to size - 1 bytes and ends it with a terminator. For ct_voice only
// text[0] is written, so size must be at least 1.
void ChainTypeName(int chainType, char* text, std::size_t size)
{
    // Any negative value gives "ct_?".
    if (chainType < 0)
        std::snprintf(text, size, "ct_?");
    else if (chainType == ct_null)
        std::snprintf(text, size, "ct_null");
    else if (chainType == ct_voice)
        text[0] = '\0';
    else if (chainType == ct_allDynamic)
        std::snprintf(text, size, "ct_allDynamic");
    else if (chainType == ct_pre)
        std::snprintf(text, size, "ct_pre");
    else if (chainType == ct_post)
        std::snprintf(text, size, "ct_post");
    else
        std::snprintf(text, size, "ct_dynamic + %i", chainType - ct_dynamic);
}
