// The fast engine's block: its values worked out once, then every sample through the chain
// chunk by chunk, the output stage after each chunk's chain, the levels matched at the end.
#include "FastEngine.h"
#include "ChainSteps.h"
#include "RingFill.h"

#include <cmath>

//==============================================================================
void marovane::FastEngine::renderBlock (juce::AudioBuffer<float>& buffer)
{
    computeBlockValues();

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

//==============================================================================
void marovane::FastEngine::silenceForgottenFeedbackReads (int half, int frames) noexcept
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
