// The window for people who use neither a mouse nor a screen: every control is reachable by
// keyboard and by a screen reader in the window's reading order, titled, with help text, and
// in the role it plays. A screen reader steps through the editor's children in the order of
// its focus traverser, and keyboard focus follows the keyboard traverser; both are walked here.
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
enum class Role { button, slider, comboBox, editableText };

std::optional<Role> roleOf (juce::Component& c)
{
    // The framework's handlers give these roles: a button, a slider, a combo box, and an
    // editable text field for a text editor that is not read-only.
    if (dynamic_cast<juce::Button*> (&c) != nullptr)
        return Role::button;
    if (dynamic_cast<juce::Slider*> (&c) != nullptr)
        return Role::slider;
    if (dynamic_cast<juce::ComboBox*> (&c) != nullptr)
        return Role::comboBox;
    if (auto* text = dynamic_cast<juce::TextEditor*> (&c); text != nullptr && ! text->isReadOnly())
        return Role::editableText;
    return std::nullopt;
}

/** What a screen reader speaks as the title: the framework's button handler falls back to
    the button's text when it has no title. */
juce::String spokenTitle (juce::Component& c)
{
    if (auto* tile = dynamic_cast<MarovaneMemoryButton*> (&c))
        return tile->createAccessibilityHandler()->getTitle();
    if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr && c.getTitle().isEmpty())
        return button->getButtonText();
    return c.getTitle();
}

using EditorAccessibility = EditorTest;
} // namespace

TEST_F (EditorAccessibility, EveryControlIsReachableInReadingOrderTitledAndInItsRole)
{
    struct Row { const char* title; Role role; };
    const Row expected[] = {
        { "CLEAR MEMORY", Role::button },  { "Memory A", Role::button },  { "Memory B", Role::button },
        { "Memory C", Role::button },      { "Memory D", Role::button },  { "MAKE IT HAPPEN", Role::button },
        { "SAFE to WILD", Role::slider },  { "AGAIN", Role::button },     { "KEEP", Role::button },
        { "UNDO", Role::button },          { "Starting points", Role::comboBox }, { "Accident name", Role::editableText },
        { "SAVE ACCIDENT", Role::button }, { "SAVE AS STARTING POINT", Role::button },
    };

    auto editor = openEditor();
    const auto walk = [&] (std::unique_ptr<juce::ComponentTraverser> traverser)
    {
        std::vector<juce::Component*> interactive;
        for (auto* c : traverser->getAllComponents (editor.get()))
            if (roleOf (*c).has_value())
                interactive.push_back (c);
        return interactive;
    };

    for (const bool keyboard : { false, true })
    {
        SCOPED_TRACE (keyboard ? "keyboard focus" : "screen reader");
        const auto controls = keyboard ? walk (editor->createKeyboardFocusTraverser()) : walk (editor->createFocusTraverser());
        ASSERT_EQ (controls.size(), std::size (expected));
        for (size_t i = 0; i < controls.size(); ++i)
        {
            auto& c = *controls[i];
            SCOPED_TRACE (expected[i].title);
            EXPECT_EQ (spokenTitle (c), expected[i].title);
            EXPECT_EQ (roleOf (c), expected[i].role);
            EXPECT_TRUE (c.getWantsKeyboardFocus());
            // Help says what the control does, in the tooltip's words.
            auto* tooltipped = dynamic_cast<juce::SettableTooltipClient*> (&c);
            ASSERT_NE (tooltipped, nullptr);
            EXPECT_TRUE (c.getHelpText().isNotEmpty());
            EXPECT_EQ (c.getHelpText(), tooltipped->getTooltip());
        }
    }
}

TEST_F (EditorAccessibility, TilesSayWhetherTheyAreFilledAndTheSliderItsPercentage)
{
    auto editor = openEditor();
    fillSlot (processor, 1, [] (int) { return 0.5; });

    struct Row { MarovaneMemoryButton* tile; const char* value; };
    for (const auto& row : { Row { &editor->memoryButtonA, "empty" }, Row { &editor->memoryButtonB, "filled" } })
    {
        SCOPED_TRACE (row.tile->getButtonText());
        const auto handler = row.tile->createAccessibilityHandler();
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), row.value);
        EXPECT_EQ (handler->getHelp(), row.tile->getTooltip());
        // A screen reader can press the tile and open its menu.
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));
    }

    // The slider's handler speaks its value as the window shows it; halves round up.
    struct Amount { double value; const char* text; };
    for (const auto& a : { Amount { 0.0, "0%" }, Amount { 0.585, "59%" }, Amount { 0.58, "58%" }, Amount { 1.0, "100%" } })
        EXPECT_EQ (editor->wildSlider.getTextFromValue (a.value), a.text);
}

TEST_F (EditorAccessibility, ButtonsPressWithSpaceAndEnterAndNoOtherKey)
{
    auto editor = openEditor();
    for (auto* control : editor->controlsInReadingOrder())
    {
        auto* button = dynamic_cast<juce::Button*> (control);
        if (button == nullptr)
            continue;
        SCOPED_TRACE (button->getButtonText());
        int presses = 0;
        button->onClick = [&presses] { ++presses; };

        // Enter is the framework button's own; Space reaches the listener every button has.
        EXPECT_TRUE (static_cast<juce::Component*> (button)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (editor->spacePressesButtons.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), button));
        EXPECT_FALSE (editor->spacePressesButtons.keyPressed (juce::KeyPress ('x'), button));
        pumpMessages();
        EXPECT_EQ (presses, 2);
    }
}
