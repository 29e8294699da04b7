/*
 * A phrase-memory tile that draws its slot's waveform, turns a press moved far enough into an
 * external drag of a temporary WAV export, and offers a context menu to save the slot or copy the
 * export's path. Every way out to the system goes through one of four replaceable function members
 * given defaults in the constructor. The menu and the file chooser answer later, so their
 * callbacks hold a SafePointer and do nothing if the tile is gone by then. Outcomes are reported
 * as text through onNotice, and a nested accessibility handler exposes the letter, the tooltip and
 * a filled or empty value.
 */
#include "MarovaneMemoryButton.h"
#include "MarovaneFonts.h"
#include "PluginProcessor.h"

namespace
{
/** The tile to a screen reader: "Memory A", a button that presses like a click and opens its
    menu on request, whose value says whether the slot holds a capture. */
class MemoryTileAccessibility : public juce::AccessibilityHandler
{
public:
    // A screen reader's press goes through triggerClick, the same click path as the mouse, and its
    // menu request goes through openMenu.
    explicit MemoryTileAccessibility (MarovaneMemoryButton& tileToWrap)
        : juce::AccessibilityHandler (tileToWrap, juce::AccessibilityRole::button,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, [&tileToWrap] { tileToWrap.triggerClick(); })
                                          .addAction (juce::AccessibilityActionType::showMenu, [&tileToWrap] { tileToWrap.openMenu(); }),
                                      { std::make_unique<FilledValue> (tileToWrap) }),
          tile (tileToWrap)
    {
    }

    juce::String getTitle() const override { return "Memory " + tile.letter(); }
    juce::String getHelp() const override { return tile.getTooltip(); }

private:
    // Read-only: any value written is ignored, and each read asks the processor afresh, so the
    // value follows captures and clears without any notification.
    struct FilledValue : juce::AccessibilityTextValueInterface
    {
        explicit FilledValue (MarovaneMemoryButton& t) : tile (t) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            return tile.audioProcessor->slotFilled (tile.slotIndex) ? "filled" : "empty";
        }
        void setValueAsString (const juce::String&) override {}
        MarovaneMemoryButton& tile;
    };

    MarovaneMemoryButton& tile;
};
} // namespace

MarovaneMemoryButton::MarovaneMemoryButton (const juce::String& letter, MarovaneAudioProcessor& processor, int slot)
    : juce::TextButton (letter),
      audioProcessor (&processor),
      slotIndex (slot),
      startExternalDrag ([] (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)
                         {
                             // The drop target copies the file; its answer is of no use to us.
                             juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source, nullptr);
                         }),
      showMenu ([this] (const juce::PopupMenu& menu, std::function<void (int)> onChosen)
                {
                    // The copy is what gets shown; the caller's const menu is left untouched.
                    auto shown = menu;
                    shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (onChosen));
                }),
      chooseSaveFile ([this] (const juce::File& suggested, std::function<void (const juce::File&)> onChosen)
                      {
                          // Held in the member so it survives the asynchronous launch; opening
                          // another chooser replaces the unique_ptr and destroys the previous one.
                          fileChooser = std::make_unique<juce::FileChooser> ("Save memory " + this->letter() + " as WAV", suggested, "*.wav");
                          fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                                        | juce::FileBrowserComponent::warnAboutOverwriting,
                                                    [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
                      }),
      copyToClipboard ([] (const juce::String& path) { juce::SystemClipboard::copyTextToClipboard (path); })
{
}

MarovaneMemoryButton::~MarovaneMemoryButton() = default;

void MarovaneMemoryButton::mouseDown (const juce::MouseEvent& e)
{
    // A new press is a new gesture, even if the last one's mouse-up never reached us.
    dragStarted = false;
    if (e.mods.isPopupMenu())
    {
        openMenu();   // the menu gesture neither clicks nor drags
        return;
    }
    // A plain press goes through to the button, which handles the click and the pressed state.
    juce::Button::mouseDown (e);
}

void MarovaneMemoryButton::mouseDrag (const juce::MouseEvent& e)
{
    // Drags of a menu gesture are ignored entirely, not even passed to the button.
    if (e.mods.isPopupMenu())
        return;

    // Exports only once the mouse has moved at least 10 pixels, only once per gesture, and only
    // from a filled slot; a 9-pixel wobble stays an ordinary press.
    if (e.getDistanceFromDragStart() >= dragThreshold && ! dragStarted && audioProcessor->slotFilled (slotIndex))
    {
        const auto file = audioProcessor->exportSlotToTempWav (slotIndex);

        // A failed export drags nothing; the next drag event of this gesture tries again.
        if (file.existsAsFile())
        {
            // Set before launching, so later drag events of this gesture never export again, even
            // when no drag launcher is installed.
            dragStarted = true;
            if (startExternalDrag != nullptr)
                startExternalDrag (juce::StringArray (file.getFullPathName()), false, this);
        }
    }

    // Always passed on, so the button's pressed look follows the mouse during the drag.
    juce::Button::mouseDrag (e);
}

void MarovaneMemoryButton::mouseUp (const juce::MouseEvent& e)
{
    dragStarted = false;
    // A menu gesture's down never reached the button, so its up is kept from it too.
    if (! e.mods.isPopupMenu())
        juce::Button::mouseUp (e);
}

bool MarovaneMemoryButton::keyPressed (const juce::KeyPress& key)
{
    // Only Shift with F10 exactly; F10 with any other modifiers goes on to the button.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        openMenu();
        return true;
    }
    return juce::Button::keyPressed (key);
}

//==============================================================================
juce::String MarovaneMemoryButton::letter() const
{
    // Slot 0 gives "A" and slot 3 gives "D"; the index is not range-checked.
    return juce::String::charToString ((juce::juce_wchar) ('A' + slotIndex));
}

juce::PopupMenu MarovaneMemoryButton::makeMenu() const
{
    juce::PopupMenu menu;
    // Rebuilt on each opening, so the items match the slot as it is at that moment.
    if (audioProcessor->slotFilled (slotIndex))
    {
        menu.addItem (saveAsWavItem, "Save as WAV...");
        menu.addItem (copyFilePathItem, "Copy file path");
    }
    else
    {
        // The last argument disables the item, so it can be seen but not chosen.
        menu.addItem (nothingToSaveItem, "Nothing to save: memory " + letter() + " is empty", false);
    }
    return menu;
}

void MarovaneMemoryButton::openMenu()
{
    // With no launcher installed, the menu gesture does nothing.
    if (showMenu == nullptr)
        return;
    // The menu outlives this call; the tile may be gone when it closes.
    juce::Component::SafePointer<MarovaneMemoryButton> tile (this);
    showMenu (makeMenu(), [tile] (int itemId)
              {
                  if (tile != nullptr)
                      tile->menuItemChosen (itemId);
              });
}

void MarovaneMemoryButton::menuItemChosen (int itemId)
{
    // A dismissed menu (id 0) and any other id fall through and do nothing.
    if (itemId == saveAsWavItem)
        saveAsWav();
    else if (itemId == copyFilePathItem)
        copyFilePath();
}

void MarovaneMemoryButton::saveAsWav()
{
    if (chooseSaveFile == nullptr)
        return;
    // For slot 1, for example, the suggestion is Marovane-B.wav in the user's documents folder.
    const auto suggested = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                               .getChildFile ("Marovane-" + letter() + ".wav");
    juce::Component::SafePointer<MarovaneMemoryButton> tile (this);
    chooseSaveFile (suggested, [tile] (const juce::File& chosen)
                    {
                        // A default-constructed File means the user cancelled, so nothing is
                        // written.
                        if (tile != nullptr && chosen != juce::File())
                            tile->saveTo (chosen);
                    });
}

void MarovaneMemoryButton::saveTo (juce::File target)
{
    // Any other extension is replaced: "take" becomes "take.wav", and "take.aif" becomes
    // "take.wav".
    if (! target.hasFileExtension (".wav"))
        target = target.withFileExtension (".wav");

    const auto result = audioProcessor->saveSlotAsWav (slotIndex, target);
    // Success names the full path; failure shows the processor's own error message.
    notify (result.wasOk() ? "MEMORY " + letter() + " SAVED TO " + target.getFullPathName() : result.getErrorMessage());
}

void MarovaneMemoryButton::copyFilePath()
{
    // The same temporary export the drag uses; a file that does not exist afterwards counts as a
    // failed export.
    const auto file = audioProcessor->exportSlotToTempWav (slotIndex);
    if (! file.existsAsFile())
    {
        notify ("COULD NOT EXPORT MEMORY " + letter());
        return;
    }
    if (copyToClipboard != nullptr)
        copyToClipboard (file.getFullPathName());
    notify ("PATH OF MEMORY " + letter() + " COPIED: " + file.getFullPathName());
}

void MarovaneMemoryButton::notify (const juce::String& notice) const
{
    // With no handler installed, the notice is dropped.
    if (onNotice != nullptr)
        onNotice (notice);
}

std::unique_ptr<juce::AccessibilityHandler> MarovaneMemoryButton::createAccessibilityHandler()
{
    return std::make_unique<MemoryTileAccessibility> (*this);
}

bool MarovaneMemoryButton::hitTest (int x, int y)
{
    // The whole rectangle answers, rounded corners included: a tile is easy to grab.
    return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
}

void MarovaneMemoryButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // A plate inset 2 pixels on each side, clamped so a tiny tile never gets a negative size.
    const juce::Rectangle<float> plateArea (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));

    auto plate = juce::Colour (0xff17272a);
    // Hover brightens and press darkens; both can apply at once.
    if (shouldDrawButtonAsHighlighted)
        plate = plate.brighter (0.08f);
    if (shouldDrawButtonAsDown)
        plate = plate.darker (0.08f);

    g.setColour (plate);
    g.fillRoundedRectangle (plateArea, 5.0f);
    g.setColour (juce::Colour (0xff0f1c1e));
    g.drawRoundedRectangle (plateArea, 5.0f, 1.2f);

    // The waveform area sits 8 pixels in from each side of the plate and 9 from its top and
    // bottom.
    const juce::Rectangle<float> wave (plateArea.getX() + 8.0f, plateArea.getY() + 9.0f,
                                       juce::jmax (plateArea.getWidth() - 16.0f, 0.0f),
                                       juce::jmax (plateArea.getHeight() - 18.0f, 0.0f));
    const auto yc = wave.getY() + wave.getHeight() / 2.0f;
    const auto filled = audioProcessor->slotFilled (slotIndex);

    // An empty slot's flat line is drawn faint; a filled slot's strokes are nearly opaque.
    g.setColour (juce::Colour (0xffe9dfca).withAlpha (filled ? 0.9f : 0.28f));

    if (filled)
    {
        // 48 vertical strokes from the left edge of the wave area to its right edge; a
        // full-scale peak fills 88 percent of its height.
        constexpr int numStrokes = 48;
        juce::Path strokes;
        for (int i = 0; i < numStrokes; ++i)
        {
            // Stroke 0 lies on the left edge and stroke 47 on the right; for example, with a wave
            // height of 40, a peak of 0.5 gives a half-height of 8.8 and a stroke 17.6 pixels
            // long.
            const auto x = wave.getX() + (float) i * wave.getWidth() / (float) (numStrokes - 1);
            const auto halfHeight = audioProcessor->getSlotWavePeak (slotIndex, i) * wave.getHeight() * 0.44f;
            strokes.startNewSubPath (x, yc - halfHeight);
            strokes.lineTo (x, yc + halfHeight);
        }
        // All the strokes are gathered into one path and stroked in a single call.
        g.strokePath (strokes, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.drawLine (wave.getX(), yc, wave.getRight(), yc, 1.0f);
    }

    g.setColour (juce::Colour (0xfff2e8d5));
    g.setFont (marovane::makeFont (11.0f, true));
    // The letter is centred in a strip along the top 20 pixels, or the whole tile if it is
    // shorter, and is cut short with an ellipsis if it does not fit.
    g.drawText (getButtonText(), juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 20)),
                juce::Justification::centred, true);
}
