/*
 * Builds the input stage node from its 8-byte block and binds four children whose types and
 * positions are fixed. The factory stores the flag and the count, bindChildren fills the child
 * pointers and creates the input vector, and clone carries the settings over to another store.
 */
#include "engine/modules/NetworkInputModule.h"

#include "engine/modules/CategoryEncoderNode.h"
#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/LinearMapNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

NetworkInputModule::NetworkInputModule(ComputeBackend* context, bool enabled, std::int32_t count)
    : GraphNode(context), count_(count), enabled_(enabled) {}

std::unique_ptr<GraphNode> NetworkInputModule::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<NetworkInputModule>(cloneContext(targetStore), enabled_, count_);
  // The constructor does not take the width, so it is copied here, before a bind of the copy can
  // size its input vector from it.
  copy->width_ = width_;
  return finishClone(std::move(copy), targetStore);
}

bool NetworkInputModule::bindChildren() {
  encoder_ = nullptr;
  inputMap_ = nullptr;
  first_ = second_ = nullptr;
  if (children.size() != 4) return false;
  // Results stay in locals until all four casts succeed, so a rejected tree leaves the four child
  // pointers null.
  auto* encoder = dynamic_cast<CategoryEncoderNode*>(child(0));
  auto* inputMap = dynamic_cast<LinearMapNode*>(child(1));
  auto* first = dynamic_cast<FeatureNormalizer*>(child(2));
  auto* second = dynamic_cast<FeatureNormalizer*>(child(3));
  if (!encoder || !inputMap || !first || !second) return false;
  encoder_ = encoder;
  inputMap_ = inputMap;
  first_ = first;
  second_ = second;
  inputVector_ = context()->createVector(width_ - 8, false);
  return true;
}

std::unique_ptr<GraphNode> makeNetworkInputModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(8)) return nullptr;
  return std::make_unique<NetworkInputModule>(context, block.uint32(0) != 0, block.int32(1));
}

}  // namespace morvanta
