// What the window paints itself, checked on rendered snapshots at known pixels: skin or
// fallback fill, the cream panels, the press glow and the trigger-flash burst.
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    juce::Image paintWith (const MarovaneAudioProcessorEditor& editor, const juce::Image& skin)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintWindow (g, skin);
        return image;
    }

    /** How white a pixel is: its weakest channel. The burst is white over colours of any hue. */
    float whiteness (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return (float) juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) / 255.0f;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }

    // Points on each panel that no control or caption covers.
    struct PanelPoint { const char* panel; int x, y; };
    const PanelPoint panelPoints[] = {
        { "phrase memory", 700, 190 }, { "phrase memory", 112, 150 },
        { "status", 258, 480 }, { "status", 785, 455 },
        { "starting points", 80, 572 }, { "starting points", 878, 520 },
        { "actions", 870, 450 }, { "actions", 812, 278 },
    };
}

using EditorPainting = EditorTest;

TEST_F (EditorPainting, PanelsAreCreamOverTheSkin)
{
    auto editor = openEditor();
    const auto image = snapshot (*editor);
    ASSERT_EQ (image.getWidth(), 960);
    for (const auto& p : panelPoints)
    {
        SCOPED_TRACE (juce::String (p.panel) + " " + juce::String (p.x) + "," + juce::String (p.y));
        EXPECT_EQ (argbAt (image, p.x, p.y), 0xffddd2bdu);
    }
    // The dark box behind the wild value.
    EXPECT_EQ (argbAt (image, 60, 364), 0xff101b1du);
    // Outlines of the phrase memory and starting points panels.
    EXPECT_LT (image.getPixelAt (400, 92).getBrightness(), 0.5f);
    EXPECT_LT (image.getPixelAt (400, 580).getBrightness(), 0.5f);
}

TEST_F (EditorPainting, InvalidSkinFallsBackToAPlainFillAndDrawsEverythingElse)
{
    auto editor = openEditor();
    const auto fallback = paintWith (*editor, juce::Image());
    EXPECT_EQ (argbAt (fallback, 5, 300), 0xffd6cdbcu);
    EXPECT_EQ (argbAt (fallback, 480, 620), 0xffd6cdbcu);
    for (const auto& p : panelPoints)
        EXPECT_EQ (argbAt (fallback, p.x, p.y), 0xffddd2bdu) << p.panel;

    // The captions sit in the same place on the plain fill as on the skin.
    const auto withSkin = paintWith (*editor, MarovaneAudioProcessorEditor::getSkin());
    const juce::Rectangle<int> captions[] = { { 120, 101, 126, 18 }, { 78, 515, 145, 15 }, { 31, 238, 104, 24 } };
    for (auto area : captions)
    {
        int inkInFallback = 0, inkOnSkin = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                inkInFallback += fallback.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
                inkOnSkin += withSkin.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
            }
        EXPECT_GT (inkInFallback, 20);
        EXPECT_EQ (inkInFallback, inkOnSkin);
    }
}

TEST_F (EditorPainting, SkinIsDecodedOnceAndCarriesTheButtonFace)
{
    const auto& skin = MarovaneAudioProcessorEditor::getSkin();
    ASSERT_TRUE (skin.isValid());
    EXPECT_EQ (skin.getWidth(), 1920);
    EXPECT_EQ (skin.getHeight(), 1280);
    EXPECT_EQ (&skin, &MarovaneAudioProcessorEditor::getSkin());

    // MAKE IT HAPPEN paints nothing: the window shows the skin's red face in its place.
    auto editor = openEditor();
    const auto image = snapshot (*editor);
    const auto face = image.getPixelAt (850, 160);
    EXPECT_GT (face.getRed(), 150);
    EXPECT_LT (face.getGreen(), 120);
    EXPECT_NE (argbAt (image, 5, 300), 0xffd6cdbcu) << "the skin, not the fallback, is drawn";
}

TEST_F (EditorPainting, RestingWindowDrawsNoAnimation)
{
    auto editor = openEditor();
    const auto resting = snapshot (*editor);

    editor->pressGlow = 0.01f;
    editor->triggerFlash = 0.001f;
    EXPECT_EQ (differingPixels (resting, snapshot (*editor), editor->getLocalBounds()), 0);
}

TEST_F (EditorPainting, PressGlowSinksTheFaceFivePixels)
{
    auto editor = openEditor();
    const auto resting = snapshot (*editor);
    editor->pressGlow = 1.0f;
    const auto pressed = snapshot (*editor);

    // Rest face: the ellipse in (814, 127, 140, 140); pressed, it starts 5 pixels lower and
    // its dark outline 2 pixels lower still.
    EXPECT_EQ (argbAt (pressed, 884, 129), argbAt (resting, 884, 129));
    EXPECT_LT (pressed.getPixelAt (884, 200).getBrightness(), resting.getPixelAt (884, 200).getBrightness());
    EXPECT_LT (pressed.getPixelAt (884, 273).getBrightness(), resting.getPixelAt (884, 273).getBrightness());
    // Nothing outside the button's area changes.
    EXPECT_EQ (differingPixels (resting, pressed, { 0, 0, 790, 640 }), 0);
}

TEST_F (EditorPainting, TriggerFlashBurstsOverTheCentre)
{
    auto editor = openEditor();
    const auto resting = snapshot (*editor);
    editor->triggerFlash = 1.0f;
    const auto flash = snapshot (*editor);

    // The vertical lines at x = 330, 438, 548 and 657 run from y = 229 to 414 in white.
    for (int x : { 330, 438, 548, 657 })
    {
        SCOPED_TRACE (x);
        EXPECT_GT (whiteness (flash, x, 240), whiteness (resting, x, 240) + 0.5f);
        EXPECT_EQ (argbAt (flash, x, 424), argbAt (resting, x, 424));
    }
    // At full strength the sweep stands at x = 270 and the horizontal line at y = 286.
    EXPECT_GT (whiteness (flash, 270, 400), whiteness (resting, 270, 400) + 0.5f);
    EXPECT_GT (whiteness (flash, 700, 286), whiteness (resting, 700, 286) + 0.5f);
    // The burst stays over the centre.
    EXPECT_EQ (differingPixels (resting, flash, { 0, 0, 245, 640 }), 0);
    EXPECT_EQ (differingPixels (resting, flash, { 800, 0, 160, 640 }), 0);

    // As it decays the sweep moves right: at F = 0.5 it stands at x = 520.
    editor->triggerFlash = 0.5f;
    const auto half = snapshot (*editor);
    EXPECT_GT (whiteness (half, 520, 245), whiteness (resting, 520, 245) + 0.4f);
    EXPECT_LT (differingPixels (resting, half, { 266, 240, 8, 8 }), differingPixels (resting, flash, { 266, 240, 8, 8 }));
}
