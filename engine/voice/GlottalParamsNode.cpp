/*
 * Holds a glottal shape table as shared read-only data and builds such nodes from parameter
 * blocks. The factory path reads the three header words, checks the block's length, copies the
 * floats and has validTable vet them before setTable stores them. setTable itself checks only the
 * size, so a caller that skips the factory answers for the values. Clones share one table instead
 * of copying it.
 */
#include "engine/voice/GlottalParamsNode.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/modules/ParameterWords.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"

namespace morvanta {
namespace {

constexpr float kMinPeriod = 0.0005f;
constexpr float kMaxPeriod = 0.1f;
// ln(eps / T) and ln(alpha / T) above this would overflow the rates.
constexpr float kMaxLogRate = 30.0f;

// The values a pulse can be made from: ascending finite keys; per row
// 0 < tp < te < min(1, 2 tp), so that sin(pi te / tp) < 0 and E0 is finite,
// 0 < ta < 1 - te, and finite log rates of at most kMaxLogRate.
bool validTable(const std::vector<float>& table, int rows) {
  const float* keys = table.data();
  for (int i = 0; i < rows; ++i) {
    if (!std::isfinite(keys[i])) return false;
    // Equal keys are refused too, so no two neighbouring keys are zero apart.
    if (i > 0 && !(keys[i] > keys[i - 1])) return false;
  }
  for (int i = 0; i < rows; ++i) {
    // The rows follow the block of keys: with 256 rows, row 2 starts at float 256 + 10 = 266.
    const float* r = table.data() + rows + 5 * i;
    const float te = r[0], tp = r[1], ta = r[2];
    // The tests are negated as a whole so that a NaN fails them. With tp = 0.25 the limit on te is
    // 0.5 and te = 0.6 is refused; tp = 0.45 lifts the limit to 0.9 and te = 0.6 passes.
    if (!(tp > 0.0f && tp < te && te < std::fmin(1.0f, 2.0f * tp))) return false;
    if (!(ta > 0.0f && ta < 1.0f - te)) return false;
    for (int c = 3; c < 5; ++c)
      if (!std::isfinite(r[c]) || r[c] > kMaxLogRate) return false;
  }
  return true;
}

}  // namespace

GlottalParamsNode::GlottalParamsNode(ComputeBackend* context) : AuxiliaryNode(context) {}

std::unique_ptr<GraphNode> GlottalParamsNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<GlottalParamsNode>(cloneContext(targetStore));
  copy->setTable(enabled_, referencePeriod_, rowCount_, table_);
  return finishClone(std::move(copy), targetStore);
}

void GlottalParamsNode::setTable(bool enabled, float referencePeriod, int rowCount,
                                 std::shared_ptr<const std::vector<float>> table) {
  // Zero rows are accepted with or without a table.
  ENGINE_CHECK(rowCount >= 0 && (rowCount == 0 || (table && table->size() == 6 * static_cast<std::size_t>(rowCount))),
               "GlottalParamsNode: the table must hold 6 floats per row");
  enabled_ = enabled;
  referencePeriod_ = referencePeriod;
  rowCount_ = rowCount;
  table_ = std::move(table);
}

ShapeTableView GlottalParamsNode::view() const {
  const float* data = table();
  return {data, data != nullptr ? data + rowCount_ : nullptr, rowCount_};
}

std::unique_ptr<GlottalParamsNode> builtinGlottalParams(ComputeBackend* context) {
  const float* table = builtinLfShapeTable();
  auto node = std::make_unique<GlottalParamsNode>(context);
  node->setTable(true, kLfShapeTablePeriod, kLfShapeTableRows,
                 std::make_shared<const std::vector<float>>(table, table + 6 * kLfShapeTableRows));
  return node;
}

std::unique_ptr<GraphNode> makeGlottalParamsNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob) {
  std::vector<std::uint8_t>().swap(blob);
  const ParameterWords block(words, length);
  if (!block.hasAtLeast(12)) return nullptr;
  const std::uint32_t mode = block.uint32(0);
  if (mode > 1) return nullptr;
  const float period = block.float32(1);
  if (!std::isfinite(period) || period < kMinPeriod || period > kMaxPeriod) return nullptr;
  const std::uint32_t rows = block.uint32(2);
  // Bounding the rows first keeps the int products 6 * d below at 24576 or less.
  if (rows > kMaxGlottalTableRows) return nullptr;
  // 256 rows must come as exactly 12 + 6144 = 6156 bytes, so neither a short block nor trailing
  // data gets through.
  if (static_cast<std::uint64_t>(length) != 12 + 24 * static_cast<std::uint64_t>(rows)) return nullptr;

  const int d = static_cast<int>(rows);
  auto table = std::make_shared<std::vector<float>>(6 * static_cast<std::size_t>(d));
  for (int i = 0; i < 6 * d; ++i) (*table)[i] = block.float32(3 + i);
  if (!validTable(*table, d)) return nullptr;

  auto node = std::make_unique<GlottalParamsNode>(context);
  node->setTable((mode & 1u) != 0, period, d, std::move(table));
  return node;
}

void registerGlottalParamsFactory(NodeRegistry& registry) {
  registerNodeFactory(registry, keys::kGlottalParamsNode, contextFactory(registry, makeGlottalParamsNode));
}

}  // namespace morvanta
