/*
 * Binds the eleven sub-networks of a model by position and type, and holds the stream lists, the
 * queue and the entry table for the code that drives them. The factory validates the six words,
 * bindChildren resolves the children and sizes the table, and reset clears the stream state
 * between runs. The table is set apart from that state: reset leaves it alone, and its contents
 * can be replaced from outside through entryTable.
 */
#include "engine/modules/ModelNetworkModule.h"

#include "engine/modules/BidirectionalGruNode.h"
#include "engine/modules/BindHelpers.h"
#include "engine/modules/GatedStageStack.h"
#include "engine/modules/GruStackDecoder.h"
#include "engine/modules/Limits.h"
#include "engine/modules/NetworkInputModule.h"
#include "engine/modules/ParameterWords.h"

namespace morvanta {

ModelNetworkModule::ModelNetworkModule(ComputeBackend* context, const std::array<std::int32_t, 6>& words)
    : GraphNode(context), words_(words) {}

std::unique_ptr<GraphNode> ModelNetworkModule::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<ModelNetworkModule>(cloneContext(targetStore), words_), targetStore);
}

bool ModelNetworkModule::bindChildren() {
  input_ = nullptr;
  parameters_ = nullptr;
  encoder_ = nullptr;
  layers_ = {};
  firstStack_ = secondStack_ = nullptr;
  decoder_ = nullptr;
  if (children.size() != 11) return false;
  // Results go into locals first and reach the members after the last check, so a failed bind
  // leaves the child pointers null rather than half set.
  auto* input = dynamic_cast<NetworkInputModule*>(child(0));
  VectorTensor* parameters = vectorParam(child(1));
  auto* encoder = dynamic_cast<BidirectionalGruNode*>(child(2));
  auto* firstStack = dynamic_cast<GatedStageStack*>(child(5));
  auto* decoder = dynamic_cast<GruStackDecoder*>(child(7));
  auto* secondStack = dynamic_cast<GatedStageStack*>(child(9));
  if (!input || !parameters || !encoder || !firstStack || !decoder || !secondStack) return false;
  std::array<LayerNode*, 5> layers{};
  // Positions of the plain layers among the other children: index 2 of layers_ is child 6, for
  // instance. The order here fixes what layers() returns.
  const std::size_t layerPositions[5] = {3, 4, 6, 8, 10};
  for (std::size_t i = 0; i < layers.size(); ++i) {
    layers[i] = dynamic_cast<LayerNode*>(child(layerPositions[i]));
    if (layers[i] == nullptr) return false;
  }
  input_ = input;
  parameters_ = parameters;
  encoder_ = encoder;
  layers_ = layers;
  firstStack_ = firstStack;
  decoder_ = decoder;
  secondStack_ = secondStack;
  // Comes after all checks, so a failed bind does not touch the lists, the queue or the table.
  reset();
  // The size relies on the range check in the factory, since a negative word would turn into a
  // huge unsigned count.
  entryTable_.assign(static_cast<std::size_t>(words_[5]), 0.0f);
  return true;
}

void ModelNetworkModule::reset() {
  for (TensorList& list : lists) clearTensorList(list);
  queue.clear();
  for (TensorList& list : moreLists) clearTensorList(list);
  resetChildren();
}

std::unique_ptr<GraphNode> makeModelNetworkModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(24)) return nullptr;
  std::array<std::int32_t, 6> kept{};
  for (int i = 0; i < 6; ++i) kept[static_cast<std::size_t>(i)] = block.int32(i);
  // The entry table is allocated from word 5 at bind.
  if (kept[5] < 0 || kept[5] > limits::kMaxEntryCount) return nullptr;
  return std::make_unique<ModelNetworkModule>(context, kept);
}

}  // namespace morvanta
