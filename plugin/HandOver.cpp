// The hand-over vocabulary, message side: the few ways the message thread and the host's
// threads change what the audio thread plays. Each holds `handOver` for a few copies only;
// the audio thread takes the result over whole at the start of its next block.
#include "PluginProcessor.h"

void MarovaneAudioProcessor::publishUnderGuard (const Recipe& recipe, EngineRequests requests)
{
    previousRecipe = currentRecipe;
    pendingRecipe = recipe;
    pendingRequests.resetLevelGain |= requests.resetLevelGain;
    pendingRequests.resetLevelTarget |= requests.resetLevelTarget;
    recipePending.exchange (true);
    if (requests.engage)
        engaged.exchange (true);
}

void MarovaneAudioProcessor::replaceUnderGuard (const Recipe& recipe, std::optional<bool> engage)
{
    currentRecipe = recipe;
    // The one rule for a recipe still pending: it is dropped, the last action wins. The
    // pending copy holds the replacement too, so nothing older can come back later.
    pendingRecipe = recipe;
    recipePending.exchange (false);
    // While the effect is heard, the output fades over to the new recipe as at a switch, so
    // UNDO, recall and restore never click. Nothing else of the switch happens: the voices,
    // the feedback line and the envelopes play on. Disengaged, no fade is needed.
    if (engaged.load())
        pendingRequests.startSwitchFade = true;
    if (engage.has_value())
        engaged.exchange (*engage);
}

void MarovaneAudioProcessor::clearUnderGuard()
{
    currentRecipe = previousRecipe = keptRecipe = pendingRecipe = Recipe();
    recipePending.exchange (false);          // a recipe generated just before is dropped
    pendingRequests = PendingRequests();      // the clear resets the level gain anyway
    pendingRequests.clearAll = true;
    engaged.exchange (false);
}
