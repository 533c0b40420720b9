#pragma once

#include <array>

namespace morvanta {

// The voice map's transform, kept with the voice map state and copied whole
// (by value) when a document is assigned. The document's "transformation" key
// holds the two scale vectors.
struct MapTransform {
  // The voice map's running principal axes start as e1 and e2.
  std::array<float, 4> firstVector{1, 0, 0, 0};
  std::array<float, 4> secondVector{0, 1, 0, 0};
  std::array<std::array<float, 2>, 4> matrix{};  // 4 rows by 2 columns
  std::array<std::array<float, 4>, 4> squareMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  std::array<float, 4> firstScale{1, 1, 1, 1};
  std::array<float, 4> secondScale{1, 1, 1, 1};

  bool operator==(const MapTransform&) const = default;
};

}  // namespace morvanta
