// The overlay in a real window (under Xvfb in CI): key presses, mouse drags
// and the wheel arrive through the window's peer as from the window system.

#include <gtest/gtest.h>

#include "support/JuceAssertionGuard.h"
#include "support/MessagePump.h"
#include "support/PeerHost.h"
#include "support/XErrors.h"
#include "ui/editor/AppLookAndFeel.h"
#include "ui/editor/ModalOverlay.h"

namespace morvanta {
namespace {

// The window's content: plain background, as the main window has behind its dialogs.
class Backdrop : public juce::Component {
 public:
  void paint(juce::Graphics& g) override { g.fillAll(findColour(juce::ResizableWindow::backgroundColourId)); }
};

// Overlays are shown in a real host window and report through result_. Both answers are zero or
// more, so -1 can mean that nothing was answered.
class WindowFixture : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.shown()); }

  juce::ComponentPeer& peer() { return host_.peer(); }

  // Shows an OK / Cancel overlay and answers it; its result lands in result_.
  ModalOverlay& showDialog(std::function<void(ModalOverlay&)> fill = {}) {
    // The optional fill step runs before the buttons are added and before the overlay is shown, so
    // a test can add items to the first layout.
    auto overlay = std::make_unique<ModalOverlay>("Question", "Keep the change?", 4);
    if (fill) fill(*overlay);
    overlay->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    overlay->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // Taken before the unique_ptr is moved away. The reference returned from it is valid only
    // until the overlay is dismissed.
    auto* shown = overlay.get();
    ModalOverlay::show(std::move(overlay), host_, [this](int result) { result_ = result; });
    return *shown;
  }

  void drag(juce::Point<int> from, juce::Point<int> to) { host_.drag(from, to); }

  test::PeerHost host_;
  int result_ = -1;
};

TEST_F(WindowFixture, ReturnAnswersOneAndEscapeZero) {
  const test::JuceAssertionGuard noAssertions;
  const struct {
    int key;
    int result;
  } cases[] = {{juce::KeyPress::returnKey, 1}, {juce::KeyPress::escapeKey, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // Back to -1 for each case, because the wait below ends as soon as the result is zero or more
    // and would otherwise accept the previous answer.
    result_ = -1;
    showDialog();
    EXPECT_TRUE(peer().handleKeyPress(juce::KeyPress(c.key)));
    ASSERT_TRUE(test::pumpUntil([this] { return result_ >= 0; }));
    EXPECT_EQ(result_, c.result);
    // The callback having run does not yet mean that the overlay is gone, so removal is waited for
    // separately before the next one is shown.
    ASSERT_TRUE(test::pumpUntil([this] { return host_.getNumChildComponents() == 0; })) << "deleted when dismissed";
  }
  showDialog();
  // The return value tells the window system whether the key was used, so false lets it travel on.
  EXPECT_FALSE(peer().handleKeyPress(juce::KeyPress('x'))) << "other keys are not consumed";
}

TEST_F(WindowFixture, DraggingMovesThePanelExceptFromATextField) {
  const test::JuceAssertionGuard noAssertions;
  // The test keeps its own share of the editor so that it can ask for the field's position after
  // the overlay has taken it in.
  auto text = std::make_shared<juce::TextEditor>();
  text->setSize(100, 24);
  auto& overlay = showDialog([&](ModalOverlay& o) { o.addComponent(text); });
  const auto start = overlay.getPosition();

  // Pressed on the title area of the panel.
  const auto onPanel = overlay.getBounds().getTopLeft() + juce::Point<int>(100, 20);
  // The panel must move by exactly the mouse's offset, here (-30, 25).
  drag(onPanel, onPanel + juce::Point<int>(-30, 25));
  EXPECT_EQ(overlay.getPosition(), start + juce::Point<int>(-30, 25));

  // Pressed inside the text field: the panel stays.
  const auto inField = host_.getLocalPoint(text.get(), juce::Point<int>(20, 12));
  // The start point was converted from the field's coordinates after the first drag, so it
  // accounts for the panel's new place. The position must still be start + (-30, 25).
  drag(inField, inField + juce::Point<int>(40, 40));
  EXPECT_EQ(overlay.getPosition(), start + juce::Point<int>(-30, 25));

  // Pressed on the content (the empty part of the panel beside a button).
  const auto nearButton = host_.getLocalPoint(overlay.buttons()[0].get(), juce::Point<int>(10, 10));
  // The point is given in the button's coordinates, 10 in from its top left corner. Offsets add up
  // over the drags: (-30, 25) + (15, -10) = (-15, 15).
  drag(nearButton, nearButton + juce::Point<int>(15, -10));
  EXPECT_EQ(overlay.getPosition(), start + juce::Point<int>(-15, 15));
  EXPECT_EQ(result_, -1) << "a drag is not a click";
}

TEST_F(WindowFixture, TheWheelScrollsATallForm) {
  const test::JuceAssertionGuard noAssertions;
  // The twelve rows alone take 12 * 24 = 288, and labels, gaps, header and buttons come on top, so
  // the form can't fit in a height of 300.
  host_.setSize(640, 300);
  auto& overlay = showDialog([](ModalOverlay& o) {
    for (int i = 0; i < 12; ++i) {
      auto row = std::make_shared<juce::TextEditor>("Row " + juce::String(i));
      row->setSize(100, 24);
      o.addComponent(row);
    }
  });
  ASSERT_LT(overlay.getHeight(), overlay.getTotalHeight()) << "the form is taller than the window";
  EXPECT_EQ(overlay.getScrollBar().getCurrentRangeStart(), 0.0);

  juce::MouseWheelDetails wheel{};
  // A negative delta scrolls towards the end, so the bar's start must grow from 0.
  wheel.deltaY = -0.5f;
  const auto where = overlay.getBounds().getCentre().toFloat();
  peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, where, juce::Time::currentTimeMillis(),
                          wheel);
  // The wheel event's effects may still be queued, so the scroll position is read only after the
  // queue has run.
  test::drainMessageQueue();
  const double scrolled = overlay.getScrollBar().getCurrentRangeStart();
  EXPECT_GT(scrolled, 0.0);
  const auto& items = overlay.items();
  // The title, the message and the first row's label have no component, so the search stops at the
  // first text editor.
  const auto row = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.component != nullptr; });
  ASSERT_NE(row, items.end());
  // An item keeps its unscrolled position while its component is shifted by the scroll offset. The
  // offset is a double and is cut to whole pixels before subtracting.
  EXPECT_EQ(row->component->getY(), row->y - static_cast<int>(scrolled)) << "the rows moved up";
}

// A document window like the main one, whose close button only counts.
class CountingWindow : public juce::DocumentWindow {
 public:
  CountingWindow() : juce::DocumentWindow("Overlay host", juce::Colours::darkgrey, juce::DocumentWindow::allButtons) {
    // The window takes ownership of the backdrop; false keeps the window from resizing itself to
    // the content, as the bounds are set next.
    setContentOwned(new Backdrop(), false);
    setBounds(50, 50, 600, 400);
    setVisible(true);
  }
  // Only counts, so the window stays open and can still be examined after the click.
  void closeButtonPressed() override { ++closes; }
  int closes = 0;
};

// A modal overlay blocks input to the rest of its window, and the close button is the exception.
// The blocked minimise button is tried first, to show that the dialog really holds the input back.
TEST(ModalOverlayWindowTest, TheWindowsCloseButtonStillWorksBehindADialog) {
  test::tolerateXErrors();
  installAppLookAndFeel(juce::File());
  const test::JuceAssertionGuard noAssertions;
  CountingWindow window;
  ASSERT_TRUE(test::pumpUntil([&] { return window.isShowing(); }));
  auto overlay = std::make_unique<ModalOverlay>("Question", "Keep the change?", 4);
  overlay->addButton("OK", 1);
  auto* shown = overlay.get();
  ModalOverlay::show(std::move(overlay), *window.getContentComponent(), {});
  auto& peer = *window.getPeer();
  // Sends three events at the target's centre: a move without buttons, a press and a release.
  // Points are converted to window coordinates because the title bar buttons are not inside the
  // content component.
  auto click = [&](juce::Component& target) {
    const auto where = window.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
    for (const auto mods :
         {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
      peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    test::drainMessageQueue();
  };
  ASSERT_NE(window.getMinimiseButton(), nullptr);
  click(*window.getMinimiseButton());
  EXPECT_FALSE(window.isMinimised()) << "the rest of the window is blocked by the dialog";
  click(*window.getCloseButton());
  EXPECT_EQ(window.closes, 1);
  // The close click must reach the window without dismissing the dialog.
  EXPECT_TRUE(shown->isCurrentlyModal());
  // JUCE ends modal components asynchronously, so the queue is drained afterwards to finish that
  // while the window still exists. The shown pointer must not be used from here on.
  juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
  test::drainMessageQueue();
}

}  // namespace
}  // namespace morvanta
