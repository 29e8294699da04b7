// The nine strategies: each turns one sample of one channel into its transformed value.
// Delays come from the block's tempo values, the bar position and the recipe's seed.
#include "PluginProcessor.h"
#include "MemoryReaders.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

int stateIndex (int channel) noexcept { return channel == 0 ? 0 : 1; }
} // namespace

float MarovaneAudioProcessor::applyStrategy (int strategy, float x, int channel, int sampleIndex)
{
    channel = juce::jlimit (0, 1, channel);
    const int c = channel;
    switch (strategy)
    {
        case rearrange:     return rearrangeSlices (x, c);
        case ghost:         return ghostTaps (x, channel);
        case bloom:         return bloomTaps (x, channel);
        case drift:         return driftSweep (x, channel, sampleIndex);
        case age:           return ageTape (x, c);
        case space:         return spaceTaps (x, channel);
        case fracture:      return fractureFragments (x, channel);
        case negativeSpace: return negativeSpaceGate (x, c);
        case memory:        return memoryLayer (x, channel, c);
        default:            return x;
    }
}

// Memory at reordered slice positions, read at double speed, with a short crossfade
// whenever the slice source changes at a slice start.
float MarovaneAudioProcessor::rearrangeSlices (float /*x*/, int c)
{
    const int R = block.barSamples, S = block.sliceSamples;
    const int sliceDiv = blockRecipe.sliceDiv, rotation = blockRecipe.rotation;

    const int p = barPhase % R;
    const int slice = p / S, pos = p % S;
    // 64-bit: a recipe from a document may carry any rotation or slice division.
    const auto src = (int) (((long long) slice + rotation) % juce::jmax (1, sliceDiv));

    const auto readBack = [this, c, R, S] (long long sliceIndex, long long offset)
    {
        const long long delay = juce::jmax (1LL, (long long) R - (sliceIndex * S + offset));
        return readMemoryFast (c, (int) (delay % juce::jmax (1, phraseMemory.getNumSamples())));
    };

    const float X = readBack (src, pos);

    auto& st = sliceState[c];
    const int fadeLen = juce::jmin (juce::jmax (96, S / 2),
                                    juce::jmax (96, (int) ((0.02f * block.voiceWild + 0.038f) * sampleRate)));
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
    const float P = readBack (st.previousSlice, juce::jmax (0, S - rem));
    st.fadeRemaining = rem - 1;
    return X * std::sin (t * pi / 2.0f) + P * std::cos (t * pi / 2.0f);
}

// Smoothed memory a half, one, one and a half or two beats back; the tap changes every
// quarter beat.
float MarovaneAudioProcessor::ghostTaps (float x, int channel)
{
    const int B = block.beatSamples;
    const int q = juce::jmax (1, B / 4);
    const int taps[4] = { B / 2, B, B / 2 + B, 2 * B };
    const auto i = ((uint32_t) (beatPhase / q) + blockRecipe.seed) % 4u;
    const float g = smoothRead (channel, taps[i], 5 + stateIndex (channel), rate.ghostFade);
    const float k = 0.28f * block.voiceWild + 0.30f;
    return x * (1.0f - k) + g * k;
}

// Two taps 0.42 to 1.12 s back.
float MarovaneAudioProcessor::bloomTaps (float x, int channel)
{
    const float W = block.voiceWild;
    const int d = juce::jmax (1, (int) ((0.7f * W + 0.42f) * sampleRate));
    const float a = readMemoryFast (channel, d);
    const float b = readMemoryFast (channel, d + block.beatSamples / 3);
    const float k = 0.3f * W + 0.36f;
    return x * (1.0f - k) + ((0.55f * b + a) / 1.55f) * k;
}

// A short delay swept by a slow sine; the sweep depends on the host's block size because
// it adds the index within the block to the bar position.
float MarovaneAudioProcessor::driftSweep (float x, int channel, int sampleIndex)
{
    const float W = block.voiceWild;
    const double phase = (double) (sampleIndex + barPhase) / (double) juce::jmax (1, block.barSamples);
    const double lfo = std::sin (phase * (2.0 * juce::MathConstants<double>::pi) * 1.31);
    const int d = juce::jmax (1, (int) ((190.0f * W + 24.0f) * (lfo + 1.0)));
    const float k = 0.3f * W + 0.28f;
    return x * (1.0f - k) + readMemoryFast (channel, d) * k;
}

// The input saturated, with one dip in every nineteen half-slices, darkened strongly.
float MarovaneAudioProcessor::ageTape (float x, int c)
{
    const float W = block.voiceWild;
    const float t = 0.82f * std::tanh ((2.6f * W + 1.6f) * x);
    const auto n = (uint32_t) (barPhase / juce::jmax (1, block.sliceSamples / 2)) + blockRecipe.seed;
    const float target = (n % 19u == 0) ? 0.52f - 0.12f * W : 1.0f;
    ageEnvelope[c] += (target - ageEnvelope[c]) * rate.ageEnvelopeCoeff;
    ageTone[c] += (t * ageEnvelope[c] - ageTone[c]) * rate.ageToneCoeff;
    return ageTone[c];
}

// Memory a half, three quarters and one and a half beats back.
float MarovaneAudioProcessor::spaceTaps (float x, int channel)
{
    const int B = block.beatSamples;
    const float a = readMemoryFast (channel, B / 2);
    const float b = readMemoryFast (channel, (3 * B) / 4);
    const float e = readMemoryFast (channel, B / 2 + B);
    const float k = 0.24f * block.voiceWild + 0.38f;
    return x * (1.0f - k) + (0.42f * a + 0.33f * b + 0.25f * e) * k;
}

// Fragments that replay audio 1 to 9 fragments back, faded at their edges; every third
// fragment is read at triple speed.
float MarovaneAudioProcessor::fractureFragments (float x, int channel)
{
    const float W = block.voiceWild;
    const int G = juce::jmax (96, (int) (((1.0f - W) * 0.075f + 0.025f) * sampleRate));
    const int F = barPhase % G;
    const auto n = (uint32_t) (barPhase / G) + blockRecipe.seed;

    int delay = (int) (n % 9u + 1) * G;
    if (n % 3u == 0)
        delay += G - 2 * F;
    delay = juce::jmax (1, std::abs (delay));
    const float r = readMemoryFast (channel, delay);

    const int E = juce::jmin (juce::jmax (24, (int) (0.014 * sampleRate)), G / 3);
    float Q = 1.0f;
    if (F < E)
        Q = (float) F / (float) E;
    else if (F > G - E)
        Q = (float) (G - F) / (float) E;
    const float O = juce::jlimit (0.0f, 1.0f, Q);
    return x * (1.0f - O) + r * O;
}

// Gates quarter beats: a fixed share of every eleven is a gap.
float MarovaneAudioProcessor::negativeSpaceGate (float x, int c)
{
    const float W = block.voiceWild;
    const int q = juce::jmax (1, block.beatSamples / 4);
    const auto m = ((uint32_t) (barPhase / q) * 5u + blockRecipe.seed) % 11u;
    const int threshold = (int) (4.0f * W + 2.0f);
    if ((int) m < threshold)
        gapGain[c] += (0.1f - gapGain[c]) * 0.0025f;
    else
        gapGain[c] += (1.0f - gapGain[c]) * 0.0015f;
    return x * gapGain[c];
}

// A dark, distant layer from 2 to 16 bars back.
float MarovaneAudioProcessor::memoryLayer (float x, int channel, int c)
{
    const int R = block.barSamples, S = block.sliceSamples;
    const auto bars = (int) (blockRecipe.seed % 15u) + 2;
    int d = bars * R + S * ((barPhase / juce::jmax (1, S)) % 4);
    d = juce::jmin (d, juce::jmax (3, phraseMemory.getNumSamples()) - 2);
    const float g = smoothRead (channel, d, 7, rate.memoryFade);
    const float k = 0.25f * block.voiceWild + 0.55f;
    const float v = x * (1.0f - k) + g * k;
    memoryTone[c] += (v - memoryTone[c]) * 0.006f;
    return memoryTone[c];
}
