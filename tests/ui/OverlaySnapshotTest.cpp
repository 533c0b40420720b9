/*
 * Renders the overlay for each icon kind over a checkerboard, writes the picture as a PNG and
 * checks single pixels in it. Icon colours are counted inside and outside the strip, and one pixel
 * behind the glass is compared with one beside the overlay. The sharp pattern makes blurred and
 * untouched areas easy to tell apart.
 */
#include <gtest/gtest.h>

#include "support/JuceAssertionGuard.h"
#include "ui/editor/AppColours.h"
#include "ui/editor/AppLookAndFeel.h"
#include "ui/editor/ModalOverlay.h"
#include "ui/editor/OverlayIcons.h"

namespace morvanta {
namespace {

// Sharp black and white squares, so the blur behind the overlay shows.
class Checkerboard : public juce::Component {
 public:
  void paint(juce::Graphics& g) override {
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colours::white);
    // Odd rows start 10 further right: at y = 10 the first white square is at x = 10, at y = 20 it
    // is at 0 again.
    for (int y = 0; y < getHeight(); y += 10)
      for (int x = (y / 10) % 2 * 10; x < getWidth(); x += 20) g.fillRect(x, y, 10, 10);
  }
};

// Only exact matches count, so the mixed colours on smoothed edges are left out.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour) {
  int count = 0;
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x) count += image.getPixelAt(x, y) == colour ? 1 : 0;
  return count;
}

TEST(OverlaySnapshotTest, EachIconKindPaintsItsStripOverFrostedGlass) {
  const test::JuceAssertionGuard noAssertions;
  installAppLookAndFeel(juce::File());
  const juce::File artifacts = juce::File(MORVANTA_ARTIFACTS_DIR).getChildFile("overlay-icons");
  artifacts.createDirectory();

  for (int kind = 1; kind <= 9; ++kind) {
    SCOPED_TRACE(kind);
    Checkerboard host;
    // Wider than the 420 of a message dialog, which leaves 50 of open checkerboard on either side
    // once the overlay is centred.
    host.setSize(520, 260);
    ModalOverlay overlay("Icon kind " + juce::String(kind), "A message beside the icon strip.", kind);
    overlay.addButton("OK", 1);
    host.addAndMakeVisible(overlay);
    overlay.setSize(overlay.getPanelWidth(), overlay.getTotalHeight());
    overlay.setCentrePosition(host.getLocalBounds().getCentre());

    // At scale 1 a pixel in the image has the same coordinates as a point in the host, so the
    // overlay's bounds can be used on the image directly.
    const auto image = host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(
        image, *artifacts.getChildFile("kind-" + juce::String(kind) + ".png").createOutputStream()));

    const auto bounds = overlay.getBounds();
    const auto strip = bounds.withWidth(ModalOverlay::iconStripWidth);
    const auto& icon = overlayIcon(kind);
    // Kind 3 has no outline, so there is no icon colour to count.
    if (kind == 3) {
      EXPECT_TRUE(icon.outline.isEmpty());
    } else {
      const auto iconColour = overlay.findColour(icon.iconColourId);
      EXPECT_GT(countPixels(image, strip, iconColour), 20) << "the icon is drawn in its colour";
      EXPECT_EQ(countPixels(image, bounds.withTrimmedLeft(ModalOverlay::iconStripWidth), iconColour), 0)
          << "and only inside the strip";
    }
    // Behind the glass the squares are blurred to grey; outside they stay sharp.
    const auto glass = image.getPixelAt(bounds.getX() + 60, bounds.getBottom() - 6);
    // An unblurred square would read 0 or 255 and fail one of the two limits.
    EXPECT_GT(glass.getRed(), 60);
    EXPECT_LT(glass.getRed(), 200);
    const auto outside = image.getPixelAt(3, 3);
    EXPECT_TRUE(outside == juce::Colours::black || outside == juce::Colours::white);
  }
}

}  // namespace
}  // namespace morvanta
