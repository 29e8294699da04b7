#pragma once

// The nine strategies and the switch between them: each turns one sample of one channel
// into its transformed value, from the block constants and the frame positions worked out
// beforehand. Defined inline so the render loop calls them without a function call.

#include "FastEngine.h"
#include "MemoryReaders.h"

#include <algorithm>
#include <cmath>

namespace marovane
{
/** AGE one sample on from its saturation curve's value: the envelope eased towards its
    target (a dip or 1), the tone towards the curve under that envelope; returns the tone. */
forcedinline float nextAgeTone (float curve, float target, float& envelope, float& tone, double envelopeCoeff,
                                double toneCoeff) noexcept
{
    const float t = 0.82f * curve;
    envelope += (target - envelope) * envelopeCoeff;
    tone += (t * envelope - tone) * toneCoeff;
    return tone;
}

/** FRACTURE's delay at frame F of fragment n, G frames long: 1 to 9 fragments back, and on
    every third fragment a fragment further, closing in two frames each frame. */
forcedinline int fragmentDelayAt (uint32_t n, int F, int G) noexcept
{
    int delay = (int) (n % 9u + 1) * G;
    if (n % 3u == 0)
        delay += G - 2 * F;
    return juce::jmax (1, std::abs (delay));
}

/** FRACTURE's gain at frame F of a fragment of G frames: faded in and out over edges of E. */
forcedinline float fragmentGainAt (int F, int G, int E) noexcept
{
    float Q = 1.0f;
    if (F < E)
        Q = (float) F / (float) E;
    else if (F > G - E)
        Q = (float) (G - F) / (float) E;
    return juce::jlimit (0.0f, 1.0f, Q);
}

/** FRACTURE's blend of x with its read r of the memory, at the gain O. */
forcedinline float fractureBlend (float x, float r, float O) noexcept
{
    return x * (1.0f - O) + r * O;
}

/** MEMORY one sample on: the input x mixed by k with the memory's read, the tone eased
    towards that; returns the tone. */
forcedinline float nextMemoryTone (float x, float read, float k, float& tone) noexcept
{
    const float v = x * (1.0f - k) + read * k;
    tone += (v - tone) * 0.006f;
    return tone;
}
} // namespace marovane

/** The bit of a strategy in a set of strategies. */
constexpr unsigned strategyBit (int strategy) noexcept { return 1u << strategy; }

forcedinline void marovane::FastEngine::followFramePositions (int sampleIndex, unsigned strategies, ChainPosition at)
{
    const auto& b = block;
    auto& f = frame;
    const uint32_t seed = inputs.recipe.seed;

    if (strategies & strategyBit (rearrange))
    {
        const int R = b.barSamples, S = b.sliceSamples;
        const int sliceDiv = inputs.recipe.sliceDiv, rotation = inputs.recipe.rotation;
        const int p = at.bar < R ? at.bar : at.bar % R;
        f.rearrangeSlice.follow (p, S);
        const int slice = f.rearrangeSlice.quotient, pos = f.rearrangeSlice.remainder;

        const int key[3] = { slice, rotation, sliceDiv };
        if (! std::equal (key, key + 3, f.rearrangeSourceKey))
        {
            // 64-bit: a recipe from a document may carry any rotation or slice division.
            f.rearrangeSource = (int) (((long long) slice + rotation) % juce::jmax (1, sliceDiv));
            std::copy (key, key + 3, f.rearrangeSourceKey);
        }
        f.rearrangeDelay = memoryDelayFor (juce::jmax (1LL, (long long) R - ((long long) f.rearrangeSource * S + pos)));
    }

    if (strategies & strategyBit (ghost))
        f.ghostTap = ghostTapAt (f.ghostQuarter, at.beat);

    if (strategies & strategyBit (drift))
    {
        // The sweep adds the index within the block to the bar position, so it depends on
        // the host's block size. Its positions recur bar after bar: each one's delay is
        // worked out once for the bar length and depth in use.
        const int n = sampleIndex + at.bar;
        f.driftDelay = scratch.remembered.driftDelays.of (n, [this] (int m) { return driftDelayAt (m); });
    }

    if (strategies & strategyBit (age))
    {
        f.ageHalfSlice.follow (at.bar, b.halfSlice);
        const auto n = (uint32_t) f.ageHalfSlice.quotient + seed;
        f.ageTarget = (n % 19u == 0) ? b.ageDip : 1.0f;
    }

    if (strategies & strategyBit (fracture))
    {
        f.fragment.follow (at.bar, b.fragment);
        const auto n = (uint32_t) f.fragment.quotient + seed;
        f.fragmentDelay = marovane::fragmentDelayAt (n, f.fragment.remainder, b.fragment);
        f.fragmentGain = marovane::fragmentGainAt (f.fragment.remainder, b.fragment, b.fragmentEdge);
    }

    if (strategies & strategyBit (negativeSpace))
    {
        f.gapQuarter.follow (at.bar, b.quarterBeat);
        const auto m = ((uint32_t) f.gapQuarter.quotient * 5u + seed) % 11u;
        f.inGap = (int) m < b.gapThreshold;
    }

    if (strategies & strategyBit (memory))
        f.memoryDelay = memoryDelayAt (f.memorySlice, at.bar);
}

/** GHOST's tap at a beat position: it changes every quarter beat. */
forcedinline int marovane::FastEngine::ghostTapAt (SteppedDivision& quarter, int beatPosition) const noexcept
{
    quarter.follow (beatPosition, block.quarterBeat);
    return (int) (((uint32_t) quarter.quotient + inputs.recipe.seed) % 4u);
}

/** MEMORY's delay at a bar position: its bars back, plus a quarter of the slice it is in. */
forcedinline int marovane::FastEngine::memoryDelayAt (SteppedDivision& slice, int barPosition) const noexcept
{
    const int S = block.sliceSamples;
    slice.follow (barPosition, juce::jmax (1, S));
    const int d = block.memoryBars * block.barSamples + S * (slice.quotient % 4);
    return juce::jmin (d, block.memoryLimit);
}

inline int marovane::FastEngine::driftDelayAt (int position) const noexcept
{
    const double phase = (double) position / (double) juce::jmax (1, block.barSamples);
    const double lfo = std::sin (phase * (2.0 * juce::MathConstants<double>::pi) * 1.31);
    return juce::jmax (1, (int) (block.driftDepth * (lfo + 1.0)));
}

inline int marovane::FastEngine::memoryDelayFor (long long delay) const noexcept
{
    // A delay already inside the memory is its own remainder: the division is for the rare rest.
    const int length = phraseMemory.getNumSamples();
    return delay >= 0 && delay < length ? (int) delay : (int) (delay % juce::jmax (1, length));
}

forcedinline float marovane::FastEngine::transform (int strategy, float x, int c, int frameInChunk, int writePos)
{
    // What was made ahead of the chain for this chunk stands in for the reads.
    const auto& ahead = scratch.ahead;
    switch (strategy)
    {
        case rearrange:     return rearrangeSlices (c, writePos);
        case ghost:         return ghostTaps (x, ahead.made.ghostReads ? ahead.ghostReads[c][frameInChunk]
                                                                       : smoothReadAt (c, block.ghostTaps[frame.ghostTap], 5 + c, rate.ghostFade, writePos));
        case bloom:         return bloomOf (x, ahead.made.bloomTaps ? ahead.bloomTaps[c][frameInChunk] : bloomTaps (c, writePos));
        case drift:         return driftSweep (x, c, writePos);
        case age:           return ageTape (x, c);
        case space:         return spaceOf (x, ahead.made.spaceTaps ? ahead.spaceTaps[c][frameInChunk] : spaceTaps (c, writePos));
        case fracture:      return fractureFragments (x, c, writePos);
        case negativeSpace: return negativeSpaceGate (x, c);
        case memory:        return memoryLayer (x, ahead.made.memoryReads ? ahead.memoryReads[c][frameInChunk]
                                                                          : smoothReadAt (c, frame.memoryDelay, 7, rate.memoryFade, writePos), c);
        default:            return x;
    }
}

// Memory at reordered slice positions, read at double speed, with a short crossfade
// whenever the slice source changes at a slice start.
forcedinline float marovane::FastEngine::rearrangeSlices (int c, int writePos)
{
    const int S = block.sliceSamples, R = block.barSamples;
    const int rotation = inputs.recipe.rotation;
    const int src = frame.rearrangeSource, pos = frame.rearrangeSlice.remainder;

    const float X = readMemoryAt (c, frame.rearrangeDelay, writePos);

    auto& st = sliceState[c];
    const int fadeLen = block.rearrangeFade;
    const auto startFade = [&st, src, rotation, fadeLen]
    {
        st.previousSlice = st.currentSlice;
        st.currentSlice = src;
        st.seenRotation = rotation;
        st.fadeLength = st.fadeRemaining = fadeLen;
    };

    if (st.currentSlice < 0)
    {
        st.currentSlice = st.previousSlice = src;
        st.seenRotation = rotation;
    }
    else if (src != st.currentSlice)
    {
        if (pos <= 1)
            startFade();
    }
    else if (rotation != st.seenRotation && pos <= 1)
    {
        startFade();
    }

    if (st.fadeRemaining <= 0)
        return X;

    const int rem = st.fadeRemaining;
    const float t = juce::jlimit (0.0f, 1.0f, (float) (st.fadeLength - rem) / (float) juce::jmax (1, st.fadeLength));
    const long long back = (long long) st.previousSlice * S + juce::jmax (0, S - rem);
    const float P = readMemoryAt (c, memoryDelayFor (juce::jmax (1LL, (long long) R - back)), writePos);
    st.fadeRemaining = rem - 1;
    constexpr float pi = juce::MathConstants<float>::pi;
    const float in = scratch.remembered.sliceFadeIn.of (t, [] (float v) { return std::sin (v * pi / 2.0f); });
    const float out = scratch.remembered.sliceFadeOut.of (t, [] (float v) { return std::cos (v * pi / 2.0f); });
    return X * in + P * out;
}

// Smoothed memory a half, one, one and a half or two beats back (`g`, read at the tap);
// the tap changes every quarter beat.
forcedinline float marovane::FastEngine::ghostTaps (float x, float g)
{
    const float k = block.ghostMix;
    return x * (1.0f - k) + g * k;
}

// Two taps 0.42 to 1.12 s back (`taps`, their mix).
inline float marovane::FastEngine::bloomOf (float x, float taps) const noexcept
{
    const float k = block.bloomMix;
    return x * (1.0f - k) + taps * k;
}

/** BLOOM's two taps, mixed, for the frame the chain is at. */
inline float marovane::FastEngine::bloomTaps (int c, int writePos) const noexcept
{
    int d[3];
    tapDelays (bloom, d);
    return bloomTapMix (readMemoryAt (c, d[0], writePos), readMemoryAt (c, d[1], writePos));
}

inline float marovane::FastEngine::bloomTapMix (float a, float b) noexcept
{
    return (0.55f * b + a) / 1.55f;
}

// A short delay swept by a slow sine.
inline float marovane::FastEngine::driftSweep (float x, int c, int writePos)
{
    const float k = block.driftMix;
    return x * (1.0f - k) + readMemoryAt (c, frame.driftDelay, writePos) * k;
}

// The input saturated, with one dip in every nineteen half-slices, darkened strongly.
inline float marovane::FastEngine::ageTape (float x, int c)
{
    return ageTapeAfterCurve (scratch.remembered.ageCurve[c].of (block.ageDrive * x, [] (float v) { return std::tanh (v); }), c);
}

/** AGE from its saturation curve's value, tanh (drive x), on. */
inline float marovane::FastEngine::ageTapeAfterCurve (float curve, int c)
{
    return marovane::nextAgeTone (curve, frame.ageTarget, ageEnvelope[c], ageTone[c], rate.ageEnvelopeCoeff,
                                  rate.ageToneCoeff);
}

// Memory a half, three quarters and one and a half beats back (`taps`, their mix).
inline float marovane::FastEngine::spaceOf (float x, float taps) const noexcept
{
    const float k = block.spaceMix;
    return x * (1.0f - k) + taps * k;
}

/** SPACE's three taps, mixed, for the frame the chain is at. */
inline float marovane::FastEngine::spaceTaps (int c, int writePos) const noexcept
{
    int d[3];
    tapDelays (space, d);
    return spaceTapMix (readMemoryAt (c, d[0], writePos), readMemoryAt (c, d[1], writePos), readMemoryAt (c, d[2], writePos));
}

/** The delays of the taps of BLOOM (two) or SPACE (three) this block; returns how many. */
inline int marovane::FastEngine::tapDelays (int strategy, int (&delays)[3]) const noexcept
{
    const int B = block.beatSamples;
    if (strategy == bloom)
    {
        delays[0] = block.bloomDelay;
        delays[1] = block.bloomDelay + B / 3;
        return 2;
    }
    delays[0] = B / 2;
    delays[1] = (3 * B) / 4;
    delays[2] = B / 2 + B;
    return 3;
}

inline float marovane::FastEngine::spaceTapMix (float a, float b, float e) noexcept
{
    return 0.42f * a + 0.33f * b + 0.25f * e;
}

// Fragments that replay audio 1 to 9 fragments back, faded at their edges; every third
// fragment is read at triple speed.
inline float marovane::FastEngine::fractureFragments (float x, int c, int writePos)
{
    return marovane::fractureBlend (x, readMemoryAt (c, frame.fragmentDelay, writePos), frame.fragmentGain);
}

// Gates quarter beats: a fixed share of every eleven is a gap.
inline float marovane::FastEngine::negativeSpaceGate (float x, int c)
{
    if (frame.inGap)
        gapGain[c] += (0.1f - gapGain[c]) * 0.0025f;
    else
        gapGain[c] += (1.0f - gapGain[c]) * 0.0015f;
    return x * gapGain[c];
}

// A dark, distant layer from 2 to 16 bars back: `read` is the smoothed memory at its delay.
forcedinline float marovane::FastEngine::memoryLayer (float x, float read, int c)
{
    return marovane::nextMemoryTone (x, read, block.memoryMix, memoryTone[c]);
}
