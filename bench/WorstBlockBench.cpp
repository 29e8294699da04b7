// The block after each kind of user action, timed against the ordinary blocks around it.
// Real-time audio fails on its slowest block: a reset that costs a whole ring in one block
// is a dropout however fast the average block is. Each row plays half a minute of music
// block by block, fires its action from the message side between two blocks every quarter
// of a second, and times every block on the wall clock. It reports the action blocks'
// median as a share of the block's deadline and as a ratio to the ordinary blocks' median
// of the same run, and the ordinary blocks' p99.9 and maximum, with when the three largest
// came (a time that repeats from run to run is the engine's own periodic work; one that
// moves is the machine). A control row times a fixed computation of about an ordinary
// block's length in the same loop, with no engine at all: what its largest blocks reach,
// the machine alone reaches. Run pinned to one core at real-time priority for figures to quote:
//   taskset -c 1 chrt -f 80 marovane_bench --benchmark_filter='BlockAfterAction|FixedWork'
#include "PluginProcessor.h"
#include "engine/ProcessorProbe.h"
#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Setting
{
    double rate;
    int blockSize;
};
constexpr Setting settings[] = { { 48000.0, 64 }, { 192000.0, 32 } };

enum Action
{
    none, makeItHappen, again, keep, undo, recall, capture, restore, factoryPreset, userPreset, clear, clearWithSlots,
    numActions
};

const char* nameOf (int action)
{
    static const char* const names[numActions] = { "ordinary blocks only", "MAKE IT HAPPEN", "AGAIN", "KEEP", "UNDO",
                                                   "recall", "capture", "restore", "factory preset", "user preset",
                                                   "CLEAR MEMORY", "CLEAR MEMORY with slots" };
    return names[action];
}

constexpr double sessionSeconds = 30.0;
constexpr double warmUpSeconds = 2.0;
constexpr double actionSpacingSeconds = 0.25;

/** What a session needs beside the processor: a saved state and a preset file to load. */
struct Fixtures
{
    juce::MemoryBlock state;
    juce::TemporaryFile presetFile { ".marovane" };
};

/** A processor that has heard music for its whole memory, plays an accident and holds four
    captures, with a saved state and a preset file at hand. */
std::unique_ptr<MarovaneAudioProcessor> makeSession (const Setting& setting, Fixtures& fixtures)
{
    auto p = std::make_unique<MarovaneAudioProcessor>();
    p->prepareToPlay (setting.rate, setting.blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inside (*p).phraseMemory().getNumSamples(); ++i)
            inside (*p).phraseMemory().setSample (ch, i, marovanebench::musicSample (i, ch, setting.rate));
    p->triggerWithSeed (7u);
    for (int slot = 0; slot < 4; ++slot)
        p->captureSlot (slot);
    p->getStateInformation (fixtures.state);
    if (auto xml = p->recipeToXml (p->getCurrentRecipe(), "BENCH", false))
        xml->writeTo (fixtures.presetFile.getFile());
    return p;
}

void perform (MarovaneAudioProcessor& p, int action, int count, const Fixtures& fixtures)
{
    switch (action)
    {
        case makeItHappen:   p.triggerWithSeed ((uint32_t) count + 11u); break;
        case again:          p.again(); break;
        case keep:           p.keep(); break;
        case undo:           p.undo(); break;
        case recall:         p.recallSlot (count % 4); break;
        case capture:        p.captureSlot (count % 4); break;
        case restore:        p.setStateInformation (fixtures.state.getData(), (int) fixtures.state.getSize()); break;
        case factoryPreset:  p.loadFactoryPreset (count % 12); break;
        case userPreset:     p.loadPresetFile (fixtures.presetFile.getFile(), "BENCH"); break;
        case clear:          p.clearMemoryAndReset (false); break;
        case clearWithSlots: p.clearMemoryAndReset (true); break;
        default:             break;
    }
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto k = (size_t) juce::jlimit (0.0, (double) values.size() - 1.0, fraction * (double) (values.size() - 1) + 0.5);
    std::nth_element (values.begin(), values.begin() + (long) k, values.end());
    return values[k];
}

struct Timed
{
    double micros;
    double atSeconds;
};

/** The largest three of the times seen so far, largest first. */
void keepLargest (std::vector<Timed>& largest, Timed t)
{
    largest.push_back (t);
    std::sort (largest.begin(), largest.end(), [] (const Timed& a, const Timed& b) { return a.micros > b.micros; });
    largest.resize (std::min<size_t> (largest.size(), 3));
}

void reportOrdinary (benchmark::State& state, const std::vector<double>& ordinary, const std::vector<Timed>& largest,
                     const Setting& setting, std::string label)
{
    state.counters["ordinary_median_us"] = percentile (ordinary, 0.5);
    state.counters["ordinary_p999_us"] = percentile (ordinary, 0.999);
    state.counters["ordinary_max_us"] = percentile (ordinary, 1.0);
    state.counters["deadline_us"] = 1.0e6 * setting.blockSize / setting.rate;
    label = std::to_string ((int) setting.rate) + " Hz/" + std::to_string (setting.blockSize) + ", " + label
          + "; largest ordinary at";
    for (const auto& t : largest)
    {
        char at[48];
        std::snprintf (at, sizeof at, " %.3f s (%.0f us)", t.atSeconds, t.micros);
        label += at;
    }
    state.SetLabel (label);
}
} // namespace

static void BlockAfterAction (benchmark::State& state)
{
    const Setting setting = settings[state.range (0)];
    const int action = (int) state.range (1);
    const double deadlineMicros = 1.0e6 * setting.blockSize / setting.rate;

    std::vector<double> ordinary, afterAction;
    std::vector<Timed> largest;
    for (auto _ : state)
    {
        Fixtures fixtures;
        auto p = makeSession (setting, fixtures);
        juce::AudioBuffer<float> buffer (2, setting.blockSize);
        juce::MidiBuffer midi;

        const long blocks = (long) (sessionSeconds * setting.rate / setting.blockSize);
        const long warmUp = (long) (warmUpSeconds * setting.rate / setting.blockSize);
        const long spacing = juce::jmax (2L, (long) (actionSpacingSeconds * setting.rate / setting.blockSize));
        int actions = 0;
        for (long b = 0; b < blocks; ++b)
        {
            const bool actionBlock = action != none && b >= warmUp && b % spacing == 0;
            // A clear disengages: the accident comes back half way to the next one, a block
            // left out of both counts, so every clear falls on a playing accident.
            const bool reengageBlock = (action == clear || action == clearWithSlots) && b >= warmUp && b % spacing == spacing / 2;
            if (actionBlock)
                perform (*p, action, actions++, fixtures);
            if (reengageBlock)
                p->triggerWithSeed ((uint32_t) b);

            const long frame = b * setting.blockSize;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < setting.blockSize; ++i)
                    buffer.setSample (ch, i, marovanebench::musicSample (frame + i, ch, setting.rate));

            const auto start = std::chrono::steady_clock::now();
            p->processBlock (buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            const double micros = std::chrono::duration<double, std::micro> (end - start).count();
            if (b < warmUp || reengageBlock)
                continue;
            if (actionBlock)
            {
                afterAction.push_back (micros);
                continue;
            }
            ordinary.push_back (micros);
            keepLargest (largest, { micros, (double) frame / setting.rate });
        }
    }

    reportOrdinary (state, ordinary, largest, setting, nameOf (action));
    if (afterAction.empty())
        return;

    const double ordinaryMedian = percentile (ordinary, 0.5);
    const double actionMedian = percentile (afterAction, 0.5);
    state.counters["action_median_us"] = actionMedian;
    state.counters["action_max_us"] = percentile (afterAction, 1.0);
    state.counters["action_share_of_deadline"] = actionMedian / deadlineMicros;
    state.counters["action_to_ordinary"] = actionMedian / juce::jmax (1.0e-3, ordinaryMedian);
}
BENCHMARK (BlockAfterAction)
    ->ArgsProduct ({ { 0, 1 }, benchmark::CreateDenseRange (0, numActions - 1, 1) })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

/** The control: the same loop and clock around a fixed computation instead of a block. */
static void FixedWorkInsteadOfABlock (benchmark::State& state)
{
    const Setting setting = settings[state.range (0)];
    std::vector<double> ordinary;
    std::vector<Timed> largest;
    for (auto _ : state)
    {
        const long blocks = (long) (sessionSeconds * setting.rate / setting.blockSize);
        uint32_t h = 1;
        for (long b = 0; b < blocks; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 2000; ++i)   // about a microsecond or two, the same every time
                h = h * 747796405u + 2891336453u;
            benchmark::DoNotOptimize (h);
            const auto end = std::chrono::steady_clock::now();
            const double micros = std::chrono::duration<double, std::micro> (end - start).count();
            ordinary.push_back (micros);
            keepLargest (largest, { micros, (double) b * setting.blockSize / setting.rate });
        }
    }
    reportOrdinary (state, ordinary, largest, setting, "fixed work, no engine");
}
BENCHMARK (FixedWorkInsteadOfABlock)->DenseRange (0, 1)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
