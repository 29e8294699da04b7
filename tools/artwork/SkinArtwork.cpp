// The window skin: a geometric composition in the window's palette that frames the panels
// the editor paints and carries the face of MAKE IT HAPPEN. Everything is drawn in window
// coordinates and scaled by 2 into the 1920 x 1280 image, so each shape lines up with
// the editor's fixed layout and the window at 200 % shows the skin pixel for pixel.
#include "SkinArtwork.h"
#include "ui/MarovaneFonts.h"

#include <cmath>

namespace marovane::artwork
{
namespace
{
    const juce::Colour teal { 0xff17272a }, tealLine { 0xff22383c }, cream { 0xffe6dbc6 },
                       creamDark { 0xffddd2bd }, creamLight { 0xfff2e8d5 }, red { 0xffd3422c },
                       blue { 0xff0875a6 }, amber { 0xffd99a24 };

    // The editor's panels and controls, in window coordinates.
    const juce::Rectangle<float> phrasePanel { 108, 92, 690, 112 }, statusPanel { 246, 444, 548, 64 },
                                 presetPanel { 66, 510, 820, 70 }, actionPanel { 806, 270, 126, 198 },
                                 display { 246, 216, 552, 222 }, wildCard { 22, 228, 122, 150 };
    const juce::Rectangle<float> makeItHappen { 809, 122, 150, 150 };

    void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float height,
               juce::Colour colour, juce::Justification j, float kerning = 0.0f)
    {
        g.setColour (colour);
        g.setFont (marovane::makeFont (height, true).withExtraKerningFactor (kerning));
        g.drawText (s, area, j, false);
    }

    void rect (juce::Graphics& g, juce::Colour colour, float x, float y, float w, float h)
    {
        g.setColour (colour);
        g.fillRect (x, y, w, h);
    }

    void disc (juce::Graphics& g, juce::Colour colour, float x, float y, float diameter)
    {
        g.setColour (colour);
        g.fillEllipse (x, y, diameter, diameter);
    }

    void triangle (juce::Graphics& g, juce::Colour colour, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path path;
        path.addTriangle (a, b, c);
        g.setColour (colour);
        g.fillPath (path);
    }

    /** The maker's mark, square, circle and triangle overlapping, in a box of `size` at `origin`. */
    void paintMark (juce::Graphics& g, juce::Point<float> origin, float size)
    {
        const auto at = [&] (float x, float y) { return origin + juce::Point<float> (x, y) * size; };
        rect (g, blue, at (0.0f, 0.2f).x, at (0.0f, 0.2f).y, 0.5f * size, 0.5f * size);
        disc (g, red, at (0.25f, 0.0f).x, at (0.25f, 0.0f).y, 0.62f * size);
        triangle (g, amber, at (0.1f, 1.0f), at (0.45f, 0.55f), at (0.8f, 1.0f));
    }

    /** A hard offset shadow under a panel: the flat print look of the whole window. */
    void panelShadow (juce::Graphics& g, juce::Rectangle<float> panel, float corner)
    {
        g.setColour (teal);
        g.fillRoundedRectangle (panel.translated (4.0f, 4.0f), corner);
    }

    void paintHeader (juce::Graphics& g)
    {
        g.setColour (teal);
        g.fillRect (0.0f, 0.0f, 960.0f, 76.0f);

        // A colour-block rule under the header.
        rect (g, red, 0.0f, 76.0f, 318.0f, 5.0f);
        rect (g, blue, 318.0f, 76.0f, 322.0f, 5.0f);
        rect (g, amber, 640.0f, 76.0f, 320.0f, 5.0f);

        paintMark (g, { 22.0f, 13.0f }, 50.0f);

        text (g, "MAROVANE", { 88, 12, 340, 40 }, 36.0f, creamLight, juce::Justification::centredLeft, 0.14f);
        text (g, "HAPPY ACCIDENTS FROM WHAT YOU PLAY", { 90, 50, 360, 14 }, 10.0f, amber,
              juce::Justification::centredLeft, 0.18f);

        text (g, "VESKARO AUDIO", { 640, 22, 296, 16 }, 12.0f, creamLight, juce::Justification::centredRight, 0.3f);
        text (g, "ADAPTIVE PHRASE TRANSFORMER", { 640, 42, 296, 12 }, 8.5f, juce::Colour (0xff8fa3a6),
              juce::Justification::centredRight, 0.22f);
    }

    void paintLeftComposition (juce::Graphics& g)
    {
        // Beside the phrase memory: a blue disc cut by a cream bar.
        disc (g, blue, 18.0f, 104.0f, 76.0f);
        rect (g, cream, 18.0f, 139.0f, 80.0f, 6.0f);
        rect (g, amber, 60.0f, 186.0f, 34.0f, 14.0f);
        rect (g, teal, 18.0f, 186.0f, 36.0f, 14.0f);

        // The wild card: a framed plate for the SAFE-to-WILD control.
        panelShadow (g, wildCard, 7.0f);
        g.setColour (creamDark);
        g.fillRoundedRectangle (wildCard, 7.0f);
        g.setColour (teal);
        g.drawRoundedRectangle (wildCard, 7.0f, 1.2f);
        rect (g, red, wildCard.getX() + 14.0f, 265.0f, wildCard.getWidth() - 28.0f, 3.0f);

        // Below it: square, disc and triangle above the starting points.
        rect (g, blue, 30.0f, 398.0f, 58.0f, 58.0f);
        disc (g, red, 120.0f, 396.0f, 96.0f);
        triangle (g, amber, { 52.0f, 494.0f }, { 104.0f, 426.0f }, { 156.0f, 494.0f });
    }

    void paintDisplay (juce::Graphics& g)
    {
        juce::Path screen;
        screen.addRoundedRectangle (display, 8.0f);
        g.setColour (teal);
        g.fillRoundedRectangle (display.translated (4.0f, 4.0f), 8.0f);
        g.fillPath (screen);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (screen);

        // A fine grid like the face of a measuring instrument.
        g.setColour (tealLine);
        for (float x = display.getX() + 12.0f; x < display.getRight(); x += 24.0f)
            g.drawLine (x, display.getY(), x, display.getBottom(), 1.0f);
        for (float y = display.getY() + 14.0f; y < display.getBottom(); y += 24.0f)
            g.drawLine (display.getX(), y, display.getRight(), y, 1.0f);

        // A composition of primary shapes, quiet enough for the flash to read over it.
        disc (g, red.withAlpha (0.9f), 270.0f, 352.0f, 150.0f);
        rect (g, blue.withAlpha (0.92f), 642.0f, 232.0f, 30.0f, 132.0f);
        disc (g, amber, 700.0f, 250.0f, 44.0f);
        triangle (g, amber.withAlpha (0.85f), { 560.0f, 438.0f }, { 640.0f, 360.0f }, { 720.0f, 438.0f });

        // The ring the trigger flash widens from, and an axis with a resting wave.
        g.setColour (creamLight.withAlpha (0.55f));
        g.drawEllipse (462.0f, 256.0f, 176.0f, 140.0f, 1.6f);
        g.setColour (creamLight.withAlpha (0.28f));
        g.drawLine (262.0f, 326.0f, 782.0f, 326.0f, 1.0f);

        juce::Path wave;
        for (int x = 262; x <= 782; x += 2)
        {
            const auto t = (float) (x - 262) / 520.0f;
            const auto envelope = std::sin (t * juce::MathConstants<float>::pi);
            const auto y = 326.0f - 26.0f * envelope * std::sin (t * 31.0f) * (0.6f + 0.4f * std::sin (t * 7.0f));
            if (x == 262)
                wave.startNewSubPath ((float) x, y);
            else
                wave.lineTo ((float) x, y);
        }
        g.setColour (creamLight.withAlpha (0.85f));
        g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        text (g, "ACCIDENT FIELD", { 262, 226, 200, 12 }, 9.0f, amber, juce::Justification::centredLeft, 0.25f);
    }

    void paintMakeItHappenFace (juce::Graphics& g)
    {
        const auto centre = makeItHappen.getCentre();
        const auto disc = [&centre] (float radius, float dx = 0.0f, float dy = 0.0f)
        {
            return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre.translated (dx, dy));
        };

        text (g, "PRESS FOR A NEW ACCIDENT", { 806, 96, 154, 14 }, 8.5f, teal, juce::Justification::centred, 0.12f);

        g.setColour (teal.withAlpha (0.35f));
        g.fillEllipse (disc (74.0f, 3.0f, 5.0f));
        g.setColour (teal);
        g.fillEllipse (disc (74.0f));

        // The face, lit from the upper left, fills the button's bounds reduced by 5.
        juce::ColourGradient face (juce::Colour (0xffe8604a), centre.x - 40.0f, centre.y - 50.0f,
                                   juce::Colour (0xffa8301f), centre.x + 50.0f, centre.y + 60.0f, false);
        face.addColour (0.45, red);
        g.setGradientFill (face);
        g.fillEllipse (disc (69.0f));

        g.setColour (juce::Colour (0xff7d2015).withAlpha (0.55f));
        g.drawEllipse (disc (62.0f), 1.4f);

        juce::Path highlight;
        highlight.addCentredArc (centre.x, centre.y, 64.0f, 64.0f, 0.0f, 4.3f, 5.9f, true);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.strokePath (highlight, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        text (g, "MAKE IT", { centre.x - 60.0f, centre.y - 28.0f, 120.0f, 26.0f }, 21.0f, creamLight,
              juce::Justification::centred, 0.06f);
        text (g, "HAPPEN", { centre.x - 60.0f, centre.y + 1.0f, 120.0f, 26.0f }, 21.0f, creamLight,
              juce::Justification::centred, 0.06f);
    }

    void paintRightAndFooter (juce::Graphics& g)
    {
        // Beside the actions: an amber bar; below them a blue quarter disc in the corner.
        rect (g, amber, 940.0f, 278.0f, 12.0f, 190.0f);
        disc (g, blue, 890.0f, 534.0f, 140.0f);
        rect (g, red, 898.0f, 484.0f, 42.0f, 42.0f);

        rect (g, teal, 0.0f, 604.0f, 960.0f, 36.0f);
        rect (g, red, 0.0f, 600.0f, 120.0f, 4.0f);
        rect (g, amber, 120.0f, 600.0f, 60.0f, 4.0f);

        text (g, "MAROVANE  /  STEREO ACCIDENT PROCESSOR", { 24, 612, 480, 20 }, 10.0f, creamLight,
              juce::Justification::centredLeft, 0.2f);
        text (g, "VESKARO AUDIO", { 600, 612, 300, 20 }, 10.0f, juce::Colour (0xff8fa3a6),
              juce::Justification::centredRight, 0.3f);

        const juce::Colour blocks[] = { red, blue, amber };
        for (int i = 0; i < 3; ++i)
            rect (g, blocks[i], 908.0f + 14.0f * (float) i, 617.0f, 10.0f, 10.0f);
    }

    void paintPanelFrames (juce::Graphics& g)
    {
        panelShadow (g, phrasePanel, 7.0f);
        panelShadow (g, presetPanel, 7.0f);
        panelShadow (g, actionPanel, 6.0f);
        panelShadow (g, statusPanel, 4.0f);

        // The editor fills the panels; the art shows the same cream so scaling seams vanish.
        g.setColour (creamDark);
        for (const auto& [panel, corner] : { std::pair { phrasePanel, 7.0f }, std::pair { presetPanel, 7.0f },
                                             std::pair { actionPanel, 6.0f }, std::pair { statusPanel, 4.0f } })
            g.fillRoundedRectangle (panel, corner);

        // Colour tabs on the panels' edges.
        rect (g, red, phrasePanel.getRight() - 70.0f, phrasePanel.getY() - 6.0f, 56.0f, 6.0f);
        rect (g, blue, presetPanel.getX() + 14.0f, presetPanel.getY() - 6.0f, 56.0f, 6.0f);
        rect (g, amber, actionPanel.getX() + 14.0f, actionPanel.getBottom() + 4.0f, 56.0f, 6.0f);
    }
}

void paintSkin (juce::Graphics& g)
{
    g.fillAll (cream);
    paintHeader (g);
    paintLeftComposition (g);
    paintDisplay (g);
    paintPanelFrames (g);
    paintRightAndFooter (g);
    paintMakeItHappenFace (g);
}

void paintLogo (juce::Graphics& g)
{
    // The mark, then the name set wide.
    paintMark (g, { 14.0f, 10.0f }, 136.0f);

    text (g, "VESKARO", { 156, 28, 356, 70 }, 66.0f, teal, juce::Justification::centredLeft, 0.06f);
    text (g, "AUDIO", { 160, 98, 352, 36 }, 26.0f, red, juce::Justification::centredLeft, 0.62f);
}

juce::Image renderSkin()
{
    juce::Image image (juce::Image::ARGB, (int) (windowWidth * skinScale), (int) (windowHeight * skinScale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (skinScale));
    paintSkin (g);
    return image;
}

juce::Image renderLogo()
{
    juce::Image image (juce::Image::ARGB, 518, 160, true);
    juce::Graphics g (image);
    paintLogo (g);
    return image;
}
}
