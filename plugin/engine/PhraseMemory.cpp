// The phrase memory's three readers. A read names a delay: the number of samples back
// from the newest one, so delay 0 is the input sample the render engine just wrote.
#include "FastEngine.h"
#include "MemoryReaders.h"
#include "CpuFeatures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

float marovane::FastEngine::readMemory (int channel, int delay) const
{
    return readMemoryWrapped (channel, delay, memoryWritePos);
}

float marovane::FastEngine::readMemoryWrapped (int channel, int delay, int writePos) const
{
    const int length = phraseMemory.getNumSamples();
    if (length <= 0)
        return 0.0f;

    channel = juce::jlimit (0, phraseMemory.getNumChannels() - 1, channel);
    const float* samples = phraseMemory.getReadPointer (channel);
    int index = 0;
    if ((unsigned) delay < (unsigned) length)   // the engine's reads: one compare, no division
        index = writePos - delay;
    else   // 64-bit so that any delay a caller passes wraps instead of overflowing
        index = (int) (((long long) writePos - (long long) delay) % length);
    index = index < 0 ? index + length : index;
    return memoryHoldsForgotten() && index > writePos ? 0.0f : samples[index];
}

int marovane::FastEngine::scanForZeroCrossing (int channel, int targetDelay, int radius, int writePos,
                                                 float& bestScore) const
{
    int best = juce::jmax (1, targetDelay);
    bestScore = marovane::RenderScratch::ZeroCrossingCache::noCandidateScore;
    const int lo = juce::jmax (2, targetDelay - radius);
    const int hi = targetDelay + radius;
    if (lo > hi)
        return best;

    const int length = phraseMemory.getNumSamples();
    if (length <= 0)
        return lo;   // an empty memory reads as silence: every score is 0

    const float* samples = phraseMemory.getReadPointer (juce::jlimit (0, phraseMemory.getNumChannels() - 1, channel));
    // A window that does not wrap lies at and below the write position: never forgotten.
    const bool forgetsBeyondWriter = memoryHoldsForgotten();
    int d = lo;
    if (writePos - hi >= 1 && writePos - lo < length)
        d = scanUnwrappedWindow (samples, writePos, lo, hi, best, bestScore);

    for (; d <= hi; ++d)
    {
        const float score = zeroCrossingScoreBehind (samples, length, writePos, d, forgetsBeyondWriter);
        if (score < bestScore)   // ties keep the smaller delay
        {
            best = d;
            bestScore = score;
        }
    }
    return best;
}

namespace
{
template <typename V>
[[gnu::always_inline]] inline V loadLanes (const float* at) noexcept
{
    V v;
    std::memcpy (&v, at, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline V filledLanes (float value) noexcept
{
    V v;
    for (size_t k = 0; k < sizeof (V) / sizeof (float); ++k)
        v[k] = value;
    return v;
}

/** zeroCrossingScoreOf for pairs side by side: the same operations on each lane, so the
    same bits. I is the vector of ints as wide as V. */
template <typename V, typename I>
[[gnu::always_inline]] inline V zeroCrossingScoresOf (V a, V b) noexcept
{
    I magnitudeBits;
    for (size_t k = 0; k < sizeof (I) / sizeof (int32_t); ++k)
        magnitudeBits[k] = 0x7fffffff;
    const V zero = filledLanes<V> (0.0f);
    const V score = (V) ((I) a & magnitudeBits) + (V) ((I) b & magnitudeBits);
    const I crossing = ((a <= zero) & (b >= zero)) | ((a >= zero) & (b <= zero));
    return crossing ? score * filledLanes<V> (0.08f) : score;
}

template <typename V>
[[gnu::always_inline]] inline V smallerOf (V a, V b) noexcept { return b < a ? b : a; }

/**
    The window's candidates from lo on, eight at a time: their scores side by side in
    vector lanes (four or eight per vector), then the smallest; only a strictly smaller one
    than the best so far takes over, at its first position, so ties keep the smaller delay
    exactly as one by one. The smallest is found pairwise: scores are never NaN (the memory
    holds finite samples only) nor -0, so the value found is the same in any order, and no
    step waits on the group before. Returns the first candidate left for one by one.
*/
template <typename V, typename I>
[[gnu::always_inline]] inline int scanInLanes (const float* samples, int writePos, int lo, int hi, int& best,
                                                float& bestScore) noexcept
{
    constexpr int candidates = 8, width = (int) (sizeof (V) / sizeof (float)), vectors = candidates / width;
    int d = lo;
    for (; d + candidates - 1 <= hi; d += candidates)
    {
        // The nine samples from delay d + 8 to delay d, oldest first: candidate d + 7 - i
        // scores the pair (oldest[i + 1], oldest[i]).
        const float* oldest = samples + (writePos - d - candidates);
        V scores[(size_t) vectors];
        for (int v = 0; v < vectors; ++v)
            scores[v] = zeroCrossingScoresOf<V, I> (loadLanes<V> (oldest + v * width + 1), loadLanes<V> (oldest + v * width));

        V smallestLanes = scores[0];
        for (int v = 1; v < vectors; ++v)
            smallestLanes = smallerOf (smallestLanes, scores[v]);
        float pairwise[(size_t) width];
        std::memcpy (pairwise, &smallestLanes, sizeof pairwise);
        for (int half = width / 2; half >= 1; half /= 2)
            for (int k = 0; k < half; ++k)
                pairwise[k] = pairwise[k + half] < pairwise[k] ? pairwise[k + half] : pairwise[k];
        const float smallest = pairwise[0];

        if (smallest < bestScore)
        {
            float byAge[(size_t) candidates];
            std::memcpy (byAge, scores, sizeof byAge);
            int k = 0;   // from the smallest delay, d, on
            while (byAge[candidates - 1 - k] != smallest)
                ++k;
            best = d + k;
            bestScore = smallest;
        }
    }
    return d;
}

typedef float Floats4 __attribute__ ((vector_size (16)));
typedef int32_t Ints4 __attribute__ ((vector_size (16)));

#if MAROVANE_AVX2_VERSIONS
typedef float Floats8 __attribute__ ((vector_size (32)));
typedef int32_t Ints8 __attribute__ ((vector_size (32)));

[[gnu::target ("avx2")]] int scanEightLanes (const float* samples, int writePos, int lo, int hi, int& best,
                                             float& bestScore) noexcept
{
    return scanInLanes<Floats8, Ints8> (samples, writePos, lo, hi, best, bestScore);
}
#endif
} // namespace

int marovane::FastEngine::scanUnwrappedWindow (const float* samples, int writePos, int lo, int hi, int& best,
                                                 float& bestScore) const noexcept
{
#if MAROVANE_AVX2_VERSIONS
    if (scratch.scanInEightLanes && marovane::cpuHasAvx2)
        return scanEightLanes (samples, writePos, lo, hi, best, bestScore);
#endif
    return scanInLanes<Floats4, Ints4> (samples, writePos, lo, hi, best, bestScore);
}

int marovane::FastEngine::nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const
{
    float bestScore = 0.0f;
    return scanForZeroCrossing (channel, targetDelay, radius, memoryWritePos, bestScore);
}

int marovane::FastEngine::cachedZeroCrossing (int channel, int targetDelay, int voice, int writePos)
{
    auto& cache = scratch.zeroCrossings[voice][channel];
    if (cache.valid && cache.requestedDelay == targetDelay)
    {
        if (cache.writePos == writePos)   // asked again within the same sample
            return cache.best;

        int best = 0;
        if (slideZeroCrossing (channel, targetDelay, voice, writePos, best))
            return best;
    }

    const int length = phraseMemory.getNumSamples();
    const int radius = rate.zeroCrossingRadius;
    cache.best = scanForZeroCrossing (channel, targetDelay, radius, writePos, cache.bestScore);
    cache.requestedDelay = targetDelay;
    cache.lo = juce::jmax (2, targetDelay - radius);
    cache.hi = targetDelay + radius;
    cache.writePos = writePos;
    cache.nextWritePos = length > 0 ? (writePos + 1) % length : 0;
    // Sliding needs the window (and the sample just before it) inside the ring, clear of
    // the write position, and a best that is a real candidate.
    cache.valid = length > 0 && cache.hi + 2 < length && cache.bestScore < cache.noCandidateScore;
    return cache.best;
}

int marovane::FastEngine::settleReader (int channel, int delay, int voice, int fadeSamples, int writePos)
{
    auto& r = readers[voice];
    jassert (r.fadeRemaining <= 0);   // while a fade runs, a new target is ignored unsearched
    const int target = cachedZeroCrossing (channel, juce::jmax (2, delay), voice, writePos);

    if (r.currentDelay < 2)   // first use: play the snapped delay at once
        r.fromDelay = r.targetDelay = r.currentDelay = target;

    return holdOrStartFade (r, target, fadeSamples);
}

float marovane::FastEngine::readMemorySmooth (int channel, int delay, int voice, int fadeSamples)
{
    return smoothReadAt (juce::jlimit (0, 1, channel), delay, juce::jlimit (0, 7, voice), fadeSamples, memoryWritePos);
}
