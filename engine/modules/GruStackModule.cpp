/*
 * Advances several chained GRU cells by one time step, on states that the caller owns and passes
 * in. bindChildren() checks that the cell widths chain and makes the buffers for joined inputs;
 * stepAll() fills those buffers and updates the states in cell order. A successful bind must come
 * before stepAll().
 */
#include "engine/modules/GruStackModule.h"

#include "engine/modules/GroupNode.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

GruStackModule::GruStackModule(ComputeBackend* context, std::int32_t width) : GraphNode(context), width_(width) {}

std::unique_ptr<GraphNode> GruStackModule::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GruStackModule>(cloneContext(targetStore), width_), targetStore);
}

bool GruStackModule::bindChildren() {
  layers_.clear();
  concat_.clear();
  if (children.size() != 1) return false;
  auto* list = dynamic_cast<GroupNode*>(child(0));
  if (list == nullptr || list->childCount() == 0) return false;
  std::vector<GruNode*> layers;
  for (std::size_t i = 0; i < list->childCount(); ++i) {
    auto* layer = dynamic_cast<GruNode*>(list->child(i));
    if (layer == nullptr) return false;
    // With an input width of 80 and states of 256, each later cell must take 80 + 256 = 336
    // values.
    if (i > 0 && layer->inputSize() != layers.front()->inputSize() + layers.back()->hiddenSize()) return false;
    layers.push_back(layer);
  }
  // Stored only once every cell has passed, so a failed bind leaves the list empty and inputSize()
  // at 0.
  layers_ = std::move(layers);
  // Cell 0 reads the input directly, so the buffer of cell i sits at index i - 1.
  for (std::size_t i = 1; i < layers_.size(); ++i)
    concat_.push_back(context()->createVector(layers_[i]->inputSize(), true));
  return true;
}

int GruStackModule::inputSize() const { return layers_.empty() ? 0 : layers_.front()->inputSize(); }

void GruStackModule::stepAll(const VectorTensor& input, const std::vector<VectorTensor*>& states) {
  ENGINE_CHECK(!layers_.empty(), "GRU stack used before a successful bind");
  ENGINE_CHECK(states.size() == layers_.size(), "GRU stack needs one state per cell");
  layers_[0]->step(*states[0], input);
  const int n = input.size();
  for (std::size_t i = 1; i < layers_.size(); ++i) {
    VectorTensor& joined = *concat_[i - 1];
    // Already updated in this call, so the cells must run in ascending order.
    const VectorTensor& previous = *states[i - 1];
    for (int j = 0; j < n; ++j) joined.set(j, input.get(j));
    for (int j = 0; j < previous.size(); ++j) joined.set(n + j, previous.get(j));
    layers_[i]->step(*states[i], joined);
  }
}

std::unique_ptr<GraphNode> makeGruStackModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  return std::make_unique<GruStackModule>(context, block.int32(0));
}

}  // namespace morvanta
