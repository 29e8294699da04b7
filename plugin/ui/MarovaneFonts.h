#pragma once

#include <juce_graphics/juce_graphics.h>

namespace marovane
{
    /** The window's one way of making a font: the default typeface at a fixed height, plain
        or bold. JUCE 8 builds fonts from FontOptions and deprecates the old constructors;
        JUCE 7 has only the constructors. */
    inline juce::Font makeFont (float height, bool bold = false)
    {
       #if JUCE_MAJOR_VERSION >= 8
        auto options = juce::FontOptions (height);
        return juce::Font (bold ? options.withStyle ("Bold") : options);
       #else
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
       #endif
    }
}
