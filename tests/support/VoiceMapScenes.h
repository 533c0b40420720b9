#pragma once

// Fixed voice map scenes for the map image tests, the golden pictures and the
// benchmarks: voices and sample sets placed directly on the map (no layout),
// kept alive with the scene that refers to them.

#include <cmath>
#include <memory>
#include <vector>

#include "processor/PointSourceNode.h"
#include "processor/SampleSetNode.h"
#include "ui/voicemap/MapScene.h"
#include "ui/voicemap/TrajectoryItem.h"

namespace morvanta::test {

class PlacedMap {
 public:
  // A voice drawn at (x, y).
  PlacedMap& voice(float x, float y, juce::uint32 colour) {
    auto source = std::make_unique<PointSourceNode>(std::vector<float>(PointItem::timbreSize, 0.0f),
                                                    std::vector<float>{x, y, 0, 0});
    source->colour = colour;
    auto item = std::make_unique<PointItem>(*source);
    item->position = {x, y};
    item->weight = 1.0f;
    sources_.push_back(std::move(source));
    items_.push_back(std::move(item));
    return *this;
  }
  // A sample set drawn along `points`.
  PlacedMap& set(const std::vector<juce::Point<float>>& points, juce::uint32 colour) {
    std::vector<std::unique_ptr<PointSourceNode>> frames;
    std::vector<const PointSourceNode*> views;
    for (const auto& p : points) {
      frames.push_back(std::make_unique<PointSourceNode>(std::vector<float>(PointItem::timbreSize, 0.0f),
                                                         std::vector<float>{p.x, p.y, 0, 0}));
      views.push_back(frames.back().get());
    }
    auto source = std::make_unique<SampleSetNode>(views, std::vector<float>(PointItem::timbreSize, 0.0f), PitchStats{});
    source->colour = colour;
    auto item = std::make_unique<TrajectoryItem>(*source);
    for (std::size_t k = 0; k < points.size(); ++k) {
      item->children()[k].position = {points[k].x, points[k].y};
      item->children()[k].weight = 1.0f / static_cast<float>(points.size());
    }
    item->updateSpread();
    sources_.push_back(std::move(source));
    items_.push_back(std::move(item));
    return *this;
  }
  std::shared_ptr<const MapScene> scene(juce::Point<float> probe, float radius, bool discHidden = false) const {
    return buildMapScene(items_, probe, radius, discHidden);
  }
  const std::vector<std::unique_ptr<MapItem>>& items() const { return items_; }

 private:
  std::vector<std::unique_ptr<VoiceSourceNode>> sources_;
  std::vector<std::unique_ptr<MapItem>> items_;
};

// `count` points on a spiral arc around (cx, cy).
inline std::vector<juce::Point<float>> arc(float cx, float cy, float radius, int count) {
  std::vector<juce::Point<float>> points;
  for (int k = 0; k < count; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(std::max(1, count - 1));
    const float angle = -0.6f + 3.4f * t;
    const float r = radius * (0.7f + 0.3f * t);
    points.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
  return points;
}

// Five voices of the palette and one sample set of `setPoints` points.
inline PlacedMap fiveVoicesAndASet(int setPoints) {
  PlacedMap map;
  map.voice(-1.2f, 0.6f, 0xFFE8505B)
      .voice(-0.5f, -0.7f, 0xFFF9A03F)
      .voice(0.4f, 0.8f, 0xFF7DB235)
      .voice(1.3f, -0.2f, 0xFF3FA7D6)
      .voice(0.9f, -0.9f, 0xFF8E5EC8)
      .set(arc(0.1f, 0.0f, 0.45f, setPoints), 0xFF2BB5A4);
  return map;
}

}  // namespace morvanta::test
