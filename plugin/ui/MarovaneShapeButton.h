#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The action buttons: a flat cream plate with a dark outline and bold dark text.
    MAKE IT HAPPEN draws nothing: its face belongs to the skin and its pressed look to the
    editor's press glow. */
class MarovaneShapeButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~MarovaneShapeButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneShapeButton)
};
