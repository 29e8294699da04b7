#include "MarovaneMemoryButton.h"
#include "MarovaneFonts.h"
#include "PluginProcessor.h"

MarovaneMemoryButton::MarovaneMemoryButton (const juce::String& letter, MarovaneAudioProcessor& processor, int slot)
    : juce::TextButton (letter),
      audioProcessor (&processor),
      slotIndex (slot),
      startExternalDrag ([] (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)
                         {
                             // The drop target copies the file; its answer is of no use to us.
                             juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source, nullptr);
                         })
{
}

MarovaneMemoryButton::~MarovaneMemoryButton() = default;

void MarovaneMemoryButton::mouseDown (const juce::MouseEvent& e)
{
    // A new press is a new gesture, even if the last one's mouse-up never reached us.
    dragStarted = false;
    juce::Button::mouseDown (e);
}

void MarovaneMemoryButton::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() >= dragThreshold && ! dragStarted && audioProcessor->slotFilled (slotIndex))
    {
        const auto file = audioProcessor->exportSlotToTempWav (slotIndex);

        // A failed export drags nothing; the next drag event of this gesture tries again.
        if (file.existsAsFile())
        {
            dragStarted = true;
            if (startExternalDrag != nullptr)
                startExternalDrag (juce::StringArray (file.getFullPathName()), false, this);
        }
    }

    juce::Button::mouseDrag (e);
}

void MarovaneMemoryButton::mouseUp (const juce::MouseEvent& e)
{
    dragStarted = false;
    juce::Button::mouseUp (e);
}

bool MarovaneMemoryButton::hitTest (int x, int y)
{
    // The whole rectangle answers, rounded corners included: a tile is easy to grab.
    return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
}

void MarovaneMemoryButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> plateArea (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));

    auto plate = juce::Colour (0xff17272a);
    if (shouldDrawButtonAsHighlighted)
        plate = plate.brighter (0.08f);
    if (shouldDrawButtonAsDown)
        plate = plate.darker (0.08f);

    g.setColour (plate);
    g.fillRoundedRectangle (plateArea, 5.0f);
    g.setColour (juce::Colour (0xff0f1c1e));
    g.drawRoundedRectangle (plateArea, 5.0f, 1.2f);

    const juce::Rectangle<float> wave (plateArea.getX() + 8.0f, plateArea.getY() + 9.0f,
                                       juce::jmax (plateArea.getWidth() - 16.0f, 0.0f),
                                       juce::jmax (plateArea.getHeight() - 18.0f, 0.0f));
    const auto yc = wave.getY() + wave.getHeight() / 2.0f;
    const auto filled = audioProcessor->slotFilled (slotIndex);

    g.setColour (juce::Colour (0xffe9dfca).withAlpha (filled ? 0.9f : 0.28f));

    if (filled)
    {
        // 48 vertical strokes from the left edge of the wave area to its right edge; a
        // full-scale peak fills 88 percent of its height.
        constexpr int numStrokes = 48;
        juce::Path strokes;
        for (int i = 0; i < numStrokes; ++i)
        {
            const auto x = wave.getX() + (float) i * wave.getWidth() / (float) (numStrokes - 1);
            const auto halfHeight = audioProcessor->getSlotWavePeak (slotIndex, i) * wave.getHeight() * 0.44f;
            strokes.startNewSubPath (x, yc - halfHeight);
            strokes.lineTo (x, yc + halfHeight);
        }
        g.strokePath (strokes, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.drawLine (wave.getX(), yc, wave.getRight(), yc, 1.0f);
    }

    g.setColour (juce::Colour (0xfff2e8d5));
    g.setFont (marovane::makeFont (11.0f, true));
    g.drawText (getButtonText(), juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 20)),
                juce::Justification::centred, true);
}
