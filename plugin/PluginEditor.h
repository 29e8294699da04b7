#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window. */
class MarovaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MarovaneAudioProcessorEditor (MarovaneAudioProcessor&);
    ~MarovaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    MarovaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneAudioProcessorEditor)
};
