// The window at the size the user chose: the one 960 x 640 layout scaled as a whole, every
// control where the scale puts it and hit there, menus and tooltips at the same scale, the
// size chosen from the background's menu (mouse or keyboard) and kept by the processor.
#include "EditorTestSupport.h"

#include <cmath>

using namespace editortest;

namespace
{
constexpr int offeredPercents[] = { 100, 125, 150, 175, 200 };

/** A control and its place in the layout at 100 %, as the window has always placed it. */
struct ControlAt
{
    const char* name;
    juce::Component& control;
    juce::Rectangle<int> bounds;
    bool interactive;
};

std::vector<ControlAt> layoutOf (MarovaneAudioProcessorEditor& e)
{
    return {
        { "memory A", e.memoryButtonA, { 252, 116, 94, 54 }, true },
        { "memory B", e.memoryButtonB, { 357, 116, 94, 54 }, true },
        { "memory C", e.memoryButtonC, { 462, 116, 94, 54 }, true },
        { "memory D", e.memoryButtonD, { 567, 116, 94, 54 }, true },
        { "wild slider", e.wildSlider, { 45, 292, 76, 30 }, true },
        { "wild value", e.wildValueLabel, { 57, 345, 52, 23 }, false },
        { "MAKE IT HAPPEN", e.makeItHappenButton, { 809, 122, 150, 150 }, true },
        { "AGAIN", e.againButton, { 815, 287, 116, 40 }, true },
        { "KEEP", e.keepButton, { 815, 337, 116, 40 }, true },
        { "UNDO", e.undoButton, { 815, 387, 116, 40 }, true },
        { "CLEAR MEMORY", e.clearMemoryButton, { 126, 126, 112, 34 }, true },
        { "source", e.sourceLabel, { 270, 449, 165, 20 }, false },
        { "key", e.keyLabel, { 438, 449, 110, 20 }, false },
        { "tempo", e.bpmLabel, { 650, 449, 105, 20 }, false },
        { "chain", e.chainLabel, { 270, 472, 485, 23 }, false },
        { "status", e.statusLabel, { 270, 493, 330, 16 }, false },
        { "starting points", e.presetBox, { 78, 535, 225, 30 }, true },
        { "name", e.presetNameEditor, { 338, 535, 190, 30 }, true },
        { "SAVE ACCIDENT", e.saveAccidentButton, { 542, 531, 132, 38 }, true },
        { "SAVE AS STARTING POINT", e.saveStartingPointButton, { 688, 531, 184, 38 }, true },
    };
}

::testing::AssertionResult sameArea (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    const auto close = [] (float a, float b) { return std::abs (a - b) < 0.001f; };
    if (close (actual.getX(), expected.getX()) && close (actual.getY(), expected.getY())
        && close (actual.getWidth(), expected.getWidth()) && close (actual.getHeight(), expected.getHeight()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << ", expected " << expected.toString();
}

/** The component a click at `p` (editor coordinates) lands on, as in a shown window. */
juce::Component* hitAt (MarovaneAudioProcessorEditor& editor, juce::Point<float> p)
{
    editor.setVisible (true);
    return editor.getComponentAt (p.roundToInt());
}

/** A window whose menus are recorded rather than shown; the test chooses for the user. */
struct RecordedMenu
{
    int shown = 0;
    juce::PopupMenu menu;
    std::function<void (int)> choose;

    void attachTo (MarovaneWindowBody& body)
    {
        body.showMenu = [this] (const juce::PopupMenu& m, std::function<void (int)> onChosen)
        {
            ++shown;
            menu = m;
            choose = std::move (onChosen);
        };
    }
};

struct MenuLine { juce::String text; int id; bool ticked; bool enabled; bool heading; };

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.itemID, item.isTicked, item.isEnabled, item.isSectionHeader });
    }
    return lines;
}

juce::MouseEvent pressOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c,
                             juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}

using EditorWindowScale = EditorTest;
} // namespace

TEST_F (EditorWindowScale, EachSizeScalesTheWindowAndPlacesAndHitsEveryControlWhereTheScalePutsIt)
{
    for (const int percent : offeredPercents)
    {
        SCOPED_TRACE (juce::String (percent) + " %");
        const float s = (float) percent / 100.0f;
        ASSERT_TRUE (processor.setWindowScalePercent (percent));
        auto editor = openEditor();

        EXPECT_EQ (editor->getWidth(), 960 * percent / 100);
        EXPECT_EQ (editor->getHeight(), 640 * percent / 100);
        EXPECT_EQ (editor->getLocalArea (&editor->body, editor->body.getLocalBounds()), editor->getLocalBounds())
            << "the layout fills the window exactly";

        for (const auto& c : layoutOf (*editor))
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (c.control.getBounds(), c.bounds) << "the layout itself never changes";
            const auto shown = editor->getLocalArea (&c.control, c.control.getLocalBounds().toFloat());
            EXPECT_TRUE (sameArea (shown, c.bounds.toFloat() * s));

            // A click at the scaled centre lands on the control; on a label it lands on the
            // background, whose menu is the window's.
            auto* hit = hitAt (*editor, shown.getCentre());
            if (c.interactive)
                EXPECT_TRUE (hit == &c.control || c.control.isParentOf (hit)) << (hit != nullptr ? hit->getName() : "nothing");
            else
                EXPECT_EQ (hit, &editor->body);

            // Menus (the box's list, a tile's menu) and tooltips open at the window's scale.
            EXPECT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (&c.control), s);
        }
        EXPECT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (&editor->tooltipWindow), s);
    }
}

TEST_F (EditorWindowScale, TheLargerWindowIsDrawnAsSharpAsTheLayoutAtThatResolution)
{
    // The skin carries at least one image pixel for every screen pixel of the largest window,
    // so it is never enlarged.
    const auto& skin = MarovaneAudioProcessorEditor::getSkin();
    ASSERT_TRUE (skin.isValid());
    EXPECT_GE (skin.getWidth(), 960 * 2);
    EXPECT_GE (skin.getHeight(), 640 * 2);

    // The window at 200 % draws exactly what the 100 % window draws on a screen of twice the
    // resolution: text, shapes and skin are drawn at the size shown, never a picture of the
    // small window enlarged.
    auto small = openEditor();
    const auto atDoubleResolution = small->createComponentSnapshot (small->getLocalBounds(), true, 2.0f);
    small.reset();

    ASSERT_TRUE (processor.setWindowScalePercent (200));
    auto large = openEditor();
    const auto shown = snapshot (*large);
    ASSERT_EQ (shown.getWidth(), atDoubleResolution.getWidth());
    ASSERT_EQ (shown.getHeight(), atDoubleResolution.getHeight());
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt (x, y) != atDoubleResolution.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (EditorWindowScale, TheBackgroundMenuOffersEverySizeAndTheChoiceResizesTheWindowAndIsKept)
{
    auto editor = openEditor();
    RecordedMenu recorded;
    recorded.attachTo (editor->body);

    // A left click on the background opens nothing; a right click opens the size menu.
    editor->body.mouseDown (pressOn (editor->body, { 20.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (recorded.shown, 0);
    editor->body.mouseDown (pressOn (editor->body, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (recorded.shown, 1);

    const auto lines = linesOf (recorded.menu);
    ASSERT_EQ (lines.size(), 6u);
    EXPECT_TRUE (lines[0].heading);
    EXPECT_EQ (lines[0].text, "WINDOW SIZE");
    const char* texts[] = { "100%", "125%", "150%", "175%", "200%" };
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (texts[i]);
        EXPECT_EQ (lines[i + 1].text, texts[i]);
        EXPECT_TRUE (lines[i + 1].enabled);
        EXPECT_EQ (lines[i + 1].ticked, i == 0) << "the size shown is ticked";
    }

    // Choosing 150 %: the window takes the size at once and the processor keeps the choice.
    const auto id150 = lines[3].id;
    recorded.choose (id150);
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 960);
    EXPECT_EQ (processor.getWindowScalePercent(), 150);

    // Dismissing the menu changes nothing.
    editor->body.openSizeMenu();
    EXPECT_TRUE (linesOf (recorded.menu)[3].ticked);
    recorded.choose (0);
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (processor.getWindowScalePercent(), 150);

    // A window opened later opens at the chosen size.
    editor.reset();
    EXPECT_EQ (openEditor()->getWidth(), 1440);
}

TEST_F (EditorWindowScale, TheKeyboardReachesTheSizeMenuFromTheWindowItself)
{
    auto editor = openEditor();
    RecordedMenu recorded;
    recorded.attachTo (editor->body);

    // The window is the first stop of the Tab order, before every control.
    const auto stops = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    ASSERT_FALSE (stops.empty());
    EXPECT_EQ (stops.front(), &editor->body);

    // Shift-F10 is the keyboard's menu gesture; F10 alone and other keys are not.
    EXPECT_FALSE (editor->body.keyPressed (juce::KeyPress (juce::KeyPress::F10Key)));
    EXPECT_FALSE (editor->body.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (recorded.shown, 0);
    EXPECT_TRUE (editor->body.keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (recorded.shown, 1);

    // A control without a menu of its own leaves the key to the window.
    EXPECT_FALSE (static_cast<juce::Component&> (editor->againButton)
                      .keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));

    // A screen reader finds the window as a group with the menu as its action.
    const auto handler = editor->body.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Marovane");
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
    EXPECT_EQ (recorded.shown, 2);
}

TEST_F (EditorWindowScale, AnOpenWindowFollowsASizeRestoredWithTheProjectAtTheNextRefresh)
{
    auto editor = openEditor();
    MarovaneAudioProcessor saved;
    ASSERT_TRUE (saved.setWindowScalePercent (175));
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    editor->timerCallback();
    EXPECT_EQ (editor->getWidth(), 1680);
    EXPECT_EQ (editor->getHeight(), 1120);
    EXPECT_TRUE (sameArea (editor->getLocalArea (&editor->makeItHappenButton, editor->makeItHappenButton.getLocalBounds().toFloat()),
                           { 809.0f * 1.75f, 122.0f * 1.75f, 150.0f * 1.75f, 150.0f * 1.75f }));
}

TEST_F (EditorWindowScale, TheHostsScaleMultipliesWithTheUsersChoice)
{
    ASSERT_TRUE (processor.setWindowScalePercent (150));
    auto editor = openEditor();
    juce::Component host;   // the wrapper a plug-in host puts the editor in
    host.addAndMakeVisible (*editor);
    editor->setScaleFactor (2.0f);   // as a host on a screen of twice the density asks

    const auto inHost = host.getLocalArea (editor.get(), editor->getLocalBounds());
    EXPECT_EQ (inHost.getWidth(), 960 * 3);
    EXPECT_EQ (inHost.getHeight(), 640 * 3);
    EXPECT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (&editor->presetBox), 3.0f);
    host.removeChildComponent (editor.get());
}
