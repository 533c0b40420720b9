#pragma once

// Small voice maps for the voice map tests: voices and sample sets made from
// four-dimensional points, kept alive together with their items and entries.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "processor/PointSourceNode.h"
#include "processor/SampleSetNode.h"
#include "ui/voicemap/MapEntry.h"

namespace morvanta::test {

using Point4 = std::array<float, 4>;

// A voice at `point` whose 128 timbre values are all `timbre`.
inline std::unique_ptr<PointSourceNode> makeVoice(Point4 point, float timbre = 0.0f, juce::uint32 colour = 0xFFFF0000) {
  auto voice = std::make_unique<PointSourceNode>(std::vector<float>(PointItem::timbreSize, timbre),
                                                 std::vector<float>(point.begin(), point.end()));
  voice->colour = colour;
  return voice;
}

// A sample set of the given frames (timbre values = frame number), its own
// timbre `own`.
inline std::unique_ptr<SampleSetNode> makeSet(const std::vector<Point4>& frames, float own = 0.0f,
                                              juce::uint32 colour = 0xFF00A0FF) {
  std::vector<std::unique_ptr<PointSourceNode>> points;
  std::vector<const PointSourceNode*> views;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    points.push_back(makeVoice(frames[k], static_cast<float>(k)));
    views.push_back(points.back().get());
  }
  auto set = std::make_unique<SampleSetNode>(views, std::vector<float>(PointItem::timbreSize, own), PitchStats{});
  set->colour = colour;
  return set;
}

// `count` frames on the straight line from `from` to `to`.
inline std::vector<Point4> lineOfFrames(Point4 from, Point4 to, int count) {
  std::vector<Point4> frames;
  for (int k = 0; k < count; ++k) {
    const float t = count > 1 ? static_cast<float>(k) / static_cast<float>(count - 1) : 0.0f;
    Point4 p;
    for (int d = 0; d < 4; ++d)
      p[static_cast<std::size_t>(d)] =
          from[static_cast<std::size_t>(d)] * (1 - t) + to[static_cast<std::size_t>(d)] * t;
    frames.push_back(p);
  }
  return frames;
}

// Sources with their items and entries, like the model keeps them.
struct MapFixture {
  std::vector<std::unique_ptr<VoiceSourceNode>> sources;
  std::vector<std::unique_ptr<MapItem>> items;
  std::vector<MapEntry> entries;

  PointItem& addVoice(Point4 point, float timbre = 0.0f, juce::uint32 colour = 0xFFFF0000) {
    auto voice = makeVoice(point, timbre, colour);
    items.push_back(std::make_unique<PointItem>(*voice));
    sources.push_back(std::move(voice));
    entries = buildMapEntries(items);
    return static_cast<PointItem&>(*items.back());
  }
  TrajectoryItem& addSet(const std::vector<Point4>& frames, float own = 0.0f, juce::uint32 colour = 0xFF00A0FF) {
    auto set = makeSet(frames, own, colour);
    items.push_back(std::make_unique<TrajectoryItem>(*set));
    sources.push_back(std::move(set));
    entries = buildMapEntries(items);
    return static_cast<TrajectoryItem&>(*items.back());
  }
};

inline bool isFinite(const Eigen::Vector2f& v) { return v.allFinite(); }

// Every position, offset, force and spread of the items (and their frames)
// is finite.
inline bool allFinite(const std::vector<std::unique_ptr<MapItem>>& items) {
  const auto check = [](const MapItem& item) {
    return item.position.allFinite() && item.offset.allFinite() && item.force.allFinite() && item.spread.allFinite();
  };
  for (const auto& item : items) {
    if (!check(*item)) return false;
    if (const TrajectoryItem* trajectory = item->asTrajectory())
      for (const auto& child : trajectory->children())
        if (!check(child)) return false;
  }
  return true;
}

}  // namespace morvanta::test
