/*
 * Builds the plug-in window and wires it to the processor. The constructor puts every control on
 * the scaled body, colours them, connects each control's callback to one processor operation and
 * starts the 8 Hz refresh timer. A size chosen on the body goes through chooseWindowScale, which
 * applies it only after the processor has kept it; applyWindowScale also runs once at construction
 * with the stored size. Keyboard focus order, help texts and the Space listener are set once, from
 * controlsInReadingOrder, after the tooltips are set. Failed preset loads and saves go to
 * showNotice, which holds the status line for a while.
 */
#include "PluginEditor.h"
#include "ui/MarovaneFonts.h"
#include "WindowScale.h"

#include <cmath>

namespace
{
    // The caller passes 'A' + slot, so slot 2 gives "Memory C: click empty to capture, ...".
    juce::String memoryTooltip (char letter)
    {
        return juce::String ("Memory ") + juce::String::charToString ((juce::juce_wchar) letter)
             + ": click empty to capture, click filled to recall, Shift-click to replace, "
               "or drag the circular slot directly into your DAW as a WAV.";
    }

    // Sets each (colour id, ARGB) pair on the component in list order; a later pair with the same
    // id overwrites an earlier one.
    void setColours (juce::Component& c, std::initializer_list<std::pair<int, juce::uint32>> colours)
    {
        for (const auto& [id, argb] : colours)
            c.setColour (id, juce::Colour (argb));
    }

    /** The wild amount as the window shows and speaks it; halves round away from zero, so
        0.585 reads 59%. */
    juce::String percentText (double value)
    {
        // Input is not clamped, so 0.5 reads 50% and 1.2 would read 120%.
        return juce::String ((int) std::round (value * 100.0)) + "%";
    }
}

MarovaneAudioProcessorEditor::MarovaneAudioProcessorEditor (MarovaneAudioProcessor& p)
    : juce::AudioProcessorEditor (&p), audioProcessor (p)
{
    // Installed before the first layout so every child inherits it from the start.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (body);
    // The body paints through paintWindow with the shared skin, which is decoded at most once per
    // process however many windows open.
    body.paintContent = [this] (juce::Graphics& g) { paintWindow (g, getSkin()); };
    // A size the processor refuses leaves the window as it is (see chooseWindowScale).
    body.onSizeChosen = [this] (int percent) { chooseWindowScale (percent); };
    applyWindowScale (audioProcessor.getWindowScalePercent());

    // Every control is a child of body, not of the editor, so the body's transform scales the
    // controls together with the painting.
    for (auto* c : std::initializer_list<juce::Component*> { &makeItHappenButton, &againButton, &keepButton, &undoButton,
                                                              &clearMemoryButton, &statusLabel, &sourceLabel, &chainLabel,
                                                              &keyLabel, &bpmLabel, &wildSlider, &presetBox, &presetNameEditor,
                                                              &saveAccidentButton, &saveStartingPointButton, &wildValueLabel })
        body.addAndMakeVisible (c);

    // The labels only show text: they are part of the background, so a right-click on them
    // opens the window's menu.
    for (auto* label : { &statusLabel, &sourceLabel, &chainLabel, &keyLabel, &bpmLabel, &wildValueLabel })
        label->setInterceptsMouseClicks (false, false);

    // The slider shows the processor's amount snapped to its 0.01 steps. The notification is
    // asynchronous and the handler is attached before it arrives, so the snapped value is
    // written back once, shortly after the window opens.
    wildSlider.setRange (0.0, 1.0, 0.01);
    wildSlider.textFromValueFunction = percentText;
    wildSlider.setValue (audioProcessor.wildAmount.load(), juce::sendNotificationAsync);
    // Filled directly because the asynchronous notification has not yet run onValueChange.
    setWildValueText (wildSlider.getValue());
    wildValueLabel.setJustificationType (juce::Justification::centred);
    wildValueLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff3ead8));
    wildValueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    wildValueLabel.setFont (marovane::makeFont (14.0f, true));
    // Each slider move stores the amount at once, so the processor holds the shown value even
    // before any trigger.
    wildSlider.onValueChange = [this]
    {
        audioProcessor.wildAmount.store ((float) wildSlider.getValue());
        setWildValueText (wildSlider.getValue());
        wildValueLabel.repaint();
    };

    presetNameEditor.setTextToShowWhenEmpty ("NAME YOUR ACCIDENT", juce::Colour (0xffc9c2b3));
    presetNameEditor.setJustification (juce::Justification::centred);

    setColours (presetBox, { { juce::ComboBox::backgroundColourId, 0xff17272a },
                             { juce::ComboBox::textColourId, 0xfff7edda },
                             { juce::Label::textColourId, 0xfff7edda },
                             { juce::ComboBox::arrowColourId, 0xfff2e8d5 },
                             { juce::ComboBox::outlineColourId, 0xff738184 } });
    // These popup colours go on the look and feel rather than on presetBox, so every popup menu
    // drawn with it takes them, the preset box's list among them.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff26363a));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff0eadc));
    lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffd8cdb8));
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffd99a24));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff102f34));
    setColours (presetNameEditor, { { juce::TextEditor::backgroundColourId, 0xff17272a },
                                    { juce::TextEditor::textColourId, 0xfff2e8d5 },
                                    { juce::TextEditor::outlineColourId, 0xff738184 },
                                    { juce::TextEditor::focusedOutlineColourId, 0xffd99a24 } });
    for (auto* b : { &saveAccidentButton, &saveStartingPointButton })
        setColours (*b, { { juce::TextButton::buttonColourId, 0xff17272a },
                          { juce::TextButton::textColourOffId, 0xfff2e8d5 },
                          { juce::TextButton::textColourOnId, 0xfff2e8d5 } });

    // Shown while the selected id is 0, which the clear button and a fresh box both give.
    presetBox.setTextWhenNothingSelected ("STARTING POINTS");
    // Filled before onChange is attached, so a selection change while filling loads nothing.
    refreshPresets();
    presetBox.onChange = [this] { presetChosen(); };
    saveAccidentButton.onClick = [this] { savePreset (false); };
    saveStartingPointButton.onClick = [this] { savePreset (true); };
    saveAccidentButton.setTooltip ("Save this exact Marovane recipe as a named Accident.");
    saveStartingPointButton.setTooltip ("Save this recipe as musical DNA: a reusable starting point for related future accidents.");
    presetBox.setTooltip ("Factory starting points and your saved Marovane Accidents.");

    for (auto* label : { &sourceLabel, &keyLabel, &bpmLabel, &chainLabel })
        label->setJustificationType (juce::Justification::centred);
    chainLabel.setFont (marovane::makeFont (17.0f, true));

    for (int slot = 0; slot < (int) memoryButtons.size(); ++slot)
    {
        body.addAndMakeVisible (memoryButtons[(size_t) slot]);
        // Each tile captures its own slot index by value and passes the modifier keys held at the
        // click, so slotClicked can tell a Shift-click from a plain one.
        memoryButtons[(size_t) slot]->onClick = [this, slot] { slotClicked (slot, juce::ModifierKeys::currentModifiers); };
        memoryButtons[(size_t) slot]->onNotice = [this] (const juce::String& text) { showNotice (text); };
    }

    makeItHappenButton.setTooltip ("Analyse the recent audio and generate a new musically-informed happy accident.");
    againButton.setTooltip ("Generate another variation. After KEEP, AGAIN evolves the kept idea rather than starting completely afresh.");
    keepButton.setTooltip ("Keep the current Marovane recipe as the idea that future AGAIN presses will evolve.");
    undoButton.setTooltip ("Return to the transformation recipe used before the most recent Marovane change.");
    wildSlider.setTooltip ("SAFE to WILD: controls transformation intensity and how many processes Marovane may combine.");
    for (int slot = 0; slot < (int) memoryButtons.size(); ++slot)
        memoryButtons[(size_t) slot]->setTooltip (memoryTooltip ((char) ('A' + slot)));

    // The generator reads wildAmount, so the slider's value is stored before it runs.
    makeItHappenButton.onClick = [this]
    {
        audioProcessor.wildAmount.store ((float) wildSlider.getValue());
        audioProcessor.trigger();
        startTriggerFlash();
    };
    againButton.onClick = [this]
    {
        audioProcessor.wildAmount.store ((float) wildSlider.getValue());
        audioProcessor.again();
        startTriggerFlash();
    };
    keepButton.onClick = [this] { audioProcessor.keep(); };
    undoButton.onClick = [this] { audioProcessor.undo(); };
    clearMemoryButton.onClick = [this]
    {
        // true also empties the A-D slots. The name field is then cleared, and the box selection
        // is reset without notification, so presetChosen does not run and load anything.
        audioProcessor.clearMemoryAndReset (true);
        presetNameEditor.clear();
        presetBox.setSelectedId (0, juce::dontSendNotification);
        repaint();
    };
    clearMemoryButton.setTooltip ("Clear the current source, effect recipe, listening history and A-D phrase memories. Marovane then starts fresh.");
    setColours (clearMemoryButton, { { juce::TextButton::buttonColourId, 0xffeadfc9 },
                                     { juce::TextButton::buttonOnColourId, 0xffd7c8aa },
                                     { juce::TextButton::textColourOffId, 0xff111111 },
                                     { juce::TextButton::textColourOnId, 0xff111111 } });

    // Runs after every tooltip above is set, because it copies each tooltip into the control's
    // help text at this moment; a tooltip changed later does not reach the help text.
    setUpAccessibility();
    // The refresh rate that noticeTicks counts in: 16 ticks at 8 Hz make the two-second notice.
    startTimerHz (8);
}

std::vector<juce::Component*> MarovaneAudioProcessorEditor::controlsInReadingOrder()
{
    // Fourteen controls; their position here becomes focus order 1 to 14. The labels are left out,
    // so they never take keyboard focus.
    return { &clearMemoryButton, &memoryButtonA, &memoryButtonB, &memoryButtonC, &memoryButtonD, &makeItHappenButton,
             &wildSlider, &againButton, &keepButton, &undoButton,
             &presetBox, &presetNameEditor, &saveAccidentButton, &saveStartingPointButton };
}

void MarovaneAudioProcessorEditor::setUpAccessibility()
{
    // Titles for the controls that show no text of their own; buttons speak their text.
    wildSlider.setTitle ("SAFE to WILD");
    presetBox.setTitle ("Starting points");
    presetNameEditor.setTitle ("Accident name");
    presetNameEditor.setTooltip ("Type a name here, then save this recipe as an Accident or as a starting point.");

    // Starts at 1 because the framework treats an explicit focus order of 0 as none.
    int order = 1;
    for (auto* control : controlsInReadingOrder())
    {
        // The help a screen reader gives is what the tooltip says.
        if (auto* tooltipped = dynamic_cast<juce::SettableTooltipClient*> (control))
            control->setHelpText (tooltipped->getTooltip());
        control->setExplicitFocusOrder (order++);
        control->setWantsKeyboardFocus (true);
        // Only buttons get the Space listener; the slider, box and text editor keep their own key
        // handling.
        if (auto* button = dynamic_cast<juce::Button*> (control))
            button->addKeyListener (&spacePressesButtons);
    }
}

bool MarovaneAudioProcessorEditor::SpacePressesButtons::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* button = dynamic_cast<juce::Button*> (origin);
    // Any other key, a disabled button or a non-button origin returns false, so the key goes on to
    // the framework's own handling, Enter included.
    if (button == nullptr || ! button->isEnabled() || ! key.isKeyCode (juce::KeyPress::spaceKey))
        return false;
    button->triggerClick();
    return true;
}

MarovaneAudioProcessorEditor::~MarovaneAudioProcessorEditor()
{
    // The members go after this body; none may still point at the look and feel then.
    setLookAndFeel (nullptr);
}

void MarovaneAudioProcessorEditor::chooseWindowScale (int percent)
{
    // The processor refuses a percent the window does not offer, and then nothing is resized.
    if (audioProcessor.setWindowScalePercent (percent))
        applyWindowScale (percent);
}

void MarovaneAudioProcessorEditor::applyWindowScale (int percent)
{
    // The surface scales; the editor takes the scaled size, which is what the host's window,
    // the Standalone's window and the plug-in wrappers follow.
    body.showAtPercent (percent);
    setSize (marovane::windowscale::widthAt (percent), marovane::windowscale::heightAt (percent));
}

void MarovaneAudioProcessorEditor::resized()
{
    // A fixed layout over the fixed-size skin, in layout coordinates whatever the size shown.
    body.setBounds (0, 0, marovane::windowscale::layoutWidth, marovane::windowscale::layoutHeight);
    // The four tiles sit on a 105-pixel pitch: 252, 357, 462 and 567, each 94 wide, leaving an
    // 11-pixel gap.
    memoryButtonA.setBounds (252, 116, 94, 54);
    memoryButtonB.setBounds (357, 116, 94, 54);
    memoryButtonC.setBounds (462, 116, 94, 54);
    memoryButtonD.setBounds (567, 116, 94, 54);
    wildSlider.setBounds (45, 292, 76, 30);
    wildValueLabel.setBounds (57, 345, 52, 23);
    makeItHappenButton.setBounds (809, 122, 150, 150);
    againButton.setBounds (815, 287, 116, 40);
    keepButton.setBounds (815, 337, 116, 40);
    undoButton.setBounds (815, 387, 116, 40);
    clearMemoryButton.setBounds (126, 126, 112, 34);
    sourceLabel.setBounds (270, 449, 165, 20);
    keyLabel.setBounds (438, 449, 110, 20);
    bpmLabel.setBounds (650, 449, 105, 20);
    chainLabel.setBounds (270, 472, 485, 23);
    statusLabel.setBounds (270, 493, 330, 16);
    presetBox.setBounds (78, 535, 225, 30);
    presetNameEditor.setBounds (338, 535, 190, 30);
    saveAccidentButton.setBounds (542, 531, 132, 38);
    saveStartingPointButton.setBounds (688, 531, 184, 38);

    // Re-applied at every layout; from the first resized on, the value label's text is white,
    // replacing the colour the constructor set.
    wildValueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    wildValueLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    wildValueLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xff274247));
    wildValueLabel.setFont (marovane::makeFont (14.0f, true));
    wildValueLabel.setJustificationType (juce::Justification::centred);
    wildSlider.setAlpha (1.0f);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
}

void MarovaneAudioProcessorEditor::setWildValueText (double value)
{
    wildValueLabel.setText (percentText (value), juce::dontSendNotification);
}

void MarovaneAudioProcessorEditor::presetChosen()
{
    // Ids 100 upward are factory points by index and 1000 upward are user presets; 0 means nothing
    // selected. For example, id 102 loads factory point 2, and an id that falls in neither range
    // loads nothing but still refreshes the slider below.
    const auto id = presetBox.getSelectedId();
    const auto factoryNames = audioProcessor.getFactoryPresetNames();

    if (id >= 100 && id < 100 + factoryNames.size())
    {
        audioProcessor.loadFactoryPreset (id - 100);
    }
    else if (id >= 1000)
    {
        // Loaded by the name the user chose, not by its position in a fresh listing: a file
        // added or removed outside the window since the box was filled must not make
        // another preset load. A file that has gone loads nothing, and says so.
        const auto name = presetBox.getText();
        if (! audioProcessor.loadUserPreset (name))
            showNotice ("COULD NOT LOAD " + name);
    }

    // A load sets the amount; show it without writing it back.
    wildSlider.setValue (audioProcessor.wildAmount.load(), juce::dontSendNotification);
    setWildValueText (wildSlider.getValue());
}

void MarovaneAudioProcessorEditor::savePreset (bool dna)
{
    // Only on success is the box rebuilt, so the new name is listed, and the field emptied for the
    // next save.
    if (audioProcessor.saveUserPreset (presetNameEditor.getText(), dna))
    {
        refreshPresets();
        presetNameEditor.clear();
        return;
    }

    // Nothing was saved: the name stays for another try, and the user learns why.
    const auto name = presetNameEditor.getText().trim();
    // A name that trims to empty, such as "  ", gets its own message; any other failure names what
    // was tried.
    showNotice (name.isEmpty() ? juce::String ("NAME YOUR ACCIDENT FIRST") : "COULD NOT SAVE " + name);
}

void MarovaneAudioProcessorEditor::showNotice (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    // The notice lasts noticeTicks refreshes. The status count recorded here lets a newer
    // processor status end it early.
    noticeTicksLeft = noticeTicks;
    statusChangesAtNotice = audioProcessor.getStatusChanges();
}

void MarovaneAudioProcessorEditor::startTriggerFlash()
{
    // Full strength at once; the timer decays it, and the repaint shows the first frame without
    // waiting for a tick.
    triggerFlash = 1.0f;
    repaint();
}
