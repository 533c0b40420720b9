#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

class EmbeddingNode;

// Maps a frame of category values to their embeddings side by side: value i
// selects an entry of table i by truncation toward zero, clamped into the
// table (NaN selects entry 0). Child: one non-empty node list of
// EmbeddingNodes whose entries all have one size.
class EmbeddingListModule : public GraphNode {
 public:
  explicit EmbeddingListModule(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  // output[i x a .. i x a + a) = entry of table i for input[i].
  void lookup(VectorTensor& output, const VectorTensor& input) const;

  // Values read from the input, and written: tables x entry size.
  int inputWidth() const { return static_cast<int>(tables_.size()); }
  int outputWidth() const;

 private:
  std::vector<EmbeddingNode*> tables_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeEmbeddingListModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
