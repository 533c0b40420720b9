#pragma once

// A model file loaded for offline use (tools, tests, benchmarks): its own
// back end and parameter store, the node tree, the voice model (root child
// 2) and the two engine hosts (children 0 and 1).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvanta {

class ComputeBackend;
class EngineHostNode;
class GraphNode;
class ParameterStore;
class VoiceModelNode;

class LoadedVoiceModel {
 public:
  ~LoadedVoiceModel();

  // Null with `error` set when the bytes do not build a model of this shape.
  static std::unique_ptr<LoadedVoiceModel> fromBytes(const std::vector<std::uint8_t>& bytes, std::string* error);
  static std::unique_ptr<LoadedVoiceModel> fromFile(const std::string& path, std::string* error);

  VoiceModelNode& voiceModel() const { return *voiceModel_; }
  // Child 0 (the longer windows) or 1 (the shortest).
  EngineHostNode& host(int index) const { return *hosts_[index == 0 ? 0 : 1]; }
  ComputeBackend* backend() const { return backend_.get(); }
  std::size_t nodeCount() const;
  std::size_t tensorCount() const;

 private:
  LoadedVoiceModel();

  std::unique_ptr<ComputeBackend> backend_;
  std::unique_ptr<ParameterStore> store_;
  std::unique_ptr<GraphNode> root_;
  VoiceModelNode* voiceModel_ = nullptr;
  EngineHostNode* hosts_[2] = {nullptr, nullptr};
};

}  // namespace morvanta
