// The window's controls reach the processor: slider and wild amount, the four action
// buttons, the starting-point box, the save buttons and CLEAR MEMORY.
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }
}

using EditorWiring = EditorTest;

// The processor's 0.583 is shown snapped to the slider's 0.01 step, so the slider reads 0.58 and
// the label reads "58%". The processor keeps 0.583 until the slider's asynchronous change
// notification is delivered.
TEST_F (EditorWiring, OpeningSnapsTheAmountToTheSliderStepAndWritesItBackOnce)
{
    processor.wildAmount = 0.583f;
    auto editor = openEditor();
    EXPECT_DOUBLE_EQ (editor->wildSlider.getValue(), 0.58);
    EXPECT_EQ (editor->wildValueLabel.getText(), "58%");
    EXPECT_FLOAT_EQ (processor.wildAmount.load(), 0.583f) << "written back only when the notification arrives";

    // Pumping delivers that pending notification, which writes the snapped 0.58 back once.
    pumpMessages();
    EXPECT_FLOAT_EQ (processor.wildAmount.load(), 0.58f);
}

TEST_F (EditorWiring, SliderWritesTheAmountAndTheLabelAtOnce)
{
    auto editor = openEditor();
    // The opening's pending write-back is flushed first, so it cannot land after a row and
    // overwrite that row's amount.
    pumpMessages();

    struct Row { double value; float amount; const char* text; };
    // The last row, 0.075, snaps to the 0.01 step and comes out as 0.08 and "8%".
    for (const auto row : { Row { 0.63, 0.63f, "63%" }, Row { 0.0, 0.0f, "0%" }, Row { 1.0, 1.0f, "100%" },
                            Row { 0.075, 0.08f, "8%" } })
    {
        SCOPED_TRACE (row.value);
        editor->wildSlider.setValue (row.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.wildAmount.load(), row.amount);
        EXPECT_EQ (editor->wildValueLabel.getText(), row.text);
    }
}

TEST_F (EditorWiring, MakeItHappenAndAgainStoreTheSliderValueKeepAndUndoDoNot)
{
    // Each row gives a function that picks its button, so every iteration can open a fresh editor
    // and still reach the right control.
    struct Row { const char* name; juce::Button* (*button) (MarovaneAudioProcessorEditor&); bool writesAmount; };
    const Row rows[] = {
        { "MAKE IT HAPPEN", [] (MarovaneAudioProcessorEditor& e) -> juce::Button* { return &e.makeItHappenButton; }, true },
        { "AGAIN", [] (MarovaneAudioProcessorEditor& e) -> juce::Button* { return &e.againButton; }, true },
        { "KEEP", [] (MarovaneAudioProcessorEditor& e) -> juce::Button* { return &e.keepButton; }, false },
        { "UNDO", [] (MarovaneAudioProcessorEditor& e) -> juce::Button* { return &e.undoButton; }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Every row starts from 0.2, so a click that writes nothing leaves 0.2 in place.
        processor.wildAmount = 0.2f;
        auto editor = openEditor();
        pumpMessages();
        // The slider moved without telling anyone (as a preset load's resync does).
        editor->wildSlider.setValue (0.77, juce::dontSendNotification);
        ASSERT_FLOAT_EQ (processor.wildAmount.load(), 0.2f);

        // Only MAKE IT HAPPEN and AGAIN read the slider when clicked, so only they turn the
        // processor's 0.2 into the slider's 0.77.
        click (*row.button (*editor));
        EXPECT_FLOAT_EQ (processor.wildAmount.load(), row.writesAmount ? 0.77f : 0.2f);
        // The burst plays while a new accident arrives, and only then.
        EXPECT_EQ (editor->triggerFlash > 0.5f, row.writesAmount);
    }
}

TEST_F (EditorWiring, ActionButtonsReachTheirOperations)
{
    auto editor = openEditor();
    pumpMessages();

    // The clicks run in this order because each status checked depends on the previous one; AGAIN
    // and KEEP act on the accident MAKE IT HAPPEN produced.
    click (editor->makeItHappenButton);
    EXPECT_EQ (processor.getStatus(), "NEW ACCIDENT READY");
    EXPECT_EQ (processor.getPresetName(), "ADAPTIVE");

    click (editor->againButton);
    EXPECT_EQ (processor.getStatus(), "NEW VARIATION READY");

    click (editor->keepButton);
    EXPECT_EQ (processor.getStatus(), "DIRECTION KEPT - PRESS AGAIN TO EVOLVE IT");
    EXPECT_TRUE (processor.isKeptActive());

    click (editor->undoButton);
    // For UNDO only the "  |  " separator is checked, not the whole status text.
    EXPECT_TRUE (processor.getStatus().contains ("  |  ")) << processor.getStatus();
}

TEST_F (EditorWiring, SaveWithABlankNameAsksForANameAndChangesNothing)
{
    auto editor = openEditor();
    // The status is set to a known value, so an unchanged "BEFORE" proves the blank save never
    // reached the processor.
    setStatus ("BEFORE");
    const auto itemsBefore = itemTexts (editor->presetBox);

    for (auto* button : { &editor->saveAccidentButton, &editor->saveStartingPointButton })
    {
        SCOPED_TRACE (button->getButtonText());
        // A name made only of spaces counts as blank.
        editor->presetNameEditor.setText ("   ");
        click (*button);
        EXPECT_EQ (editor->presetNameEditor.getText(), "   ");
        EXPECT_EQ (itemTexts (editor->presetBox), itemsBefore);
        EXPECT_EQ (processor.getStatus(), "BEFORE");
        // The search for saved .marovane files is recursive, so a file written into any subfolder
        // of the config folder would also fail the check.
        EXPECT_EQ (configFolder.findChildFiles (juce::File::findFiles, true, "*.marovane").size(), 0);
        // The prompt appears only in the editor's own status label; the processor's status stays
        // "BEFORE".
        EXPECT_EQ (editor->statusLabel.getText(), "NAME YOUR ACCIDENT FIRST");
    }
}

TEST_F (EditorWiring, ReturnInTheNameFieldSavesNothing)
{
    auto editor = openEditor();
    editor->presetNameEditor.setText ("Late Night");
    // Return in the name field must not act as a save; the typed text stays and no file is
    // written.
    editor->presetNameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (editor->presetNameEditor.getText(), "Late Night");
    EXPECT_EQ (configFolder.findChildFiles (juce::File::findFiles, true, "*.marovane").size(), 0);
}

TEST_F (EditorWiring, ClearMemoryEmptiesTheNameFieldAndTheBox)
{
    auto editor = openEditor();
    editor->presetNameEditor.setText ("Half typed");
    editor->presetBox.setText ("Ghost Groove", juce::dontSendNotification);
    // An item is selected only when the box has items, so the box shows text before the click
    // either way.
    if (editor->presetBox.getNumItems() > 0)
        editor->presetBox.setSelectedItemIndex (0, juce::dontSendNotification);
    ASSERT_TRUE (editor->presetBox.getText().isNotEmpty());

    click (editor->clearMemoryButton);
    EXPECT_TRUE (editor->presetNameEditor.getText().isEmpty());
    EXPECT_TRUE (editor->presetBox.getText().isEmpty());
    // After clearing, nothing is selected (id 0) and the box falls back to its placeholder text.
    EXPECT_EQ (editor->presetBox.getSelectedId(), 0);
    EXPECT_EQ (editor->presetBox.getTextWhenNothingSelected(), "STARTING POINTS");
}

TEST_F (EditorWiring, ClearMemoryResetsTheProcessorAndTheSlots)
{
    // The processor is prepared at 44.1 kHz before slot 2 is filled with a constant 0.7.
    processor.prepareToPlay (44100.0, 512);
    fillSlot (processor, 2, [] (int) { return 0.7; });
    auto editor = openEditor();

    click (editor->clearMemoryButton);
    EXPECT_EQ (processor.getStatus(), "CLEARED - LISTENING FOR NEW SOURCE");
    EXPECT_FALSE (processor.slotFilled (2));
}

//==============================================================================
TEST_F (EditorWiring, FactoryIdsLoadTheirStartingPointAndResyncTheSlider)
{
    auto editor = openEditor();
    pumpMessages();
    const auto names = processor.getFactoryPresetNames();
    ASSERT_EQ (names.size(), 12);

    // Indexes 0, 4 and 11 cover the first, a middle and the last of the twelve factory entries,
    // whose ids are 100 + index.
    for (int i : { 0, 4, 11 })
    {
        SCOPED_TRACE (i);
        // The amount is lowered to 0.05 before each load, so the increase checked below can only
        // come from the loaded starting point.
        processor.wildAmount = 0.05f;
        editor->presetBox.setSelectedId (100 + i, juce::sendNotificationSync);
        EXPECT_EQ (processor.getStatus(), "FACTORY STARTING POINT: " + names[i]);
        EXPECT_EQ (processor.getPresetName(), names[i]);
        EXPECT_GT (processor.wildAmount.load(), 0.05f);
        // The slider shows the loaded amount rounded to two decimals, and the label shows it as a
        // rounded whole percentage.
        EXPECT_DOUBLE_EQ (editor->wildSlider.getValue(), std::round (processor.wildAmount.load() * 100.0) / 100.0);
        EXPECT_EQ (editor->wildValueLabel.getText(), juce::String (juce::roundToInt (processor.wildAmount.load() * 100.0f)) + "%");
    }
}

TEST_F (EditorWiring, UserIdsLoadThePresetShownEvenAfterTheFolderChanged)
{
    processor.wildAmount = 0.3f;
    // The second argument picks the kind of preset: false gives "ACCIDENT LOADED", true gives
    // "STARTING POINT LOADED".
    ASSERT_TRUE (processor.saveUserPreset ("alpha", false));
    processor.wildAmount = 0.9f;
    ASSERT_TRUE (processor.saveUserPreset ("beta", true));
    processor.wildAmount = 0.5f;

    auto editor = openEditor();
    pumpMessages();

    // User presets take ids from 1000 in the box's order when it was filled: alpha is 1000 and
    // beta is 1001.
    editor->presetBox.setSelectedId (1001, juce::sendNotificationSync);
    EXPECT_EQ (processor.getStatus(), "STARTING POINT LOADED: beta");
    EXPECT_FLOAT_EQ (processor.wildAmount.load(), 0.9f);
    EXPECT_DOUBLE_EQ (editor->wildSlider.getValue(), 0.9);
    EXPECT_EQ (editor->wildValueLabel.getText(), "90%");

    // A file added behind the window's back sorts first; choosing "alpha" still loads "alpha".
    ASSERT_TRUE (processor.saveUserPreset ("Aardvark", false));
    // "Aardvark" was saved after the box was filled, so id 1000 still means alpha.
    editor->presetBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_EQ (processor.getStatus(), "ACCIDENT LOADED: alpha");
    EXPECT_EQ (editor->wildValueLabel.getText(), "30%");

    // A vanished file loads nothing and says so; the slider still follows the amount.
    processor.getPresetFolder().getChildFile ("beta.marovane").deleteFile();
    // The amount is changed just before the failing load so the slider's resync to 0.25 can be
    // seen.
    processor.wildAmount = 0.25f;
    editor->presetBox.setSelectedId (1001, juce::sendNotificationSync);
    // A failed load leaves the processor's status at the previous load; only the editor's label
    // reports the failure.
    EXPECT_EQ (processor.getStatus(), "ACCIDENT LOADED: alpha");
    EXPECT_EQ (editor->statusLabel.getText(), "COULD NOT LOAD beta");
    EXPECT_DOUBLE_EQ (editor->wildSlider.getValue(), 0.25);
}

TEST_F (EditorWiring, SuccessfulSaveListsTheNameAndKeepsTheShownItem)
{
    auto editor = openEditor();
    // Id 101 is the second factory starting point, selected without notification, so nothing is
    // loaded.
    editor->presetBox.setSelectedId (101, juce::dontSendNotification);
    const auto shown = editor->presetBox.getText();
    ASSERT_TRUE (shown.isNotEmpty());

    // The surrounding spaces are trimmed, so the preset is listed as "Night Drive".
    editor->presetNameEditor.setText ("  Night Drive ");
    click (editor->saveAccidentButton);

    EXPECT_TRUE (editor->presetNameEditor.getText().isEmpty());
    const auto texts = itemTexts (editor->presetBox);
    EXPECT_TRUE (texts.contains ("Night Drive"));
    // The new name takes id 1000, the first user id, because it is the only user preset.
    EXPECT_EQ (editor->presetBox.getItemId (texts.indexOf ("Night Drive")), 1000);
    EXPECT_EQ (editor->presetBox.getText(), shown);
    // Adding the saved name does not change the shown selection, which stays at 101.
    EXPECT_EQ (editor->presetBox.getSelectedId(), 101);
}
