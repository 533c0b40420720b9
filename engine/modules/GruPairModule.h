#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class GruNode;

// Holds two GruNodes for the layer that owns it, with a pool of work vectors
// of twice its width. It has no processing of its own.
class GruPairModule : public GraphNode {
 public:
  GruPairModule(ComputeBackend* context, int width);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  int width() const { return width_; }
  GruNode* first() const { return first_; }
  GruNode* second() const { return second_; }
  TensorFreeList* pool() const { return pool_.get(); }

 private:
  int width_;
  GruNode* first_ = nullptr;
  GruNode* second_ = nullptr;
  std::unique_ptr<TensorFreeList> pool_;
};

// Exactly 4 bytes: the width (0 .. half the width cap).
std::unique_ptr<GraphNode> makeGruPairModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
