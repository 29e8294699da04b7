#include "PluginProcessor.h"

// MAKE IT HAPPEN with a chosen seed (not yet built): for now it only draws the recipe;
// the fresh start, the preset name and the status line of trigger() are still to come.
void MarovaneAudioProcessor::triggerWithSeed (uint32_t seed)
{
    makeRecipe (seed, false);
}
