#include "PluginProcessor.h"

// Listening analysis (not yet built).
void MarovaneAudioProcessor::analyseRecent() {}
void MarovaneAudioProcessor::analyseKey() {}
