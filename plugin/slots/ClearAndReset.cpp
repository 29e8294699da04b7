#include "PluginProcessor.h"

// CLEAR MEMORY (not yet built).
void MarovaneAudioProcessor::clearMemoryAndReset (bool) {}
