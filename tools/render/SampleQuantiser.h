#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace marovane::render
{
/** Turns float samples into the integers of a 16- or 24-bit WAV file. Full scale is
    2^(bits-1) steps: -1.0 is the lowest value, and +1.0 is one step above the highest,
    so it is held there and counted as clipped. 24 bits round to the nearest step; 16 bits
    add TPDF dither first (the sum of two uniform values, a triangle over -1..+1 step),
    drawn from a generator seeded by the caller so a render can be repeated exactly.
    A sample beyond the range is held at its end and counted, never wrapped. */
class SampleQuantiser
{
public:
    SampleQuantiser (int bitsPerSample, uint32_t ditherSeed);

    /** The next sample of the stream, as an integer of bitsPerSample bits. Call it frame by
        frame, channel by channel: the dither follows the order of the calls. */
    int32_t quantise (float sample);

    int getBits() const { return bits; }
    bool dithers() const { return bits <= 16; }
    /** Samples held at the end of the range so far. */
    juce::int64 getClippedSamples() const { return clipped; }

private:
    int bits;
    double scale;
    int64_t lowest, highest;
    juce::Random dither;
    juce::int64 clipped = 0;
};
} // namespace marovane::render
