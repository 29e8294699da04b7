#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>

MarovaneAudioProcessor::MarovaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    computeRateCoefficients();
}

MarovaneAudioProcessor::~MarovaneAudioProcessor() = default;

bool MarovaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() && layouts.getMainInputChannelSet() == output;
}

static void sizeRing (juce::AudioBuffer<float>& ring, int samplesPerChannel)
{
    // Keeps the allocation when the size is unchanged; the ring is cleared either way.
    ring.setSize (2, samplesPerChannel, false, false, true);
    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (ring.getWritePointer (ch), ring.getNumSamples());
}

/** A host's rate as the rings can be sized from it: a rate that is not a positive number
    counts as 0 (one-sample rings), and one beyond any real interface is held at 768 kHz so
    the 64-second memory stays a sane allocation and its length an int. */
static double usableSampleRate (double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return 0.0;
    return juce::jmin (rate, 768000.0);
}

void MarovaneAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = usableSampleRate (newSampleRate);
    sizeRing (phraseMemory, juce::jmax (1, (int) sampleRate * 64));
    sizeRing (feedbackBuffer, juce::jmax (1, (int) sampleRate * 8));
    sizeRing (outputHistory, juce::jmax (1, (int) (sampleRate * 8.0)));

    // The rings were just written with silence, so none holds a forgotten frame.
    memoryWritePos = 0;
    memoryWritten = phraseMemory.getNumSamples();
    publishedMemoryWritten = memoryWritten;
    publishedMemoryWritePos = 0;
    feedbackWritePos = 0;
    feedbackWritten = feedbackBuffer.getNumSamples();
    outputHistoryWritten = outputHistory.getNumSamples();
    outputHistoryWritePos = 0;
    beatPhase = 0;
    barPhase = 0;

    inputLevel = outputLevel = 0.05f;
    levelGain = levelTarget = 1.0f;

    switchFadeLength = juce::jmax (128, (int) (sampleRate * 0.12));
    switchFadeRemaining = 0;

    computeRateCoefficients();
    prepareRenderCaches (samplesPerBlock);

    {
        // A recipe generated but not yet taken over is dropped; currentRecipe stays.
        HandOverGuard::ScopedLock lock (handOver);
        recipePending = false;
        inputs.recipe = currentRecipe;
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
