#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <span>
#include <vector>

#include "ui/voicemap/SegmentIndex.h"

namespace morvanta {

class MapItem;

// One published picture of the map: the items' shapes as segments (with the
// index over them), their points, one marker per item, and the probe. A
// scene never changes once built; the render thread and the probe mixer
// share it by reference count.
struct MapScene {
  struct Segment {
    juce::Point<float> a, b;
    float weight = 0.0f;             // the owner's mixing weight over the scene's total
    const MapItem* owner = nullptr;  // not owned
  };
  struct Marker {
    juce::Colour colour;
    juce::Point<float> position;
  };

  std::vector<Segment> segments;
  SegmentIndex index;                      // over `segments`, indexed by their place in it
  std::vector<juce::Point<float>> points;  // every item's display positions
  std::vector<Marker> markers;             // one per item with a place
  float probeRadius = 0.0f;
  juce::Point<float> probe;  // clamped into the map
  float zoom = 1.0f;         // the view zoom K at the probe
  bool probeDiscHidden = false;
};

// The radius of the octagon drawn around a single voice.
inline constexpr float voiceOctagonRadius = 0.05f;

// Builds the scene of `items` (those without a place are left out) and the
// probe: a trajectory's polyline, or a closed octagon around a single voice;
// markers in the source colour made 1.5 times brighter.
std::shared_ptr<const MapScene> buildMapScene(std::span<const std::unique_ptr<MapItem>> items, juce::Point<float> probe,
                                              float probeRadius, bool probeDiscHidden);

}  // namespace morvanta
