// Memory slots A-D: freeze the last eight seconds of processed output with the recipe
// that made them, and bring that recipe back later.
#include "PluginProcessor.h"
#include "engine/FastEngine.h"
#include "engine/RingFill.h"
#include "engine/SharedSamples.h"

namespace
{
constexpr int numSlots = 4;
constexpr int numPeakBins = 48;

bool isSlotIndex (int slot) { return slot >= 0 && slot < numSlots; }
} // namespace

bool MarovaneAudioProcessor::captureSlot (int slot)
{
    if (! isSlotIndex (slot) || render->outputHistory.getNumSamples() <= 0)
        return false;

    // A clear the audio thread has not carried out yet already forgot the history.
    const bool historyCleared = isClearPending();

    const juce::ScopedLock lock (slotLock);
    auto& target = slots[(size_t) slot];
    const int length = render->outputHistory.getNumSamples();
    if (target.audio.getNumChannels() != 2 || target.audio.getNumSamples() != length)
        target.audio.setSize (2, length, false, false, false);

    // Oldest sample first: the ring is read from the audio thread's next write position on.
    // The position before the count of frames written since the last clear: the count is
    // then never older than the position, and what the clear forgot reads as silence.
    const int start = render->outputHistoryWritePos.load (std::memory_order_acquire);
    const int written = render->outputHistoryWritten.load (std::memory_order_acquire);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* history = render->outputHistory.getReadPointer (juce::jmin (ch, render->outputHistory.getNumChannels() - 1));
        float* destination = target.audio.getWritePointer (ch);
        for (int k = 0; k < length; ++k)
        {
            const int index = marovane::ringIndex (start + k, length);
            destination[k] = historyCleared || marovane::isForgotten (index, written, length)
                                 ? 0.0f
                                 : marovane::loadShared (history + index);
        }
    }

    target.recipe = getCurrentRecipe();
    target.filled = true;
    return true;
}

bool MarovaneAudioProcessor::recallSlot (int slot)
{
    if (! isSlotIndex (slot))
        return false;

    const juce::ScopedLock lock (slotLock);
    const auto& source = slots[(size_t) slot];
    if (! source.filled)
        return false;

    replaceCurrentRecipe (source.recipe, true);
    setStatusForRecipe();   // statusLock inside slotLock: the one permitted order
    return true;
}

bool MarovaneAudioProcessor::slotFilled (int slot) const
{
    if (! isSlotIndex (slot))
        return false;

    const juce::ScopedLock lock (slotLock);
    return slots[(size_t) slot].filled;
}

float MarovaneAudioProcessor::getSlotWavePeak (int slot, int bin) const
{
    if (! isSlotIndex (slot) || bin < 0 || bin >= numPeakBins)
        return 0.0f;

    const juce::ScopedLock lock (slotLock);
    const auto& source = slots[(size_t) slot];
    const int length = source.audio.getNumSamples();
    if (! source.filled || length < 1)
        return 0.0f;

    // 64-bit: bin x length overflows int for long captures at high sample rates.
    const auto start = (int) ((juce::int64) bin * length / numPeakBins);
    const auto end = (int) ((juce::int64) (bin + 1) * length / numPeakBins);
    if (end - start < 1)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, source.audio.getMagnitude (start, end - start));
}
