#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The SAFE-to-WILD control: a short track, blue on the safe side of the knob and red on the
    wild side, with a round metallic knob. Only the drawing is ours; value handling, dragging
    and notifications are the framework slider's. */
class MarovaneWildSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;
    ~MarovaneWildSlider() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneWildSlider)
};
