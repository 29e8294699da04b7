/*
 * Paints the action buttons as a cream rounded plate with a dark outline and bold dark centred
 * text, lifted on hover and sunk while pressed; a button labelled MAKE IT HAPPEN paints nothing at
 * all.
 */
#include "MarovaneShapeButton.h"
#include "MarovaneFonts.h"

MarovaneShapeButton::~MarovaneShapeButton() = default;

void MarovaneShapeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The big round button is painted into the skin; leaving it transparent keeps the art.
    if (getButtonText() == "MAKE IT HAPPEN")
        return;

    auto plate = juce::Colour (0xffe6dbc6);
    // Both states can hold at once: a pressed button under the mouse is brightened first, then
    // darkened.
    if (shouldDrawButtonAsHighlighted)
        plate = plate.brighter (0.06f);
    if (shouldDrawButtonAsDown)
        plate = plate.darker (0.08f);

    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> plateArea (2.0f, 2.0f, juce::jmax (bounds.getWidth() - 4.0f, 0.0f),
                                            juce::jmax (bounds.getHeight() - 4.0f, 0.0f));
    g.setColour (plate);
    g.fillRoundedRectangle (plateArea, 7.0f);
    g.setColour (juce::Colour (0xff17272a));
    g.drawRoundedRectangle (plateArea, 7.0f, 1.4f);

    g.setColour (juce::Colour (0xff11191b));
    g.setFont (marovane::makeFont (15.0f, true));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
