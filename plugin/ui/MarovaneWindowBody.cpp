#include "MarovaneWindowBody.h"
#include "WindowScale.h"

namespace
{
/** The window to a screen reader: the group "Marovane", whose menu is the window-size menu. */
class WindowBodyAccessibility : public juce::AccessibilityHandler
{
public:
    explicit WindowBodyAccessibility (MarovaneWindowBody& body)
        : juce::AccessibilityHandler (body, juce::AccessibilityRole::group,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::showMenu, [&body] { body.openSizeMenu(); }))
    {
    }
};

juce::String percentLabel (int percent)
{
    return juce::String (percent) + "%";
}
} // namespace

MarovaneWindowBody::MarovaneWindowBody()
    : showMenu ([this] (const juce::PopupMenu& menu, std::function<void (int)> onChosen)
                {
                    // The menu takes the window's scale from its target; it opens where the
                    // mouse is, or beside the focused control when the keyboard asked.
                    auto area = juce::Rectangle<int> {}.withPosition (juce::Desktop::getMousePosition());
                    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
                        area = focused->getScreenBounds();
                    auto shown = menu;
                    shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area),
                                         std::move (onChosen));
                })
{
    setOpaque (true);
    setTitle ("Marovane");
    setHelpText ("Window size: right-click the background or press Shift-F10.");
    setWantsKeyboardFocus (true);
}

MarovaneWindowBody::~MarovaneWindowBody() = default;

void MarovaneWindowBody::showAtPercent (int percent)
{
    percentShown = percent;
    setTransform (juce::AffineTransform::scale (marovane::windowscale::factorOf (percent)));
}

void MarovaneWindowBody::paint (juce::Graphics& g)
{
    if (paintContent != nullptr)
        paintContent (g);
}

void MarovaneWindowBody::paintOverChildren (juce::Graphics& g)
{
    // The window itself is a Tab stop; a frame shows where the keyboard brought the focus.
    // A click on the background takes the focus too (out of the name field, say) but needs
    // no frame: the user knows where they clicked.
    if (focusFramed && hasKeyboardFocus (false))
    {
        g.setColour (juce::Colour (0xffd99a24));
        g.drawRect (getLocalBounds(), 2);
    }
}

void MarovaneWindowBody::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        openSizeMenu();
}

bool MarovaneWindowBody::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        openSizeMenu();
        return true;
    }
    return false;
}

void MarovaneWindowBody::focusGained (FocusChangeType cause)
{
    focusFramed = cause != focusChangedByMouseClick;
    repaint();
}

void MarovaneWindowBody::focusLost (FocusChangeType)
{
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> MarovaneWindowBody::createAccessibilityHandler()
{
    return std::make_unique<WindowBodyAccessibility> (*this);
}

juce::PopupMenu MarovaneWindowBody::makeSizeMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("WINDOW SIZE");
    for (const auto percent : marovane::windowscale::offeredPercents)
        menu.addItem (percent, percentLabel (percent), true, percent == percentShown);
    return menu;
}

void MarovaneWindowBody::openSizeMenu()
{
    if (showMenu == nullptr)
        return;
    // The menu outlives this call; the window may be closed before it is.
    juce::Component::SafePointer<MarovaneWindowBody> body (this);
    showMenu (makeSizeMenu(), [body] (int chosen)
              {
                  if (body != nullptr && marovane::windowscale::isOffered (chosen) && body->onSizeChosen != nullptr)
                      body->onSizeChosen (chosen);
              });
}
