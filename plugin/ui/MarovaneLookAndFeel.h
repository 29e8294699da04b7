#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's look and feel: house colours for labels, text buttons and tooltips, a flat
    dark combo box with a drawn chevron, and label drawing without backgrounds or dimming. */
class MarovaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MarovaneLookAndFeel();
    ~MarovaneLookAndFeel() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneLookAndFeel)
};
