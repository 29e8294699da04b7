// The render state's own steps: sized at prepare, started afresh at a clear and a switch,
// published for the analysis and captures. None of them renders a sample.
#include "RenderState.h"
#include "RingFill.h"
#include "SharedSamples.h"

#include <cmath>
#include <limits>



marovane::RateCoefficients marovane::RateCoefficients::at (double sr) noexcept
{
    RateCoefficients rate;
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
    rate.switchFadeLength = juce::jmax (128, (int) (sr * 0.12));
    return rate;
}

MarovaneAudioProcessor::RenderState::RenderState() noexcept : rate (marovane::RateCoefficients::at (inputs.sampleRate)) {}

namespace
{
void sizeRing (juce::AudioBuffer<float>& ring, int samplesPerChannel)
{
    // Keeps the allocation when the size is unchanged; the ring is cleared either way.
    ring.setSize (2, samplesPerChannel, false, false, true);
    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (ring.getWritePointer (ch), ring.getNumSamples());
}
} // namespace

void MarovaneAudioProcessor::RenderState::prepare (double sampleRate, int samplesPerBlock)
{
    inputs.sampleRate = sampleRate;
    rate = marovane::RateCoefficients::at (sampleRate);

    sizeRing (phraseMemory, juce::jmax (1, (int) sampleRate * 64));
    sizeRing (feedbackBuffer, juce::jmax (1, (int) sampleRate * 8));
    sizeRing (outputHistory, juce::jmax (1, (int) (sampleRate * 8.0)));

    // The rings were just written with silence, so none holds a forgotten frame.
    marks() = marovane::RingMarks::overSilence (phraseMemory.getNumSamples(), feedbackBuffer.getNumSamples());
    publishMemoryPosition();
    outputHistoryWritten = outputHistory.getNumSamples();
    outputHistoryWritePos = 0;

    levels() = {};
    tones() = {};
    output() = {};

    const int readerFadeLengths[8] = { 16, rate.cloudFade, rate.cloudFade, rate.cloudFade,
                                       rate.shimmerFade, rate.ghostFade, rate.ghostFade, rate.memoryFade };
    for (int voice = 0; voice < 8; ++voice)
        scratch.fades.readers[voice].prepare (juce::jmax (16, readerFadeLengths[voice]));
    scratch.fades.recipeSwitch.prepare (rate.switchFadeLength);
    // DRIFT's positions run up to the longest bar (40 bpm) plus a block; longer blocks
    // than announced simply compute the rest.
    scratch.remembered.driftDelays.prepare ((int) juce::jmin (6.0 * sampleRate + 2.0 * juce::jmax (4096, samplesPerBlock),
                                                               (double) (1 << 21)));
    invalidateZeroCrossingCaches();
}

void MarovaneAudioProcessor::RenderState::forgetEverything() noexcept
{
    // Every ring forgets by its mark alone (RingFill.h): its writer back at index 0 and
    // nothing written since. The counts go out before the positions, as at every block.
    marks() = {};
    publishMemoryPosition();
    outputHistoryWritten.store (0, std::memory_order_release);
    outputHistoryWritePos.store (0, std::memory_order_release);
    invalidateZeroCrossingCaches();

    levels() = {};
    tones() = {};
    output() = {};
}

void MarovaneAudioProcessor::RenderState::startSwitchFade() noexcept
{
    switchFadeRemaining = rate.switchFadeLength;
    for (int c = 0; c < 2; ++c)
        switchFrom[c] = outputSmooth[c];
}

void MarovaneAudioProcessor::RenderState::switchRecipe() noexcept
{
    startSwitchFade();
    tones() = marovane::ChainTones::startingFrom (outputSmooth);
    // A clean feedback line: a mark, not a loop over eight seconds (RingFill.h).
    feedbackWritePos = feedbackWritten = 0;
    levels().restartFromBlockLevels();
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

void MarovaneAudioProcessor::RenderState::silenceChannelsTheBlockLeaves (int numChannels, int numSamples) noexcept
{
    silenceUnwrittenChannels (phraseMemory, memoryWritePos, memoryWritten, numChannels, numSamples);
    silenceUnwrittenChannels (feedbackBuffer, feedbackWritePos, feedbackWritten, numChannels, numSamples);
    silenceUnwrittenChannels (outputHistory, outputHistoryWritePos.load (std::memory_order_relaxed),
                              outputHistoryWritten.load (std::memory_order_relaxed), numChannels, numSamples);
}

void MarovaneAudioProcessor::RenderState::publishMemoryPosition() noexcept
{
    // The count first: an analysis that takes the position and then the count never finds
    // a count older than the position, so it never takes a forgotten frame for a heard one.
    publishedMemoryWritten.store (memoryWritten, std::memory_order_release);
    publishedMemoryWritePos.store (memoryWritePos, std::memory_order_release);
}

void MarovaneAudioProcessor::RenderState::keepOutputHistory (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int length = outputHistory.getNumSamples();
    const int numSamples = buffer.getNumSamples();
    if (length <= 0 || numSamples <= 0)
        return;

    int pos = outputHistoryWritePos.load (std::memory_order_relaxed);
    if (pos < 0 || pos >= length)
        pos = marovane::ringIndex (pos, length);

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

long long MarovaneAudioProcessor::RenderState::heardDepth() const noexcept
{
    return memoryHoldsForgotten() ? (long long) memoryWritePos : std::numeric_limits<long long>::max();
}

void MarovaneAudioProcessor::RenderState::invalidateZeroCrossingCaches() noexcept
{
    for (auto& voice : scratch.zeroCrossings)
        for (auto& cache : voice)
            cache.valid = false;
}
