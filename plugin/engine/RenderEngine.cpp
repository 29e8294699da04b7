// processBlock: take over what the message side handed over, follow the host tempo,
// work out the block's values, render every sample through the chain in chunks, match
// levels, keep the output history. The chain itself is in RenderChain.cpp.
#include "PluginProcessor.h"
#include "RenderScratch.h"
#include "SharedSamples.h"
#include "Strategies.h"
#include "LiteralEngine.h"
#include "RingFill.h"

#include <cmath>

using marovane::ringIndex;

//==============================================================================
void MarovaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    takeOverFromMessageThread();
    followHostTempo();
    takeBlockInputs();

    if (phraseMemory.getNumSamples() <= 0 || feedbackBuffer.getNumSamples() <= 0)
        return;   // not prepared yet: the host's buffer passes untouched

    silenceChannelsTheBlockLeaves (juce::jmin (2, buffer.getNumChannels()), buffer.getNumSamples());
    if (renderLiterally)
    {
        marovane::LiteralEngine (*this).renderBlock (buffer);
        invalidateZeroCrossingCaches();   // the fast readers' scans know nothing of this block
    }
    else
    {
        computeBlockValues();
        renderSamples (buffer);
    }
    publishMemoryPosition();
    snapshotOutput (buffer);
}

void MarovaneAudioProcessor::publishMemoryPosition() noexcept
{
    // The count first: an analysis that takes the position and then the count never finds
    // a count older than the position, so it never takes a forgotten frame for a heard one.
    publishedMemoryWritten.store (memoryWritten, std::memory_order_release);
    publishedMemoryWritePos.store (memoryWritePos, std::memory_order_release);
}

namespace
{
/** While a ring still holds forgotten frames, the frames a block will write in it that the
    block brings no channel for are silenced: so for every channel, what lies below the count
    of frames written is heard. At most one block's frames; nothing once the mark is spent. */
void silenceUnwrittenChannels (juce::AudioBuffer<float>& ring, int writePos, int written, int numChannels, int numSamples)
{
    const int length = ring.getNumSamples();
    if (written >= length || numChannels >= ring.getNumChannels())
        return;
    // Until the writer first goes round it stands at `written`: the frames run up to the end.
    const int frames = juce::jmin (numSamples, length - written);
    for (int ch = numChannels; ch < ring.getNumChannels(); ++ch)
        marovane::clearShared (ring.getWritePointer (ch) + writePos, frames);
}
} // namespace

void MarovaneAudioProcessor::silenceForgottenFeedbackReads (int half, int frames) noexcept
{
    // Frame j reads `half` behind its writer, before it writes. Once `half` frames (or the
    // whole line) were written since the reset, no read finds a forgotten frame; until then
    // the forgotten frames a read finds are silenced before the chunk. None of them is
    // written by an earlier frame of the chunk, nor read by one as a heard frame.
    const int length = feedbackBuffer.getNumSamples();
    const int reach = juce::jmin (length, half);
    for (int j = 0; j < frames && feedbackWritten + j < reach; ++j)
    {
        const int index = marovane::ringIndex (feedbackWritePos + j - half, length);
        if (marovane::isForgotten (index, feedbackWritten + j, length))
            for (int ch = 0; ch < feedbackBuffer.getNumChannels(); ++ch)
                feedbackBuffer.setSample (ch, index, 0.0f);
    }
}

void MarovaneAudioProcessor::silenceChannelsTheBlockLeaves (int numChannels, int numSamples) noexcept
{
    silenceUnwrittenChannels (phraseMemory, memoryWritePos, memoryWritten, numChannels, numSamples);
    silenceUnwrittenChannels (feedbackBuffer, feedbackWritePos, feedbackWritten, numChannels, numSamples);
    silenceUnwrittenChannels (outputHistory, outputHistoryWritePos.load (std::memory_order_relaxed),
                              outputHistoryWritten.load (std::memory_order_relaxed), numChannels, numSamples);
}

void MarovaneAudioProcessor::takeOverFromMessageThread()
{
    if (! handOver.tryLock())
        return;   // a writer is mid-change: play this block as before, take it over next block

    const auto requests = std::exchange (pendingRequests, PendingRequests {});
    if (requests.clearAll)
        applyClearOnAudioThread();
    if (requests.resetLevelGain)
        levelGain = levelTarget = 1.0f;
    if (requests.resetLevelTarget)
        levelTarget = 1.0f;
    if (requests.startSwitchFade)
        startSwitchFade();

    if (recipePending.exchange (false))
    {
        currentRecipe = pendingRecipe;
        applyRecipeSwitch();
    }

    inputs.recipe = currentRecipe;
    inputs.engaged = engaged.load();
    handOver.unlock();
}

void MarovaneAudioProcessor::takeBlockInputs() noexcept
{
    inputs.wild = juce::jlimit (0.0f, 1.0f, wildAmount.load (std::memory_order_relaxed));
    inputs.rhythmicSource = rhythmicSource.load (std::memory_order_relaxed);
    inputs.keyConfidence = keyConfidence.load (std::memory_order_relaxed);
    inputs.tempoBpm = tempoBpm.load (std::memory_order_relaxed);
}

/** The output crossfades over 120 ms from what it played to what follows. */
void MarovaneAudioProcessor::startSwitchFade()
{
    switchFadeRemaining = switchFadeLength;
    for (int c = 0; c < 2; ++c)
        switchFrom[c] = outputSmooth[c];
}

void MarovaneAudioProcessor::applyRecipeSwitch()
{
    startSwitchFade();
    for (int c = 0; c < 2; ++c)
    {
        sliceState[c] = SliceState {};
        wetSmooth[c] = ageTone[c] = outputSmooth[c];
        ageEnvelope[c] = gapGain[c] = 1.0f;
        cloudTone[c] = shimmerTone[c] = 0.0f;
        memoryTone[c] = outputSmooth[c];
    }

    // A clean feedback line: a mark, not a loop over eight seconds (RingFill.h).
    feedbackWritePos = feedbackWritten = 0;

    fastInputLevel = slowInputLevel = juce::jmax (0.01f, inputLevel);
    fastOutputLevel = slowOutputLevel = juce::jmax (0.01f, outputLevel);
}

void MarovaneAudioProcessor::applyClearOnAudioThread()
{
    // Every ring forgets by its mark alone (RingFill.h): its writer back at index 0 and
    // nothing written since. The counts go out before the positions, as at every block.
    memoryWritePos = feedbackWritePos = beatPhase = barPhase = 0;
    memoryWritten = feedbackWritten = 0;
    publishMemoryPosition();
    outputHistoryWritten.store (0, std::memory_order_release);
    outputHistoryWritePos.store (0, std::memory_order_release);
    invalidateZeroCrossingCaches();
    resetRenderStateToDefaults();
}

void MarovaneAudioProcessor::resetRenderStateToDefaults()
{
    inputLevel = outputLevel = 0.05f;
    fastInputLevel = slowInputLevel = fastOutputLevel = slowOutputLevel = 0.05f;
    levelGain = levelTarget = 1.0f;
    for (int c = 0; c < 2; ++c)
    {
        gapGain[c] = ageEnvelope[c] = 1.0f;
        cloudTone[c] = shimmerTone[c] = outputSmooth[c] = switchFrom[c] = 0.0f;
        slewState[c] = memoryTone[c] = wetSmooth[c] = ageTone[c] = 0.0f;
        sliceState[c] = SliceState {};
    }
    switchFadeRemaining = 0;
}

void MarovaneAudioProcessor::followHostTempo()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;

    const auto position = host->getPosition();
    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue() || ! std::isfinite (*bpm))   // a host's NaN tempo keeps the last one
        return;

    const double clamped = juce::jlimit (40.0, 240.0, *bpm);
    tempoBpm.store (clamped, std::memory_order_relaxed);
    displayBpm.store (clamped, std::memory_order_relaxed);
}

void MarovaneAudioProcessor::computeBlockValues()
{
    block.beatSamples = juce::jmax (64, (int) (sampleRate * 60.0 / inputs.tempoBpm));
    block.barSamples = 4 * block.beatSamples;
    block.sliceSamples = juce::jmax (32, block.barSamples / juce::jmax (1, inputs.recipe.sliceDiv));

    const float w = inputs.wild;
    block.wild = w;
    block.voiceWild = (inputs.rhythmicSource && w > 0.78f)
                          ? 0.78f + (w - 0.78f) * 0.18f
                          : w;
    computeStrategyConstants();
}

//==============================================================================
MarovaneAudioProcessor::ChainSettings MarovaneAudioProcessor::chainSettingsForBlock() const
{
    const Recipe& recipe = inputs.recipe;
    const float w = block.wild;
    const bool rhythmic = inputs.rhythmicSource;

    ChainSettings settings;
    settings.shimmerOn = recipe.shimmer && inputs.keyConfidence > 0.25f;
    settings.fractureInChain = (block.strategiesInChain & strategyBit (fracture)) != 0;
    settings.fractureBlend = 0.22f * w + 0.3f;
    settings.cloudMix = 0.18f * w + 0.12f;
    settings.shimmerMix = 0.12f * w + 0.06f;
    settings.outputK = w <= 0.85f ? 0.60f : 0.35f;
    settings.k2 = rhythmic ? 0.28f : 0.40f;
    settings.k3 = rhythmic ? 0.14f : 0.24f;
    const float feedbackLimit = recipe.count <= 1 ? 0.24f : (recipe.count == 2 ? 0.19f : 0.13f);
    settings.feedbackGain = juce::jlimit (0.0f, feedbackLimit, 0.18f * recipe.feedback);
    settings.drive = 1.0f + 0.35f * juce::jlimit (0.0f, 1.0f, recipe.mix);
    settings.driveNorm = std::tanh (settings.drive);
    settings.wetGain = juce::jlimit (0.82f, 1.36f, levelGain);
    return settings;
}

void MarovaneAudioProcessor::renderSamples (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    // The memory and all per-channel state are stereo; the accepted layouts are too.
    // Any further channel a host might pass is silenced rather than left as it came.
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    for (int ch = numChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    float* samples[2] = { numChannels > 0 ? buffer.getWritePointer (0) : nullptr,
                          numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    const auto settings = chainSettingsForBlock();
    double inputEnergy = 0.0, outputEnergy = 0.0;

    // In chunks: first the chain for every frame of the chunk, then the saturation and output
    // curves. Those curves never feed back into the chain, so their libm calls run back to
    // back, independent of each other, instead of waiting on the chain sample by sample.
    // The energies are summed in one running total each, in frame order, as one by one.
    const int memoryLength = phraseMemory.getNumSamples();
    for (int start = 0, frames = 0; start < numSamples; start += frames)
    {
        // A chunk ends where the memory's writer first goes round after a clear: within a
        // chunk, the memory either holds forgotten frames or it does not.
        frames = juce::jmin (renderChunkFrames, numSamples - start);
        if (memoryHoldsForgotten())
            frames = juce::jmin (frames, memoryLength - memoryWritten);

        const bool voicesAhead = readVoicesAhead (numChannels, frames, inputs.recipe.cloud, settings.shimmerOn);
        inputEnergy = renderChain (samples, numChannels, start, frames, settings, voicesAhead, inputEnergy);
        if (inputs.engaged)   // the saturated wet signal is heard only when engaged
            saturateChunk (numChannels, frames, settings);
        outputEnergy = shapeOutput (samples, numChannels, start, frames, settings, outputEnergy);

        memoryWritten = marovane::writtenAfter (memoryWritten, frames, memoryLength);
        feedbackWritten = marovane::writtenAfter (feedbackWritten, frames, feedbackBuffer.getNumSamples());
    }

    matchLevels (inputEnergy, outputEnergy, buffer.getNumChannels(), numSamples);
}

void MarovaneAudioProcessor::snapshotOutput (const juce::AudioBuffer<float>& buffer)
{
    const int length = outputHistory.getNumSamples();
    const int numSamples = buffer.getNumSamples();
    if (length <= 0 || numSamples <= 0)
        return;

    int pos = outputHistoryWritePos.load (std::memory_order_relaxed);
    if (pos < 0 || pos >= length)
        pos = ringIndex (pos, length);

    // The block lands in at most a few runs up to the ring's end, then from its start.
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    for (int done = 0; done < numSamples;)
    {
        const int run = juce::jmin (numSamples - done, length - pos);
        for (int ch = 0; ch < numChannels; ++ch)
            marovane::copyShared (outputHistory.getWritePointer (ch) + pos, buffer.getReadPointer (ch) + done, run);
        done += run;
        pos = pos + run == length ? 0 : pos + run;
    }
    // The count before the position: a capture that takes the position and then the count
    // never finds a count older than the position.
    outputHistoryWritten.store (marovane::writtenAfter (outputHistoryWritten.load (std::memory_order_relaxed), numSamples, length),
                                std::memory_order_release);
    outputHistoryWritePos.store (pos, std::memory_order_release);
}

//==============================================================================
// Sized and worked out in prepareToPlay, from the sample rate.
void MarovaneAudioProcessor::computeRateCoefficients()
{
    const double sr = sampleRate;
    rate.chainSmoothing = 1.0 - std::exp (-1.0 / juce::jmax (1.0, 0.0015 * sr));
    rate.ageEnvelopeCoeff = 1.0 - std::exp (-1.0 / juce::jmax (1.0, 0.018 * sr));
    rate.ageToneCoeff = 1.0 - std::exp (-1.0 / juce::jmax (1.0, 0.0025 * sr));
    for (int ch = 0; ch < 2; ++ch)
    {
        rate.cloudDelay1[ch] = juce::jmax (1, (int) ((0.173 + 0.041 * ch) * sr));
        rate.cloudDelay2[ch] = juce::jmax (1, (int) ((0.311 + 0.037 * ch) * sr));
    }
    rate.cloudFade = juce::jmax (32, (int) (0.025 * sr));
    rate.shimmerDelay = juce::jmax (1, (int) (0.071 * sr));
    rate.shimmerFade = juce::jmax (32, (int) (0.018 * sr));
    rate.ghostFade = juce::jmax (64, (int) (0.012 * sr));
    rate.memoryFade = juce::jmax (96, (int) (0.018 * sr));
    rate.zeroCrossingRadius = juce::jmax (4, (int) (sr * 0.004));
}

void MarovaneAudioProcessor::prepareRenderCaches (int samplesPerBlock)
{
    const int readerFadeLengths[8] = { 16, rate.cloudFade, rate.cloudFade, rate.cloudFade,
                                       rate.shimmerFade, rate.ghostFade, rate.ghostFade, rate.memoryFade };
    for (int voice = 0; voice < 8; ++voice)
        scratch.fades.readers[voice].prepare (juce::jmax (16, readerFadeLengths[voice]));
    scratch.fades.recipeSwitch.prepare (switchFadeLength);
    // DRIFT's positions run up to the longest bar (40 bpm) plus a block; longer blocks
    // than announced simply compute the rest.
    scratch.remembered.driftDelays.prepare ((int) juce::jmin (6.0 * sampleRate + 2.0 * juce::jmax (4096, samplesPerBlock),
                                                               (double) (1 << 21)));
    invalidateZeroCrossingCaches();
}
