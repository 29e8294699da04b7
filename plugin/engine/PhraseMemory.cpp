// The phrase memory's three readers. A read names a delay: the number of samples back
// from the newest one, so delay 0 is the input sample the render engine just wrote.
#include "PluginProcessor.h"
#include "MemoryReaders.h"

#include <cmath>
#include <cstdlib>

using marovane::ringIndex;

namespace
{
constexpr float noCandidateScore = 1000000000.0f;
}

float MarovaneAudioProcessor::readMemory (int channel, int delay) const
{
    const int length = phraseMemory.getNumSamples();
    if (length <= 0)
        return 0.0f;

    channel = juce::jlimit (0, phraseMemory.getNumChannels() - 1, channel);
    const float* samples = phraseMemory.getReadPointer (channel);
    if ((unsigned) delay < (unsigned) length)   // the engine's reads: one compare, no division
    {
        const int index = memoryWritePos - delay;
        return samples[index < 0 ? index + length : index];
    }
    // 64-bit so that any delay a caller passes wraps instead of overflowing.
    const auto index = ((long long) memoryWritePos - (long long) delay) % length;
    return samples[index < 0 ? index + length : index];
}

/** How close the waveform at `delay` is to a zero crossing: the two magnitudes, with a
    sign change (or a zero) between the sample and the one just before it counting 0.08. */
float MarovaneAudioProcessor::zeroCrossingScore (const float* samples, int length, int delay) const
{
    int ia = memoryWritePos - delay;
    if (ia < 0)
        ia = ringIndex (ia, length);
    const int ib = ia == 0 ? length - 1 : ia - 1;   // delay + 1: the sample before it in time
    const float a = samples[ia], b = samples[ib];
    float score = std::abs (a) + std::abs (b);
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
        score = score * 0.08f;
    return score;
}

int MarovaneAudioProcessor::scanForZeroCrossing (int channel, int targetDelay, int radius, float& bestScore) const
{
    int best = juce::jmax (1, targetDelay);
    bestScore = noCandidateScore;
    const int lo = juce::jmax (2, targetDelay - radius);
    const int hi = targetDelay + radius;
    if (lo > hi)
        return best;

    const int length = phraseMemory.getNumSamples();
    if (length <= 0)
        return lo;   // an empty memory reads as silence: every score is 0

    const float* samples = phraseMemory.getReadPointer (juce::jlimit (0, phraseMemory.getNumChannels() - 1, channel));
    for (int d = lo; d <= hi; ++d)
    {
        const float score = zeroCrossingScore (samples, length, d);
        if (score < bestScore)   // ties keep the smaller delay
        {
            best = d;
            bestScore = score;
        }
    }
    return best;
}

int MarovaneAudioProcessor::nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const
{
    float bestScore = 0.0f;
    return scanForZeroCrossing (channel, targetDelay, radius, bestScore);
}

void MarovaneAudioProcessor::invalidateZeroCrossingCaches()
{
    for (auto& voice : zeroCrossingCaches)
        for (auto& cache : voice)
            cache.valid = false;
}

int MarovaneAudioProcessor::cachedZeroCrossing (int channel, int targetDelay, int voice)
{
    const int radius = rate.zeroCrossingRadius;
    const int length = phraseMemory.getNumSamples();
    const int lo = juce::jmax (2, targetDelay - radius);
    const int hi = targetDelay + radius;
    auto& cache = zeroCrossingCaches[voice][channel == 0 ? 0 : 1];

    // Slide the previous search by one sample when that gives the same answer: the window
    // lies inside the ring, the same delay was asked for one sample ago, and the previous
    // best was a real candidate.
    const bool slidable = cache.valid && ! referenceRendering && cache.requestedDelay == targetDelay
                       && hi + 2 < length && cache.bestScore < noCandidateScore;
    if (slidable)
    {
        if (cache.writePos == memoryWritePos)
            return cache.best;

        if (memoryWritePos == (cache.writePos + 1 == length ? 0 : cache.writePos + 1) && cache.best + 1 <= hi)
        {
            cache.writePos = memoryWritePos;
            const float newcomer = zeroCrossingScore (phraseMemory.getReadPointer (channel), length, lo);
            if (newcomer <= cache.bestScore)   // the newcomer has the smallest delay: it wins ties
            {
                cache.best = lo;
                cache.bestScore = newcomer;
            }
            else
            {
                cache.best += 1;   // the same sample, one step further back
            }
            return cache.best;
        }
    }

    cache.best = scanForZeroCrossing (channel, targetDelay, radius, cache.bestScore);
    cache.requestedDelay = targetDelay;
    cache.writePos = memoryWritePos;
    cache.valid = length > 0;
    return cache.best;
}

int MarovaneAudioProcessor::settleReader (int channel, int delay, int voice, int fadeSamples)
{
    auto& r = readers[voice];
    const int target = referenceRendering ? nearestMemoryZeroCrossing (channel, juce::jmax (2, delay), rate.zeroCrossingRadius)
                                          : cachedZeroCrossing (channel, juce::jmax (2, delay), voice);

    if (r.currentDelay < 2)   // first use: play the snapped delay at once
        r.fromDelay = r.targetDelay = r.currentDelay = target;

    if (r.fadeRemaining > 0)   // the reference scans during fades too, and ignores the result
        return r.fadeRemaining;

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

float MarovaneAudioProcessor::readMemorySmooth (int channel, int delay, int voice, int fadeSamples)
{
    return smoothRead (juce::jlimit (0, 1, channel), delay, juce::jlimit (0, 7, voice), fadeSamples);
}
