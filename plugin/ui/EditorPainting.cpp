/*
 * Paints the editor's window body: the skin image stretched over the body, or a flat fill when it
 * could not be decoded, then panels and captions at fixed pixel positions in the body's own
 * coordinates. Next come the two transient effects, whose strengths triggerFlash and pressGlow are
 * decayed elsewhere by the editor's timer, and last the wild captions, so nothing painted here
 * covers them. Each helper sets its own colour and font before drawing and relies on no state left
 * by an earlier one.
 */
#include "PluginEditor.h"
#include "MarovaneFonts.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    // Shared by the panel outlines and most captions.
    const juce::Colour captionInk { 0xff15272b };

    // A single-line caption; with ellipsis set, text too wide for the area is cut short with an
    // ellipsis rather than overflowing.
    void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                  bool bold, juce::Colour colour, juce::Justification justification, bool ellipsis = false)
    {
        g.setColour (colour);
        g.setFont (marovane::makeFont (height, bold));
        g.drawText (text, area, justification, ellipsis);
    }

    void paintPanels (juce::Graphics& g)
    {
        // Areas are in window pixels; only outlined panels get a border stroke.
        struct Panel { juce::Rectangle<float> area; float corner; bool outlined; };
        const Panel panels[] = {
            { { 108.0f, 92.0f, 690.0f, 112.0f }, 7.0f, true },    // phrase memory
            { { 246.0f, 444.0f, 548.0f, 64.0f }, 4.0f, false },   // status
            { { 66.0f, 510.0f, 820.0f, 70.0f }, 7.0f, true },     // starting points
            { { 806.0f, 270.0f, 126.0f, 198.0f }, 6.0f, false },  // actions
        };

        // Every fill comes before any outline, so a later panel's fill can never paint over an
        // earlier panel's border.
        g.setColour (juce::Colour (0xffddd2bd));
        for (const auto& panel : panels)
            g.fillRoundedRectangle (panel.area, panel.corner);

        g.setColour (captionInk);
        for (const auto& panel : panels)
            if (panel.outlined)
                g.drawRoundedRectangle (panel.area, panel.corner, 1.2f);
    }

    void paintCaptions (juce::Graphics& g)
    {
        caption (g, "PHRASE MEMORY", { 120, 101, 126, 18 }, 12.0f, true, captionInk, juce::Justification::centredLeft);
        caption (g, "TAP EMPTY: CAPTURE   TAP FILLED: RECALL   SHIFT: REPLACE", { 120, 181, 470, 15 }, 8.8f, false,
                 captionInk, juce::Justification::centredLeft);

        g.setColour (juce::Colour (0xff17272a));
        g.fillRoundedRectangle (685.0f, 112.0f, 96.0f, 58.0f, 5.0f);
        g.setColour (juce::Colour (0xfff2e8d5));
        g.setFont (marovane::makeFont (9.2f, true));
        // At most two lines, so the newline splits the text into two centred rows.
        g.drawFittedText ("DRAG A-D\nTO DAW", { 692, 118, 82, 46 }, juce::Justification::centred, 2);

        caption (g, "LIVE + PHRASE MEMORY", { 620, 493, 154, 14 }, 8.8f, true, captionInk, juce::Justification::centredRight);
        caption (g, "START FROM", { 78, 515, 145, 15 }, 9.5f, true, captionInk, juce::Justification::centredLeft);
        caption (g, "NAME ACCIDENT", { 338, 515, 150, 15 }, 9.5f, true, captionInk, juce::Justification::centredLeft);

        // The dark box behind the wild value label.
        const juce::Rectangle<float> valueBox (57.0f, 345.0f, 52.0f, 23.0f);
        g.setColour (juce::Colour (0xff101b1d));
        g.fillRoundedRectangle (valueBox, 5.0f);
        g.setColour (juce::Colour (0xff27383a));
        g.drawRoundedRectangle (valueBox, 5.0f, 1.2f);
    }

    /** The burst over the centre of the window while a new accident arrives: waves, a
        sweep, a falling line and a widening ring, all moving as the flash F decays. */
    void paintTriggerFlash (juce::Graphics& g, float flash, float wild)
    {
        // Rises from 0 to 1 as the flash decays, and drives each moving part; for example, flash
        // 0.5 gives rest 0.5.
        const auto rest = 1.0f - flash;

        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, (0.82f + 0.18f * wild) * flash)));
        const auto amplitude = 11.0f + 5.0f * wild;
        // A phase offset that grows as the flash fades, so the waves travel; for example, wild 0
        // and rest 0.5 give 115.
        const auto shift = rest * (230.0f + 150.0f * wild);
        for (int i = 0; i < 5; ++i)
        {
            // Five waves 5.2 pixels apart starting at y 327, each shifted in phase by 23 pixels
            // per index.
            const auto base = 327.0f + 5.2f * (float) i;
            juce::Path wave;
            wave.startNewSubPath (255.0f, base);
            // A point every 8 pixels from x 255 through x 783 inclusive.
            for (int x = 255; x <= 783; x += 8)
                wave.lineTo ((float) x, base + amplitude * std::sin (0.026f * (shift + (float) x + 23.0f * (float) i)));
            g.strokePath (wave, juce::PathStrokeType (2.0f + 2.5f * flash));
        }

        for (const auto x : { 330.0f, 438.0f, 548.0f })
            g.drawLine (x, 229.0f, x, 414.0f, flash + 0.7f);
        g.drawLine (657.0f, 229.0f, 657.0f, 414.0f, 1.0f + 1.4f * flash);

        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, 0.48f + 0.48f * flash)));
        // Slides right from x 270 to x 770 while the horizontal line falls from y 286 to y 358.
        const auto sweepX = 270.0f + 500.0f * rest;
        g.drawLine (sweepX, 238.0f, sweepX, 414.0f, 2.2f + 2.8f * flash);
        const auto lineY = 286.0f + 72.0f * rest;
        g.drawLine (252.0f, lineY, 792.0f, lineY, 1.8f + 2.2f * flash);

        g.setColour (juce::Colours::white.withAlpha (0.18f + 0.42f * flash));
        // The ring widens about a fixed centre at (550, 326); for example, wild 0 and rest 1 give
        // d 42 and an ellipse of 184 by 98.2.
        const auto d = (42.0f + 38.0f * wild) * rest;
        g.drawEllipse (500.0f - d, 300.0f - 0.55f * d, 100.0f + 2.0f * d, 52.0f + 1.1f * d, 1.5f + 2.0f * flash);
    }

    /** The pressed look of MAKE IT HAPPEN: its face sinks by up to 5 pixels into a shadow. */
    void paintPressGlow (juce::Graphics& g, juce::Rectangle<int> buttonBounds, float p)
    {
        const auto b = buttonBounds.toFloat();
        // Inset 5 pixels on each side and lowered by 5 times p; the sizes are clamped at zero so a
        // tiny button gives an empty face, never a negative one.
        const juce::Rectangle<float> face (b.getX() + 5.0f, b.getY() + 5.0f + 5.0f * p,
                                           juce::jmax (b.getWidth() - 10.0f, 0.0f), juce::jmax (b.getHeight() - 10.0f, 0.0f));

        g.setColour (juce::Colour (0xff5a100b).withAlpha (0.38f * p));
        g.fillEllipse (face);

        g.setColour (juce::Colours::black.withAlpha (0.46f * p));
        g.drawEllipse (face.translated (0.0f, 2.0f * p), 2.0f + 2.0f * p);

        juce::Path highlight;
        // JUCE measures these angles clockwise from 12 o'clock, so the highlight runs from just
        // past 6 o'clock, through 9 o'clock, to about 11 o'clock.
        highlight.addCentredArc (face.getCentreX(), face.getCentreY(),
                                 juce::jmax (face.getWidth() - 6.0f, 0.0f) / 2.0f,
                                 juce::jmax (face.getHeight() - 6.0f, 0.0f) / 2.0f,
                                 0.0f, 3.55f, 5.75f, true);
        g.setColour (juce::Colour (0xffffe4b5).withAlpha (0.34f * p));
        g.strokePath (highlight, juce::PathStrokeType (1.5f + 1.5f * p));
    }

    void paintWildCaptions (juce::Graphics& g)
    {
        const juce::Colour ink (0xff17272a);
        caption (g, "WILD", { 31, 238, 104, 24 }, 18.0f, true, ink, juce::Justification::centred, true);
        caption (g, "SAFE", { 35, 326, 40, 18 }, 10.0f, true, ink, juce::Justification::centred, true);
        caption (g, "WILD", { 91, 326, 40, 18 }, 10.0f, true, ink, juce::Justification::centred, true);
    }
}

const juce::Image& MarovaneAudioProcessorEditor::getSkin()
{
    // Decoded once per process, on the first paint, and shared by every editor.
    static const juce::Image skin = juce::ImageFileFormat::loadFrom (BinaryData::bauhaus_skin_png,
                                                                     (size_t) BinaryData::bauhaus_skin_pngSize);
    return skin;
}

void MarovaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The body paints the window at its size; this shows only where a host stretches the
    // editor beyond it.
    g.fillAll (juce::Colour (0xffd6cdbc));
}

// Paints into the body's local bounds; the order sets the stacking: skin, panels, captions, flash,
// glow, then wild captions on top.
void MarovaneAudioProcessorEditor::paintWindow (juce::Graphics& g, const juce::Image& skin) const
{
    if (skin.isValid())
        g.drawImage (skin, body.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
    else
        g.fillAll (juce::Colour (0xffd6cdbc));

    paintPanels (g);
    paintCaptions (g);

    // The cut-offs skip the effects once they are too faint to see; wild is clamped to 0..1 so the
    // slider cannot push the alpha or sizes beyond their intended range.
    if (triggerFlash > 0.001f)
        paintTriggerFlash (g, triggerFlash, juce::jlimit (0.0f, 1.0f, (float) wildSlider.getValue()));

    if (pressGlow > 0.01f)
        paintPressGlow (g, makeItHappenButton.getBounds(), pressGlow);

    paintWildCaptions (g);
}
