/*
 * Checks and exposes a pair of GruNodes together with a pool of work vectors for an owning layer
 * to use. Nothing is run here.
 */
#include "engine/modules/GruPairModule.h"

#include "engine/modules/GruNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"

namespace morvanta {

GruPairModule::GruPairModule(ComputeBackend* context, int width) : GraphNode(context), width_(width) {}

std::unique_ptr<GraphNode> GruPairModule::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GruPairModule>(cloneContext(targetStore), width_), targetStore);
}

bool GruPairModule::bindChildren() {
  first_ = second_ = nullptr;
  if (children.size() != 2) return false;
  auto* first = dynamic_cast<GruNode*>(child(0));
  auto* second = dynamic_cast<GruNode*>(child(1));
  if (first == nullptr || second == nullptr) return false;
  first_ = first;
  second_ = second;
  // Each successful bind replaces the pool, so a pointer taken from pool() earlier must not be
  // kept across a rebind.
  pool_ = std::make_unique<TensorFreeList>(2 * width_, 128);
  return true;
}

std::unique_ptr<GraphNode> makeGruPairModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  const std::int32_t width = block.int32(0);
  // The limit is half the cap because the pool's vectors are twice the width. Zero is accepted.
  if (width < 0 || width > limits::kMaxWidth / 2) return nullptr;
  return std::make_unique<GruPairModule>(context, width);
}

}  // namespace morvanta
