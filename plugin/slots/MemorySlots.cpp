#include "PluginProcessor.h"

// Memory slots (not yet built).
bool MarovaneAudioProcessor::captureSlot (int) { return false; }
bool MarovaneAudioProcessor::recallSlot (int) { return false; }
bool MarovaneAudioProcessor::slotFilled (int) const { return false; }
float MarovaneAudioProcessor::getSlotWavePeak (int, int) const { return 0.0f; }
