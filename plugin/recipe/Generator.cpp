#include "PluginProcessor.h"

// Recipe generator (not yet built).
int MarovaneAudioProcessor::chooseWeightedStrategy (juce::Random&, int) { return 0; }
void MarovaneAudioProcessor::makeRecipe (unsigned int, bool) {}
