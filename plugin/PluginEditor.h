#pragma once

#include "PluginProcessor.h"
#include "ui/MarovaneLookAndFeel.h"
#include "ui/MarovaneMemoryButton.h"
#include "ui/MarovaneShapeButton.h"
#include "ui/MarovaneWildSlider.h"
#include "ui/MarovaneWindowBody.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

//==============================================================================
/**
    The plug-in window: a fixed 960 x 640 panel of controls over a painted skin, shown at the
    size the user chose (100 to 200 %; the processor keeps the choice with the host state).

    The layout is one and fixed: controls and painting live on `body`, which is scaled as a
    whole by a component transform, and the editor takes the scaled size, so every host sees a
    plain plug-in window of that size. The host's own scale (setScaleFactor) is the editor's
    transform, as the framework does it; the two multiply.

    It owns no audio state. Every control calls one of the processor's operations, and an
    8 Hz timer polls the processor for what the window shows; the processor never calls
    back. Everything here runs on the message thread. Members are public, like the
    processor's, so tests can drive the window as a user would.

    Member functions are defined by concern:
      PluginEditor.cpp        construction, layout and wiring
      ui/EditorRefresh.cpp    the timer, the preset box, memory tile clicks
      ui/EditorPainting.cpp   the skin, panels, captions, press glow and trigger flash
*/
class MarovaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit MarovaneAudioProcessorEditor (MarovaneAudioProcessor&);
    ~MarovaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The user chose a window size: the processor keeps it and the window takes it. */
    void chooseWindowScale (int percent);
    /** Scales the window to `percent` of the layout (one the window offers). */
    void applyWindowScale (int percent);

    /** Rebuilds the starting-point box from the factory and user preset lists. */
    void refreshPresets();
    /** A click on memory tile `slot`: recall a filled slot, capture an empty one (or any one
        with Shift held). */
    void slotClicked (int slot, const juce::ModifierKeys& modifiers);

    /** Draws the window's own layers (skin or fallback fill, panels, captions, trigger
        flash, press glow, wild captions) with the given skin, in layout coordinates; the
        body's paint passes the shared decoded skin. */
    void paintWindow (juce::Graphics&, const juce::Image& skin) const;
    /** The embedded skin, decoded once per process; invalid if it cannot be decoded. */
    static const juce::Image& getSkin();

    /** Raises the trigger flash: the burst plays while the new accident arrives. */
    void startTriggerFlash();

    //==============================================================================
    // Members, in declaration order: the look and feel outlives every control, and the
    // tooltip window goes first.
    MarovaneLookAndFeel lookAndFeel;
    MarovaneAudioProcessor& audioProcessor;

    /** Presses a focused button with Space; the framework's buttons answer only Enter. Every
        button listens to it, so it is declared before them and outlives them. */
    struct SpacePressesButtons : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    } spacePressesButtons;

    /** The window's surface at the chosen size: every control below is its child, and the
        tooltips show on it, so they scale with it. Declared before them, so it outlives them. */
    MarovaneWindowBody body;

    MarovaneShapeButton makeItHappenButton { "MAKE IT HAPPEN" };
    MarovaneShapeButton againButton { "AGAIN" };
    MarovaneShapeButton keepButton { "KEEP" };
    MarovaneShapeButton undoButton { "UNDO" };
    juce::TextButton clearMemoryButton { "CLEAR MEMORY" };

    juce::ComboBox presetBox;
    juce::TextEditor presetNameEditor;
    juce::TextButton saveAccidentButton { "SAVE ACCIDENT" };
    juce::TextButton saveStartingPointButton { "SAVE AS STARTING POINT" };

    MarovaneMemoryButton memoryButtonA { "A", audioProcessor, 0 };
    MarovaneMemoryButton memoryButtonB { "B", audioProcessor, 1 };
    MarovaneMemoryButton memoryButtonC { "C", audioProcessor, 2 };
    MarovaneMemoryButton memoryButtonD { "D", audioProcessor, 3 };
    /** The tiles in slot order A-D: all per-slot work goes through this. */
    std::array<MarovaneMemoryButton*, 4> memoryButtons { &memoryButtonA, &memoryButtonB, &memoryButtonC, &memoryButtonD };

    MarovaneWildSlider wildSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    juce::Label statusLabel;
    juce::Label wildValueLabel;
    juce::Label sourceLabel;
    juce::Label chainLabel;
    juce::Label keyLabel;
    juce::Label bpmLabel;

    juce::TooltipWindow tooltipWindow { &body, 650 };

    /** Strength of the trigger-flash burst, 0..1: raised by MAKE IT HAPPEN and AGAIN,
        decayed by the timer. */
    float triggerFlash = 0.0f;
    /** How pressed MAKE IT HAPPEN looks, 0..1: driven by the timer. */
    float pressGlow = 0.0f;
    /** Whether MAKE IT HAPPEN was down at the previous refresh. */
    bool wasMakeItHappenDown = false;
    /** Refresh ticks for which the status line keeps showing a notice of the window's own
        (a save or load that failed, a capture with nothing to capture) before it follows
        the processor's status again. */
    int noticeTicksLeft = 0;
    /** The processor's status count when the notice went up: a newer status ends the notice
        at once, so the window never shows an old failure over a new outcome. */
    uint32_t statusChangesAtNotice = 0;

    /** How long a notice stays: two seconds at the 8 Hz refresh. */
    static constexpr int noticeTicks = 16;
    /** Shows a failure on the status line long enough to be read. */
    void showNotice (const juce::String& text);

    /** The interactive controls in the window's reading order: top row left to right, the
        slider and the buttons beside it, then the preset row. Keyboard focus and screen
        readers follow it. */
    std::vector<juce::Component*> controlsInReadingOrder();

private:
    void setUpAccessibility();
    void setWildValueText (double value);
    void presetChosen();
    void savePreset (bool dna);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneAudioProcessorEditor)
};
