#include "MarovaneLookAndFeel.h"
#include "MarovaneFonts.h"

MarovaneLookAndFeel::MarovaneLookAndFeel()
{
    // Deep teal text reads on the light skin; tooltips are light text on a dark box.
    setColour (juce::Label::textColourId, juce::Colour (0xff123a40));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff123a40));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff123a40));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff123a40));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xfff4efe3));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff17272a));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff123a40));
}

MarovaneLookAndFeel::~MarovaneLookAndFeel() = default;

void MarovaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                        int, int, int, int, juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    const juce::Rectangle<float> body (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    g.setColour (juce::Colour (0xff26363a));
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (juce::Colour (0xff738184));
    g.drawRoundedRectangle (body, 5.0f, 1.5f);

    // The chevron sits at a fixed distance from the right edge, whatever the box's size.
    const auto cx = w - 22.0f, cy = h * 0.48f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 7.0f, cy - 3.0f);
    chevron.lineTo (cx, cy + 3.0f);
    chevron.lineTo (cx + 7.0f, cy - 3.0f);
    g.setColour (juce::Colour (0xfff0eadc));
    g.strokePath (chevron, juce::PathStrokeType (2.5f));
}

void MarovaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The right 36 pixels belong to the chevron.
    label.setBounds (12, 1, box.getWidth() - 48, box.getHeight() - 2);
    label.setFont (marovane::makeFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colour (0xfff0eadc));
}

void MarovaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Labels sit on painted panels: no background, no outline, and a disabled label keeps
    // its full colour so the window never looks half-dead.
    const auto font = label.getFont();
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto fontHeight = juce::jmax (1.0f, font.getHeight());
    const auto maxLines = juce::jmax (1, (int) ((float) area.getHeight() / fontHeight));

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    g.drawFittedText (label.getText(), area, label.getJustificationType(), maxLines,
                      label.getMinimumHorizontalScale());
}
