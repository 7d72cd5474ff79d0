#pragma once

// Names of event types and chain types for debug text.

#include <cstddef>

/** "et_..." name of an event type; "[?]" for an unknown one. Any thread. */
const char* EventTypeName(int type);
/** "ct_..." name of a chain type into text (size bytes); empty for ct_voice. Any thread. */
void ChainTypeName(int chainType, char* text, std::size_t size);
