/*
 * Creates the stream with a non-throwing new, leaving it null on failure.
 */
#include "engine/voice/kzf_audioengine.h"

#include <new>

CAudioEngine::CAudioEngine() : mStream(new (std::nothrow) CAudioStream()) {}

CAudioEngine::~CAudioEngine() = default;
