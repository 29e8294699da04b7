#pragma once

// The readers the render loop calls up to six times per channel and sample, defined inline
// so the engine's translation units call them without a function call.

#include "PluginProcessor.h"
#include "SharedSamples.h"

#include <cmath>

inline float MarovaneAudioProcessor::readMemoryFast (int channel, int delay) const noexcept
{
    const int length = phraseMemory.getNumSamples();
    if ((unsigned) delay < (unsigned) length)   // one compare, no division
    {
        const int index = memoryWritePos - delay;
        return phraseMemory.getReadPointer (channel)[index < 0 ? index + length : index];
    }
    return readMemory (channel, delay);   // any other delay wraps; an empty memory reads 0
}

/** Equal-power blend of two reads: x = 0 is all `from`, x = 1 all `to`. */
inline float equalPowerBlend (float from, float to, float x) noexcept
{
    const float angle = x * juce::MathConstants<float>::pi / 2.0f;
    return from * std::cos (angle) + to * std::sin (angle);
}

inline float MarovaneAudioProcessor::smoothRead (int channel, int delay, int voice, int fadeSamples) noexcept
{
    auto& r = readers[voice];
    int remaining = r.fadeRemaining;
    // While a fade runs a new target is ignored, so the search for it is skipped.
    if (remaining <= 0 || referenceRendering)
    {
        remaining = settleReader (channel, delay, voice, fadeSamples);
        if (remaining <= 0)
            return readMemoryFast (channel, r.targetDelay);
    }

    const float from = readMemoryFast (channel, r.fromDelay);
    const float to = readMemoryFast (channel, r.targetDelay);
    const auto& gains = readerFades[voice];
    const float result = (gains.length() == r.fadeLength && ! referenceRendering)
                           ? from * gains.outGain (remaining) + to * gains.inGain (remaining)
                           : equalPowerBlend (from, to, 1.0f - (float) remaining / (float) r.fadeLength);

    r.fadeRemaining = remaining - 1;
    if (remaining <= 1)
        r.currentDelay = r.targetDelay;
    return result;
}
