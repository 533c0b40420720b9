#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

class GruNode;

// A stack of GRU cells stepped together: cell 0 steps on the module's
// input, every further cell on the input followed by the previous cell's new
// state. Child: one non-empty node list of GruNodes, cell i > 0 taking the
// first cell's input width plus cell i - 1's state width. The width word is
// kept for the owner. No processing of its own: owners call stepAll().
class GruStackModule : public GraphNode {
 public:
  GruStackModule(ComputeBackend* context, std::int32_t width);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  // Steps every cell; states[i] is cell i's state (its hidden size).
  void stepAll(const VectorTensor& input, const std::vector<VectorTensor*>& states);

  std::int32_t width() const { return width_; }
  const std::vector<GruNode*>& layers() const { return layers_; }
  int inputSize() const;

 private:
  std::int32_t width_;
  std::vector<GruNode*> layers_;
  std::vector<std::unique_ptr<VectorTensor>> concat_;
};

// Exactly 4 bytes: the width word.
std::unique_ptr<GraphNode> makeGruStackModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

}  // namespace morvanta
