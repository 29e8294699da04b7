// marovane-render end to end, as a user runs it: a 10-minute stereo file at 48 kHz through
// the listening pass, MAKE IT HAPPEN and the render pass, WAV reading and writing included.
// The figure is minutes of input per minute of wall-clock time. Then a batch of accidents
// of a 30-second loop, one job against one per core.
#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int inputSeconds = 600;

/** A scratch folder of this process, removed when the benchmark ends. */
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("marovane-bench-" + juce::String (juce::Time::currentTimeMillis())
                                     + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30))))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

/** Chords over a plucked bass line, 24-bit stereo: a session's bounce, not a test tone. */
bool writeBounce (const juce::File& file, int seconds)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const int chunk = 48000;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (long start = 0; start < (long) (seconds * rate); start += chunk)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < chunk; ++i)
            {
                const long frame = start + i;
                const double t = (double) frame / rate;
                const long beat = (long) (rate / 2);
                const double inBeat = (double) (frame % beat) / rate;
                const double pluck = 0.4 * std::exp (-inBeat * 8.0)
                                   * std::sin (2.0 * M_PI * (98.0 + 24.5 * (double) ((frame / beat) % 4)) * inBeat);
                const double chord = 0.08 * (std::sin (2.0 * M_PI * (261.6 + ch) * t) + std::sin (2.0 * M_PI * 329.6 * t)
                                             + std::sin (2.0 * M_PI * 392.0 * t));
                buffer.setSample (ch, i, (float) (pluck + chord));
            }
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, chunk))
            return false;
    }
    return true;
}
} // namespace

static void RendererTenMinuteFile (benchmark::State& state)
{
    ScratchFolder scratch;
    const auto input = scratch.folder.getChildFile ("ten-minutes.wav");
    const auto output = scratch.folder.getChildFile ("rendered.wav");
    if (! writeBounce (input, inputSeconds))
    {
        state.SkipWithError ("could not write the input file");
        return;
    }

    const juce::String command = juce::String ("\"") + MAROVANE_RENDER_PATH + "\" --input \"" + input.getFullPathName()
                               + "\" --output \"" + output.getFullPathName() + "\" --seed 20240611 --bpm 120";
    for (auto _ : state)
        if (std::system (command.toRawUTF8()) != 0)
        {
            state.SkipWithError ("marovane-render failed");
            return;
        }

    state.counters["realtime_x"] = benchmark::Counter ((double) inputSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (RendererTenMinuteFile)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);

/** --accidents 8 of a 30-second loop with --jobs given by the argument: the batch's wall
    time, and accidents per second. */
static void RendererBatchOfAccidents (benchmark::State& state)
{
    constexpr int loopSeconds = 30, accidents = 8;
    ScratchFolder scratch;
    const auto input = scratch.folder.getChildFile ("loop.wav");
    if (! writeBounce (input, loopSeconds))
    {
        state.SkipWithError ("could not write the input file");
        return;
    }

    const juce::String command = juce::String ("\"") + MAROVANE_RENDER_PATH + "\" --input \"" + input.getFullPathName()
                               + "\" --accidents " + juce::String (accidents) + " --out-dir \""
                               + scratch.folder.getChildFile ("takes").getFullPathName() + "\" --seed 20240611 --jobs "
                               + juce::String (state.range (0)) + " > /dev/null";
    for (auto _ : state)
        if (std::system (command.toRawUTF8()) != 0)
        {
            state.SkipWithError ("marovane-render failed");
            return;
        }

    state.counters["accidents_per_s"] = benchmark::Counter ((double) accidents * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (RendererBatchOfAccidents)->ArgName ("jobs")->Arg (1)->Arg (2)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);
