// processBlock throughput as a real-time factor: seconds of stereo audio rendered per
// second of CPU time, at 48 kHz with 512-sample blocks.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Recipe = MarovaneAudioProcessor::Recipe;

enum class Input { music, silence, dc };

float musicSample (long frame, int channel)
{
    const double t = (double) frame / rate;
    const long beat = (long) (rate / 2);
    const double inBeat = (double) (frame % beat) / rate;
    const double pluck = 0.4 * std::exp (-inBeat * 8.0) * std::sin (2.0 * M_PI * (196.0 + 49.0 * ((frame / beat) % 4)) * inBeat);
    const double pad = 0.1 * std::sin (2.0 * M_PI * (98.0 + channel) * t) + 0.03 * std::sin (2.0 * M_PI * 587.0 * t);
    return (float) (pluck + pad);
}

float inputSample (Input input, long frame, int channel)
{
    switch (input)
    {
        case Input::music:   return musicSample (frame, channel);
        case Input::silence: return 0.0f;
        case Input::dc:      return 0.25f;
    }
    return 0.0f;
}

/** A processor with a full phrase memory of the chosen input, playing `recipe`. */
std::unique_ptr<MarovaneAudioProcessor> makeProcessor (const Recipe* recipe, Input input)
{
    auto p = std::make_unique<MarovaneAudioProcessor>();
    p->prepareToPlay (rate, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < p->phraseMemory.getNumSamples(); ++i)
            p->phraseMemory.setSample (ch, i, inputSample (input, i, ch));
    p->keyConfidence = 0.6f;
    if (recipe != nullptr)
    {
        MarovaneAudioProcessor::EngineRequests requests;
        requests.engage = true;
        p->publishRecipe (*recipe, requests);
    }
    return p;
}

void runBlocks (benchmark::State& state, MarovaneAudioProcessor& processor, Input input)
{
    auto* p = &processor;
    // A few seconds of input, cycled, so the benchmark measures processing, not input synthesis.
    const int cycleBlocks = 400;
    juce::AudioBuffer<float> source (2, blockSize * cycleBlocks);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, inputSample (input, i, ch));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long blocks = 0;
    for (auto _ : state)
    {
        const int offset = (int) (blocks % cycleBlocks) * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, blockSize);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) blocks * blockSize / rate, benchmark::Counter::kIsRate);
}

void runBlocks (benchmark::State& state, const Recipe* recipe, Input input)
{
    auto p = makeProcessor (recipe, input);
    runBlocks (state, *p, input);
}

Recipe single (int strategy)
{
    Recipe r;
    r.primary = strategy;
    r.count = 1;
    return r;
}

Recipe heaviest()
{
    Recipe r;
    r.primary = MarovaneAudioProcessor::ghost;
    r.secondary = MarovaneAudioProcessor::memory;
    r.tertiary = MarovaneAudioProcessor::fracture;
    r.count = 3;
    r.cloud = r.shimmer = true;
    return r;
}
} // namespace

static void Disengaged (benchmark::State& state) { runBlocks (state, nullptr, Input::music); }
BENCHMARK (Disengaged)->Unit (benchmark::kMicrosecond);

static void Strategy (benchmark::State& state)
{
    const auto r = single ((int) state.range (0));
    state.SetLabel (MarovaneAudioProcessor::NAMES[state.range (0)]);
    runBlocks (state, &r, Input::music);
}
BENCHMARK (Strategy)->DenseRange (0, 8)->Unit (benchmark::kMicrosecond);

static void HeaviestChain (benchmark::State& state)
{
    const auto r = heaviest();
    const auto input = (Input) state.range (0);
    state.SetLabel (input == Input::music ? "music" : input == Input::silence ? "silence" : "dc");
    runBlocks (state, &r, input);
}
BENCHMARK (HeaviestChain)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

/** A factory starting point as the window loads it: its recipe, wild amount and engage. */
static void FactoryPoint (benchmark::State& state)
{
    const int index = (int) state.range (0);
    auto p = makeProcessor (nullptr, Input::music);
    p->loadFactoryPreset (index);
    state.SetLabel (p->getFactoryPresetNames()[index].toStdString());
    runBlocks (state, *p, Input::music);
}
BENCHMARK (FactoryPoint)->DenseRange (0, 11)->Unit (benchmark::kMicrosecond);

/** For scale: the libm calls one block of the heaviest chain asks for on music (per channel
    and sample: the saturation and output tanh, and the shimmer's asin and sin), on their
    own, one call each, back to back. The engine runs the two tanh in vector lanes. */
static void HeaviestChainLibmCallsAlone (benchmark::State& state)
{
    std::vector<float> arguments ((size_t) (2 * blockSize));
    for (size_t i = 0; i < arguments.size(); ++i)
        arguments[i] = 0.9f * musicSample ((long) i * 7, (int) (i % 2)) / 0.5f;
    long blocks = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const float x : arguments)
            sum += std::tanh (x * 1.3f) + std::tanh (0.84f * x) + std::sin (2.0f * std::asin (juce::jlimit (-0.98f, 0.98f, x)));
        benchmark::DoNotOptimize (sum);
        ++blocks;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) blocks * blockSize / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (HeaviestChainLibmCallsAlone)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
