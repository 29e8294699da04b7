/*
 * Holds the display name of each strategy, in strategy index order.
 */
#include "PluginProcessor.h"

// Read only through strategyName, which clamps any index into range first.
const char* const MarovaneAudioProcessor::NAMES[9] = {
    "REARRANGE", "GHOST", "BLOOM", "DRIFT", "AGE", "SPACE", "FRACTURE", "NEGATIVE SPACE", "MEMORY"
};
