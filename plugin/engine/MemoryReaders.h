#pragma once

// The readers the render loop calls up to six times per channel and sample, defined inline
// so the engine's translation units call them without a function call.

#include "FastEngine.h"
#include "SharedSamples.h"

#include <cmath>

inline float marovane::FastEngine::readMemoryAt (int channel, int delay, int writePos) const noexcept
{
    const int length = phraseMemory.getNumSamples();
    if ((unsigned) delay < (unsigned) length)   // one compare, no division
    {
        // Behind index 0 lies the lap before: silence while the memory holds forgotten frames.
        const int index = writePos - delay;
        const float sample = phraseMemory.getReadPointer (channel)[index < 0 ? index + length : index];
        return index < 0 && memoryHoldsForgotten() ? 0.0f : sample;
    }
    return readMemoryWrapped (channel, delay, writePos);   // any other delay wraps; an empty memory reads 0
}

/** Equal-power blend of two reads: x = 0 is all `from`, x = 1 all `to`. */
inline float equalPowerBlend (float from, float to, float x) noexcept
{
    const float angle = x * juce::MathConstants<float>::pi / 2.0f;
    return from * std::cos (angle) + to * std::sin (angle);
}

/** How close a sample `a` and the one just before it, `b`, are to a zero crossing: the two
    magnitudes, with a sign change (or a zero) between them counting 0.08. */
inline float zeroCrossingScoreOf (float a, float b) noexcept
{
    const float score = std::abs (a) + std::abs (b);
    // Tested bitwise, not one after another: no branches for music to mispredict.
    const bool crossing = ((a <= 0.0f) & (b >= 0.0f)) | ((a >= 0.0f) & (b <= 0.0f));
    return crossing ? score * 0.08f : score;
}

/** The zero-crossing score of a ring of `length` samples at `delay` behind `writePos`; with
    `forgetsBeyondWriter`, the samples at indexes beyond writePos count as silence. */
inline float zeroCrossingScoreBehind (const float* samples, int length, int writePos, int delay,
                                      bool forgetsBeyondWriter) noexcept
{
    int ia = writePos - delay;
    if (ia < 0)
        ia = marovane::ringIndex (ia, length);
    const int ib = ia == 0 ? length - 1 : ia - 1;   // delay + 1: the sample before it in time
    const float a = forgetsBeyondWriter && ia > writePos ? 0.0f : samples[ia];
    const float b = forgetsBeyondWriter && ib > writePos ? 0.0f : samples[ib];
    return zeroCrossingScoreOf (a, b);
}

inline bool marovane::FastEngine::slideZeroCrossing (int channel, int targetDelay, int voice, int writePos,
                                                       int& best) noexcept
{
    auto& cache = scratch.zeroCrossings[voice][channel];
    if (! cache.valid || cache.requestedDelay != targetDelay || cache.nextWritePos != writePos || cache.best >= cache.hi)
        return false;

    const int length = phraseMemory.getNumSamples();
    const float newcomer = zeroCrossingScoreBehind (phraseMemory.getReadPointer (channel), length, writePos, cache.lo,
                                                    memoryHoldsForgotten());
    if (newcomer <= cache.bestScore)   // the newcomer has the smallest delay: it wins ties
    {
        cache.best = cache.lo;
        cache.bestScore = newcomer;
    }
    else
    {
        cache.best += 1;   // the same sample, one step further back
    }
    cache.writePos = writePos;
    cache.nextWritePos = writePos + 1 == length ? 0 : writePos + 1;
    best = cache.best;
    return true;
}

inline int marovane::FastEngine::holdOrStartFade (SmoothReader& r, int target, int fadeSamples) noexcept
{
    // Moves of one or two samples are ignored so the reader never jitters.
    if (std::abs (target - r.targetDelay) < 3)
    {
        r.currentDelay = r.targetDelay;
        return 0;
    }

    r.fromDelay = r.currentDelay;
    r.targetDelay = target;
    r.fadeLength = juce::jmax (16, fadeSamples);
    return r.fadeLength;
}

forcedinline float marovane::FastEngine::smoothReadAt (int channel, int delay, int voice, int fadeSamples,
                                                        int writePos) noexcept
{
    auto& r = readers[voice];
    int remaining = r.fadeRemaining;
    // While a fade runs a new target is ignored, so the search for it is skipped.
    if (remaining <= 0)
    {
        int target = 0;
        if (r.currentDelay >= 2
            && slideZeroCrossing (channel, juce::jmax (2, delay), voice, writePos, target))
            remaining = holdOrStartFade (r, target, fadeSamples);   // the usual case, inline
        else
            remaining = settleReader (channel, delay, voice, fadeSamples, writePos);

        if (remaining <= 0)
            return readMemoryAt (channel, r.targetDelay, writePos);
    }

    const float from = readMemoryAt (channel, r.fromDelay, writePos);
    const float to = readMemoryAt (channel, r.targetDelay, writePos);
    const auto& gains = scratch.fades.readers[voice];
    const float result = gains.length() == r.fadeLength
                           ? from * gains.outGain (remaining) + to * gains.inGain (remaining)
                           : equalPowerBlend (from, to, 1.0f - (float) remaining / (float) r.fadeLength);

    r.fadeRemaining = remaining - 1;
    if (remaining <= 1)
        r.currentDelay = r.targetDelay;
    return result;
}
