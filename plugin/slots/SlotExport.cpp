#include "PluginProcessor.h"

// Slot WAV export (not yet built).
juce::File MarovaneAudioProcessor::exportSlotToTempWav (int) { return {}; }
