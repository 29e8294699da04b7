// The window's custom-drawn parts on their own: look and feel, action buttons, the
// SAFE-to-WILD slider and the memory tiles (drawing, hit area, drag out of the window).
#include "EditorTestSupport.h"
#include "ui/MarovaneFonts.h"
#include <csignal>
#include <sys/resource.h>

using namespace editortest;

namespace
{
    // Paints the button straight into a fresh image with the hover and press state given, not the
    // state the component holds. Only the two custom button classes get painted; any other button
    // leaves the image blank.
    juce::Image paintButtonState (juce::Button& button, bool highlighted, bool down)
    {
        // The last argument clears the image, so every pixel the button does not paint keeps alpha
        // 0, which isFullyTransparent relies on.
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        if (auto* shape = dynamic_cast<MarovaneShapeButton*> (&button))
            shape->paintButton (g, highlighted, down);
        else if (auto* tile = dynamic_cast<MarovaneMemoryButton*> (&button))
            tile->paintButton (g, highlighted, down);
        return image;
    }

    // True only when every pixel has alpha 0; an image of zero width or height counts as
    // transparent.
    bool isFullyTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // Comparing the bounds first means two images of different sizes fail before the pixel loop
    // can read past the smaller one; after that, colours must match exactly, with no tolerance.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

//==============================================================================
TEST (EditorLookAndFeel, ComboBoxBodyChevronAndTextPlacement)
{
    MarovaneLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 225, 30);
    // The body pixel below is checked against a fixed colour, so setting yellow here shows that
    // the look and feel ignores the box's own background colour.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::yellow);   // plays no part

    const auto image = snapshot (box);
    EXPECT_EQ (argbAt (image, 40, 15), 0xff26363au);
    // The chevron's point sits at (W - 22, 0.48 H + 3).
    EXPECT_GT (image.getPixelAt (203, 17).getBrightness(), 0.7f);
    // This is the same column as the chevron's point, which sits at 225 - 22 = 203 and 0.48 × 30 +
    // 3 = 17.4. Row 6 is above the chevron, so it must still show the body colour.
    EXPECT_EQ (argbAt (image, 203, 6), 0xff26363au);

    // The text is drawn by the box's first child label, so its placement is checked on that label.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The label is inset 12 pixels on the left and 1 pixel top and bottom. At 177 wide it ends at
    // x = 189, which leaves the right 36 pixels of the 225 to the chevron.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 1, 177, 28));
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xfff0eadcu);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 15.0f);
    // Detaches the look and feel before the scope ends, so no component still refers to it when it
    // is destroyed.
    box.setLookAndFeel (nullptr);
}

TEST (EditorLookAndFeel, LabelsDrawNoBackgroundAndNeverDim)
{
    MarovaneLookAndFeel lookAndFeel;
    juce::Label label ({}, "MMMM");
    label.setLookAndFeel (&lookAndFeel);
    label.setBounds (0, 0, 120, 30);
    label.setFont (marovane::makeFont (24.0f, true));
    // Pixel (1, 1) must stay transparent even though this blue is set, which shows that the label
    // draws no background.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::blue);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    // The label is disabled before the snapshot, so the red scan below checks how a disabled label
    // is drawn.
    label.setEnabled (false);

    const auto image = snapshot (label);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);   // no background fill

    // Only fully opaque pixels are scanned, so anti-aliased glyph edges, whose colour may be
    // blended, cannot lower the result.
    juce::uint8 strongestRed = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                strongestRed = std::max (strongestRed, image.getPixelAt (x, y).getRed());
    EXPECT_EQ (strongestRed, 255);   // a disabled label keeps its full colour
    label.setLookAndFeel (nullptr);
}

namespace
{
/** The first and last pixel rows with any ink; {-1, -1} for a blank image. */
std::pair<int, int> inkedRows (const juce::Image& image)
{
    // Starts at {-1, -1}, so a blank image keeps top below zero, which the caller's first
    // assertion catches.
    std::pair<int, int> rows { -1, -1 };
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                // The first row is set once, at the first row with ink, and never changed after.
                // The second is overwritten by every row with ink, so it ends at the last one.
                rows = { rows.first < 0 ? y : rows.first, y };
                // One inked pixel is enough to mark the row, so the rest of the row is skipped.
                break;
            }
    return rows;
}
} // namespace

TEST (EditorLookAndFeel, TinyFontsAndShortAreasStillDrawOneLine)
{
    // Text far wider than the label: fitted in as many lines as the area's height holds in
    // font heights, never fewer than one. Short areas and tiny fonts must still draw their
    // text, on one line; a tall area wraps it onto several, so the limit follows the height.
    MarovaneLookAndFeel lookAndFeel;
    struct Row { float fontHeight; int labelHeight; bool severalLines; };
    const Row rows[] = {
        { 30.0f, 10, false },   // area lower than one font height
        { 14.0f, 20, false },   // room for one line only
        { 0.5f, 20, false },    // below 1: counts as 1, so up to 20 lines, and the text fits one
        { 14.0f, 60, true },    // four lines' height: the text wraps
    };
    // Each row builds its own label, so no state carries over from one font height to the next.
    for (const auto row : rows)
    {
        SCOPED_TRACE (juce::String (row.fontHeight) + " / " + juce::String (row.labelHeight));
        juce::Label label ({}, "WIDE TEXT FOR A SMALL LABEL, AND A GOOD DEAL MORE OF IT");
        label.setLookAndFeel (&lookAndFeel);
        // With no border, the text area is the whole label, so labelHeight is exactly the height
        // the line limit is computed from.
        label.setBorderSize ({});
        // A minimum horizontal scale of 1 forbids squeezing the glyphs. Text that does not fit
        // must therefore wrap or be cut, never drawn narrower.
        label.setMinimumHorizontalScale (1.0f);
        label.setBounds (0, 0, 120, row.labelHeight);
        label.setFont (marovane::makeFont (row.fontHeight));

        const auto [top, bottom] = inkedRows (snapshot (label));
        // Detached right after the snapshot, before any assertion that could end the test early.
        label.setLookAndFeel (nullptr);
        ASSERT_GE (top, 0) << "nothing was drawn";
        // Inclusive count of the rows between the first and last inked rows; a single inked row
        // gives 1.
        const int inkHeight = bottom - top + 1;
        // Wrapping shows as ink taller than 1.5 font heights, which is 21 pixels at 14. For one
        // line, the limit is ceil(max(1, h)) + 1: 31 for 30, 15 for 14, and 2 for 0.5.
        if (row.severalLines)
            EXPECT_GT (inkHeight, (int) (1.5f * row.fontHeight));
        else
            EXPECT_LE (inkHeight, (int) std::ceil (juce::jmax (1.0f, row.fontHeight)) + 1);
    }
}

//==============================================================================
TEST (EditorShapeButton, MakeItHappenLeavesItsAreaTransparent)
{
    // The two buttons differ only in letter case. Only the exact text leaves its area unpainted,
    // so the match on the text is case-sensitive.
    MarovaneShapeButton exact ("MAKE IT HAPPEN"), otherCase ("Make It Happen");
    for (auto* b : { &exact, &otherCase })
        b->setBounds (0, 0, 150, 150);

    // All four combinations of hover and press are checked, so no state of the exact-text button
    // paints anything.
    for (const auto& [highlighted, down] : { std::pair { false, false }, { true, false }, { true, true }, { false, true } })
    {
        SCOPED_TRACE (juce::String ((int) highlighted) + juce::String ((int) down));
        EXPECT_TRUE (isFullyTransparent (paintButtonState (exact, highlighted, down)));
        EXPECT_FALSE (isFullyTransparent (paintButtonState (otherCase, highlighted, down)));
    }
}

TEST (EditorShapeButton, PlateBrightensOnHoverThenDarkensWhenPressed)
{
    MarovaneShapeButton button ("AGAIN");
    button.setBounds (0, 0, 116, 40);
    // The plate colour of the plain, idle button; every row below derives from it.
    const juce::Colour plate (0xffe6dbc6);

    // Hover brightens the plate by 0.06 and a press darkens by 0.08 whatever the hover state, so
    // hover plus press is the brightened colour darkened.
    struct Row { bool highlighted, down; juce::Colour expected; };
    const Row rows[] = {
        { false, false, plate },
        { true, false, plate.brighter (0.06f) },
        { true, true, plate.brighter (0.06f).darker (0.08f) },
        { false, true, plate.darker (0.08f) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ((int) row.highlighted) + juce::String ((int) row.down));
        const auto image = paintButtonState (button, row.highlighted, row.down);
        // Both (6, 6) and (110, 34) lie inside the 116 × 40 plate near opposite corners, so the
        // whole face must change colour, not one spot.
        EXPECT_EQ (argbAt (image, 6, 6), row.expected.getARGB());
        EXPECT_EQ (argbAt (image, 110, 34), row.expected.getARGB());
    }
    // The outline is dark.
    EXPECT_LT (paintButtonState (button, false, false).getPixelAt (58, 2).getBrightness(), 0.4f);
}

TEST (EditorShapeButton, DisabledLooksExactlyLikeEnabled)
{
    MarovaneShapeButton button ("KEEP");
    button.setBounds (0, 0, 116, 40);
    // Snapshot taken while enabled; disabling must then change not a single pixel.
    const auto enabled = snapshot (button);
    button.setEnabled (false);
    EXPECT_TRUE (sameImage (enabled, snapshot (button)));
}

//==============================================================================
TEST (EditorWildSlider, TrackIsBlueBeforeTheKnobAndRedAfterIt)
{
    const juce::uint32 blue = 0xff0875a6, red = 0xffd3422c;
    struct Row { double value; std::vector<int> blueXs, redXs; };
    const Row rows[] = {
        { 0.0, {}, { 30, 50, 66 } },          // knob at x = 8: no blue at all
        { 0.5, { 12, 20 }, { 56, 66 } },      // knob at x = 38
        { 1.0, { 12, 30, 50 }, {} },          // knob at x = 68: no red at all
    };

    MarovaneWildSlider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // The range is 0 to 1, so the knob centre moves 60 pixels per unit of value, starting at x =
    // 8.
    slider.setRange (0.0, 1.0, 0.01);
    // In a 76-pixel-wide slider, the knob stays 8 pixels from each edge, which leaves 60 pixels of
    // travel. Row 15 is the vertical middle of the 30-pixel height, where the track lies.
    slider.setBounds (0, 0, 76, 30);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        // No notification is sent, so only the drawing changes and no listener runs.
        slider.setValue (row.value, juce::dontSendNotification);
        const auto image = snapshot (slider);
        for (auto x : row.blueXs)
            EXPECT_EQ (argbAt (image, x, 15), blue) << "x " << x;
        for (auto x : row.redXs)
            EXPECT_EQ (argbAt (image, x, 15), red) << "x " << x;

        // The knob covers the track around its centre, whichever side it is on.
        const auto knobX = 8 + juce::roundToInt (60.0 * row.value);
        // For 0.5 the centre is 8 + 30 = 38; that pixel must belong to the knob, not to either
        // side of the track.
        EXPECT_NE (argbAt (image, knobX, 15), blue);
        EXPECT_NE (argbAt (image, knobX, 15), red);
        // Above and below the 7-pixel track there is nothing.
        EXPECT_EQ (image.getPixelAt (knobX < 38 ? 60 : 16, 5).getAlpha(), 0);
    }
}

// At 16 pixels wide, 8-pixel margins on each side leave 16 - 8 - 8 = 0 pixels of travel. The knob
// is then at x = 8 for any value, so the minimum and maximum must draw the same image.
TEST (EditorWildSlider, SixteenPixelsWideKeepsTheKnobAtEight)
{
    MarovaneWildSlider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setBounds (0, 0, 16, 30);
    slider.setValue (0.0, juce::dontSendNotification);
    const auto atMinimum = snapshot (slider);
    slider.setValue (1.0, juce::dontSendNotification);
    EXPECT_TRUE (sameImage (atMinimum, snapshot (slider)));
}

//==============================================================================
class EditorMemoryTile : public EditorTest
{
protected:
    // Tile labelled A on slot 0, the slot that fillSlot (processor, 0, ...) fills in the tests
    // below.
    MarovaneMemoryButton tile { "A", processor, 0 };
    // One entry per call to the tile's external-drag seam, holding the arguments it was given.
    struct Handoff { juce::StringArray files; bool canMove; juce::Component* source; };
    std::vector<Handoff> handoffs;

    void SetUp() override
    {
        tile.setBounds (0, 0, 94, 54);
        // Replaces the system drag with this recorder, so the tests count hand-overs and inspect
        // their files without starting a real drag.
        tile.startExternalDrag = [this] (const juce::StringArray& files, bool canMove, juce::Component* source)
        {
            handoffs.push_back ({ files, canMove, source });
        };
    }

    // Builds a left-button event at now whose mouse-down point is down. It counts as a drag
    // whenever the two points differ.
    juce::MouseEvent dragEvent (juce::Point<float> down, juce::Point<float> now)
    {
        const auto when = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now,
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &tile, &tile, when, down, when, 1, down != now);
    }

    /** One press-drag-release gesture through the given offsets from the press point. */
    void gesture (std::initializer_list<juce::Point<float>> offsets)
    {
        // The press point lies well inside the 94 × 54 tile, so no offset used here leaves the
        // component through its left or top edge.
        const juce::Point<float> down (40.0f, 25.0f);
        // Each offset is sent as one mouseDrag. No mouseDown is sent, so the gesture starts from
        // whatever state the tile holds.
        for (auto offset : offsets)
            tile.mouseDrag (dragEvent (down, down + offset));
        // The release is at the last offset, so offsets must hold at least one point.
        tile.mouseUp (dragEvent (down, down + *(offsets.end() - 1)));
    }

    int exportedFiles() const
    {
        // Each export of slot A leaves a WAV in tempFolder whose name starts with Marovane-A, so
        // this count is the number of exports.
        return tempFolder.getNumberOfChildFiles (juce::File::findFiles, "Marovane-A*.wav");
    }
};

TEST_F (EditorMemoryTile, WholeRectangleAnswersClicksCornersIncluded)
{
    struct Row { int x, y; bool hit; };
    // The tile covers x 0 to 93 and y 0 to 53. The rows check three corners inside and one pixel
    // past each of the four edges.
    for (const auto row : { Row { 0, 0, true }, Row { 93, 53, true }, Row { 93, 0, true }, Row { 94, 10, false },
                            Row { 10, 54, false }, Row { -1, 10, false }, Row { 10, -1, false } })
    {
        SCOPED_TRACE (juce::String (row.x) + "," + juce::String (row.y));
        EXPECT_EQ (tile.hitTest (row.x, row.y), row.hit);
    }
}

TEST_F (EditorMemoryTile, EmptyTileNeverExports)
{
    // Moves of up to about 41 pixels, far past any drag threshold, still export nothing from an
    // empty slot.
    gesture ({ { 5.0f, 0.0f }, { 12.0f, 0.0f }, { 40.0f, 10.0f } });
    EXPECT_TRUE (handoffs.empty());
    EXPECT_EQ (exportedFiles(), 0);
    EXPECT_FALSE (tile.dragStarted);
}

TEST_F (EditorMemoryTile, EmptyTileShowsOnlyAFaintFlatLine)
{
    const auto image = snapshot (tile);
    // The tile's background colour; any other colour counts as drawn.
    const juce::uint32 plate = 0xff17272a;
    // Wave area (10, 11, 74, 32): centre line at y = 27, drawn across rows 26 and 27.
    int lineRowPixels = 0, otherRowPixels = 0;
    // Columns 12 to 81 lie inside the 74-pixel wave area that starts at x = 10. Row 26 must be
    // drawn in all 82 - 12 = 70 of them, and the other rows in none.
    for (int x = 12; x < 82; ++x)
    {
        lineRowPixels += argbAt (image, x, 26) != plate ? 1 : 0;
        for (int y : { 14, 20, 33, 40 })
            otherRowPixels += argbAt (image, x, y) != plate ? 1 : 0;
    }
    EXPECT_EQ (lineRowPixels, 70);
    EXPECT_EQ (otherRowPixels, 0);
    // Faint: well below the letter's brightness.
    EXPECT_LT (image.getPixelAt (40, 26).getBrightness(), 0.35f);
}

TEST_F (EditorMemoryTile, FilledTileDrawsOneStrokePerBinScaledByItsPeak)
{
    // Bin i peaks at i / 47: strokes grow from nothing on the left to 88% of the wave
    // area's height on the right.
    fillSlot (processor, 0, [] (int bin) { return bin / 47.0; });
    const auto image = snapshot (tile);
    const juce::uint32 plate = 0xff17272a;

    // Row 13 lies 14 pixels above the centre: only strokes with h >= 14 (peak >= 0.995) reach it.
    const auto lit = [&] (int y, int fromX, int toX)
    {
        int n = 0;
        for (int x = fromX; x <= toX; ++x)
            n += argbAt (image, x, y) != plate ? 1 : 0;
        return n;
    };
    // Only the rightmost bins, whose peaks are closest to 1, reach row 13; nothing from x = 10 to
    // 76 does.
    EXPECT_GT (lit (13, 78, 84), 0);
    EXPECT_EQ (lit (13, 10, 76), 0);
    // Row 20 lies 7 pixels above the centre: strokes from bin 21 (x = 43) on reach it.
    EXPECT_GT (lit (20, 50, 84), 5);
    // Left of x = 40 the peaks are too small for any stroke to reach 7 pixels above the centre.
    EXPECT_EQ (lit (20, 10, 40), 0);
    // Bright, unlike the empty tile's faint line: the last stroke straddles x = 83 and 84.
    EXPECT_GT (juce::jmax (image.getPixelAt (83, 27).getBrightness(), image.getPixelAt (84, 27).getBrightness()), 0.45f);
}

TEST_F (EditorMemoryTile, DragOfTenPixelsExportsOncePerGesture)
{
    fillSlot (processor, 0, [] (int) { return 0.5; });

    // Neither (9, 0) nor (0, 9) moves ten pixels from the press, so this gesture stays a click.
    gesture ({ { 9.0f, 0.0f }, { 0.0f, 9.0f } });
    EXPECT_TRUE (handoffs.empty()) << "9 pixels is still a click";
    EXPECT_EQ (exportedFiles(), 0);

    // Three drags, the last 60 pixels away, must still hand over only once.
    gesture ({ { 6.0f, 8.0f }, { 15.0f, 0.0f }, { 60.0f, 20.0f } });
    ASSERT_EQ (handoffs.size(), 1u);
    EXPECT_EQ (exportedFiles(), 1);
    EXPECT_EQ (handoffs[0].files.size(), 1);
    EXPECT_TRUE (juce::File (handoffs[0].files[0]).existsAsFile());
    EXPECT_FALSE (handoffs[0].canMove) << "offered for copying only";
    EXPECT_EQ (handoffs[0].source, &tile);
    // mouseUp resets the drag state, so the next gesture can export again.
    EXPECT_FALSE (tile.dragStarted) << "mouse-up ends the gesture";

    // A new gesture exports again, into a new file.
    gesture ({ { 0.0f, 10.0f } });
    // A move of exactly ten pixels, (0, 10), exports, so ten pixels counts as a drag while nine
    // does not.
    ASSERT_EQ (handoffs.size(), 2u);
    EXPECT_EQ (exportedFiles(), 2);
    EXPECT_NE (handoffs[0].files[0], handoffs[1].files[0]);
}

TEST_F (EditorMemoryTile, NewPressStartsAFreshGestureEvenWithoutTheLastMouseUp)
{
    fillSlot (processor, 0, [] (int) { return 0.5; });
    const juce::Point<float> down (40.0f, 25.0f);

    // The system's drag took the mouse-up of the last gesture.
    tile.mouseDown (dragEvent (down, down));
    tile.mouseDrag (dragEvent (down, down + juce::Point<float> (12.0f, 0.0f)));
    ASSERT_EQ (handoffs.size(), 1u);

    // The new press must clear the unfinished gesture's state; otherwise the drag below would not
    // export a second time.
    tile.mouseDown (dragEvent (down, down));
    tile.mouseDrag (dragEvent (down, down + juce::Point<float> (12.0f, 0.0f)));
    EXPECT_EQ (handoffs.size(), 2u);
    // Ends this gesture so the tile is left idle.
    tile.mouseUp (dragEvent (down, down));
}

//==============================================================================
// The tile's context menu: the way out of the window for hosts that take no drops. The menu,
// the file chooser and the clipboard are reached through the tile's seams, as the drag is.
class EditorMemoryTileMenu : public EditorMemoryTile
{
protected:
    // One entry for every menu the tile asked to show.
    std::vector<juce::PopupMenu> menusShown;
    // Callback from the last menu shown; the test calls it later to pick an item.
    std::function<void (int)> chooseItem;
    juce::File fileToChoose;
    std::vector<juce::File> suggestions;
    juce::StringArray clipboard, notices;
    // Counts onClick calls, so tests can check that menu gestures neither recall nor capture.
    int clicks = 0;

    void SetUp() override
    {
        // Keeps the base fixture's bounds and drag recorder in place before the menu seams are
        // set.
        EditorMemoryTile::SetUp();
        tile.showMenu = [this] (const juce::PopupMenu& menu, std::function<void (int)> onChosen)
        {
            menusShown.push_back (menu);
            chooseItem = std::move (onChosen);
        };
        // Answers at once, inside the tile's call, with fileToChoose, so the save has finished
        // before choose returns.
        tile.chooseSaveFile = [this] (const juce::File& suggested, std::function<void (const juce::File&)> onChosen)
        {
            suggestions.push_back (suggested);
            onChosen (fileToChoose);
        };
        tile.copyToClipboard = [this] (const juce::String& text) { clipboard.add (text); };
        tile.onNotice = [this] (const juce::String& text) { notices.add (text); };
        tile.onClick = [this] { ++clicks; };
    }

    struct Item { int id; juce::String text; bool enabled; };
    // Lists the menu's items, their IDs, texts and enabled flags, in order. The iterator is not
    // recursive, so it reads only the top level.
    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
        return items;
    }

    // A press that does not move at (40, 25), with the modifiers given; the same event serves as
    // press and release.
    juce::MouseEvent pressWith (juce::ModifierKeys mods)
    {
        const juce::Point<float> at (40.0f, 25.0f);
        const auto when = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &tile, &tile, when, at, when, 1, false);
    }

    /** Opens the menu with a right-click and picks an item. */
    void choose (int itemId)
    {
        const auto right = pressWith (juce::ModifierKeys::rightButtonModifier);
        tile.mouseDown (right);
        tile.mouseUp (right);
        // Stops here if the right-click showed no menu, because calling an empty callback would
        // throw.
        ASSERT_TRUE (chooseItem != nullptr);
        chooseItem (itemId);
    }

    /** Every sample of the slot, as read back from a 24-bit WAV file. */
    void expectFileHoldsTheSlot (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes the stream; if opening fails, the stream is deleted and the reader is
        // null.
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        const auto& audio = inside (processor).slots()[0].audio;
        ASSERT_EQ (reader->lengthInSamples, audio.getNumSamples());
        juce::AudioBuffer<float> read (2, audio.getNumSamples());
        // Reads every frame into both channels of read.
        reader->read (&read, 0, audio.getNumSamples(), 0, true, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (read.getSample (ch, i), audio.getSample (ch, i), 1.0f / 8388608.0f) << "channel " << ch << " frame " << i;
    }
};

TEST_F (EditorMemoryTileMenu, FilledTileOffersSaveAndCopyEmptyTileSaysThereIsNothing)
{
    const auto right = pressWith (juce::ModifierKeys::rightButtonModifier);
    tile.mouseDown (right);
    tile.mouseUp (right);
    ASSERT_EQ (menusShown.size(), 1u);
    const auto empty = itemsOf (menusShown[0]);
    // An empty slot gets exactly one item, disabled, saying there is nothing to save.
    ASSERT_EQ (empty.size(), 1u);
    EXPECT_FALSE (empty[0].enabled);
    EXPECT_TRUE (empty[0].text.containsIgnoreCase ("nothing to save")) << empty[0].text;

    fillSlot (processor, 0, [] (int) { return 0.5; });
    tile.mouseDown (right);
    tile.mouseUp (right);
    ASSERT_EQ (menusShown.size(), 2u);
    const auto filled = itemsOf (menusShown[1]);
    ASSERT_EQ (filled.size(), 2u);
    EXPECT_EQ (filled[0].text, "Save as WAV...");
    EXPECT_EQ (filled[1].text, "Copy file path");
    EXPECT_TRUE (filled[0].enabled && filled[1].enabled);

    EXPECT_EQ (clicks, 0) << "the menu gesture neither recalls nor captures";
    EXPECT_TRUE (handoffs.empty()) << "nor drags";

    // From the keyboard: Shift-F10 opens the same menu; F10 alone does not.
    EXPECT_FALSE (static_cast<juce::Component&> (tile).keyPressed (juce::KeyPress (juce::KeyPress::F10Key)));
    // The menu count is still 2, so F10 without Shift opened nothing.
    EXPECT_EQ (menusShown.size(), 2u);
    EXPECT_TRUE (static_cast<juce::Component&> (tile).keyPressed (
        juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_EQ (menusShown.size(), 3u);
    // The keyboard opens the filled slot's menu with both items.
    EXPECT_EQ (itemsOf (menusShown[2]).size(), 2u);
    EXPECT_EQ (clicks, 0);
}

TEST_F (EditorMemoryTileMenu, LeftPressesAndDragsOpenNoMenu)
{
    fillSlot (processor, 0, [] (int) { return 0.5; });
    // Left presses, with or without Shift, must neither open the menu nor block the drag that
    // follows.
    for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier) })
    {
        tile.mouseDown (pressWith (mods));
        tile.mouseUp (pressWith (mods));
    }
    gesture ({ { 15.0f, 0.0f } });
    EXPECT_EQ (handoffs.size(), 1u);
    EXPECT_TRUE (menusShown.empty());
}

TEST_F (EditorMemoryTileMenu, SaveAsWavWritesTheSlotWhereChosenOrSaysWhyNot)
{
    fillSlot (processor, 0, [] (int bin) { return bin / 60.0; });
    const auto folder = sandbox.getChildFile ("exports");
    folder.createDirectory();

    struct Row
    {
        const char* label;
        juce::File chosen;
        juce::File written;            // where the WAV must be; no path: nothing written
        const char* noticeStart;       // empty: no notice
    };
    // The rows cover a plain save, a name with no extension that gains .wav, a folder that does
    // not exist, and a cancel, which is the empty File.
    const Row rows[] = {
        { "a new file", folder.getChildFile ("take one.wav"), folder.getChildFile ("take one.wav"), "MEMORY A SAVED TO " },
        { "no extension given", folder.getChildFile ("take two"), folder.getChildFile ("take two.wav"), "MEMORY A SAVED TO " },
        { "a folder that does not exist", folder.getChildFile ("missing/take.wav"), {}, "COULD NOT SAVE MEMORY A" },
        { "cancelled", {}, {}, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        notices.clear();
        fileToChoose = row.chosen;
        choose (MarovaneMemoryButton::saveAsWavItem);

        // A row with a file to check is a success; the notice must be the prefix followed by the
        // full path of the file actually written.
        if (row.written != juce::File())
        {
            ASSERT_TRUE (row.written.existsAsFile());
            expectFileHoldsTheSlot (row.written);
            ASSERT_EQ (notices.size(), 1);
            EXPECT_EQ (notices[0], row.noticeStart + row.written.getFullPathName());
        }
        else if (*row.noticeStart != 0)
        {
            ASSERT_EQ (notices.size(), 1);
            EXPECT_TRUE (notices[0].startsWith (row.noticeStart)) << notices[0];
        }
        else
        {
            EXPECT_TRUE (notices.isEmpty());
        }
        // Nothing but finished WAV files in the folder: no sibling left from the write.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_EQ (f.getFileExtension(), ".wav") << f.getFullPathName();
    }
    // Every row calls choose, so suggestions is never empty; the chooser is offered a name derived
    // from the tile's letter.
    EXPECT_EQ (suggestions.back().getFileName(), "Marovane-A.wav");
}

TEST_F (EditorMemoryTileMenu, AFailedSaveLeavesTheOldFileWhole)
{
    // A full disk, made by a file size limit: the write of the WAV fails part way.
    fillSlot (processor, 0, [] (int) { return 0.5; });
    const auto target = sandbox.getChildFile ("keep me.wav");
    ASSERT_TRUE (target.replaceWithText ("what was there before"));
    fileToChoose = target;
    {
        // The current limit is saved so it can be put back right after the save, before any
        // assertion.
        rlimit previous {};
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // By POSIX default, SIGXFSZ ends the process when a write passes the size limit. Ignoring
        // it makes the write fail with an error instead, so the save can report it.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // A 4096-byte limit is far below a WAV of the filled slot, so the write fails part way.
        limited.rlim_cur = 4096;
        ::setrlimit (RLIMIT_FSIZE, &limited);
        choose (MarovaneMemoryButton::saveAsWavItem);
        ::setrlimit (RLIMIT_FSIZE, &previous);
        // Restores the earlier handler after the limit is lifted, so the rest of the run behaves
        // as before.
        std::signal (SIGXFSZ, previousHandler);
    }
    // The file that was there keeps its old text, so the failed write never touched it directly.
    EXPECT_EQ (target.loadFileAsString(), "what was there before");
    EXPECT_EQ (sandbox.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    // No hidden dot-file is left over from the failed write.
    EXPECT_EQ (sandbox.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no half-written sibling";
    ASSERT_EQ (notices.size(), 1);
    // The failure is reported, not passed over in silence.
    EXPECT_TRUE (notices[0].startsWith ("COULD NOT SAVE MEMORY A")) << notices[0];
}

TEST_F (EditorMemoryTileMenu, CopyFilePathExportsAsTheDragDoes)
{
    fillSlot (processor, 0, [] (int bin) { return bin / 60.0; });
    choose (MarovaneMemoryButton::copyFilePathItem);
    ASSERT_EQ (clipboard.size(), 1);
    const juce::File exported (clipboard[0]);
    // The copy goes into the same folder and under the same name start as a drag export, and the
    // clipboard gets its full path.
    EXPECT_EQ (exported.getParentDirectory(), tempFolder);
    EXPECT_TRUE (exported.getFileName().startsWith ("Marovane-A"));
    expectFileHoldsTheSlot (exported);
    ASSERT_EQ (notices.size(), 1);
    // The notice names the path that was copied.
    EXPECT_TRUE (notices[0].contains (exported.getFullPathName())) << notices[0];
}
