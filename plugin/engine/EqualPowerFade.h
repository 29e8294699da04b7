#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

/**
    The gains of an equal-power fade of a fixed length N, at x = 1 - remaining / N for
    remaining = N .. 1: the very values std::cos and std::sin give for x·π/2, computed once
    in prepareToPlay instead of twice per sample on the audio thread.
*/
class EqualPowerFade
{
public:
    /** [host, while processing is stopped] Allocates. */
    void prepare (int length)
    {
        length = juce::jmax (1, length);
        size = length;
        fadingOut.resize ((size_t) length);
        fadingIn.resize ((size_t) length);
        for (int remaining = length; remaining >= 1; --remaining)
        {
            const float x = 1.0f - (float) remaining / (float) length;
            const float angle = x * juce::MathConstants<float>::pi / 2.0f;
            fadingOut[(size_t) (length - remaining)] = std::cos (angle);
            fadingIn[(size_t) (length - remaining)] = std::sin (angle);
        }

        for (int parity = 0; parity < 2; ++parity)
        {
            everyOtherOut[parity].clear();
            everyOtherIn[parity].clear();
            for (int i = parity; i < length; i += 2)
            {
                everyOtherOut[parity].push_back (fadingOut[(size_t) i]);
                everyOtherIn[parity].push_back (fadingIn[(size_t) i]);
            }
        }
    }

    int length() const noexcept { return size; }

    /** cos (x·π/2) and sin (x·π/2) for `remaining` in 1..length(). */
    float outGain (int remaining) const noexcept { return fadingOut[(size_t) (size - remaining)]; }
    float inGain (int remaining) const noexcept { return fadingIn[(size_t) (size - remaining)]; }

    /** The gains from `remaining` on, in the order a fade takes them: remaining, remaining - 1, ... */
    const float* outGainsFrom (int remaining) const noexcept { return fadingOut.data() + (size - remaining); }
    const float* inGainsFrom (int remaining) const noexcept { return fadingIn.data() + (size - remaining); }

    /** Every other gain from `remaining` on (remaining, remaining - 2, ...), side by side: the
        gains one of two channels takes when a reader serves both, one call each per sample. */
    const float* everyOtherOutGainFrom (int remaining) const noexcept { return everyOther (everyOtherOut, remaining); }
    const float* everyOtherInGainFrom (int remaining) const noexcept { return everyOther (everyOtherIn, remaining); }

private:
    int size = 0;
    std::vector<float> fadingOut, fadingIn;
    std::vector<float> everyOtherOut[2], everyOtherIn[2];   // the even and the odd steps of each

    const float* everyOther (const std::vector<float> (&byParity)[2], int remaining) const noexcept
    {
        const int step = size - remaining;
        return byParity[step & 1].data() + step / 2;
    }
};
