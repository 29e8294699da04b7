// The performance actions (MAKE IT HAPPEN, AGAIN, KEEP, UNDO), the status line and the
// three description texts the editor polls.
#include "PluginProcessor.h"

namespace
{
const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** A recipe read from a document may carry any index; the names never read past the table. */
const char* strategyName (int index)
{
    return MarovaneAudioProcessor::NAMES[juce::jlimit (0, MarovaneAudioProcessor::numStrategies - 1, index)];
}

/** The fresh start of MAKE IT HAPPEN and AGAIN: the audio thread's recipe switch clears
    the feedback line and restarts the crossfade; these reset the make-up gain and engage
    the effect in the same hand-over step. */
MarovaneAudioProcessor::EngineRequests freshStart()
{
    MarovaneAudioProcessor::EngineRequests requests;
    requests.resetLevelGain = true;
    requests.resetLevelTarget = true;
    requests.engage = true;
    return requests;
}

unsigned int seedFromClock()
{
    return (unsigned int) (uint32_t) juce::Time::getHighResolutionTicks();
}
} // namespace

void MarovaneAudioProcessor::trigger()
{
    triggerWithSeed (seedFromClock());
}

void MarovaneAudioProcessor::triggerWithSeed (uint32_t seed)
{
    const juce::String adaptive ("ADAPTIVE");   // built here so the guard only copies
    updateMessageSide ([&] { presetName = adaptive; });

    makeAndPublishRecipe (seed, false, freshStart());
    setStatus ("NEW ACCIDENT READY");
}

void MarovaneAudioProcessor::again()
{
    const bool directionKept = getKeptRecipe().seed != 1;
    makeAndPublishRecipe (seedFromClock(), directionKept, freshStart());
    setStatus (directionKept ? "EVOLVING KEPT IDEA" : "NEW VARIATION READY");
}

void MarovaneAudioProcessor::keep()
{
    updateMessageSide ([this]
    {
        keptRecipe = currentRecipe;   // what plays now; a recipe still pending is not kept
        keptActive = true;
    });
    setStatus ("DIRECTION KEPT - PRESS AGAIN TO EVOLVE IT");
}

void MarovaneAudioProcessor::undo()
{
    // Only the message thread writes previousRecipe, so this copy is still UNDO's recipe
    // when the replacement takes the guard.
    replaceCurrentRecipe (getPreviousRecipe());
    setStatusForRecipe();
}

void MarovaneAudioProcessor::setStatusForRecipe()
{
    const Recipe recipe = getCurrentRecipe();

    juce::String text (strategyName (recipe.primary));
    if (recipe.count >= 2)
        text << " + " << strategyName (recipe.secondary);
    if (recipe.count >= 3)
        text << " + " << strategyName (recipe.tertiary);
    text << "  |  " << getSourceDescription();
    setStatus (text);
}

juce::String MarovaneAudioProcessor::getStatus() const
{
    const juce::ScopedLock lock (statusLock);
    return status;
}

void MarovaneAudioProcessor::setStatus (const juce::String& text)
{
    const juce::ScopedLock lock (statusLock);
    status = text;
    statusChanges.fetch_add (1);
}

juce::String MarovaneAudioProcessor::getSourceDescription() const
{
    if (rhythmicSource.load())
        return "RHYTHMIC";
    if (sustainedSource)
        return "SUSTAINED";
    if (repetition > 0.66f)
        return "REPETITIVE";
    if (sparseness > 0.55f)
        return "SPARSE";
    return "MIXED";
}

juce::String MarovaneAudioProcessor::getChainDescription() const
{
    const Recipe recipe = getCurrentRecipe();

    juce::String text (recipe.fluke ? "FLUKE: " : "");
    text << strategyName (recipe.primary);
    if (recipe.count >= 2)
        text << " > " << strategyName (recipe.secondary);
    if (recipe.count >= 3)
        text << " > " << strategyName (recipe.tertiary);
    if (recipe.cloud)
        text << " > CLOUD";
    if (recipe.shimmer)
        text << " > SHIMMER";
    return text;
}

juce::String MarovaneAudioProcessor::getKeyDescription() const
{
    const float confidence = keyConfidence.load();
    if (confidence < 0.28f)
        return "KEY: --";

    juce::String text ("KEY: ");
    text << noteNames[juce::jlimit (0, 11, keyRoot)];
    if (keyMinor)
        text << "m";
    text << " " << (int) (confidence * 100.0f) << "%";
    return text;
}
