#include "engine/module/kzf_simd.h"

bool ProcessorHasWideVectors() noexcept
{
#if KZF_HAVE_WIDE
    __builtin_cpu_init(); // may run before the constructors that would do it
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
