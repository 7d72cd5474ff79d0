#pragma once

class CAudioStream;

/** Type ids of the built-in module classes, as the stream's registry, the effect's graph and the tests
    name them. The numbers are stored nowhere but are the engine's interface: never renumber one. */
enum EModuleType
{
    mt_inertiaV = 0,
    mt_adsr = 1,
    mt_fadeIn = 2,
    mt_fadeOut = 3,
    mt_copy = 4,
    mt_buffer = 5,
    mt_multiply = 6,
    mt_smoother = 7,
    mt_noise = 8,
    mt_static = 9,
    mt_2add = 10,
    mt_4add = 11,
    mt_2subtract = 12,
    mt_2divide = 13,
    mt_linearCrossfade = 14,
    mt_phasorHz = 15,
    mt_phasorTuned = 16,
    mt_phasorTempo = 17,
    mt_phasorRamp = 18,
    mt_delay = 19,
    mt_mixer = 20,
    mt_pan = 21,
    mt_oscillatorSaw = 22,
    mt_oscillatorSine = 23,
    mt_oscillatorTri = 24,
    mt_oscillatorPulse = 25,
    mt_samplePlayer = 26,
    mt_wrap = 27,
    mt_dbgDump = 28,
    mt_dlFilter = 30,
    mt_sampleAndHold = 32,
    mt_bounds = 33,
    mt_lfo = 34,
    mt_widenStereo = 35,
    mt_state = 36,
    mt_chainState = 37,
    mt_compare = 38,
    mt_selectIn = 39,
    mt_results = 40,
    mt_table = 41,
    mt_genFilter = 42,
};

/** Registers the built-in module classes by type id. Called by the stream's constructor. */
void RegisterBuiltInModules(CAudioStream& stream);
