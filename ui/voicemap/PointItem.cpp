/*
 * Copies a source's point and timbre once they pass the size and finiteness tests, and shows the
 * item as a single position at its centre.
 */
#include "ui/voicemap/PointItem.h"

#include <algorithm>
#include <cmath>

#include "processor/PointSourceNode.h"

namespace morvanta {
namespace {

bool allFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

PointItem::PointItem(const PointSourceNode& source) : MapItem(source) {
  const auto& reduced = source.reducedData;
  // The size test stands before the indexing of the four components below.
  usable_ =
      reduced.size() == pointSize && allFinite(reduced) && source.data.size() == timbreSize && allFinite(source.data);
  // A refused source leaves the point at zero and the timbre empty, and hasPlace() keeps the item
  // out of the scene.
  if (!usable_) return;
  point_ = Eigen::Vector4f(reduced[0], reduced[1], reduced[2], reduced[3]);
  timbre_ = source.data;
}

void PointItem::updateSpread() {
  spread(0, 0) = 0.001f;
  spread(1, 1) = 0.001f;
}

Eigen::MatrixX2f PointItem::displayPositions() const {
  Eigen::MatrixX2f places(1, 2);
  places.row(0) = displayCentre().transpose();
  return places;
}

}  // namespace morvanta
