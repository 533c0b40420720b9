/*
 * Builds a complete voice model in memory from serialized bytes and keeps everything it depends on
 * in one object. Loading from a path only reads the file and hands the bytes on, so both entries
 * share one set of checks. The back end comes first, then the parameter store that points at it,
 * then the node tree built against that store. The typed pointers handed out later are borrowed
 * from that tree and live as long as the object.
 */
#include "engine/voice/LoadedVoiceModel.h"

#include <fstream>
#include <iterator>

#include "engine/modules/GroupNode.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/DeserializeError.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/EngineHostNode.h"
#include "engine/voice/Registration.h"

namespace morvanta {
LoadedVoiceModel::LoadedVoiceModel() = default;
LoadedVoiceModel::~LoadedVoiceModel() {
  // The tree goes before the store it was built with, and the back end, which the store points at,
  // outlives both.
  root_.reset();
  store_.reset();
}

std::unique_ptr<LoadedVoiceModel> LoadedVoiceModel::fromBytes(const std::vector<std::uint8_t>& bytes,
                                                              std::string* error) {
  std::unique_ptr<LoadedVoiceModel> model(new LoadedVoiceModel);
  model->backend_ = std::make_unique<PortableBackend>();
  model->store_ = std::make_unique<ParameterStore>(model->backend_.get());
  {
    NodeRegistry registry(*model->store_);
    // Registration comes before deserializing, which is given this registry to build the nodes
    // from.
    registerModuleNodeTypes(registry);
    registerSynthesisNodeFactories(registry);
    registerBuiltinOps(registry);
    DeserializeError failure;
    model->root_ = deserializeNodeGraph(registry, bytes.data(), bytes.size(), &failure);
    if (!model->root_) {
      if (error != nullptr) *error = failure.message();
      return nullptr;
    }
  }
  const GraphNode& root = *model->root_;
  // The count is checked before child(2) is reached; children past the third are accepted and
  // ignored.
  if (dynamic_cast<const GroupNode*>(&root) == nullptr || root.childCount() < 3) {
    if (error != nullptr) *error = "the root is not a group of two engine hosts and a voice model";
    return nullptr;
  }
  model->hosts_[0] = dynamic_cast<EngineHostNode*>(root.child(0));
  model->hosts_[1] = dynamic_cast<EngineHostNode*>(root.child(1));
  model->voiceModel_ = dynamic_cast<VoiceModelNode*>(root.child(2));
  if (model->hosts_[0] == nullptr || model->hosts_[1] == nullptr || model->voiceModel_ == nullptr) {
    if (error != nullptr) *error = "the root's children are not two engine hosts and a voice model";
    return nullptr;
  }
  return model;
}

std::unique_ptr<LoadedVoiceModel> LoadedVoiceModel::fromFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot be read";
    return nullptr;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fromBytes(bytes, error);
}

std::size_t LoadedVoiceModel::nodeCount() const { return countNodes(*root_); }
std::size_t LoadedVoiceModel::tensorCount() const { return store_->tensorCount(); }

}  // namespace morvanta
