#pragma once

#include <juce_graphics/juce_graphics.h>

namespace marovane::artwork
{
    /** Size of the window the skin is drawn for; the image is this times `skinScale`: twice
        the layout, so the largest window (200 %) shows it pixel for pixel, never enlarged. */
    constexpr int windowWidth = 960, windowHeight = 640;
    constexpr float skinScale = 2.0f;

    /** Paints the window skin in window coordinates (0..960, 0..640); the caller scales. */
    void paintSkin (juce::Graphics&);
    /** Paints the maker's wordmark on a transparent 518 x 160 canvas. */
    void paintLogo (juce::Graphics&);

    juce::Image renderSkin();
    juce::Image renderLogo();
}
