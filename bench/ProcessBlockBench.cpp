// processBlock throughput as a real-time factor: seconds of stereo audio rendered per
// second of CPU time, at 48 kHz with 512-sample blocks. The literal engine, the plain twin
// the fast one must match, is measured beside it on the heaviest and the slowest chain.
#include "PluginProcessor.h"
#include "engine/ProcessorProbe.h"
#include "BenchRecipes.h"
#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Recipe = MarovaneAudioProcessor::Recipe;

enum class Input { music, silence, dc, broadband };

const char* nameOf (Input input)
{
    switch (input)
    {
        case Input::music:     return "music";
        case Input::silence:   return "silence";
        case Input::dc:        return "dc";
        case Input::broadband: return "broadband";
    }
    return "";
}

float musicSample (long frame, int channel) { return marovanebench::musicSample (frame, channel, rate); }

/** Broadband music with transients: noise struck like a drum every eighth of a second,
    decaying over 15 ms, on top of the music. The noise is a hash of the frame. */
float broadbandSample (long frame, int channel)
{
    uint32_t h = (uint32_t) frame * 747796405u + (uint32_t) channel * 2891336453u + 12345u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    const float noise = (float) (h & 0xffff) / 32768.0f - 1.0f;
    const float strike = std::exp (-(float) (frame % (long) (rate / 8)) / (float) (0.015 * rate));
    return 0.5f * strike * noise + musicSample (frame, channel);
}

float inputSample (Input input, long frame, int channel)
{
    switch (input)
    {
        case Input::music:     return musicSample (frame, channel);
        case Input::silence:   return 0.0f;
        case Input::dc:        return 0.25f;
        case Input::broadband: return broadbandSample (frame, channel);
    }
    return 0.0f;
}

/** A processor with a full phrase memory of the chosen input, playing `recipe`. */
std::unique_ptr<MarovaneAudioProcessor> makeProcessor (const Recipe* recipe, Input input)
{
    auto p = std::make_unique<MarovaneAudioProcessor>();
    p->prepareToPlay (rate, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inside (*p).phraseMemory().getNumSamples(); ++i)
            inside (*p).phraseMemory().setSample (ch, i, inputSample (input, i, ch));
    inside (*p).keyConfidence() = 0.6f;
    if (recipe != nullptr)
    {
        MarovaneAudioProcessor::EngineRequests requests;
        requests.engage = true;
        p->publishRecipe (*recipe, requests);
    }
    return p;
}

/** A few seconds of input, cycled, so the benchmarks measure processing, not input synthesis. */
constexpr int cycleBlocks = 400;

juce::AudioBuffer<float> inputCycle (Input input)
{
    juce::AudioBuffer<float> source (2, blockSize * cycleBlocks);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, inputSample (input, i, ch));
    return source;
}

void runBlocks (benchmark::State& state, MarovaneAudioProcessor& processor, Input input)
{
    auto* p = &processor;
    const auto source = inputCycle (input);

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

/** The chain with the most reads: GHOST and MEMORY through smoothed readers, FRACTURE. */
Recipe heaviest() { return marovanebench::chainWithVoices (MarovaneAudioProcessor::ghost, MarovaneAudioProcessor::memory, MarovaneAudioProcessor::fracture); }

/** The chain the fast engine rendered slowest while REARRANGE after MEMORY ran the chain
    frame by frame (its reads land where the chunk's frames do): MEMORY made ahead,
    REARRANGE reading up to a bar back, AGE last. */
Recipe slowest() { return marovanebench::chainWithVoices (MarovaneAudioProcessor::memory, MarovaneAudioProcessor::rearrange, MarovaneAudioProcessor::age); }

/** A chain on the input named by the benchmark's argument. */
void runChain (benchmark::State& state, const Recipe& recipe)
{
    const auto input = (Input) state.range (0);
    state.SetLabel (nameOf (input));
    runBlocks (state, &recipe, input);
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

static void HeaviestChain (benchmark::State& state) { runChain (state, heaviest()); }
BENCHMARK (HeaviestChain)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

static void SlowestChain (benchmark::State& state) { runChain (state, slowest()); }
BENCHMARK (SlowestChain)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

/** The fast and the literal engine on the same chain and input, block for block in the
    same loop, each timed on its own: the real-time factor of each and the fast engine's
    speed-up over the literal one, from one run on one machine. Each is timed in the CPU
    time of this thread, so other work on the machine does not tilt the ratio. Argument 0:
    the heaviest chain, 1: the slowest; both on broadband music with transients. */
static void LiteralBesideFast (benchmark::State& state)
{
    const auto recipe = state.range (0) == 0 ? heaviest() : slowest();
    state.SetLabel (state.range (0) == 0 ? "heaviest, broadband" : "slowest, broadband");
    std::unique_ptr<MarovaneAudioProcessor> engines[2] = { makeProcessor (&recipe, Input::broadband),
                                                           makeProcessor (&recipe, Input::broadband) };
    inside (*engines[1]).renderLiterally (true);
    const auto source = inputCycle (Input::broadband);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto threadSeconds = []
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    };
    double spent[2] {};
    long blocks = 0;
    for (auto _ : state)
    {
        const int offset = (int) (blocks % cycleBlocks) * blockSize;
        for (int e = 0; e < 2; ++e)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, offset, blockSize);
            const double start = threadSeconds();
            engines[e]->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            spent[e] += threadSeconds() - start;
        }
        ++blocks;
    }

    const double audioSeconds = (double) blocks * blockSize / rate;
    state.counters["fast_realtime_x"] = audioSeconds / spent[0];
    state.counters["literal_realtime_x"] = audioSeconds / spent[1];
    state.counters["fast_speedup"] = spent[1] / spent[0];
}
BENCHMARK (LiteralBesideFast)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);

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
