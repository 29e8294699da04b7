#include "PluginProcessor.h"

// Recipe document (not yet built).
std::unique_ptr<juce::XmlElement> MarovaneAudioProcessor::recipeToXml (const Recipe&, const juce::String&, bool) const { return {}; }
bool MarovaneAudioProcessor::recipeFromXml (const juce::XmlElement&, Recipe&, float&, bool&) const { return false; }
