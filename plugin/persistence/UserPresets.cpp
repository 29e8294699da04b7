#include "PluginProcessor.h"

// User preset library (not yet built).
juce::File MarovaneAudioProcessor::getPresetFolder() const { return {}; }
juce::StringArray MarovaneAudioProcessor::getUserPresetNames() const { return {}; }
bool MarovaneAudioProcessor::saveUserPreset (const juce::String&, bool) { return false; }
bool MarovaneAudioProcessor::loadUserPreset (const juce::String&) { return false; }
