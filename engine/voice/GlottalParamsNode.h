#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/AuxiliaryNode.h"
#include "engine/voice/LfShapeTable.h"

namespace morvanta {

class NodeRegistry;

// A voice's own glottal shape table, carried in the model tree as data: the
// voice engine builds LfGlottalSource on it when it is enabled, else the
// harmonic source. The table (d keys, then d rows of te, tp, ta, ln(eps / T),
// ln(alpha / T) for the reference period T) is shared by the node and all
// its clones.
//
// Factory parameter block (little-endian): word 0 the mode (0 or 1, bit 0 =
// enabled), word 1 T in seconds (float), word 2 the row count d, then the d
// keys and the 5 d row values as floats; exactly 12 + 24 d bytes. The factory
// refuses a block whose values could not make a pulse (see
// GlottalParamsNode.cpp); an enabled node with d = 0 is accepted here and
// refused by the engine's bind.
class GlottalParamsNode : public AuxiliaryNode {
 public:
  explicit GlottalParamsNode(ComputeBackend* context);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;

  void setTable(bool enabled, float referencePeriod, int rowCount, std::shared_ptr<const std::vector<float>> table);

  bool enabled() const { return enabled_; }
  float referencePeriod() const { return referencePeriod_; }
  int rowCount() const { return rowCount_; }
  // 6 d floats (null while the node has no table).
  const float* table() const { return table_ ? table_->data() : nullptr; }
  ShapeTableView view() const;
  const std::shared_ptr<const std::vector<float>>& sharedTable() const { return table_; }

 private:
  bool enabled_ = false;
  float referencePeriod_ = 0.0f;
  int rowCount_ = 0;
  std::shared_ptr<const std::vector<float>> table_;
};

inline constexpr int kMaxGlottalTableRows = 4096;

// An enabled node holding the built-in 256-row shape table (T = 0.005 s).
std::unique_ptr<GlottalParamsNode> builtinGlottalParams(ComputeBackend* context);

// The factory body: a node from a parameter block, or null.
std::unique_ptr<GraphNode> makeGlottalParamsNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob);
// Registers the factory under "GlottalParamsNode".
void registerGlottalParamsFactory(NodeRegistry& registry);

}  // namespace morvanta
