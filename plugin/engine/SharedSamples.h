#pragma once

#include <atomic>

/** Samples of the rings that the audio thread writes while the message thread reads
    them (the phrase memory for the analysis, the output history for captures).
    Relaxed atomic accesses compile to plain moves, but make the concurrent reads
    well defined; the audio thread's own reads stay plain. */
namespace marovane
{
inline void storeShared (float* sample, float value) noexcept
{
    std::atomic_ref<float> (*sample).store (value, std::memory_order_relaxed);
}

inline float loadShared (const float* sample) noexcept
{
    return std::atomic_ref<float> (*const_cast<float*> (sample)).load (std::memory_order_relaxed);
}

/** The mathematical remainder: 0..length-1 for any index, negative ones included. */
inline int ringIndex (int index, int length) noexcept
{
    const int r = index % length;
    return r < 0 ? r + length : r;
}

/** Copies samples into a shared ring, one relaxed store per sample. */
inline void copyShared (float* destination, const float* source, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        storeShared (destination + i, source[i]);
}

/** Fills a shared ring with silence, one relaxed store per sample. */
inline void clearShared (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        storeShared (samples + i, 0.0f);
}
} // namespace marovane
