#pragma once

// Shared pieces of the operator tests: a loader with the operator types
// registered, raw parameter blocks, and small layers whose behaviour the
// tests choose (a per-frame function with an optional real delay).

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modelwriter/OperatorBuilders.h"
#include "engine/modules/LayerNode.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/VectorTensor.h"
#include "support/LayerTestKit.h"
#include "support/ModelLoading.h"

namespace morvanta::test {

// A model loader whose registry also holds the operator types.
class OperatorLoader : public ModelLoader {
 public:
  OperatorLoader() { registerBuiltinOps(registry()); }
};

// Little-endian parameter blocks of mixed widths.
class Block {
 public:
  Block& u16(int v) { return put(static_cast<std::uint16_t>(v)); }
  Block& u32(std::uint32_t v) { return put(v); }
  Block& i32(std::int32_t v) { return put(v); }
  Block& f32(float v) { return put(v); }
  Block& f64(double v) { return put(v); }
  Block& zeros(std::size_t n) {
    bytes.resize(bytes.size() + n, 0);
    return *this;
  }
  std::vector<std::uint8_t> bytes;

 private:
  template <typename T>
  Block& put(T v) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
    return *this;
  }
};

// Calls the factory registered under `key` with the block (as aligned words)
// and a non-empty blob; `blobLeft` receives the blob's size afterwards.
inline std::unique_ptr<GraphNode> invoke(OperatorLoader& loader, std::string_view key,
                                         const std::vector<std::uint8_t>& bytes, std::size_t* blobLeft = nullptr) {
  const NodeFactory* factory = loader.registry().find(NodeTypeKey(key));
  if (factory == nullptr) return nullptr;
  std::vector<std::uint32_t> words(bytes.size() / 4 + 2, 0);
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  std::vector<std::uint8_t> blob{1, 2, 3};
  auto node = invokeNodeFactory(*factory, words.data(), static_cast<int>(bytes.size()), std::move(blob));
  if (blobLeft != nullptr) *blobLeft = blob.size();  // NOLINT(bugprone-use-after-move): the factory must empty it
  return node;
}

// A layer computing each output frame from its input frame and the frame's
// index in the stream, holding back `latency` frames (released at the end of
// the stream).
class FunctionLayer : public LayerNode {
 public:
  using Function = std::function<std::vector<float>(const std::vector<float>& in, int index)>;
  FunctionLayer(ComputeBackend* context, Function f, int latency = 0)
      : LayerNode(context), f_(std::move(f)), latency_(latency) {}

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override {
    return finishClone(std::make_unique<FunctionLayer>(cloneContext(targetStore), f_, latency_), targetStore);
  }
  void reset() override {
    pending_.clear();
    index_ = 0;
    calls.clear();
  }
  void process(TensorList& output, TensorList& input) override {
    calls.push_back(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) pending_.push_back(f_(input[i].toVector(), index_++));
    std::size_t release = pending_.size() > static_cast<std::size_t>(latency_) ? pending_.size() - latency_ : 0;
    if (input.endOfStream) release = pending_.size();
    resizeTensorList(output, context(), static_cast<int>(release), 0);
    for (std::size_t i = 0; i < release; ++i) {
      const std::vector<float>& frame = pending_.front();
      output[i].resize(static_cast<int>(frame.size()));
      for (std::size_t j = 0; j < frame.size(); ++j) output[i].set(static_cast<int>(j), frame[j]);
      pending_.pop_front();
    }
    output.endOfStream = input.endOfStream;
  }
  int latency() const override { return latency_; }

  // Frames given to each process call.
  std::vector<std::size_t> calls;

 private:
  Function f_;
  int latency_;
  int index_ = 0;
  std::deque<std::vector<float>> pending_;
};

inline std::unique_ptr<FunctionLayer> identityLayer(ComputeBackend* context, int latency = 0) {
  return std::make_unique<FunctionLayer>(
      context, [](const std::vector<float>& in, int) { return in; }, latency);
}
inline std::unique_ptr<FunctionLayer> constantLayer(ComputeBackend* context, std::vector<float> values,
                                                    int latency = 0) {
  return std::make_unique<FunctionLayer>(
      context, [values](const std::vector<float>&, int) { return values; }, latency);
}

// Appends the children and binds.
template <typename Node>
bool attachAll(Node& node, std::vector<std::unique_ptr<GraphNode>> kids) {
  for (auto& kid : kids) node.children.push_back(std::move(kid));
  return node.bindChildren();
}

template <typename T>
std::unique_ptr<T> as(std::unique_ptr<GraphNode> node) {
  auto* typed = dynamic_cast<T*>(node.get());
  if (typed == nullptr) return nullptr;
  node.release();
  return std::unique_ptr<T>(typed);
}

// A one-frame-per-element list from rows of values.
inline TensorList framesList(ComputeBackend* backend, const std::vector<std::vector<float>>& rows, bool end = false) {
  TensorList list;
  resizeTensorList(list, backend, static_cast<int>(rows.size()), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    list[i].resize(static_cast<int>(rows[i].size()));
    for (std::size_t j = 0; j < rows[i].size(); ++j) list[i].set(static_cast<int>(j), rows[i][j]);
  }
  list.endOfStream = end;
  return list;
}

}  // namespace morvanta::test

#include "engine/modules/StandardNormalizer.h"
#include "engine/modules/StftNode.h"
#include "engine/ops/BinGridNode.h"

namespace morvanta::test {

// A magnitude (or complex) short-time analysis node, bound.
inline std::unique_ptr<StftNode> stftNode(ComputeBackend* backend, int fft, int hop, int frame, int lead = 0,
                                          int tail = 0, bool magnitudes = true) {
  StftNode::Config config;
  config.output = magnitudes ? StftNode::Output::kMagnitude : StftNode::Output::kComplex;
  config.fftLength = fft;
  config.hop = hop;
  config.frameLength = frame;
  config.framingOption = lead;
  config.framingMode = tail;
  auto node = std::make_unique<StftNode>(backend, config);
  if (!node->bindChildren()) return nullptr;
  return node;
}

// y = (x - mean) / deviation with mean 0 and deviation 1 for `size` features:
// normalize and denormalize leave values as they are.
inline std::unique_ptr<StandardNormalizer> identityScaler(Weights& weights, int size = 1) {
  auto scaler = std::make_unique<StandardNormalizer>(weights.backend());
  attachAll(*scaler, nodes(weights.vectorOf(std::vector<float>(static_cast<std::size_t>(size), 0.0f)),
                           weights.vectorOf(std::vector<float>(static_cast<std::size_t>(size), 1.0f))));
  return scaler;
}

inline std::unique_ptr<BinGridNode> gridNode(Weights& weights) {
  auto grid = std::make_unique<BinGridNode>(weights.backend(), BinGridNode::Grid{600, 1, 50.0f, 1600.0f, 10.0});
  attachAll(*grid, nodes(weights.vectorOf({}), identityScaler(weights)));
  return grid;
}

// A square wave of period 6 samples, then silence, `count` samples in all.
inline std::vector<float> testSignal(int count) {
  std::vector<float> x(static_cast<std::size_t>(count), 0.0f);
  for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = (i / 3) % 2 == 0 ? 0.5f : -0.25f;
  return x;
}

}  // namespace morvanta::test
