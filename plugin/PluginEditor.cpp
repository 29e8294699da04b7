#include "PluginEditor.h"

MarovaneAudioProcessorEditor::MarovaneAudioProcessorEditor (MarovaneAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (960, 640);
}

MarovaneAudioProcessorEditor::~MarovaneAudioProcessorEditor() = default;

void MarovaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17272a));
}

void MarovaneAudioProcessorEditor::resized() {}
