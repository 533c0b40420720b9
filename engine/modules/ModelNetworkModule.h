#pragma once

// Model root modules
// ------------------
// The top of a model's tree: modules that only gather and check the networks
// below them and hold the stream state their owner uses. ModelRootModule
// points at the network and an optional entry table source;
// ModelNetworkModule binds every sub-network by position; NetworkInputModule
// binds the input encoders; CategoricalPredictorModule binds a normalizer,
// four layers and a categorical head. None processes anything itself: the
// code that runs the model calls the bound children and uses the lists,
// queue and vectors here directly; reset() empties them.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class BidirectionalGruNode;
class GatedStageStack;
class GruStackDecoder;
class LayerNode;
class NetworkInputModule;

// Children, exactly 11: NetworkInputModule; VectorParamNode; BidirectionalGruNode;
// LayerNode; LayerNode; GatedStageStack; LayerNode; GruStackDecoder;
// LayerNode; GatedStageStack; LayerNode. Binding resets it and sizes the
// entry table to word 5 zeros.
class ModelNetworkModule : public GraphNode {
 public:
  ModelNetworkModule(ComputeBackend* context, const std::array<std::int32_t, 6>& words);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  std::int32_t word(int i) const { return words_[static_cast<std::size_t>(i)]; }
  std::vector<float>& entryTable() { return entryTable_; }
  const std::vector<float>& entryTable() const { return entryTable_; }

  NetworkInputModule* input() const { return input_; }
  VectorTensor* parameters() const { return parameters_; }
  BidirectionalGruNode* encoder() const { return encoder_; }
  // Children 3, 4, 6, 8 and 10 in order.
  const std::array<LayerNode*, 5>& layers() const { return layers_; }
  GatedStageStack* firstStack() const { return firstStack_; }
  GruStackDecoder* decoder() const { return decoder_; }
  GatedStageStack* secondStack() const { return secondStack_; }

  std::array<TensorList, 9> lists;
  std::deque<std::unique_ptr<VectorTensor>> queue;
  std::array<TensorList, 3> moreLists;

 private:
  std::array<std::int32_t, 6> words_;
  std::vector<float> entryTable_;
  NetworkInputModule* input_ = nullptr;
  VectorTensor* parameters_ = nullptr;
  BidirectionalGruNode* encoder_ = nullptr;
  std::array<LayerNode*, 5> layers_{};
  GatedStageStack* firstStack_ = nullptr;
  GruStackDecoder* decoder_ = nullptr;
  GatedStageStack* secondStack_ = nullptr;
};

// Exactly 24 bytes: words 0 to 5 (word 5, the entry count, 0 .. the cap).
std::unique_ptr<GraphNode> makeModelNetworkModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
