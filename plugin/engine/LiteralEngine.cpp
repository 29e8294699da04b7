// The render engine as the algorithm reads (see LiteralEngine.h for why it exists beside
// the fast one). Written for the reader, not for speed: one sample at a time, one channel
// at a time, each step in the order the sound goes through it.
#include "LiteralEngine.h"
#include "RingFill.h"
#include "SharedSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace marovane
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** A host may send NaN, infinity or absurd levels: none of it may reach the memory or the
    feedback line. Non-finite samples become silence, the rest is held at +-64. */
float sanitisedInput (float x) noexcept
{
    return std::isfinite (x) ? juce::jlimit (-64.0f, 64.0f, x) : 0.0f;
}

/** What a strategy may hand on to the next stage. */
float limitedStage (float y) noexcept
{
    return juce::jlimit (-1.12f, 1.12f, y);
}

/** The mathematical remainder, 0..length-1, for any position. */
long long wrapped (long long position, int length) noexcept
{
    const long long r = position % length;
    return r < 0 ? r + length : r;
}
} // namespace

LiteralEngine::LiteralEngine (RenderState& state, const BlockInputs& blockInputs) noexcept
    : s (state), inputs (blockInputs)
{
    beat = std::max (64, (int) (inputs.sampleRate * 60.0 / inputs.tempoBpm));
    bar = 4 * beat;
    slice = std::max (32, bar / std::max (1, inputs.recipe.sliceDiv));

    wild = inputs.wild;
    // A rhythmic source is tamed: the strategies hear only a fifth of the wild amount above 0.78.
    const bool rhythmic = inputs.rhythmicSource;
    voiceWild = (rhythmic && wild > 0.78f) ? 0.78f + (wild - 0.78f) * 0.18f : wild;
}

//==============================================================================
// Phrase memory

float LiteralEngine::readMemory (int channel, long long delay) const noexcept
{
    const int length = s.phraseMemory.getNumSamples();
    if (length <= 0)
        return 0.0f;
    channel = juce::jlimit (0, s.phraseMemory.getNumChannels() - 1, channel);
    // What was forgotten at a clear reads as silence: the frames written since are this
    // one and those before it, up to the whole memory.
    const int index = (int) wrapped ((long long) s.memoryWritePos - delay, length);
    const int written = std::min (length, s.memoryWritten + 1);
    return isForgotten (index, written, length) ? 0.0f : s.phraseMemory.getSample (channel, index);
}

int LiteralEngine::nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const noexcept
{
    int best = std::max (1, targetDelay);
    const int lo = std::max (2, targetDelay - radius);
    const int hi = targetDelay + radius;
    if (lo > hi)
        return best;

    float bestScore = 1000000000.0f;
    for (int d = lo; d <= hi; ++d)
    {
        const float a = readMemory (channel, d);
        const float b = readMemory (channel, (long long) d + 1);   // the sample just before it in time
        float score = std::abs (a) + std::abs (b);
        if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
            score = score * 0.08f;
        if (score < bestScore)   // ties keep the smaller delay
        {
            best = d;
            bestScore = score;
        }
    }
    return best;
}

float LiteralEngine::readMemorySmooth (int channel, int delay, int voice, int fadeSamples) noexcept
{
    auto& r = s.readers[juce::jlimit (0, 7, voice)];
    const int radius = std::max (4, (int) (inputs.sampleRate * 0.004));
    const int target = nearestMemoryZeroCrossing (channel, std::max (2, delay), radius);

    if (r.currentDelay < 2)   // first use: play the snapped delay at once
        r.fromDelay = r.targetDelay = r.currentDelay = target;

    int rem = r.fadeRemaining;
    if (rem <= 0)
    {
        if (std::abs (target - r.targetDelay) < 3)   // never jitter by one or two samples
        {
            r.currentDelay = r.targetDelay;
            return readMemory (channel, r.targetDelay);
        }
        r.fromDelay = r.currentDelay;
        r.targetDelay = target;
        r.fadeLength = std::max (16, fadeSamples);
        rem = r.fadeLength;
    }

    // One step of an equal-power fade from the old delay to the new one.
    const float x = 1.0f - (float) rem / (float) r.fadeLength;
    const float a = readMemory (channel, r.fromDelay);
    const float b = readMemory (channel, r.targetDelay);
    const float result = a * std::cos (x * pi / 2.0f) + b * std::sin (x * pi / 2.0f);
    r.fadeRemaining = rem - 1;
    if (rem <= 1)
        r.currentDelay = r.targetDelay;
    return result;
}

//==============================================================================
// Transform voice

float LiteralEngine::applyStrategy (int strategy, float x, int channel, int sampleIndex) noexcept
{
    const int c = channel == 0 ? 0 : 1;
    switch (strategy)
    {
        case Processor::rearrange:     return rearrangeSlices (channel, c);
        case Processor::ghost:         return ghostTaps (x, channel, c);
        case Processor::bloom:         return bloomOf (x, channel);
        case Processor::drift:         return driftSweep (x, channel, sampleIndex);
        case Processor::age:           return ageTape (x, c);
        case Processor::space:         return spaceOf (x, channel);
        case Processor::fracture:      return fractureFragments (x, channel);
        case Processor::negativeSpace: return negativeSpaceGate (x, c);
        case Processor::memory:        return memoryLayer (x, channel, c);
        default:                       return x;
    }
}

// Memory at reordered slice positions, heard at double speed, crossfaded when the slice
// source changes at a slice start.
float LiteralEngine::rearrangeSlices (int channel, int c) noexcept
{
    const int R = bar, S = slice;
    const int rotation = inputs.recipe.rotation;
    const int position = s.barPhase % R;
    const int sliceIndex = position / S, pos = position % S;
    // 64-bit: a recipe document may carry any rotation or slice division.
    const int src = (int) (((long long) sliceIndex + rotation) % std::max (1, inputs.recipe.sliceDiv));
    const float X = readMemory (channel, std::max (1LL, (long long) R - ((long long) src * S + pos)));

    auto& st = s.sliceState[c];
    const int fadeLen = std::min (std::max (96, S / 2), std::max (96, (int) ((0.02f * voiceWild + 0.038f) * inputs.sampleRate)));
    const auto startFade = [&]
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
    const float t = juce::jlimit (0.0f, 1.0f, (float) (st.fadeLength - rem) / (float) std::max (1, st.fadeLength));
    const long long back = (long long) st.previousSlice * S + std::max (0, S - rem);
    const float P = readMemory (channel, std::max (1LL, (long long) R - back));
    st.fadeRemaining = rem - 1;
    return X * std::sin (t * pi / 2.0f) + P * std::cos (t * pi / 2.0f);
}

// Smoothed memory a half, one, one and a half or two beats back; the tap changes every
// quarter beat.
float LiteralEngine::ghostTaps (float x, int channel, int c) noexcept
{
    const int B = beat;
    const int q = std::max (1, B / 4);
    const int taps[4] = { B / 2, B, B / 2 + B, 2 * B };
    const auto i = ((uint32_t) (s.beatPhase / q) + inputs.recipe.seed) % 4u;
    const float g = readMemorySmooth (channel, taps[i], 5 + c, std::max (64, (int) (0.012 * inputs.sampleRate)));
    const float k = 0.28f * voiceWild + 0.30f;
    return x * (1.0f - k) + g * k;
}

// Two taps 0.42 to 1.12 s back.
float LiteralEngine::bloomOf (float x, int channel) const noexcept
{
    const int d = std::max (1, (int) ((0.7f * voiceWild + 0.42f) * inputs.sampleRate));
    const float a = readMemory (channel, d);
    const float b = readMemory (channel, d + beat / 3);
    const float k = 0.3f * voiceWild + 0.36f;
    return x * (1.0f - k) + ((0.55f * b + a) / 1.55f) * k;
}

// A short delay swept by a slow sine. The sweep adds the index in the block to the bar
// position, so it depends on the host's block size.
float LiteralEngine::driftSweep (float x, int channel, int sampleIndex) const noexcept
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double lfo = std::sin (((double) (sampleIndex + s.barPhase) / (double) std::max (1, bar)) * twoPi * 1.31);
    const int d = std::max (1, (int) ((190.0f * voiceWild + 24.0f) * (lfo + 1.0)));
    const float k = 0.3f * voiceWild + 0.28f;
    return x * (1.0f - k) + readMemory (channel, d) * k;
}

// The input saturated, dipped one half-slice in nineteen, darkened strongly; no dry part.
float LiteralEngine::ageTape (float x, int c) noexcept
{
    const float t = 0.82f * std::tanh ((2.6f * voiceWild + 1.6f) * x);
    const auto n = (uint32_t) (s.barPhase / std::max (1, slice / 2)) + inputs.recipe.seed;
    const float target = n % 19u == 0 ? 0.52f - 0.12f * voiceWild : 1.0f;

    const double envelopeRate = 1.0 - std::exp (-1.0 / std::max (1.0, 0.018 * inputs.sampleRate));   // 18 ms
    const double toneRate = 1.0 - std::exp (-1.0 / std::max (1.0, 0.0025 * inputs.sampleRate));     // 2.5 ms
    s.ageEnvelope[c] += (target - s.ageEnvelope[c]) * envelopeRate;
    s.ageTone[c] += (t * s.ageEnvelope[c] - s.ageTone[c]) * toneRate;
    return s.ageTone[c];
}

// Memory a half, three quarters and one and a half beats back.
float LiteralEngine::spaceOf (float x, int channel) const noexcept
{
    const int B = beat;
    const float a = readMemory (channel, B / 2);
    const float b = readMemory (channel, (3 * B) / 4);
    const float e = readMemory (channel, B / 2 + B);
    const float k = 0.24f * voiceWild + 0.38f;
    return x * (1.0f - k) + (0.42f * a + 0.33f * b + 0.25f * e) * k;
}

// Fragments replaying 1 to 9 fragments back, faded in and out at their edges; every third
// fragment reads at triple speed.
float LiteralEngine::fractureFragments (float x, int channel) const noexcept
{
    const int G = std::max (96, (int) (((1.0f - voiceWild) * 0.075f + 0.025f) * inputs.sampleRate));
    const int F = s.barPhase % G;
    const auto n = (uint32_t) (s.barPhase / G) + inputs.recipe.seed;

    int delay = (int) (n % 9u + 1) * G;
    if (n % 3u == 0)
        delay += G - 2 * F;
    delay = std::max (1, std::abs (delay));
    const float r = readMemory (channel, delay);

    const int E = std::min (std::max (24, (int) (0.014 * inputs.sampleRate)), G / 3);
    float Q = 1.0f;
    if (F < E)
        Q = (float) F / (float) E;
    else if (F > G - E)
        Q = (float) (G - F) / (float) E;
    const float O = juce::jlimit (0.0f, 1.0f, Q);
    return x * (1.0f - O) + r * O;
}

// Gates quarter beats: thr of every eleven are gaps.
float LiteralEngine::negativeSpaceGate (float x, int c) noexcept
{
    const int q = std::max (1, beat / 4);
    const auto m = ((uint32_t) (s.barPhase / q) * 5u + inputs.recipe.seed) % 11u;
    const int thr = (int) (4.0f * voiceWild + 2.0f);
    if ((int) m < thr)
        s.gapGain[c] += (0.1f - s.gapGain[c]) * 0.0025f;
    else
        s.gapGain[c] += (1.0f - s.gapGain[c]) * 0.0015f;
    return x * s.gapGain[c];
}

// A dark, distant layer 2 to 16 bars back; the four slices of a group replay one stretch.
float LiteralEngine::memoryLayer (float x, int channel, int c) noexcept
{
    const int S = slice;
    int d = (int) (inputs.recipe.seed % 15u + 2) * bar + S * ((s.barPhase / std::max (1, S)) % 4);
    d = std::min (d, std::max (3, s.phraseMemory.getNumSamples()) - 2);
    const float g = readMemorySmooth (channel, d, 7, std::max (96, (int) (0.018 * inputs.sampleRate)));
    const float k = 0.25f * voiceWild + 0.55f;
    const float v = x * (1.0f - k) + g * k;
    s.memoryTone[c] += (v - s.memoryTone[c]) * 0.006f;
    return s.memoryTone[c];
}

//==============================================================================
// Render engine

void LiteralEngine::renderBlock (juce::AudioBuffer<float>& buffer)
{
    const auto& recipe = inputs.recipe;
    const double sr = inputs.sampleRate;
    const int numSamples = buffer.getNumSamples();
    // The memory and the per-channel state are stereo: further channels are silenced.
    const int numChannels = std::min (2, buffer.getNumChannels());
    for (int ch = numChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // The mixing weights hear w; the strategies hear W.
    const float w = wild;
    const bool rhythmic = inputs.rhythmicSource;
    const float fractureBlend = 0.22f * w + 0.3f;
    const float cloudMix = 0.18f * w + 0.12f;
    const float shimmerMix = 0.12f * w + 0.06f;
    const float outputK = w <= 0.85f ? 0.60f : 0.35f;
    const float k2 = rhythmic ? 0.28f : 0.40f;
    const float k3 = rhythmic ? 0.14f : 0.24f;
    const float feedbackLimit = recipe.count <= 1 ? 0.24f : (recipe.count == 2 ? 0.19f : 0.13f);
    const float feedbackGain = juce::jlimit (0.0f, feedbackLimit, 0.18f * recipe.feedback);
    const float drive = 1.0f + 0.35f * juce::jlimit (0.0f, 1.0f, recipe.mix);
    const float wetGain = juce::jlimit (0.82f, 1.36f, s.levelGain);
    const double chainSmoothing = 1.0 - std::exp (-1.0 / std::max (1.0, 0.0015 * sr));   // 1.5 ms
    const bool fractureInChain = recipe.primary == Processor::fracture
                              || (recipe.count >= 2 && recipe.secondary == Processor::fracture)
                              || (recipe.count >= 3 && recipe.tertiary == Processor::fracture);
    const bool shimmerOn = recipe.shimmer && inputs.keyConfidence > 0.25f;
    const bool engaged = inputs.engaged;

    const int memoryLength = s.phraseMemory.getNumSamples();
    const int feedbackLength = s.feedbackBuffer.getNumSamples();
    double inputEnergy = 0.0, outputEnergy = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const int c = ch == 0 ? 0 : 1;
            float* samples = buffer.getWritePointer (ch);

            // The input into the memory before anything reads: delay 0 is this sample.
            const float x = sanitisedInput (samples[i]);
            storeShared (s.phraseMemory.getWritePointer (ch) + s.memoryWritePos, x);

            // The chain: each stage transforms what the stage before made of x.
            float y = limitedStage (applyStrategy (recipe.primary, x, ch, i));
            if (recipe.count >= 2)
            {
                const float y2 = limitedStage (applyStrategy (recipe.secondary, y, ch, i));
                y = y * (1.0f - k2) + y2 * k2;
            }
            if (recipe.count >= 3)
            {
                const float y3 = limitedStage (applyStrategy (recipe.tertiary, y, ch, i));
                y = y * (1.0f - k3) + y3 * k3;
            }

            // The chain smoother, then the dry input back in whenever FRACTURE plays.
            s.wetSmooth[c] += (y - s.wetSmooth[c]) * chainSmoothing;
            float tail = s.wetSmooth[c];
            if (fractureInChain)
                tail = tail * fractureBlend + x * (1.0f - fractureBlend);

            if (recipe.cloud)
            {
                const int d1 = std::max (1, (int) ((0.173 + 0.041 * ch) * sr));
                const int d2 = std::max (1, (int) ((0.311 + 0.037 * ch) * sr));
                const int d3 = d1 + beat / 3;
                const int fade = std::max (32, (int) (0.025 * sr));
                const float a1 = readMemorySmooth (ch, d1, 1, fade);
                const float a2 = readMemorySmooth (ch, d2, 2, fade);
                const float a3 = readMemorySmooth (ch, d3, 3, fade);
                s.cloudTone[c] += (0.54f * a1 + 0.36f * a2 + 0.22f * a3 - s.cloudTone[c]) * 0.0022f;
                tail = tail * (1.0f - cloudMix) + s.cloudTone[c] * cloudMix;
            }

            if (shimmerOn)
            {
                const float m = readMemorySmooth (ch, std::max (1, (int) (0.071 * sr)), 4, std::max (32, (int) (0.018 * sr)));
                const float q = std::sin (2.0f * std::asin (juce::jlimit (-0.98f, 0.98f, m)));   // an octave up
                s.shimmerTone[c] += (q - s.shimmerTone[c]) * 0.003f;
                tail = tail * (1.0f - shimmerMix) + s.shimmerTone[c] * shimmerMix;
            }

            // The feedback line, read half a beat behind its write position.
            const int half = std::max (1, beat / 2);
            float* line = s.feedbackBuffer.getWritePointer (ch);
            const int readIndex = (int) wrapped ((long long) s.feedbackWritePos + feedbackLength - half, feedbackLength);
            const float r = isForgotten (readIndex, s.feedbackWritten, feedbackLength) ? 0.0f : line[readIndex];
            float v = tail * (1.0f - feedbackGain) + r * feedbackGain;

            v = s.slewState[c] + juce::jlimit (-0.12f, 0.12f, v - s.slewState[c]);
            s.slewState[c] = v;
            line[s.feedbackWritePos] = juce::jlimit (-1.2f, 1.2f, v);

            // The normalised saturator and the make-up gain.
            const float sat = std::tanh (v * drive) / std::tanh (drive);
            const float wet = wetGain * sat;

            float out = x;   // not engaged: the dry input, with no switch fade
            if (engaged)
            {
                out = wet;
                if (s.switchFadeRemaining > 0)
                {
                    const float t = 1.0f - (float) s.switchFadeRemaining / (float) std::max (1, s.rate.switchFadeLength);
                    out = wet * std::sin (t * pi / 2.0f) + s.switchFrom[c] * std::cos (t * pi / 2.0f);
                }
            }
            inputEnergy += x * x;

            // The output stage: smoothed, a tanh curve that keeps 1.0 at 1.0, limited.
            s.outputSmooth[c] += (juce::jlimit (-1.0f, 1.0f, out) - s.outputSmooth[c]) * outputK;
            float o = std::tanh (0.84f * s.outputSmooth[c]) / 0.6858091f;   // divisor: tanh (0.84)
            o = juce::jlimit (-0.9f, 0.9f, o);
            samples[i] = o;
            outputEnergy += o * o;
        }

        // All channels of a sample see the same positions; they move on together.
        if (s.switchFadeRemaining > 0)
            --s.switchFadeRemaining;
        s.memoryWritePos = (s.memoryWritePos + 1) % memoryLength;
        s.feedbackWritePos = (s.feedbackWritePos + 1) % feedbackLength;
        s.memoryWritten = std::min (memoryLength, s.memoryWritten + 1);
        s.feedbackWritten = std::min (feedbackLength, s.feedbackWritten + 1);
        s.beatPhase = (s.beatPhase + 1) % beat;
        s.barPhase = (s.barPhase + 1) % bar;
    }

    measureLevels (inputEnergy, outputEnergy, buffer.getNumChannels(), numSamples);
}

//==============================================================================
// Output level matching

void LiteralEngine::measureLevels (double inputEnergy, double outputEnergy, int numChannels, int numSamples) noexcept
{
    const double n = std::max (1, numChannels * numSamples);
    const auto rmsIn = (float) std::sqrt (inputEnergy / n);
    const auto rmsOut = (float) std::sqrt (outputEnergy / n);
    s.inputLevel = 0.96f * s.inputLevel + 0.04f * rmsIn;
    s.outputLevel = 0.96f * s.outputLevel + 0.04f * rmsOut;
    updateLevelTarget (s.inputLevel, s.outputLevel);
}

void LiteralEngine::updateLevelTarget (float in, float out) noexcept
{
    s.fastInputLevel = 0.88f * s.fastInputLevel + 0.12f * in;
    s.slowInputLevel = 0.992f * s.slowInputLevel + 0.008f * in;
    s.fastOutputLevel = 0.88f * s.fastOutputLevel + 0.12f * out;
    s.slowOutputLevel = 0.992f * s.slowOutputLevel + 0.008f * out;

    const float inL = 0.35f * s.fastInputLevel + 0.65f * s.slowInputLevel;
    const float outL = 0.35f * s.fastOutputLevel + 0.65f * s.slowOutputLevel;
    if (inL > 0.0008f && outL > 0.0008f)   // near silence the ratio means nothing
    {
        float ratio = juce::jlimit (0.88f, 1.42f, inL / outL);
        const auto& recipe = inputs.recipe;
        if (recipe.primary == Processor::negativeSpace || recipe.secondary == Processor::negativeSpace)
            ratio = std::min (ratio, 1.18f);   // the gaps are meant to be heard
        s.levelTarget = 0.975f * s.levelTarget + 0.025f * ratio;
    }

    const float rate = s.levelGain > s.levelTarget ? 0.006f : 0.0025f;   // down faster than up
    s.levelGain += (s.levelTarget - s.levelGain) * rate;
}
} // namespace marovane
