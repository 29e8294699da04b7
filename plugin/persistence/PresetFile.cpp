#include "PluginProcessor.h"

// Loading one recipe document file (not yet built): it will carry out what loadUserPreset
// does once it has found the listed preset's file.
bool MarovaneAudioProcessor::loadPresetFile (const juce::File&, const juce::String&) { return false; }
