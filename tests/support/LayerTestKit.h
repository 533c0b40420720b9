#pragma once

// Helpers for the streaming-layer tests: back ends to run on, weight nodes
// made in a ParameterStore, and a runner that feeds a layer one stream cut
// into blocks of chosen sizes and collects every frame it emits.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/modules/GroupNode.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterStore.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitBackend.h"

namespace morvanta::test {

using Frames = std::vector<std::vector<float>>;

// The back ends the layer tests run on: the scalar portable back end (the
// reference), the same back end with its packed-weights option, and the
// generated-code back end (generated vector routines, portable matrices).
enum class BackendKind { kScalar, kPacked, kJit };

inline std::string backendLabel(BackendKind kind) {
  switch (kind) {
    case BackendKind::kScalar:
      return "QrvtScalar";
    case BackendKind::kPacked:
      return "QrvtPacked";
    case BackendKind::kJit:
      return "Asmjit";
  }
  return "Unknown";
}

inline std::unique_ptr<ComputeBackend> makeBackend(BackendKind kind) {
  if (kind == BackendKind::kJit) return std::make_unique<JitBackend>();
  return std::make_unique<PortableBackend>(PortableBackend::Options{kind == BackendKind::kPacked});
}

// A portable back end that counts how often it is asked to pack weights.
class CountingBackend : public PortableBackend {
 public:
  explicit CountingBackend(BackendKind kind) : PortableBackend(Options{kind == BackendKind::kPacked}) {}
  std::unique_ptr<WeightTensor> createPackedWeights(const float* data, int taps, int in, int out) override {
    ++packRequests;
    return PortableBackend::createPackedWeights(data, taps, in, out);
  }
  int packRequests = 0;
};

// Weight nodes in a store, filled element by element from a seeded
// generator (random fills are not offered by every matrix kind).
class Weights {
 public:
  explicit Weights(ComputeBackend* backend, std::uint32_t seed = 7) : store_(backend), random_(seed) {}

  ParameterStore& store() { return store_; }
  ComputeBackend* backend() const { return store_.backend(); }
  std::mt19937& random() { return random_; }

  float uniform(float lo = -1.0f, float hi = 1.0f) { return std::uniform_real_distribution<float>(lo, hi)(random_); }

  std::unique_ptr<VectorParamNode> vector(int size, float lo = -1.0f, float hi = 1.0f) {
    VectorTensor* v = store_.createVector(size, false);
    for (int i = 0; i < size; ++i) v->set(i, uniform(lo, hi));
    return std::make_unique<VectorParamNode>(v);
  }
  std::unique_ptr<VectorParamNode> vectorOf(const std::vector<float>& values) {
    VectorTensor* v = store_.createVector(static_cast<int>(values.size()), false);
    for (std::size_t i = 0; i < values.size(); ++i) v->set(static_cast<int>(i), values[i]);
    return std::make_unique<VectorParamNode>(v);
  }
  // rows outputs by columns inputs.
  std::unique_ptr<MatrixParamNode> matrix(int rows, int columns, float lo = -1.0f, float hi = 1.0f) {
    DenseMatrix* m = store_.createMatrix(rows, columns, false);
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) m->set(r, c, uniform(lo, hi));
    return std::make_unique<MatrixParamNode>(m);
  }
  // Row-major values.
  std::unique_ptr<MatrixParamNode> matrixOf(int rows, int columns, const std::vector<float>& values) {
    DenseMatrix* m = store_.createMatrix(rows, columns, false);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) m->set(r, c, values[static_cast<std::size_t>(r * columns + c)]);
    return std::make_unique<MatrixParamNode>(m);
  }
  std::unique_ptr<GroupNode> group(std::vector<std::unique_ptr<GraphNode>> members) {
    auto node = std::make_unique<GroupNode>(backend());
    for (auto& m : members) node->children.push_back(std::move(m));
    return node;
  }

 private:
  ParameterStore store_;
  std::mt19937 random_;
};

// Adds children to a node and binds it; answers the bind's result.
template <typename Node>
bool attach(Node& node, std::vector<std::unique_ptr<GraphNode>> kids) {
  for (auto& kid : kids) node.children.push_back(std::move(kid));
  return node.bindChildren();
}

// A list of unique_ptr<GraphNode> from movable node pointers.
template <typename... T>
std::vector<std::unique_ptr<GraphNode>> nodes(std::unique_ptr<T>... members) {
  std::vector<std::unique_ptr<GraphNode>> list;
  (list.push_back(std::move(members)), ...);
  return list;
}

inline Frames randomFrames(std::mt19937& random, int count, int width, float lo = -1.0f, float hi = 1.0f) {
  std::uniform_real_distribution<float> value(lo, hi);
  Frames frames(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(width)));
  for (auto& f : frames)
    for (auto& x : f) x = value(random);
  return frames;
}

// A block holding `frames` (each vector sized to its frame).
inline TensorList listOf(ComputeBackend* backend, const Frames& frames, bool endOfStream = false) {
  TensorList list;
  resizeTensorList(list, backend, static_cast<int>(frames.size()), 0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    list[i].resize(static_cast<int>(frames[i].size()));
    for (std::size_t j = 0; j < frames[i].size(); ++j) list[i].set(static_cast<int>(j), frames[i][j]);
  }
  list.endOfStream = endOfStream;
  return list;
}

inline std::vector<float> valuesOf(const VectorTensor& v) { return v.toVector(); }

inline Frames framesOf(const TensorList& list) {
  Frames frames;
  for (const auto& t : list.tensors) frames.push_back(t->toVector());
  return frames;
}

// Block sizes of one stream of `total` frames.
struct Split {
  std::vector<int> blocks;
  bool endOnEmptyBlock = false;  // the end of the stream comes on an extra empty block
};

inline Split oneBlock(int total) { return Split{{total}, false}; }

// Random block sizes from 0 to maxBlock, some of them empty; alternately the
// end arrives with the last frames or on an extra empty block.
inline Split randomSplit(std::mt19937& random, int total, int maxBlock, bool endOnEmptyBlock) {
  Split split;
  split.endOnEmptyBlock = endOnEmptyBlock;
  std::uniform_int_distribution<int> size(0, maxBlock);
  int left = total;
  while (left > 0) {
    const int n = std::min(left, size(random));
    split.blocks.push_back(n);
    left -= n;
  }
  if (split.blocks.empty()) split.blocks.push_back(0);
  return split;
}

// Feeds `frames` to `layer` in the blocks of `split` (endOfStream on the last
// block) and returns every frame emitted, in order. The layer is reset first.
inline Frames runStream(LayerNode& layer, const Frames& frames, const Split& split, ComputeBackend* backend,
                        int* endFlags = nullptr) {
  layer.reset();
  TensorList input, output;
  Frames emitted;
  std::size_t next = 0;
  int flags = 0;
  const std::size_t last = split.blocks.size() - 1;
  for (std::size_t b = 0; b <= last; ++b) {
    const int n = split.blocks[b];
    const int width = frames.empty() ? 0 : static_cast<int>(frames[0].size());
    resizeTensorList(input, backend, n, width);
    for (int i = 0; i < n; ++i, ++next)
      for (int j = 0; j < width; ++j)
        input[static_cast<std::size_t>(i)].set(j, frames[next][static_cast<std::size_t>(j)]);
    input.endOfStream = b == last && !split.endOnEmptyBlock;
    layer.process(output, input);
    if (output.endOfStream) ++flags;
    for (const auto& t : output.tensors) emitted.push_back(t->toVector());
  }
  if (split.endOnEmptyBlock) {
    resizeTensorList(input, backend, 0, 0);
    input.endOfStream = true;
    layer.process(output, input);
    if (output.endOfStream) ++flags;
    for (const auto& t : output.tensors) emitted.push_back(t->toVector());
  }
  if (endFlags != nullptr) *endFlags = flags;
  return emitted;
}

// Largest |a - b| / max(1, |b|) over two equally shaped frame lists; infinity
// when the shapes differ.
inline double maxRelativeDifference(const Frames& a, const Frames& b) {
  if (a.size() != b.size()) return INFINITY;
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return INFINITY;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      const double scale = std::max(1.0, std::fabs(static_cast<double>(b[i][j])));
      worst = std::max(worst, std::fabs(static_cast<double>(a[i][j]) - b[i][j]) / scale);
    }
  }
  return worst;
}

}  // namespace morvanta::test
