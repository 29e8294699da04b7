#pragma once

#include "PluginProcessor.h"
#include "engine/ProcessorProbe.h"
#include "engine/LiteralEngine.h"
#include "engine/SharedSamples.h"

#include <gtest/gtest.h>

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

/** The two render engines: the fast one the plug-in plays and the literal one written the
    way the algorithm reads. Tests of values worked out by hand run against both. */
enum class Engine { fast, literal };

inline const char* nameOf (Engine engine) { return engine == Engine::fast ? "fast" : "literal"; }

inline void renderWith (Processor& p, Engine engine) { inside (p).renderLiterally (engine == Engine::literal); }

/** Engages or disengages the effect as the operations do: in one hand-over step with the
    recipe that plays, which plays on (a recipe still pending is dropped, as at any
    replacement; one engaged already fades over to itself). */
inline void setEngaged (Processor& p, bool engaged) { p.replaceCurrentRecipe (p.getCurrentRecipe(), engaged); }

/** One engine's readers, transform voice and level matching, called one at a time as its
    render loop calls them. The fast engine takes its block values from `block` (set them
    first); the literal one works them out at each call from the processor's members, copied
    into the block's inputs as a block start copies them. */
struct EngineProbe
{
    Processor& p;
    Engine engine;

    marovane::LiteralEngine literal() const
    {
        inside (p).takeBlockInputs();
        return inside (p).literalEngine();
    }

    float readMemory (int channel, int delay) const
    {
        return engine == Engine::fast ? p.readMemory (channel, delay) : literal().readMemory (channel, delay);
    }
    int nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const
    {
        return engine == Engine::fast ? p.nearestMemoryZeroCrossing (channel, targetDelay, radius)
                                      : literal().nearestMemoryZeroCrossing (channel, targetDelay, radius);
    }
    float readMemorySmooth (int channel, int delay, int voice, int fadeSamples) const
    {
        return engine == Engine::fast ? p.readMemorySmooth (channel, delay, voice, fadeSamples)
                                      : literal().readMemorySmooth (channel, delay, voice, fadeSamples);
    }
    float applyStrategy (int strategy, float x, int channel, int sampleIndex) const
    {
        return engine == Engine::fast ? p.applyStrategy (strategy, x, channel, sampleIndex)
                                      : literal().applyStrategy (strategy, x, channel, sampleIndex);
    }
    void updateLevelTarget (float in, float out) const
    {
        if (engine == Engine::fast)
            p.updateLevelTarget (in, out);
        else
            literal().updateLevelTarget (in, out);
    }
};

/** Both engines, as a test parameter, and the names their instances are listed under. */
inline auto bothEngines() { return testing::Values (Engine::fast, Engine::literal); }

inline std::string engineName (const testing::TestParamInfo<Engine>& info) { return nameOf (info.param); }

template <typename Case>
std::string caseAndEngineName (const testing::TestParamInfo<std::tuple<Case, Engine>>& info)
{
    return std::to_string (info.index / 2) + "_" + nameOf (std::get<1> (info.param));
}

/** A processor prepared like a host would prepare it. */
inline std::unique_ptr<Processor> makePrepared (double rate = 44100.0, int block = 512, Engine engine = Engine::fast)
{
    auto p = std::make_unique<Processor>();
    p->prepareToPlay (rate, block);
    renderWith (*p, engine);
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
