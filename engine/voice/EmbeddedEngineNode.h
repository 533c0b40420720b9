#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/EngineHostNode.h"

namespace morvanta {

// The second engine host form: a feature count, two gains and a further
// value, with its synthesis state meant to live in its own fields. Its
// synthesis is not supported: the node is made, cloned and reset, but its
// bind answers false, so a file that holds one fails to load instead of
// yielding a host that cannot run.
class EmbeddedEngineNode : public EngineHostNode {
 public:
  EmbeddedEngineNode(ComputeBackend* context, std::int32_t featureCount, float gainA, float gainB, float extraValue);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  // Always false ("EmbeddedEngineNode is not supported").
  bool bindChildren() override;
  // Leaves the output empty.
  void process(const EngineBlockRecord& block) override;

  std::int32_t featureCount() const { return featureCount_; }
  float gainA() const { return gainA_; }
  float gainB() const { return gainB_; }
  float extraValue() const { return extraValue_; }

 private:
  std::int32_t featureCount_;
  float gainA_;
  float gainB_;
  float extraValue_;
  std::int32_t blockState_ = 0;
};

// Factory: exactly 16 bytes {featureCount i32 > 0, ln gainA f32, ln gainB
// f32, extraValue f32}; the gains are stored exponentiated and must be
// finite, as must extraValue.
std::unique_ptr<GraphNode> makeEmbeddedEngineNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
