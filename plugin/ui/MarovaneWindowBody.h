#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The window's surface: the 960 x 640 layout, at the size the user chose.

    Every control of the window is a child of this component, and this is the one component
    that is scaled, by a component transform: the layout stays the one layout, mouse
    positions, tooltips and menus follow the transform, and text and shapes are drawn at the
    scaled size, so they stay sharp. The editor around it keeps its own transform for the
    host's scale, so the two multiply.

    Its background is where the window-size menu lives, where it costs the layout nothing: a
    right-click on the background (or on a label, which is part of it), or Shift-F10 with the
    keyboard focus on the window itself or on any control without a menu of its own (the key
    reaches the window when the control leaves it). The window itself is the first stop of the
    Tab order, framed while the keyboard has brought the focus there; a screen reader finds it
    as the group "Marovane" with a menu action. */
class MarovaneWindowBody : public juce::Component
{
public:
    /** Shows a menu and later hands the chosen item's id to `onChosen` (0: dismissed). */
    using MenuLauncher = std::function<void (const juce::PopupMenu& menu, std::function<void (int)> onChosen)>;

    MarovaneWindowBody();
    ~MarovaneWindowBody() override;

    /** Scales the surface to `percent` of the layout; the editor sizes itself to match. */
    void showAtPercent (int percent);
    int getPercentShown() const noexcept { return percentShown; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    /** Shift-F10, the keyboard's menu gesture, opens the window-size menu. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The window-size menu: every offered size, the one shown ticked. Item ids are the
        percentages. */
    juce::PopupMenu makeSizeMenu() const;
    /** Shows the window-size menu and hands a chosen size to onSizeChosen. */
    void openSizeMenu();

    /** Paints the window's own layers, in layout coordinates, under the controls. */
    std::function<void (juce::Graphics&)> paintContent;
    /** Called with the percentage the user chose from the menu. */
    std::function<void (int percent)> onSizeChosen;
    /** How the menu is shown: the framework's popup menu at the mouse, at the window's scale.
        Replaceable so the menu can be exercised without a display. */
    MenuLauncher showMenu;

private:
    int percentShown = 100;
    /** Whether the focus came from the keyboard (or a screen reader), which the frame shows. */
    bool focusFramed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneWindowBody)
};
