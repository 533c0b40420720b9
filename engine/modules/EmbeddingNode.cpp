/*
 * Turns each number of an input frame into a column of a bound matrix and lays the columns end to
 * end in the output frame. bindChildren must succeed first, since it sets the table that the
 * lookups read. process then takes each value through indexOf to a column, and copyEntry writes
 * that column at the value's own offset.
 */
#include "engine/modules/EmbeddingNode.h"

#include <cmath>

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

EmbeddingNode::EmbeddingNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> EmbeddingNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<EmbeddingNode>(cloneContext(targetStore)), targetStore);
}

bool EmbeddingNode::bindChildren() {
  // Cleared before the checks, so a failed bind leaves no earlier table in use and process stops
  // at its own check.
  table_ = nullptr;
  if (children.size() != 1) return false;
  DenseMatrix* table = denseMatrixParam(child(0));
  if (table == nullptr || table->columns() < 1) return false;
  table_ = table;
  reset();
  return true;
}

int EmbeddingNode::entryCount() const { return table_ != nullptr ? table_->columns() : 0; }

int EmbeddingNode::entrySize() const { return table_ != nullptr ? table_->rows() : 0; }

// The constant is the largest float below 0.5. With 0.5 itself, an input of 0.49999997 would sum
// to 1.0 in float and give 1; this way it gives 0, while 2.5 still gives 3.
float EmbeddingNode::roundHalfAway(float value) { return std::trunc(value + std::copysign(0.49999997f, value)); }

int EmbeddingNode::indexOf(float value) const {
  // NaN fails both range comparisons below and would reach the cast. Those comparisons are made on
  // floats because casting an infinite or too large float to int is undefined.
  if (std::isnan(value)) return 0;
  const float rounded = roundHalfAway(value);
  const float last = static_cast<float>(entryCount() - 1);
  if (rounded <= 0.0f) return 0;
  if (rounded >= last) return entryCount() - 1;
  return static_cast<int>(rounded);
}

void EmbeddingNode::copyEntry(VectorTensor& output, int index, int offset) const {
  ENGINE_CHECK(table_ != nullptr, "embedding used before a successful bind");
  const int entry = index < 0 ? 0 : (index >= entryCount() ? entryCount() - 1 : index);
  const int rows = table_->rows();
  for (int r = 0; r < rows; ++r) output.set(offset + r, table_->get(r, entry));
}

void EmbeddingNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(table_ != nullptr, "embedding used before a successful bind");
  const std::size_t n = input.size();
  pool_.trim(output, n);
  for (std::size_t i = 0; i < n; ++i) {
    const VectorTensor& values = input[i];
    const int count = values.size();
    VectorTensor& out = pool_.at(output, i, count * entrySize(), context());
    // With entries of 4 values, the input value at k = 2 fills elements 8 to 11.
    for (int k = 0; k < count; ++k) copyEntry(out, indexOf(values.get(k)), k * entrySize());
  }
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeEmbeddingNode(ComputeBackend* context, const std::uint32_t*, int,
                                             std::vector<std::uint8_t>) {
  return std::make_unique<EmbeddingNode>(context);
}

}  // namespace morvanta
