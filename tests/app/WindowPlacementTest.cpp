/*
 * Runs placeWindow over a table of stored positions and checks the top left corner it returns. A
 * coordinate of -100 on either axis counts as nothing stored and centres the window on the primary
 * area; other positions are moved just far enough to fit a display.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/WindowPlacement.h"

namespace morvanta {
namespace {

TEST(WindowPlacementTest, StoredPositionsAreClampedOntoADisplay) {
  const juce::Rectangle<int> size{0, 0, 862, 588};
  const juce::Rectangle<int> primary{0, 0, 1280, 800};
  const juce::Rectangle<int> right{1280, 0, 1920, 1080};
  const std::vector<juce::Rectangle<int>> both{primary, right};
  const std::vector<juce::Rectangle<int>> one{primary};
  // Centred is (1280 - 862) / 2 = 209 and (800 - 588) / 2 = 106. At x 1200 the window covers 80
  // columns of the first display and 782 of the second, so it moves right to 1280. With the
  // largest int, x plus the width does not fit an int.
  const struct {
    const char* what;
    int x, y;
    std::vector<juce::Rectangle<int>> displays;
    juce::Point<int> expected;
  } cases[] = {
      {"nothing stored: centred", -100, -100, one, {209, 106}},
      {"-100 on x alone centres", -100, 50, one, {209, 106}},
      {"-100 on y alone centres", 50, -100, one, {209, 106}},
      {"inside stays", 100, 50, one, {100, 50}},
      {"off the right edge", 1000, 50, one, {1280 - 862, 50}},
      {"off the top left", -300, -5, one, {0, 0}},
      {"on the second display", 1500, 200, both, {1500, 200}},
      {"mostly on the second display", 1200, 100, both, {1280, 100}},
      {"a display that is gone: the nearest", 3400, 100, one, {1280 - 862, 100}},
      {"below a display that is gone", 1500, 900, one, {1280 - 862, 800 - 588}},
      {"far beyond the second display", 5000, 5000, both, {1280 + 1920 - 862, 1080 - 588}},
      {"the largest int", INT_MAX, INT_MAX, one, {1280 - 862, 800 - 588}},
      {"the smallest int", INT_MIN, INT_MIN, both, {0, 0}},
      {"no displays known", 40, 30, {}, {40, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(placeWindow(c.x, c.y, size, c.displays, primary), c.expected);
  }
  // A window larger than the display sits at the display's corner.
  EXPECT_EQ(placeWindow(500, 500, {0, 0, 2000, 1000}, one, primary), juce::Point<int>(0, 0));
  // Centring uses the primary display's user area (a panel at the top).
  EXPECT_EQ(placeWindow(-100, -100, size, one, {0, 30, 1280, 770}), juce::Point<int>(209, 30 + 91));
}

}  // namespace
}  // namespace morvanta
