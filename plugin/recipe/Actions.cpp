#include "PluginProcessor.h"

// Actions and texts (not yet built).
void MarovaneAudioProcessor::trigger() {}
void MarovaneAudioProcessor::again() {}
void MarovaneAudioProcessor::keep() {}
void MarovaneAudioProcessor::undo() {}
void MarovaneAudioProcessor::setStatusForRecipe() {}

juce::String MarovaneAudioProcessor::getStatus() const
{
    const juce::ScopedLock lock (statusLock);
    return status;
}

juce::String MarovaneAudioProcessor::getSourceDescription() const { return "MIXED"; }
juce::String MarovaneAudioProcessor::getChainDescription() const { return {}; }
juce::String MarovaneAudioProcessor::getKeyDescription() const { return "KEY: --"; }
