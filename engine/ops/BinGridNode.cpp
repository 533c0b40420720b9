/*
 * Builds, copies and binds a node that carries a bin grid without computing anything from it. The
 * factory reads the grid from raw words and refuses bad values, so a node made there holds a
 * checked grid. The two child pointers are not part of that data: bindChildren finds them, and
 * they stay null until it succeeds.
 */
#include "engine/ops/BinGridNode.h"

#include <bit>
#include <cmath>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"

namespace morvanta {

std::unique_ptr<GraphNode> BinGridNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<BinGridNode>(cloneContext(targetStore), grid_), targetStore);
}

bool BinGridNode::bindChildren() {
  // Both pointers are cleared before any check, so a failed bind leaves none from an earlier child
  // list.
  values_ = nullptr;
  scaler_ = nullptr;
  if (children.size() != 2) return false;
  auto* vector = dynamic_cast<VectorParamNode*>(child(0));
  auto* scaler = dynamic_cast<FeatureNormalizer*>(child(1));
  if (vector == nullptr || scaler == nullptr) return false;
  // A null tensor does not fail the bind, so users of values() need their own null test.
  values_ = vector->tensor();
  scaler_ = scaler;
  return true;
}

// Exactly 24 bytes: two signed 32-bit counts (both positive), the lower and
// upper bound as floats (positive, finite, lower < upper) and the scale as a
// 64-bit float (positive, finite).
std::unique_ptr<GraphNode> makeBinGridNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                           std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(24)) return nullptr;
  BinGridNode::Grid grid;
  grid.bins = block.int32(0);
  grid.secondCount = block.int32(1);
  grid.lower = block.float32(2);
  grid.upper = block.float32(3);
  // Word 4 is the low half and word 5 the high half. A scale of 10.0 has the bits
  // 0x4024000000000000, so word 4 is 0 and word 5 is 0x40240000.
  grid.scale = std::bit_cast<double>(static_cast<std::uint64_t>(block.uint32(4)) |
                                     (static_cast<std::uint64_t>(block.uint32(5)) << 32));
  if (grid.bins <= 0 || grid.secondCount <= 0) return nullptr;
  // upper needs no sign test of its own, as it must lie above a positive lower.
  if (!std::isfinite(grid.lower) || !std::isfinite(grid.upper) || !(grid.lower > 0.0f) || !(grid.lower < grid.upper))
    return nullptr;
  if (!std::isfinite(grid.scale) || !(grid.scale > 0.0)) return nullptr;
  return std::make_unique<BinGridNode>(context, grid);
}

}  // namespace morvanta
