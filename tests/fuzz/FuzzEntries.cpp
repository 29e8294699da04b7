#include "FuzzEntries.h"

#include "PluginProcessor.h"
#include "WavFiles.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace marovane::fuzz
{
namespace
{
using Recipe = MarovaneAudioProcessor::Recipe;

std::string describe (const Recipe& r)
{
    return juce::String::formatted ("{seed %u, %d %d %d, count %d, mix %g, intensity %g, feedback %g, sliceDiv %d, rotation %d, %d%d%d}",
                                    r.seed, r.primary, r.secondary, r.tertiary, r.count, (double) r.mix,
                                    (double) r.intensity, (double) r.feedback, r.sliceDiv, r.rotation,
                                    (int) r.cloud, (int) r.shimmer, (int) r.fluke)
        .toStdString();
}

/** The rate the processors play at: low, so each input costs little, and a real one. */
constexpr double fuzzRate = 8000.0;

/** The fastest tempo the engine follows: the shortest bar, 4 beats of 2000 frames here. */
constexpr double fuzzTempo = 240.0;

/** Past the 120 ms switch crossfade and one whole bar after it, so every slice of the bar
    (and with it the fuzzed sliceDiv and rotation) reaches the wet output. */
constexpr int framesToPlay = (int) (0.12 * fuzzRate) + (int) (4 * 60.0 / fuzzTempo * fuzzRate) + 256;

struct FastPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (fuzzTempo);
        return info;
    }
};

/** Plays a tone through the engaged effect and checks everything a loaded recipe could
    break. The output's final limit is tested on its own; here it must stay finite. */
std::string playAndCheck (MarovaneAudioProcessor& p)
{
    if (! p.isEngaged())
        return "the effect is not engaged, so the fuzzed recipe would never be heard";

    FastPlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int frame = 0; frame < framesToPlay; frame += buffer.getNumSamples())
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.7f * (float) std::sin (0.05 * (frame + i) + ch));

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (const float o = buffer.getSample (ch, i); ! std::isfinite (o))
                {
                    p.setPlayHead (nullptr);
                    return "output sample " + std::to_string (frame + i) + " is " + std::to_string (o);
                }
    }
    p.setPlayHead (nullptr);

    const auto r = p.getCurrentRecipe();
    const auto inRange = [] (int index) { return index >= 0 && index < MarovaneAudioProcessor::numStrategies; };
    if (! (inRange (r.primary) && inRange (r.secondary) && inRange (r.tertiary) && r.count >= 1 && r.count <= 3
           && std::isfinite (r.mix) && std::isfinite (r.intensity) && std::isfinite (r.feedback)))
        return "the loaded recipe cannot be played: " + describe (r);

    const float wild = p.wildAmount.load();
    if (! (wild >= 0.0f && wild <= 1.0f))
        return "the wild amount is " + std::to_string (wild);

    if (p.getChainDescription().isEmpty() || p.getStatus().isEmpty())
        return "the chain or the status has no text";
    return {};
}

/** What the host saves now must restore as the same recipe and wild amount. */
std::string stateRoundTrips (MarovaneAudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    MarovaneAudioProcessor fresh;
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    const auto before = p.getCurrentRecipe(), after = fresh.getCurrentRecipe();
    if (! (before == after))
        return "a saved state restores " + describe (after) + " instead of " + describe (before);
    if (fresh.wildAmount.load() != p.wildAmount.load())
        return "a saved state restores the wild amount " + std::to_string (fresh.wildAmount.load()) + " instead of "
             + std::to_string (p.wildAmount.load());
    return {};
}
} // namespace

std::string replayStateBlob (const uint8_t* data, size_t size)
{
    MarovaneAudioProcessor p;
    // As a host does it: the saved state first, then prepareToPlay, then audio.
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    p.prepareToPlay (fuzzRate, 512);

    // A restore does not engage; engaged with the restored recipe itself (as a recall would
    // be), the fuzzed values are what the wet path plays.
    MarovaneAudioProcessor::EngineRequests engage;
    engage.engage = true;
    p.publishRecipe (p.getCurrentRecipe(), engage);

    if (auto problem = playAndCheck (p); ! problem.empty())
        return problem;
    return stateRoundTrips (p);
}

std::string replayPresetDocument (const uint8_t* data, size_t size)
{
    MarovaneAudioProcessor p;
    p.prepareToPlay (fuzzRate, 512);

    const auto file = p.getPresetFolder().getChildFile ("Fuzzed.marovane");
    if (! file.replaceWithData (data, size))
        return "cannot write the preset file " + file.getFullPathName().toStdString();

    const bool loaded = p.loadUserPreset ("Fuzzed");
    if (loaded != p.isEngaged())
        return "a load that returned " + std::string (loaded ? "true" : "false") + " left the effect "
             + (p.isEngaged() ? "engaged" : "disengaged");
    if (! loaded)
        return stateRoundTrips (p);   // a refused file changes nothing there is to play
    if (auto problem = playAndCheck (p); ! problem.empty())
        return problem;
    return stateRoundTrips (p);
}

std::string replayWavFile (const uint8_t* data, size_t size, const juce::File& scratch)
{
    const auto file = scratch.getChildFile ("fuzzed.wav");
    if (! file.replaceWithData (data, size))
        return "cannot write the scratch file " + file.getFullPathName().toStdString();

    render::InputWav wav;
    const auto opened = wav.open (file);
    if (opened.failed())
        return opened.getErrorMessage().isEmpty() ? "a refused file gets no message" : std::string();

    const auto frames = wav.getNumFrames();
    if (frames < 0 || frames > (juce::int64) size)
        return "the reader claims " + std::to_string (frames) + " frames in a file of " + std::to_string (size) + " bytes";

    const auto description = wav.describe();
    const bool floats = description.contains (" float");

    constexpr int blockSize = 256;
    constexpr float untouched = 7.0f;   // no sample can read as this
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (juce::int64 start = 0; start < frames + blockSize; start += blockSize)   // one block past the end
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), untouched, blockSize);
        wav.read (buffer, start, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = buffer.getSample (ch, i);
                const auto at = " at frame " + std::to_string (start + i) + " of " + std::to_string (frames);
                if (start + i >= frames && v != 0.0f)
                    return "a frame past the end reads as " + std::to_string (v) + at;
                if (start + i < frames && ! floats && ! (std::abs (v) <= 1.0f))
                    return "an integer sample reads as " + std::to_string (v) + at + " (" + description.toStdString() + ")";
            }
    }
    return {};
}

//==============================================================================
juce::File setUpFuzzingProcess()
{
    static juce::ScopedJuceInitialiser_GUI juceStartUp;

    static juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("marovane-fuzz", {}, false);
    folder.getChildFile ("tmp").createDirectory();
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TMPDIR", folder.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { folder.deleteRecursively(); });
    return folder;
}

void abortOnProblem (const std::string& problem)
{
    if (problem.empty())
        return;
    std::fprintf (stderr, "\n==== PROBLEM: %s\n", problem.c_str());
    std::abort();
}
} // namespace marovane::fuzz
