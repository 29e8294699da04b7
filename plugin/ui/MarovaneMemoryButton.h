#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MarovaneAudioProcessor;

/** One phrase-memory tile A-D: its letter over a miniature of the slot's audio. Clicks are
    the editor's business; dragging a filled tile out of the window exports the slot to a
    temporary WAV file and hands it to the operating system's drag and drop. */
class MarovaneMemoryButton : public juce::TextButton
{
public:
    /** Starts the operating system's drag of files out of the window. */
    using ExternalFileDrag = std::function<void (const juce::StringArray& files, bool canMoveFiles,
                                                 juce::Component* sourceComponent)>;

    MarovaneMemoryButton (const juce::String& letter, MarovaneAudioProcessor& processor, int slot);
    ~MarovaneMemoryButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Pixels of movement before a press becomes a drag out of the window. */
    static constexpr int dragThreshold = 10;

    MarovaneAudioProcessor* audioProcessor;   // not owned; outlives the tile
    int slotIndex;                            // 0 = A .. 3 = D
    /** Set once the external drag of this gesture has been launched, so one press-drag-
        release exports at most once; cleared on mouse-up, and again on the next press in
        case the system's drag swallowed the mouse-up. */
    bool dragStarted = false;

    /** How a drag is handed to the system: the framework's external file drag (X11 XDND on
        Linux). Replaceable so the gesture can be exercised without a display. */
    ExternalFileDrag startExternalDrag;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneMemoryButton)
};
