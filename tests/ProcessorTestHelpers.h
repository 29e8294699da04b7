#pragma once

#include "PluginProcessor.h"
#include "engine/SharedSamples.h"

#include <cmath>
#include <functional>
#include <memory>

namespace marovane::test
{
using Processor = MarovaneAudioProcessor;
using Recipe = MarovaneAudioProcessor::Recipe;

/** A play head that reports a fixed tempo, as a host would. */
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (double b) : bpm (b) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm;
};

/** A processor prepared like a host would prepare it. */
inline std::unique_ptr<Processor> makePrepared (double rate = 44100.0, int block = 512)
{
    auto p = std::make_unique<Processor>();
    p->prepareToPlay (rate, block);
    return p;
}

/** Feeds `numSamples` frames through processBlock in blocks of `blockSize`; `source`
    gives the input of (frame, channel), `sink` sees each output sample. */
inline void process (Processor& p, int numSamples, int blockSize,
                     const std::function<float (int, int)>& source,
                     const std::function<void (int, int, float)>& sink = {},
                     int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, source (start + i, ch));
        p.processBlock (buffer, midi);
        if (sink)
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    sink (start + i, ch, buffer.getSample (ch, i));
    }
}

inline float sine (int frame, double hz, double rate = 44100.0, float amplitude = 0.5f)
{
    return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * frame / rate);
}

/** Music-like test input: a decaying plucked tone every beat over a quiet pad. */
inline float musicLike (int frame, int channel, double rate = 44100.0)
{
    const int beat = (int) (rate / 2.0);
    const int inBeat = frame % beat;
    const double t = inBeat / rate;
    const double pluck = 0.45 * std::exp (-t * 9.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 55.0 * ((frame / beat) % 4)) * t);
    const double pad = 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + channel * 0.5) * frame / rate);
    return (float) (pluck + pad);
}
} // namespace marovane::test
