/*
 * Builds the processor with one stereo input bus and one stereo output bus and the fast engine as
 * its render state. prepareToPlay prepares that engine at a clamped host rate, then seeds the
 * engine's recipe input from currentRecipe and drops any pending recipe. Each recipe getter takes
 * handOver for its copy, so it never returns a half-written recipe. The analysis snapshot is read
 * field by field without the guard, loading only its two atomics, and gives the values the
 * message-side analysis last wrote.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "engine/FastEngine.h"

#include <cmath>

MarovaneAudioProcessor::MarovaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      render (std::make_unique<marovane::FastEngine>())
{
}

MarovaneAudioProcessor::~MarovaneAudioProcessor() = default;

bool MarovaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // Only stereo in to stereo out is accepted: a mono or surround output, or an input layout that
    // differs from the output, is refused.
    return output == juce::AudioChannelSet::stereo() && layouts.getMainInputChannelSet() == output;
}

/** A host's rate as the rings can be sized from it: a rate that is not a positive number
    counts as 0 (one-sample rings), and one beyond any real interface is held at 768 kHz so
    the 64-second memory stays a sane allocation and its length an int. */
static double usableSampleRate (double rate)
{
    // NaN, infinity, zero and negative rates all give 0. For example, 48000 passes unchanged and
    // 10,000,000 becomes 768000.
    if (! std::isfinite (rate) || rate <= 0.0)
        return 0.0;
    return juce::jmin (rate, 768000.0);
}

void MarovaneAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = usableSampleRate (newSampleRate);
    // Given the clamped rate, so the engine never sizes its rings from a NaN or an absurdly large
    // rate.
    render->prepare (sampleRate, samplesPerBlock);

    {
        // A recipe generated but not yet taken over is dropped; currentRecipe stays.
        HandOverGuard::ScopedLock lock (handOver);
        // The flag and the engine's recipe input change in one guarded step, so a publish on
        // another thread cannot fall between them.
        recipePending = false;
        render->inputs.recipe = currentRecipe;
    }
}

void MarovaneAudioProcessor::releaseResources() {}

juce::AudioProcessorEditor* MarovaneAudioProcessor::createEditor()
{
    return new MarovaneAudioProcessorEditor (*this);
}

//==============================================================================
MarovaneAudioProcessor::Recipe MarovaneAudioProcessor::getCurrentRecipe() const
{
    HandOverGuard::ScopedLock lock (handOver);
    return currentRecipe;
}

MarovaneAudioProcessor::Recipe MarovaneAudioProcessor::getPreviousRecipe() const
{
    HandOverGuard::ScopedLock lock (handOver);
    return previousRecipe;
}

MarovaneAudioProcessor::Recipe MarovaneAudioProcessor::getKeptRecipe() const
{
    HandOverGuard::ScopedLock lock (handOver);
    return keptRecipe;
}

bool MarovaneAudioProcessor::isKeptActive() const
{
    HandOverGuard::ScopedLock lock (handOver);
    return keptActive;
}

juce::String MarovaneAudioProcessor::getPresetName() const
{
    HandOverGuard::ScopedLock lock (handOver);
    return presetName;
}

uint32_t MarovaneAudioProcessor::getHandedOverSeed() const
{
    HandOverGuard::ScopedLock lock (handOver);
    // Reads pendingRecipe rather than currentRecipe: publish, replace and clear each write
    // pendingRecipe, so it holds the last recipe handed over whether or not the audio thread has
    // taken it yet.
    return pendingRecipe.seed;
}

MarovaneAudioProcessor::AnalysisResults MarovaneAudioProcessor::getAnalysisResults() const
{
    AnalysisResults results;
    results.recentRms = recentRms;
    results.recentPeak = recentPeak;
    results.onsetDensity = onsetDensity;
    results.relativeFlux = relativeFlux;
    results.stereoWidth = stereoWidth;
    results.fluxLevel = fluxLevel;
    results.repetition = repetition;
    results.sparseness = sparseness;
    // Only this and keyConfidence are atomics, because the audio thread reads them; the other
    // fields are plain members the message thread writes.
    results.rhythmicSource = rhythmicSource.load();
    results.sustainedSource = sustainedSource;
    results.keyRoot = keyRoot;
    results.keyMinor = keyMinor;
    results.keyConfidence = keyConfidence.load();
    return results;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarovaneAudioProcessor();
}
