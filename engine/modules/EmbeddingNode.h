#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class DenseMatrix;

// Looks frames up in a table. Child: one matrix parameter node holding a
// DenseMatrix whose columns are the entries (each of rows() values). Each
// input value is rounded half away from zero to an entry index; indices
// outside the table are clamped to its ends and NaN picks entry 0, so a bad
// value can never read outside the table. An input frame of n values gives
// an output frame of n entries side by side.
class EmbeddingNode : public LayerNode {
 public:
  explicit EmbeddingNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  // Writes entry `index` (clamped into the table) to output[offset ...].
  void copyEntry(VectorTensor& output, int index, int offset = 0) const;
  int entryCount() const;
  int entrySize() const;
  // The entry index a value selects: rounded half away from zero, clamped.
  int indexOf(float value) const;
  // trunc(value + copysign(0.49999997, value)): half away from zero.
  static float roundHalfAway(float value);

 private:
  DenseMatrix* table_ = nullptr;
  OutputPool pool_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeEmbeddingNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
