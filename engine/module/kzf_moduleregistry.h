#pragma once

class CAudioStream;

/** Registers the built-in module classes by type id. Called by the stream's constructor. */
void RegisterBuiltInModules(CAudioStream& stream);
