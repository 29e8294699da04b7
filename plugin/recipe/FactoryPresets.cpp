#include "PluginProcessor.h"

// Factory starting points (not yet built).
juce::StringArray MarovaneAudioProcessor::getFactoryPresetNames() const { return {}; }
bool MarovaneAudioProcessor::loadFactoryPreset (int) { return false; }
