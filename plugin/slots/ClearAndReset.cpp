// CLEAR MEMORY: forget everything heard and made. The rings and the render state belong
// to the audio thread, so the clear is handed to it and carried out at its next block;
// everything the message side owns is reset here.
#include "PluginProcessor.h"

void MarovaneAudioProcessor::clearMemoryAndReset (bool clearSlots)
{
    const juce::String adaptive ("ADAPTIVE");   // built here so the guard only copies
    requestClear ([&]
    {
        keptActive = false;
        presetName = adaptive;
    });

    // Back to what the analysis starts with; the key hold stays, so the first analysis
    // after the clear is still measured against the key heard before it.
    recentRms = 0.1f;
    recentPeak = 0.1f;
    onsetDensity = 0.2f;
    relativeFlux = 0.5f;
    stereoWidth = 0.2f;
    fluxLevel = 0.2f;
    repetition = 0.2f;
    sparseness = 0.2f;
    keyConfidence.store (0.0f);
    keyRoot = 0;
    keyMinor = true;
    rhythmicSource.store (false);
    sustainedSource = false;

    if (clearSlots)
    {
        const juce::ScopedLock lock (slotLock);
        for (auto& slot : slots)
        {
            slot.audio = juce::AudioBuffer<float>();
            slot.recipe = Recipe();
            slot.filled = false;
        }
    }

    setStatus ("CLEARED - LISTENING FOR NEW SOURCE");
}

bool MarovaneAudioProcessor::isClearPending() const
{
    HandOverGuard::ScopedLock lock (handOver);
    return pendingRequests.clearAll;
}
