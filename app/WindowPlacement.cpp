/*
 * Chooses the display area that a stored window position belongs to and clamps the position into
 * it, or centres the window when none is stored. Rectangles become 64-bit edges first, each area
 * is scored by overlap and then by distance, and the best one bounds the result.
 */
#include "app/WindowPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace morvanta {
namespace {

// Coordinates as 64-bit values: a stored position may be anything an int holds,
// and adding the window's size to it must not overflow.
struct Box {
  std::int64_t left, top, right, bottom;
};

Box boxOf(juce::Rectangle<int> r) {
  return {r.getX(), r.getY(), std::int64_t{r.getX()} + r.getWidth(), std::int64_t{r.getY()} + r.getHeight()};
}

std::int64_t overlapArea(const Box& a, const Box& b) {
  const auto w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const auto h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the nearest edges or corners, 0 when the boxes touch. It is only
// compared, so no root is needed; double is used because a gap near 2^32 would overflow 64 bits
// when squared.
double gapBetween(const Box& a, const Box& b) {
  const auto dx = static_cast<double>(std::max<std::int64_t>({0, b.left - a.right, a.left - b.right}));
  const auto dy = static_cast<double>(std::max<std::int64_t>({0, b.top - a.bottom, a.top - b.bottom}));
  return dx * dx + dy * dy;
}

int clampInto(std::int64_t position, std::int64_t low, std::int64_t high, std::int64_t length) {
  // std::clamp needs low <= high. A window 1000 wide in an area from 0 to 800 gives 800 - 1000 =
  // -200, so the inner max raises the bound to 0.
  return static_cast<int>(std::clamp(position, low, std::max(low, high - length)));
}

}  // namespace

juce::Point<int> placeWindow(int storedX, int storedY, juce::Rectangle<int> size,
                             const std::vector<juce::Rectangle<int>>& displayAreas, juce::Rectangle<int> primaryArea) {
  const int width = size.getWidth(), height = size.getHeight();
  if (storedX == windowPositionNotStored || storedY == windowPositionNotStored)
    return {primaryArea.getX() + (primaryArea.getWidth() - width) / 2,
            primaryArea.getY() + (primaryArea.getHeight() - height) / 2};
  if (displayAreas.empty()) return {storedX, storedY};

  const Box window{storedX, storedY, std::int64_t{storedX} + width, std::int64_t{storedY} + height};
  const Box* best = nullptr;
  std::int64_t bestOverlap = 0;
  double bestGap = std::numeric_limits<double>::infinity();
  std::vector<Box> areas;
  areas.reserve(displayAreas.size());
  // Filled completely before the search, because `best` points into this vector.
  for (const auto& area : displayAreas) areas.push_back(boxOf(area));
  for (const auto& area : areas) {
    const auto overlap = overlapArea(window, area);
    const auto gap = overlap > 0 ? 0.0 : gapBetween(window, area);
    // Distance counts only while no area has overlapped. The first area is taken in either case,
    // since its gap is below infinity, so `best` is set after the loop; on a tie the earlier
    // display stays.
    if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap < bestGap)) {
      best = &area;
      bestOverlap = overlap;
      bestGap = gap;
    }
  }
  return {clampInto(storedX, best->left, best->right, width), clampInto(storedY, best->top, best->bottom, height)};
}

}  // namespace morvanta
