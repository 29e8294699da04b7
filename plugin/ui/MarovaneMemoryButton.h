#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MarovaneAudioProcessor;

/** One phrase-memory tile A-D: its letter over a miniature of the slot's audio. Clicks are
    the editor's business; dragging a filled tile out of the window exports the slot to a
    temporary WAV file and hands it to the operating system's drag and drop. Its context
    menu (right-click, or the platform's menu gesture) saves the slot as a WAV file where the
    user chooses, or copies the exported file's path, for hosts that take no drops. */
class MarovaneMemoryButton : public juce::TextButton
{
public:
    /** Starts the operating system's drag of files out of the window. */
    using ExternalFileDrag = std::function<void (const juce::StringArray& files, bool canMoveFiles,
                                                 juce::Component* sourceComponent)>;
    /** Shows a menu and later hands the chosen item's id to `onChosen` (0: dismissed). */
    using MenuLauncher = std::function<void (const juce::PopupMenu& menu, std::function<void (int)> onChosen)>;
    /** Asks the user for a file to save to and later hands it to `onChosen` (no path: cancelled). */
    using SaveFileChooser = std::function<void (const juce::File& suggested, std::function<void (const juce::File&)> onChosen)>;
    using ClipboardWriter = std::function<void (const juce::String& path)>;

    /** The menu's items. */
    enum MenuItem { saveAsWavItem = 1, copyFilePathItem, nothingToSaveItem };

    MarovaneMemoryButton (const juce::String& letter, MarovaneAudioProcessor& processor, int slot);
    ~MarovaneMemoryButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Shift-F10, the keyboard's menu gesture, opens the context menu; other keys as a button's. */
    bool keyPressed (const juce::KeyPress&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The context menu for the slot as it is now: the two ways out when it is filled, a
        line saying there is nothing to save when it is empty. */
    juce::PopupMenu makeMenu() const;
    /** Shows the context menu and carries out the chosen item. */
    void openMenu();
    void menuItemChosen (int itemId);
    /** "Save as WAV...": asks where, then writes the slot there. */
    void saveAsWav();
    /** Writes the slot to `target` and reports where it went or why it did not. */
    void saveTo (juce::File target);
    /** "Copy file path": exports as the drag does and puts the file's path on the clipboard. */
    void copyFilePath();
    /** The slot's letter, "A" to "D". */
    juce::String letter() const;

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
    /** How the menu, the file chooser and the clipboard are reached: the framework's popup
        menu, its asynchronous file chooser and the system clipboard. Replaceable, like the
        drag, so the menu can be exercised without a display. */
    MenuLauncher showMenu;
    SaveFileChooser chooseSaveFile;
    ClipboardWriter copyToClipboard;
    /** Where the tile says what became of a save or a copy: the window's status line. */
    std::function<void (const juce::String&)> onNotice;

private:
    void notify (const juce::String& notice) const;

    /** The file chooser while it is open: an asynchronous chooser must outlive its launch. */
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneMemoryButton)
};
