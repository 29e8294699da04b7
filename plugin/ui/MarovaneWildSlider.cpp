/*
 * Draws the slider from its current value alone: the track is split where the knob sits, the left
 * part blue and the right part red, and the knob is a shadow, a gradient-filled disc, a dark rim
 * and two thin arcs drawn over it.
 */
#include "MarovaneWildSlider.h"

MarovaneWildSlider::~MarovaneWildSlider() = default;

void MarovaneWildSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    // A zero-width range must not divide by zero: the knob then jumps between the two ends.
    const auto range = juce::jmax (getMaximum() - getMinimum(), 0.000001);
    const auto t = juce::jlimit (0.0f, 1.0f, (float) ((getValue() - getMinimum()) / range));

    const auto cy = h * 0.5f;
    // The knob centre runs from 8 to w - 8; at width 216 and t = 0.5 it sits at 8 + 200 * 0.5 =
    // 108.
    const auto px = 8.0f + (w - 16.0f) * t;

    g.setColour (juce::Colour (0xff0875a6));
    g.drawLine (8.0f, cy, px, cy, 7.0f);
    g.setColour (juce::Colour (0xffd3422c));
    g.drawLine (px, cy, w - 8.0f, cy, 7.0f);

    g.setColour (juce::Colours::black.withAlpha (0.42f));
    // The shadow's centre sits 2 right of and 4 below the knob's, and its radius is one pixel
    // larger.
    g.fillEllipse (px - 9.0f, cy - 7.0f, 22.0f, 22.0f);

    juce::ColourGradient body (juce::Colour (0xffffffff), px - 8.0f, cy - 9.0f,
                               juce::Colour (0xff777d7f), px + 10.0f, cy + 10.0f, false);
    body.addColour (0.28, juce::Colour (0xfff1f3f3));
    body.addColour (0.55, juce::Colour (0xffc5cbcc));
    body.addColour (0.78, juce::Colour (0xff969d9f));
    g.setGradientFill (body);
    g.fillEllipse (px - 10.0f, cy - 10.0f, 20.0f, 20.0f);

    g.setColour (juce::Colour (0xff102326));
    g.drawEllipse (px - 10.0f, cy - 10.0f, 20.0f, 20.0f, 2.2f);

    juce::Path highlight;
    highlight.addCentredArc (px, cy, 7.2f, 7.2f, 0.0f, 3.55f, 5.55f, true);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.strokePath (highlight, juce::PathStrokeType (2.0f));

    juce::Path shade;
    shade.addCentredArc (px, cy, 7.3f, 7.3f, 0.0f, 0.35f, 2.25f, true);
    g.setColour (juce::Colour (0xff6d7476));
    g.strokePath (shade, juce::PathStrokeType (1.4f));
}
