/*
 * Flattens the item list into entries that hold bare pointers, so the result is valid only while
 * the items and their children stay in place.
 */
#include "ui/voicemap/MapEntry.h"

namespace morvanta {

std::vector<MapEntry> buildMapEntries(std::span<const std::unique_ptr<MapItem>> items) {
  std::vector<MapEntry> entries;
  for (const auto& item : items) {
    if (TrajectoryItem* trajectory = item->asTrajectory()) {
      for (auto& child : trajectory->children()) entries.push_back({&child, trajectory});
    } else if (auto* point = dynamic_cast<PointItem*>(item.get()); point != nullptr && point->usable()) {
      entries.push_back({point, nullptr});
    }
  }
  return entries;
}

}  // namespace morvanta
