#pragma once
// A small host for the recipe, slot and clear tests: a processor prepared at 44.1 kHz that
// plays synthetic signals through processBlock, block by block, like a host would.
#include "PluginProcessor.h"
#include "engine/ProcessorProbe.h"

#include <cmath>
#include <functional>

namespace recipetest
{
constexpr double rate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** One stereo sample of a signal at a running sample index. */
using Signal = std::function<void (long long n, float& left, float& right)>;

inline Signal silence()
{
    return [] (long long, float& l, float& r) { l = r = 0.0f; };
}

inline Signal sine (double hz, float amplitude = 0.5f, bool rightToo = true)
{
    return [=] (long long n, float& l, float& r)
    {
        l = amplitude * (float) std::sin (twoPi * hz * (double) n / rate);
        r = rightToo ? l : 0.0f;
    };
}

struct Host
{
    MarovaneAudioProcessor processor;
    double sampleRate;
    long long position = 0;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer { 2, 512 };

    explicit Host (double hostRate = rate) : sampleRate (hostRate)
    {
        processor.prepareToPlay (sampleRate, 512);
    }

    /** Plays numSamples of the signal; the processed block stays in `buffer`. */
    void playSamples (int numSamples, const Signal& signal)
    {
        buffer.setSize (2, numSamples, false, false, true);
        for (int i = 0; i < numSamples; ++i)
        {
            float l, r;
            signal (position + i, l, r);
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
        }
        position += numSamples;
        processor.processBlock (buffer, midi);
    }

    void play (double seconds, const Signal& signal, int blockSize = 512)
    {
        auto remaining = (long long) (seconds * sampleRate);
        while (remaining > 0)
        {
            const int n = (int) std::min<long long> (blockSize, remaining);
            playSamples (n, signal);
            remaining -= n;
        }
    }

    /** The memory records the input whatever the chain plays; a chain without memory
        readers keeps the long listening fixtures quick. */
    void useLightChain()
    {
        MarovaneAudioProcessor::Recipe light;
        light.primary = MarovaneAudioProcessor::age;
        light.count = 1;
        processor.replaceCurrentRecipe (light);
    }

    /** A zero-sample block: the audio thread takes over what the message side handed it. */
    void takeOver() { playSamples (0, silence()); }
};
} // namespace recipetest
