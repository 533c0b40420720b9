/*
 * Gathers the items that have a place into one finished scene, which is filled here and handed out
 * as const. A first walk sums the weights, a second turns the shapes into weighted segments, and
 * the index is built once the segment list is complete. Items without a place are skipped in both
 * walks, so the weights are shares among the items in the picture.
 */
#include "ui/voicemap/MapScene.h"

#include <cmath>

#include "processor/VoiceSourceNode.h"
#include "ui/voicemap/MapItem.h"
#include "ui/voicemap/MapView.h"

namespace morvanta {
namespace {

std::vector<juce::Point<float>> shapeOf(const MapItem& item, const std::vector<juce::Point<float>>& places) {
  // A path of n positions gives n - 1 segments. The octagon below needs at least one position, as
  // it takes the front one for its centre.
  if (item.asTrajectory() != nullptr) return places;
  std::vector<juce::Point<float>> octagon;
  const juce::Point<float> centre = places.front();
  // Nine corners for eight sides: k = 8 comes back to the first corner and closes the ring.
  for (int k = 0; k <= 8; ++k) {
    const double angle = k * juce::MathConstants<double>::twoPi / 8.0;
    octagon.emplace_back(centre.x + voiceOctagonRadius * static_cast<float>(std::cos(angle)),
                         centre.y + voiceOctagonRadius * static_cast<float>(std::sin(angle)));
  }
  return octagon;
}

}  // namespace

std::shared_ptr<const MapScene> buildMapScene(std::span<const std::unique_ptr<MapItem>> items, juce::Point<float> probe,
                                              float probeRadius, bool probeDiscHidden) {
  auto scene = std::make_shared<MapScene>();
  // The small start value keeps the division below defined when the weights are all zero.
  float total = 0.00001f;
  for (const auto& item : items)
    if (item->hasPlace()) total += item->totalWeight();

  for (const auto& item : items) {
    if (!item->hasPlace()) continue;
    const std::vector<juce::Point<float>> places = mapview::itemPositions(*item);
    const std::vector<juce::Point<float>> shape = shapeOf(*item, places);
    const float weight = item->totalWeight() / total;
    for (std::size_t i = 1; i < shape.size(); ++i)
      scene->segments.push_back({shape[i - 1], shape[i], weight, item.get()});
    const Eigen::Vector2f centre = item->displayCentre();
    scene->markers.push_back(
        {juce::Colour(item->source().colour).withMultipliedBrightness(1.5f), {centre.x(), centre.y()}});
    scene->points.insert(scene->points.end(), places.begin(), places.end());
  }

  std::vector<SegmentIndex::Segment> indexed;
  indexed.reserve(scene->segments.size());
  // The index stores each segment's position, and ProbeMixer uses it to look up the weight of a
  // hit, so the segments must keep their order from here on.
  for (std::size_t i = 0; i < scene->segments.size(); ++i) {
    const auto& s = scene->segments[i];
    indexed.push_back({s.a, s.b, s.owner, static_cast<int>(i)});
  }
  scene->index = SegmentIndex(indexed);

  scene->probeRadius = probeRadius;
  scene->probe = mapview::clampProbe(probe);
  scene->zoom = mapview::zoomAt(scene->probe);
  scene->probeDiscHidden = probeDiscHidden;
  return scene;
}

}  // namespace morvanta
