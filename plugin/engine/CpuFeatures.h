#pragma once

// What the processor can run beyond the baseline the engine is built for (SSE2 on x86-64).
// Loops that have a wider version pick it with this flag; each lane of either version takes
// the very same operations, so the choice never changes a result.

namespace marovane
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    #define MAROVANE_AVX2_VERSIONS 1
/** Asked once, at load time, so the audio thread only reads a flag. */
inline const bool cpuHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") != 0);
#else
    #define MAROVANE_AVX2_VERSIONS 0
inline const bool cpuHasAvx2 = false;
#endif
} // namespace marovane
