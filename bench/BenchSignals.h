#pragma once

#include <cmath>

namespace marovanebench
{
/** Music as the benchmarks hear it, at any rate: a plucked tone on every half second
    stepping through four notes, over a low pad and a quiet high partial. */
inline float musicSample (long frame, int channel, double rate)
{
    const double t = (double) frame / rate;
    const long beat = (long) (rate / 2);
    const double inBeat = (double) (frame % beat) / rate;
    const double pluck = 0.4 * std::exp (-inBeat * 8.0) * std::sin (2.0 * M_PI * (196.0 + 49.0 * ((frame / beat) % 4)) * inBeat);
    const double pad = 0.1 * std::sin (2.0 * M_PI * (98.0 + channel) * t) + 0.03 * std::sin (2.0 * M_PI * 587.0 * t);
    return (float) (pluck + pad);
}
} // namespace marovanebench
