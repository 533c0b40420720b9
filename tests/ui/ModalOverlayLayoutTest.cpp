/*
 * Checks the overlay's sizes and positions as plain numbers, without opening a window. Each test
 * builds an overlay, adds items and buttons, and compares what the layout computed. An overlay
 * with only a title and message is laid out as a message dialog, 420 wide with right-aligned
 * buttons; a section header or component turns it into a narrower form whose buttons share the
 * width. Item positions count from the top of the content panel, except the title's, which lies in
 * the header above it. The last test paints at sizes too small for any of this to fit.
 */
#include <gtest/gtest.h>

#include "support/JuceAssertionGuard.h"
#include "ui/editor/AppLookAndFeel.h"
#include "ui/editor/ModalOverlay.h"

namespace morvanta {
namespace {

using Kind = ModalOverlay::ItemKind;

// A name makes the overlay put a label above the component, and an empty name gives no label. The
// width of 50 is only a start value, since the layout stretches components to the panel; the
// height is kept.
std::shared_ptr<juce::Component> box(int height, const juce::String& name = {}) {
  auto component = std::make_shared<juce::Component>(name);
  component->setSize(50, height);
  return component;
}

// Text editors have their own helper because two of them in a row are spaced more tightly than
// other components.
std::shared_ptr<juce::TextEditor> field(int height) {
  auto editor = std::make_shared<juce::TextEditor>();
  editor->setSize(50, height);
  return editor;
}

// The header is 16 high when empty, 36 with only a message and 56 with a title. A message below a
// title adds nothing to it, because it then flows in the content. An icon widens a form from 320
// to 360 but leaves a message dialog at 420.
TEST(ModalOverlayLayoutTest, WidthAndHeaderFollowTheItems) {
  const test::JuceAssertionGuard noAssertions;
  const struct {
    const char* what;
    const char* title;
    const char* message;
    int icon;
    bool form;
    int width, header;
  } cases[] = {
      {"no items", "", "", 0, false, 420, 16},
      {"a title", "Title", "", 0, false, 420, 56},
      {"a title and a message", "Title", "Text", 2, false, 420, 56},
      {"a message only", "", "Text", 1, false, 420, 36},
      {"a form without an icon", "Title", "", 0, true, 320, 56},
      {"a form with an icon", "Title", "", 4, true, 360, 56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModalOverlay overlay(c.title, c.message, c.icon);
    // One section header is enough to make the overlay a form.
    if (c.form) overlay.addSectionHeader("Section");
    EXPECT_EQ(overlay.getPanelWidth(), c.width);
    EXPECT_EQ(overlay.getHeaderHeight(), c.header);
  }
  ModalOverlay empty("", "", 0);
  EXPECT_TRUE(empty.items().empty());
  // Content without items still keeps 8 of space at the bottom, so the total is header 16 +
  // content 8 + bottom margin 16 = 40.
  EXPECT_EQ(empty.getContentHeight(), 8);
  EXPECT_EQ(empty.getTotalHeight(), 16 + 8 + 16);
  ModalOverlay withComponent("", "", 0);
  withComponent.addComponent(box(30));
  EXPECT_EQ(withComponent.getPanelWidth(), 320) << "a component makes a form too";
}

TEST(ModalOverlayLayoutTest, ItemsFlowDownTheContent) {
  const test::JuceAssertionGuard noAssertions;
  installAppLookAndFeel(juce::File());
  ModalOverlay overlay("Shortcut", "", 0);
  overlay.addSectionHeader("Keys");      // y 0, advance 28
  overlay.addComponent(box(30, "Key"));  // label y 28 (16, advance 20), component y 48 (30, + 12)
  overlay.addComponent(field(24));       // y 90 (24, + 12)
  // The usual advance would give 90 + 24 + 12 = 126; the repeated type takes off 6, giving 120.
  // The next box is of another type and follows at 120 + 24 + 12 = 156.
  overlay.addComponent(field(24));       // directly after the same editor type: 6 higher, y 120
  overlay.addComponent(box(10));         // y 156 (10, + 12), then 8 more
  overlay.addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
  overlay.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));

  const auto& items = overlay.items();
  // The title, the section header, one label and four components. Buttons are kept in a list of
  // their own and are not items.
  ASSERT_EQ(items.size(), 7u);
  const struct {
    Kind kind;
    int y, height;
  } expected[] = {{Kind::title, 16, 20},     {Kind::sectionHeader, 0, 20}, {Kind::fieldLabel, 28, 16},
                  {Kind::component, 48, 30}, {Kind::component, 90, 24},    {Kind::component, 120, 24},
                  {Kind::component, 156, 10}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].kind, expected[i].kind);
    EXPECT_EQ(items[i].y, expected[i].y);
    EXPECT_EQ(items[i].height, expected[i].height);
  }
  EXPECT_EQ(items[2].text, "Key");
  // 186 in all. The button row adds 24 + 8 for a scroll extent of 218, and header and bottom
  // margin bring the total to 56 + 218 + 16 = 290.
  EXPECT_EQ(overlay.getContentHeight(), 156 + 10 + 12 + 8);
  EXPECT_EQ(overlay.getScrollExtent(), overlay.getContentHeight() + 24 + 8);
  EXPECT_EQ(overlay.getTotalHeight(), 56 + overlay.getScrollExtent() + 16);
  EXPECT_EQ(overlay.getScrollBar().getMaximumRangeLimit(), overlay.getScrollExtent());

  // A form shares the panel width between its buttons.
  overlay.setSize(overlay.getPanelWidth(), overlay.getTotalHeight());
  const auto& panel = overlay.getContentPanel();
  // Inset by 24 on both sides, so 272 wide. Its height of 290 - 56 - 16 = 218 equals the scroll
  // extent, so at full size there is nothing to scroll.
  EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(24, 56, 320 - 48, overlay.getTotalHeight() - 56 - 16));
  // (272 - 16 + 8) / 2 = 132. The second button starts at 132 + 8 = 140 and ends at 272, flush
  // with the panel's right edge.
  const int shared = (panel.getWidth() - 8 * 2 + 8) / 2;
  EXPECT_EQ(overlay.buttons()[0]->getBounds(), juce::Rectangle<int>(0, overlay.getContentHeight(), shared, 24));
  EXPECT_EQ(overlay.buttons()[1]->getBounds(),
            juce::Rectangle<int>(shared + 8, overlay.getContentHeight(), shared, 24));
  EXPECT_EQ(items[3].component->getBounds(), juce::Rectangle<int>(0, 48, panel.getWidth(), 30));
}

TEST(ModalOverlayLayoutTest, AMessageDialogRightAlignsItsButtons) {
  const test::JuceAssertionGuard noAssertions;
  installAppLookAndFeel(juce::File());
  ModalOverlay overlay("Import", "", 2);
  // The last argument asks for a width of 140, while the second button falls back to 100.
  // Different widths show that each button is placed by its own size.
  overlay.addButton("Wider", 2, {}, 140);
  overlay.addButton("OK", 1);
  overlay.setMessage("The audio file couldn't be imported due to incompatible format.");
  EXPECT_EQ(overlay.getBounds(), juce::Rectangle<int>(0, 0, 420, overlay.getTotalHeight()))
      << "a new message resizes the overlay";
  ASSERT_EQ(overlay.items().size(), 2u);
  EXPECT_EQ(overlay.items()[1].kind, Kind::message) << "after the title";
  const int messageHeight = overlay.items()[1].height;
  EXPECT_GT(messageHeight, 0);
  EXPECT_EQ(overlay.getContentHeight(), messageHeight + 16 + 8);

  // With an icon the panel is 380 wide inside: the content is 380 - 48 wide
  // and starts right of the strip.
  const auto& panel = overlay.getContentPanel();
  EXPECT_EQ(panel.getBounds().getX(), 420 - 380 + 24);
  EXPECT_EQ(panel.getWidth(), 380 - 48);
  // The button added last sits at the right edge, at 332 - 100 = 232. The one before it ends 8 to
  // the left, so it starts at 84.
  EXPECT_EQ(overlay.buttons()[1]->getBounds(),
            juce::Rectangle<int>(panel.getWidth() - 100, overlay.getContentHeight(), 100, 24));
  EXPECT_EQ(overlay.buttons()[0]->getBounds(),
            juce::Rectangle<int>(panel.getWidth() - 100 - 8 - 140, overlay.getContentHeight(), 140, 24));

  const int oneLine = messageHeight;
  // Replaces the text of the existing message item, which stays at index 1. The 408 characters
  // wrap over several lines, and the overlay must resize itself without a call from here.
  overlay.setMessage(juce::String::repeatedString("A long message grows the overlay. ", 12));
  EXPECT_GT(overlay.items()[1].height, 2 * oneLine);
  EXPECT_EQ(overlay.getHeight(), overlay.getTotalHeight());
}

TEST(ModalOverlayLayoutTest, AZeroSizeOverlayPaintsWithoutAssertions) {
  const test::JuceAssertionGuard noAssertions;
  installAppLookAndFeel(juce::File());
  juce::Component host;
  host.setSize(200, 100);
  // Declared after the host, which only refers to it, so the overlay is destroyed first and
  // removes itself from a host that still exists.
  auto overlay = std::make_unique<ModalOverlay>("Title", "Message", 9);
  overlay->addButton("OK", 1);
  host.addAndMakeVisible(*overlay);
  // Margins and strips subtracted from a size of 0 would go below zero, so this is where a layout
  // that doesn't clamp would show.
  overlay->setSize(0, 0);
  juce::Image image(juce::Image::ARGB, 4, 4, true);
  juce::Graphics g(image);
  // JUCE paints no child that has an empty area, so the paint methods are called directly as well
  // as through the snapshot.
  overlay->paint(g);
  overlay->getContentPanel().paint(g);
  const auto snapshot = host.createComponentSnapshot(host.getLocalBounds());
  EXPECT_TRUE(snapshot.isValid());
  overlay->setSize(1, 1);
  overlay->paint(g);
}

}  // namespace
}  // namespace morvanta
