// marovane-demo-loop: synthesises a short loop (drums, bass and a chord pad in A minor,
// 120 BPM, 44.1 kHz, 24-bit stereo) for the demo and the renderer's tests.
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double bpm = 120.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Equal temperament with MIDI note 69 at 440 Hz, so bass note 45 gives 440 × 2^(-24/12) = 110 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** One bar of harmony: a bass root and a triad. */
struct Chord
{
    int bassNote;
    std::array<int, 3> triad;
};

// Am - F - C - G
constexpr std::array<Chord, 4> progression { { { 45, { 69, 72, 76 } },
                                               { 41, { 65, 69, 72 } },
                                               { 48, { 67, 72, 76 } },
                                               { 43, { 67, 71, 74 } } } };

// Mixes every voice into two double-precision channel vectors of a fixed loop length, then scales
// them to a set peak. Call render once with the same bar count given to the constructor, then take
// the result with toBuffer.
class LoopSynth
{
public:
    // At 120 BPM a beat is 44100 × 60 / 120 = 22050 samples, so the default 4 bars give 4 × 4 ×
    // 22050 = 352800 samples, which is 8 seconds.
    explicit LoopSynth (int numBars)
        : beat ((int) (sampleRate * 60.0 / bpm)),
          length (numBars * 4 * beat),
          left ((size_t) length), right ((size_t) length)
    {
    }

    void render (int numBars)
    {
        for (int bar = 0; bar < numBars; ++bar)
        {
            // The bar index cycles through the four chords, so bar 4 (counting from 0) uses the
            // first chord, Am, again.
            const auto& chord = progression[(size_t) bar % progression.size()];
            const int barStart = bar * 4 * beat;
            const int eighth = beat / 2;

            // The pad is laid down first, but order does not matter because add only sums; all
            // voices overlap freely in the buffers.
            pad (barStart, 4 * beat, chord.triad);
            for (int step = 0; step < 8; ++step)
            {
                const int at = barStart + step * eighth;
                // Bass: the root in eighths, up an octave on the off-beat before each backbeat.
                bass (at, eighth, chord.bassNote + (step == 3 || step == 7 ? 12 : 0), step % 2 == 0 ? 1.0 : 0.7);
                // The last eighth of each bar gets a longer hat (0.12 s time constant against 0.03
                // s), and on-beat eighths are louder than off-beat ones.
                hat (at, step == 7 ? 0.12 : 0.03, step % 2 == 0 ? 0.22 : 0.14);
            }
            kick (barStart);
            kick (barStart + 2 * beat);
            if (bar % 2 == 1)
                kick (barStart + 2 * beat + eighth);   // a push into every other bar
            snare (barStart + beat);
            snare (barStart + 3 * beat);
        }
        // Normalising comes after every voice is summed, so the peak includes overlaps and tails
        // that wrapped to the start.
        normalise (0.7f);
    }

    juce::AudioBuffer<float> toBuffer() const
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, (float) left[(size_t) i]);
            buffer.setSample (1, i, (float) right[(size_t) i]);
        }
        return buffer;
    }

private:
    // Every voice writes through this method, so any sample index past the end wraps; the vectors
    // are never written out of range for non-negative at.
    void add (int at, double l, double r)
    {
        // Notes ring on past the loop's end into its start, so the loop repeats seamlessly.
        const auto i = (size_t) (at % length);
        left[i] += l;
        right[i] += r;
    }

    // The pitch falls from 120 Hz towards 45 Hz with a 35 ms time constant. Phase is accumulated
    // per sample, because sin(2π·hz·t) with a changing hz would jump. The kick lasts 0.45 × 44100
    // = 19845 samples.
    void kick (int at)
    {
        double phase = 0.0;
        for (int i = 0; i < (int) (0.45 * sampleRate); ++i)
        {
            const double t = i / sampleRate;
            const double hz = 45.0 + 75.0 * std::exp (-t / 0.035);
            phase += twoPi * hz / sampleRate;
            const double s = std::sin (phase) * std::exp (-t / 0.16) * 0.9;
            add (at + i, s, s);
        }
    }

    // Filtered noise plus a decaying 190 Hz tone, with the left channel at 95 % to set it slightly
    // right.
    void snare (int at)
    {
        double previous = 0.0;
        for (int i = 0; i < (int) (0.25 * sampleRate); ++i)
        {
            const double t = i / sampleRate;
            const double white = noise.nextDouble() * 2.0 - 1.0;
            const double bright = white - previous;   // a first difference tilts the noise up
            previous = white;
            const double body = std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.045);
            const double s = (0.35 * bright * std::exp (-t / 0.08) + 0.4 * body) * 0.8;
            add (at + i, s * 0.95, s);
        }
    }

    void hat (int at, double decay, double level)
    {
        double previous = 0.0;
        // A length of five time constants ends the hat where exp(-5) is about 0.7 % of its start;
        // a 0.03 s decay gives 6615 samples.
        for (int i = 0; i < (int) (5.0 * decay * sampleRate); ++i)
        {
            const double t = i / sampleRate;
            const double white = noise.nextDouble() * 2.0 - 1.0;
            const double s = (white - previous) * 0.5 * std::exp (-t / decay) * level;
            previous = white;
            add (at + i, s * 0.7, s);   // a little to the right
        }
    }

    // A sawtooth built from a phase counted in cycles from 0 to 1, through a one-pole lowpass
    // whose coefficient falls from 0.12 to 0.02, so each note starts bright and darkens.
    void bass (int at, int noteLength, int note, double velocity)
    {
        const double hz = midiToHz (note);
        double phase = 0.0, lowpass = 0.0;
        for (int i = 0; i < noteLength; ++i)
        {
            const double t = i / sampleRate;
            phase = std::fmod (phase + hz / sampleRate, 1.0);
            const double saw = 2.0 * phase - 1.0;
            const double cutoff = 0.02 + 0.1 * std::exp (-t / 0.05);   // a plucked filter
            lowpass += (saw - lowpass) * cutoff;
            // The envelope has a 4 ms attack, a 0.3 s decay, and a fade over the final 441 samples
            // (10 ms) so the note ends at zero without a click.
            const double envelope = std::min (1.0, t / 0.004) * std::exp (-t / 0.3)
                                  * std::min (1.0, (noteLength - i) / (0.01 * sampleRate));
            const double s = lowpass * envelope * velocity * 0.55;
            add (at + i, s, s);
        }
    }

    void pad (int at, int padLength, const std::array<int, 3>& triad)
    {
        // Each chord rings 13230 samples past its bar, fading linearly, so it overlaps the next
        // bar's chord. For the last bar that tail wraps into the first.
        const int release = (int) (0.3 * sampleRate);
        for (size_t v = 0; v < triad.size(); ++v)
        {
            const double hz = midiToHz (triad[v]);
            for (int i = 0; i < padLength + release; ++i)
            {
                const double t = i / sampleRate;
                const double envelope = std::min (1.0, t / 0.06)
                                      * (i < padLength ? 1.0 : 1.0 - (double) (i - padLength) / release);
                // Slightly detuned left and right: a wide, soft chord.
                const double l = std::sin (twoPi * hz * 0.998 * t) + 0.25 * std::sin (twoPi * 2.0 * hz * t);
                const double r = std::sin (twoPi * hz * 1.002 * t) + 0.25 * std::sin (twoPi * 2.0 * hz * t);
                // The three voices sum, so the 0.07 gain keeps the pad soft under the drums before
                // normalising.
                add (at + i, 0.07 * envelope * l, 0.07 * envelope * r);
            }
        }
    }

    void normalise (float peak)
    {
        // Starting above zero keeps an all-silent loop from dividing by zero; the gain is then
        // simply large.
        double largest = 1.0e-9;
        for (size_t i = 0; i < left.size(); ++i)
            largest = std::max ({ largest, std::abs (left[i]), std::abs (right[i]) });
        // For example, a mix peaking at 1.4 gets a gain of 0.7 / 1.4 = 0.5.
        const double gain = peak / largest;
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    const int beat;
    const int length;
    std::vector<double> left, right;
    // A fixed seed makes every noise hit the same on each run; snare and hat draw from the same
    // sequence in render order.
    juce::Random noise { 0x6d61726f };   // fixed: the loop is the same on every run
};

int failure (const juce::String& message)
{
    std::fprintf (stderr, "marovane-demo-loop: %s\n", message.toRawUTF8());
    // Exit status 2 is shared by usage errors and write failures.
    return 2;
}

int usageError (const juce::String& message)
{
    return failure (message + " (usage: marovane-demo-loop OUT.wav [--bars N], N 1..64, default 4)");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::String outPath;
    int bars = 4;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (arg == "--bars")
        {
            if (i + 1 >= argc)
                return usageError ("--bars needs a value");
            const auto value = juce::String::fromUTF8 (argv[++i]);
            // Only one or two digits are parsed, so a sign, a fraction or "100" becomes 0 and is
            // rejected just below.
            bars = value.containsOnly ("0123456789") && value.length() <= 2 ? value.getIntValue() : 0;
            if (bars < 1 || bars > 64)
                return usageError ("--bars must be a whole number from 1 to 64");
        }
        else if (arg.startsWith ("-") || outPath.isNotEmpty())
            return usageError ("unexpected argument '" + arg + "'");
        else
            outPath = arg;
    }
    if (outPath.isEmpty())
        return usageError ("missing OUT.wav");

    // A relative OUT.wav is resolved against the current working directory.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    if (! target.getParentDirectory().isDirectory())
        return failure ("cannot write " + target.getFullPathName() + ": its folder does not exist");

    LoopSynth synth (bars);
    synth.render (bars);
    const auto audio = synth.toBuffer();

    // Written to a temporary file first, so a failed run never leaves a broken loop behind.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (! stream->failedToOpen())
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return failure ("cannot write " + target.getFullPathName());
        // The writer now owns the stream. Released only after the writer exists, so if creation
        // fails, the unique_ptr still deletes the stream.
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
            return failure ("cannot write " + target.getFullPathName() + " (is the disk full?)");
    }
    // The finished temporary file replaces the target in one step. On any early return above, the
    // TemporaryFile is deleted with its object.
    if (! temp.overwriteTargetFileWithTemporary())
        return failure ("cannot replace " + target.getFullPathName());
    return 0;
}
