/*
 * Turns category values into embeddings laid side by side, one table per value. bindChildren()
 * fills tables_ after all checks have passed, so an empty tables_ means unbound: both widths are
 * then 0 and lookup() fails its first check.
 */
#include "engine/modules/EmbeddingListModule.h"

#include <cmath>

#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/Limits.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

// Truncation toward zero, clamped into [0, entries - 1]; NaN gives 0.
int truncatedIndex(float value, int entries) {
  // NaN and out-of-range values are handled before the cast, because converting them to int is
  // undefined. With 10 entries, 0.9 and -3 give 0, 3.7 gives 3, and 9 or 50 gives 9.
  if (std::isnan(value) || value < 1.0f) return 0;
  const float last = static_cast<float>(entries - 1);
  if (value >= last) return entries - 1;
  return static_cast<int>(value);
}

}  // namespace

EmbeddingListModule::EmbeddingListModule(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> EmbeddingListModule::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<EmbeddingListModule>(cloneContext(targetStore)), targetStore);
}

bool EmbeddingListModule::bindChildren() {
  tables_.clear();
  if (children.size() != 1) return false;
  auto* list = dynamic_cast<GroupNode*>(child(0));
  if (list == nullptr || list->childCount() == 0) return false;
  std::vector<EmbeddingNode*> tables;
  for (std::size_t i = 0; i < list->childCount(); ++i) {
    auto* table = dynamic_cast<EmbeddingNode*>(list->child(i));
    if (table == nullptr || table->entryCount() < 1) return false;
    // One common entry size lets lookup() find the place of table i by a plain multiplication.
    if (!tables.empty() && table->entrySize() != tables.front()->entrySize()) return false;
    tables.push_back(table);
  }
  // Widened first so that the product cannot overflow int before it is compared with the cap.
  if (static_cast<long long>(tables.size()) * tables.front()->entrySize() > limits::kMaxWidth) return false;
  tables_ = std::move(tables);
  return true;
}

int EmbeddingListModule::outputWidth() const {
  return tables_.empty() ? 0 : static_cast<int>(tables_.size()) * tables_.front()->entrySize();
}

void EmbeddingListModule::lookup(VectorTensor& output, const VectorTensor& input) const {
  ENGINE_CHECK(!tables_.empty(), "embedding list used before a successful bind");
  // The input may be wider than the number of tables, and its further values are ignored; the
  // output must fit exactly.
  ENGINE_CHECK(input.size() >= inputWidth() && output.size() == outputWidth(),
               "frame width does not fit the embedding list");
  const int a = tables_.front()->entrySize();
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    const EmbeddingNode& table = *tables_[i];
    const int at = static_cast<int>(i);
    // With entries of 4 values, an input of 2.8 at position 1 copies entry 2 of the second table
    // to output elements 4 to 7, provided that table has at least 3 entries.
    table.copyEntry(output, truncatedIndex(input.get(at), table.entryCount()), at * a);
  }
}

std::unique_ptr<GraphNode> makeEmbeddingListModule(ComputeBackend* context, const std::uint32_t*, int,
                                                   std::vector<std::uint8_t>) {
  return std::make_unique<EmbeddingListModule>(context);
}

}  // namespace morvanta
