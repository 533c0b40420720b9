#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"

namespace morvanta {

class SequentialNode;

// Runs one SequentialNode child as it is. Its two parameter words are kept
// (and copied by clone) for the code that owns the model; processing does
// not read them.
class SequentialWrapper : public LayerNode {
 public:
  SequentialWrapper(ComputeBackend* context, std::int32_t first, std::int32_t second);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  int latency() const override;
  int producedWidth(int width) const override;

  std::int32_t firstWord() const { return first_; }
  std::int32_t secondWord() const { return second_; }

 private:
  std::int32_t first_;
  std::int32_t second_;
  SequentialNode* chain_ = nullptr;
};

// Exactly 8 bytes: the two kept words.
std::unique_ptr<GraphNode> makeSequentialWrapper(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob);

}  // namespace morvanta
