// Every chain of three strategies with CLOUD and SHIMMER, all 504 of them, on music, silence
// and DC, in one run: how even the fast engine's speed is. A chain the engine renders
// slower than the rest shows up as a worst far below the median; a quiet input that costs
// more than music shows up as a quiet-over-music ratio above 1.
//
// One processor per input, its whole memory filled with that input, plays the chains one
// after the other: each chain is switched in, played a little until the switch fade is over
// and its readers have settled, then timed over a short stretch, in the CPU time of this
// thread, block by block. The three inputs take their turn chain by chain, so a slow minute
// of the machine falls on all three alike. Each of fifteen rounds goes over every chain, in
// an order of its own; a chain's time is its median block in its fastest round, which
// leaves out what other work on the machine added: a shared machine may run slower for a
// good part of a minute, and with five rounds a few chains still drew a slow spell in
// every one.
#include "PluginProcessor.h"
#include "engine/ProcessorProbe.h"
#include "BenchRecipes.h"
#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
/** Past the 120 ms switch fade, so each chain is timed as it plays, not as it comes in. */
constexpr int settleBlocks = 12;
constexpr int timedBlocks = 16;

using Processor = MarovaneAudioProcessor;
using Recipe = Processor::Recipe;

enum Input { music, silence, dc, numInputs };
const char* const inputNames[numInputs] = { "music", "silence", "dc" };

float inputSample (int input, long frame, int channel)
{
    switch (input)
    {
        case music:   return marovanebench::musicSample (frame, channel, rate);
        case silence: return 0.0f;
        default:      return 0.25f;
    }
}

/** Every ordered choice of three different strategies: 9 x 8 x 7. */
std::vector<Recipe> everyChain()
{
    std::vector<Recipe> chains;
    for (int a = 0; a < Processor::numStrategies; ++a)
        for (int b = 0; b < Processor::numStrategies; ++b)
            for (int c = 0; c < Processor::numStrategies; ++c)
                if (a != b && b != c && a != c)
                    chains.push_back (marovanebench::chainWithVoices (a, b, c));
    return chains;
}

std::string nameOf (const Recipe& r)
{
    return std::string (Processor::NAMES[r.primary]) + " > " + Processor::NAMES[r.secondary] + " > "
         + Processor::NAMES[r.tertiary];
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** One input's processor, its memory full of that input, and the stretch of input each chain hears. */
struct Player
{
    explicit Player (int inputToPlay) : input (inputToPlay), source (2, blockSize * (settleBlocks + timedBlocks))
    {
        processor->prepareToPlay (rate, blockSize);
        auto& memory = inside (*processor).phraseMemory();
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < memory.getNumSamples(); ++i)
                memory.setSample (ch, i, inputSample (input, i, ch));
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, inputSample (input, i, ch));
        }
        inside (*processor).keyConfidence() = 0.6f;
    }

    /** Switches `chain` in, lets it settle, and returns the CPU seconds of its timed blocks:
        their median block's, times their number, so a block the machine slowed down now and
        then does not count. */
    double play (const Recipe& chain)
    {
        Processor::EngineRequests requests;
        requests.engage = true;
        processor->publishRecipe (chain, requests);

        std::array<double, timedBlocks> spent {};
        for (int b = 0; b < settleBlocks + timedBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, b * blockSize, blockSize);
            const double start = threadSeconds();
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            if (b >= settleBlocks)
                spent[(size_t) (b - settleBlocks)] = threadSeconds() - start;
        }
        std::nth_element (spent.begin(), spent.begin() + timedBlocks / 2, spent.end());
        return spent[timedBlocks / 2] * timedBlocks;
    }

    int input;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    juce::AudioBuffer<float> source, buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

/** The real-time factor of a chain that took `seconds` for the timed blocks. */
double realTimeFactor (double seconds)
{
    return (double) timedBlocks * blockSize / rate / seconds;
}
} // namespace

/** Counters per input (music_, silence_, dc_): the worst, median and best chain's real-time
    factor and worst over median; quiet_over_music_max, the largest ratio over all chains of a
    quiet input's time to the same chain's time on music. The label names the worst chain of
    each input and the chain where quiet input costs most beside music. */
static void EveryChain (benchmark::State& state)
{
    const auto chains = everyChain();
    std::array<std::unique_ptr<Player>, numInputs> players;
    for (int input = 0; input < numInputs; ++input)
        players[(size_t) input] = std::make_unique<Player> (input);

    std::vector<std::array<double, numInputs>> fastest (chains.size());
    for (auto& times : fastest)
        times.fill (std::numeric_limits<double>::max());

    // A slow stretch of the machine may last longer than a round: in an order of its own
    // each round, it falls on different chains each time.
    std::vector<size_t> playOrder (chains.size());
    for (size_t k = 0; k < playOrder.size(); ++k)
        playOrder[k] = k;
    std::mt19937 shuffler (2024);
    for (auto _ : state)
    {
        std::shuffle (playOrder.begin(), playOrder.end(), shuffler);
        for (const size_t k : playOrder)
            for (int input = 0; input < numInputs; ++input)
                fastest[k][(size_t) input] = std::min (fastest[k][(size_t) input], players[(size_t) input]->play (chains[k]));
    }

    std::string label;
    double evenness = std::numeric_limits<double>::max();
    for (int input = 0; input < numInputs; ++input)
    {
        std::vector<size_t> order (chains.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort (order.begin(), order.end(),
                   [&] (size_t a, size_t b) { return fastest[a][(size_t) input] > fastest[b][(size_t) input]; });
        const double worst = realTimeFactor (fastest[order.front()][(size_t) input]);
        const double median = realTimeFactor (fastest[order[order.size() / 2]][(size_t) input]);
        const double best = realTimeFactor (fastest[order.back()][(size_t) input]);

        const std::string name = inputNames[input];
        state.counters[name + "_worst_x"] = worst;
        state.counters[name + "_median_x"] = median;
        state.counters[name + "_best_x"] = best;
        state.counters[name + "_worst_over_median"] = worst / median;
        evenness = std::min (evenness, worst / median);
        label += name + " worst: " + nameOf (chains[order.front()]) + "; ";

        std::printf ("%s, the eight slowest chains (x real time, median %.0f):\n", name.c_str(), median);
        for (size_t k = 0; k < 8 && k < order.size(); ++k)
            std::printf ("  %5.0f  %s\n", realTimeFactor (fastest[order[k]][(size_t) input]), nameOf (chains[order[k]]).c_str());
    }
    state.counters["worst_over_median"] = evenness;

    double quietOverMusic = 0.0;
    size_t dearest = 0;
    for (size_t k = 0; k < chains.size(); ++k)
        for (const int quiet : { silence, dc })
            if (fastest[k][(size_t) quiet] / fastest[k][music] > quietOverMusic)
            {
                quietOverMusic = fastest[k][(size_t) quiet] / fastest[k][music];
                dearest = k;
            }
    state.counters["quiet_over_music_max"] = quietOverMusic;
    state.SetLabel (label + "quiet dearest: " + nameOf (chains[dearest]));
}
BENCHMARK (EveryChain)->Iterations (15)->Unit (benchmark::kSecond);
