#include "PluginEditor.h"

void MarovaneAudioProcessorEditor::timerCallback()
{
    // A host that restores a project while the window is open may bring another size with it.
    if (audioProcessor.getWindowScalePercent() != body.getPercentShown())
        applyWindowScale (audioProcessor.getWindowScalePercent());

    // The pressed look of MAKE IT HAPPEN: the area around it is repainted only when the
    // button changes state, so a resting window costs nothing here.
    const auto down = makeItHappenButton.isDown();
    if (down != wasMakeItHappenDown)
    {
        wasMakeItHappenDown = down;
        if (down)
            pressGlow = 1.0f;
        body.repaint (makeItHappenButton.getBounds().expanded (10));
    }

    const auto target = down ? 1.0f : 0.0f;
    pressGlow += (target - pressGlow) * (down ? 0.62f : 0.34f);

    if (triggerFlash > 0.001f)
    {
        triggerFlash *= 0.86f;
        repaint();
    }
    else
    {
        triggerFlash = 0.0f;
    }

    // A notice stays two seconds, unless the processor says something new before then.
    if (noticeTicksLeft > 0 && audioProcessor.getStatusChanges() != statusChangesAtNotice)
        noticeTicksLeft = 0;
    if (noticeTicksLeft > 0)
        --noticeTicksLeft;
    else
        statusLabel.setText (audioProcessor.getStatus(), juce::dontSendNotification);

    // The tiles draw the slots' audio; repainting them at the refresh rate lets a capture
    // or a clear show within one tick.
    for (int slot = 0; slot < (int) memoryButtons.size(); ++slot)
    {
        auto* tile = memoryButtons[(size_t) slot];
        tile->setButtonText (juce::String::charToString ((juce::juce_wchar) ('A' + slot)));
        tile->repaint();
    }

    sourceLabel.setText ("SOURCE: " + audioProcessor.getSourceDescription(), juce::dontSendNotification);
    chainLabel.setText (audioProcessor.getChainDescription(), juce::dontSendNotification);
    keyLabel.setText (audioProcessor.getKeyDescription(), juce::dontSendNotification);
    bpmLabel.setText (juce::String (audioProcessor.displayBpm.load(), 1) + " BPM", juce::dontSendNotification);
}

void MarovaneAudioProcessorEditor::refreshPresets()
{
    const auto shown = presetBox.getText();

    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("FACTORY STARTING POINTS");
    const auto factoryNames = audioProcessor.getFactoryPresetNames();
    for (int i = 0; i < factoryNames.size(); ++i)
        presetBox.addItem (factoryNames[i], 100 + i);

    const auto userNames = audioProcessor.getUserPresetNames();
    if (! userNames.isEmpty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("MY ACCIDENTS");
        for (int j = 0; j < userNames.size(); ++j)
            presetBox.addItem (userNames[j], 1000 + j);
    }

    // Show the same name again, now perhaps under another id; the first item with that text
    // wins, factory items first.
    if (shown.isNotEmpty())
        presetBox.setText (shown, juce::dontSendNotification);
}

void MarovaneAudioProcessorEditor::slotClicked (int slot, const juce::ModifierKeys& modifiers)
{
    if (audioProcessor.slotFilled (slot) && ! modifiers.isShiftDown())
    {
        audioProcessor.recallSlot (slot);
        return;
    }

    const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    if (! audioProcessor.captureSlot (slot))
    {
        // Before the host has played anything there is no output to keep; saying
        // "captured" then would be a lie.
        showNotice ("NOTHING TO CAPTURE YET");
        return;
    }

    // Shown until the next tick replaces it with the processor's status.
    noticeTicksLeft = 0;
    statusLabel.setText ("CAPTURED MEMORY " + letter, juce::dontSendNotification);
}
