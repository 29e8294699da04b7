// The 8 Hz refresh: labels from the processor, the pressed look of MAKE IT HAPPEN, the
// trigger flash's decay, the starting-point box and memory tile clicks.
#include "EditorTestSupport.h"

using namespace editortest;

using EditorRefresh = EditorTest;

// Key root, mode and confidence are written straight into the processor through inside(processor),
// so getKeyDescription reports set values; a single timerCallback is then expected to copy every
// label from the processor.
TEST_F (EditorRefresh, LabelsShowWhatTheProcessorSays)
{
    auto editor = openEditor();
    inside (processor).keyConfidence() = 0.724f;
    inside (processor).keyRoot() = 9;
    inside (processor).keyMinor() = true;
    setStatus ("SOMETHING TO SAY");

    editor->timerCallback();
    EXPECT_EQ (editor->statusLabel.getText(), "SOMETHING TO SAY");
    EXPECT_EQ (editor->sourceLabel.getText(), "SOURCE: " + processor.getSourceDescription());
    EXPECT_EQ (editor->chainLabel.getText(), processor.getChainDescription());
    EXPECT_EQ (editor->keyLabel.getText(), processor.getKeyDescription());
}

TEST_F (EditorRefresh, TempoShowsOneDecimal)
{
    auto editor = openEditor();
    struct Row { double bpm; const char* text; };
    // Each row checks rounding, not truncation: 97.26 becomes 97.3, 60.04 drops to 60.0, and
    // 174.96 carries into the units to give 175.0.
    for (const auto row : { Row { 120.0, "120.0 BPM" }, Row { 97.26, "97.3 BPM" }, Row { 60.04, "60.0 BPM" },
                            Row { 174.96, "175.0 BPM" } })
    {
        SCOPED_TRACE (row.bpm);
        processor.displayBpm = row.bpm;
        editor->timerCallback();
        EXPECT_EQ (editor->bpmLabel.getText(), row.text);
    }
}

TEST_F (EditorRefresh, CaptureBeforeAnyAudioSaysSoForTwoSeconds)
{
    // Nothing has been played, so there is no output to capture.
    auto editor = openEditor();
    setStatus ("LISTENING...");
    // Slot 1 is clicked before any processBlock has run, so there is no output and the capture is
    // refused with a notice instead of filling the tile.
    editor->slotClicked (1, juce::ModifierKeys());
    EXPECT_FALSE (processor.slotFilled (1));
    EXPECT_EQ (editor->statusLabel.getText(), "NOTHING TO CAPTURE YET");

    // The notice has to survive exactly noticeTicks ticks; the tick after that shows the
    // processor's own status again.
    for (int tick = 0; tick < MarovaneAudioProcessorEditor::noticeTicks; ++tick)
    {
        editor->timerCallback();
        ASSERT_EQ (editor->statusLabel.getText(), "NOTHING TO CAPTURE YET") << "tick " << tick;
    }
    editor->timerCallback();
    EXPECT_EQ (editor->statusLabel.getText(), "LISTENING...");
}

TEST_F (EditorRefresh, EmptyTileCapturesFilledTileRecallsShiftReplaces)
{
    // Forty blocks of 512 samples (20480 in all) of a sine stepping 0.05 radians per sample go
    // through the processor before the window opens, so a click on an empty tile has output to
    // capture.
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block.getNumSamples(); ++n)
                block.setSample (ch, n, 0.3f * std::sin (0.05f * (float) (i * 512 + n)));
        processor.processBlock (block, midi);
    }
    auto editor = openEditor();

    editor->slotClicked (0, juce::ModifierKeys());
    EXPECT_TRUE (processor.slotFilled (0));
    EXPECT_EQ (editor->statusLabel.getText(), "CAPTURED MEMORY A");

    // The capture message lasts until the next tick.
    setStatus ("BEFORE RECALL");
    editor->timerCallback();
    EXPECT_EQ (editor->statusLabel.getText(), "BEFORE RECALL");
    // A plain click on a filled tile recalls it: the label keeps its old text until the next tick,
    // while the processor's status has already changed.
    editor->slotClicked (0, juce::ModifierKeys());
    EXPECT_EQ (editor->statusLabel.getText(), "BEFORE RECALL") << "a recall shows no capture message";
    EXPECT_NE (processor.getStatus(), "BEFORE RECALL") << "the recall writes the recipe summary";

    // Shift on a filled tile captures again over the stored phrase, so the capture message comes
    // back; slot index 3 is reported with the letter D.
    editor->slotClicked (0, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (editor->statusLabel.getText(), "CAPTURED MEMORY A");

    editor->slotClicked (3, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (processor.slotFilled (3)) << "Shift on an empty tile captures too";
    EXPECT_EQ (editor->statusLabel.getText(), "CAPTURED MEMORY D");
}

TEST_F (EditorRefresh, TickResetsTheTileLetters)
{
    auto editor = openEditor();
    // Every tile is given a wrong letter first, so the matching letters afterwards can only come
    // from the tick.
    for (auto* tile : editor->memoryButtons)
        tile->setButtonText ("?");
    editor->timerCallback();
    EXPECT_EQ (editor->memoryButtonA.getButtonText(), "A");
    EXPECT_EQ (editor->memoryButtonD.getButtonText(), "D");
}

TEST_F (EditorRefresh, PressGlowHoldsWhileDownThenFallsByAThirdPerTick)
{
    auto editor = openEditor();
    auto& button = editor->makeItHappenButton;

    // While the button is down, each tick holds the glow at exactly 1 and keeps
    // wasMakeItHappenDown set.
    button.setState (juce::Button::buttonDown);
    for (int tick = 0; tick < 3; ++tick)
    {
        editor->timerCallback();
        EXPECT_FLOAT_EQ (editor->pressGlow, 1.0f);
        EXPECT_TRUE (editor->wasMakeItHappenDown);
    }

    button.setState (juce::Button::buttonNormal);
    // After release the glow is multiplied by 0.66 on each tick with no floor to zero: 0.66,
    // 0.4356, 0.2875 and so on, staying at or above 0 for all 40 ticks.
    float expected = 1.0f;
    for (int tick = 1; tick <= 40; ++tick)
    {
        editor->timerCallback();
        expected *= 0.66f;
        EXPECT_NEAR (editor->pressGlow, expected, 1.0e-6f) << "tick " << tick;
        EXPECT_GE (editor->pressGlow, 0.0f);
    }
    EXPECT_FALSE (editor->wasMakeItHappenDown);
}

TEST_F (EditorRefresh, PressAndReleaseBetweenTicksIsNotSeen)
{
    auto editor = openEditor();
    // The button is read only when a tick runs, so a press released before the tick leaves no flag
    // and no glow.
    editor->makeItHappenButton.setState (juce::Button::buttonDown);
    editor->makeItHappenButton.setState (juce::Button::buttonNormal);
    editor->timerCallback();
    EXPECT_FALSE (editor->wasMakeItHappenDown);
    EXPECT_FLOAT_EQ (editor->pressGlow, 0.0f);
}

TEST_F (EditorRefresh, TriggerFlashDecaysToExactlyZero)
{
    auto editor = openEditor();
    editor->startTriggerFlash();
    EXPECT_FLOAT_EQ (editor->triggerFlash, 1.0f);

    float expected = 1.0f;
    int ticks = 0;
    // The limit of 100 ticks ends the loop even if the flash never reaches zero; expected follows
    // the same rule of multiplying by 0.86 while above 0.001 and otherwise setting 0.
    while (editor->triggerFlash > 0.0f && ticks < 100)
    {
        editor->timerCallback();
        ++ticks;
        expected = expected > 0.001f ? expected * 0.86f : 0.0f;
        EXPECT_FLOAT_EQ (editor->triggerFlash, expected) << "tick " << ticks;
    }
    // 0.86^46 is the first power below 0.001; the tick after it sets exactly 0.
    EXPECT_EQ (ticks, 47);
    EXPECT_EQ (editor->triggerFlash, 0.0f);
}

//==============================================================================
TEST_F (EditorRefresh, BoxHoldsFactoryHeadingAndIdsWithoutUserPresets)
{
    auto editor = openEditor();
    auto& box = editor->presetBox;
    const auto names = processor.getFactoryPresetNames();

    // With no user presets the box holds only factory items, with IDs 100, 101, … in the order of
    // getFactoryPresetNames, under one header and no separator; the empty text means nothing is
    // selected.
    EXPECT_EQ (box.getNumItems(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), names[i]);
        EXPECT_EQ (box.getItemId (i), 100 + i);
    }
    auto* menu = box.getRootMenu();
    ASSERT_NE (menu, nullptr);
    juce::PopupMenu::MenuItemIterator it (*menu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    EXPECT_EQ (it.getItem().text, "FACTORY STARTING POINTS");
    int separators = 0;
    while (it.next())
        separators += it.getItem().isSeparator ? 1 : 0;
    EXPECT_EQ (separators, 0);
    EXPECT_TRUE (box.getText().isEmpty());
}

TEST_F (EditorRefresh, RefreshKeepsTheShownNameUnderItsNewId)
{
    ASSERT_TRUE (processor.saveUserPreset ("Mango", false));
    auto editor = openEditor();
    auto& box = editor->presetBox;
    const auto factoryCount = processor.getFactoryPresetNames().size();

    // User presets start at ID 1000, so Mango, the only one saved, is item 1000.
    box.setSelectedId (1000, juce::dontSendNotification);
    ASSERT_EQ (box.getText(), "Mango");

    // Mango is expected at 1001 once apple exists, so apple sorts first; in plain byte order 'M'
    // would come before 'a', so the list ignores case. The refresh keeps the selection by name,
    // not by ID.
    ASSERT_TRUE (processor.saveUserPreset ("apple", false));
    editor->refreshPresets();
    EXPECT_EQ (box.getText(), "Mango");
    EXPECT_EQ (box.getSelectedId(), 1001);
    EXPECT_EQ (box.getNumItems(), factoryCount + 2);

    auto* menu = box.getRootMenu();
    juce::StringArray headings;
    int separators = 0;
    for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
    {
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
        separators += it.getItem().isSeparator ? 1 : 0;
    }
    // Once a user preset exists, a second heading is added and exactly one separator divides the
    // two groups.
    EXPECT_EQ (headings, juce::StringArray ("FACTORY STARTING POINTS", "MY ACCIDENTS"));
    EXPECT_EQ (separators, 1);
}

TEST_F (EditorRefresh, UserPresetNamedLikeAFactoryOneSelectsTheFactoryItem)
{
    const auto factoryName = processor.getFactoryPresetNames()[3];
    // The user preset shares the name of factory index 3; the refresh resolves that name to the
    // factory item, ID 103, rather than the user item at 1000.
    ASSERT_TRUE (processor.saveUserPreset (factoryName, false));
    auto editor = openEditor();
    editor->presetBox.setSelectedId (1000, juce::dontSendNotification);
    editor->refreshPresets();
    EXPECT_EQ (editor->presetBox.getSelectedId(), 103);
}

TEST_F (EditorRefresh, ANoticeGivesWayAsSoonAsTheProcessorSaysSomethingNew)
{
    struct Row
    {
        const char* label;
        std::function<void (MarovaneAudioProcessorEditor&)> raiseNotice;
        std::function<void (MarovaneAudioProcessorEditor&)> thenDo;   // empty: nothing new
        const char* expected;                                          // at the next tick
    };
    const Row rows[] = {
        { "blank-name save, then a good save",
          [] (auto& e) { e.presetNameEditor.setText ("  "); e.saveAccidentButton.triggerClick(); },
          [] (auto& e) { e.presetNameEditor.setText ("Night Drive"); e.saveAccidentButton.triggerClick(); },
          "ACCIDENT SAVED: Night Drive" },
        { "the same text written again is still new",
          [] (auto& e) { e.showNotice ("COULD NOT LOAD Gone"); },
          [this] (auto&) { setStatus ("LISTENING..."); },
          "LISTENING..." },
        { "nothing new: the notice stays",
          [] (auto& e) { e.showNotice ("COULD NOT LOAD Gone"); },
          {},
          "COULD NOT LOAD Gone" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        auto editor = openEditor();
        setStatus ("LISTENING...");
        // This first tick makes LISTENING... the status already shown, so in the second row the
        // same text returns on a new write and not as a leftover.
        editor->timerCallback();
        row.raiseNotice (*editor);
        // triggerClick is delivered through the message loop, so messages are pumped before the
        // tick that should show the notice.
        pumpMessages();
        editor->timerCallback();
        ASSERT_NE (editor->statusLabel.getText(), "LISTENING...") << "no notice went up";
        // With an empty thenDo nothing new is written, and the notice has to outlast this tick.
        if (row.thenDo)
            row.thenDo (*editor);
        pumpMessages();
        editor->timerCallback();
        EXPECT_EQ (editor->statusLabel.getText(), row.expected);
    }
}
