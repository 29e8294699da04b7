#include "PluginProcessor.h"

// Host state save and restore.
void MarovaneAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void MarovaneAudioProcessor::setStateInformation (const void*, int) {}
