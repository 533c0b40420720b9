/*
 * Ties a model network to the optional source of its entry table. bindChildren finds both, and
 * reset copies the source's values into the network's table, so a changed source vector is picked
 * up at the next reset.
 */
#include "engine/modules/ModelRootModule.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ModelNetworkModule.h"
#include "engine/modules/StringVectorNode.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

ModelRootModule::ModelRootModule(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> ModelRootModule::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<ModelRootModule>(cloneContext(targetStore)), targetStore);
}

bool ModelRootModule::bindChildren() {
  network_ = nullptr;
  entryVector_ = nullptr;
  entryStrings_ = nullptr;
  if (children.empty() || children.size() > 2) return false;
  auto* network = dynamic_cast<ModelNetworkModule*>(child(0));
  if (network == nullptr) return false;
  if (children.size() == 2) {
    // The vector form is tried first and the string form second, so at most one of the two source
    // pointers is set.
    entryVector_ = vectorParam(child(1));
    if (entryVector_ == nullptr) {
      entryStrings_ = dynamic_cast<StringVectorNode*>(child(1));
      if (entryStrings_ == nullptr) return false;
    }
  }
  network_ = network;
  // Fills the table at once. The network's own bindChildren writes zeros into it, so this has to
  // run after that one.
  reset();
  return true;
}

void ModelRootModule::reset() {
  resetChildren();
  if (network_ == nullptr) return;
  if (entryVector_ != nullptr) {
    // The assignment replaces the size as well as the values, so the table takes the source's
    // length whatever the network's word 5 says.
    network_->entryTable() = entryVector_->toVector();
  } else if (entryStrings_ != nullptr) {
    // Without a default vector the table keeps its present contents.
    if (std::unique_ptr<VectorTensor> values = entryStrings_->defaultCopy())
      network_->entryTable() = values->toVector();
  }
}

std::unique_ptr<GraphNode> makeModelRootModule(ComputeBackend* context, const std::uint32_t*, int,
                                               std::vector<std::uint8_t>) {
  return std::make_unique<ModelRootModule>(context);
}

}  // namespace morvanta
