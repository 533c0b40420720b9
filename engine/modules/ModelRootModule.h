#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class ModelNetworkModule;
class StringVectorNode;
class VectorTensor;

// The root of a model: the ModelNetworkModule and, optionally, the source of
// its entry table: a VectorParamNode (the table becomes its values at every
// reset) or a StringVectorNode (the values of its default vector, when it
// has one).
class ModelRootModule : public GraphNode {
 public:
  explicit ModelRootModule(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  ModelNetworkModule* network() const { return network_; }
  VectorTensor* entryVector() const { return entryVector_; }
  StringVectorNode* entryStrings() const { return entryStrings_; }

 private:
  ModelNetworkModule* network_ = nullptr;
  VectorTensor* entryVector_ = nullptr;
  StringVectorNode* entryStrings_ = nullptr;
};

// Any block (two keys share it).
std::unique_ptr<GraphNode> makeModelRootModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
