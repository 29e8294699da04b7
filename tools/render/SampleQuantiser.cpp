#include "SampleQuantiser.h"

#include <cmath>

namespace marovane::render
{
SampleQuantiser::SampleQuantiser (int bitsPerSample, uint32_t ditherSeed)
    : bits (bitsPerSample),
      scale (std::ldexp (1.0, bitsPerSample - 1)),
      lowest (-(int64_t) scale),
      highest ((int64_t) scale - 1),
      dither ((juce::int64) ditherSeed)
{
    jassert (bits == 16 || bits == 24);
}

int32_t SampleQuantiser::quantise (float sample)
{
    // Anything not finite would have no nearest step; the output stage never makes one.
    double steps = std::isfinite (sample) ? (double) sample * scale : 0.0;
    if (dithers())
        steps += (double) dither.nextFloat() + (double) dither.nextFloat() - 1.0;

    // Clamped before the conversion to an integer, which is undefined for huge values.
    const double rounded = std::floor (steps + 0.5);
    if (rounded < (double) lowest || rounded > (double) highest)
    {
        ++clipped;
        return (int32_t) (rounded < 0.0 ? lowest : highest);
    }
    return (int32_t) rounded;
}
} // namespace marovane::render
