#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class EmbeddingNode;
class LayerNode;

// Draws one frame's short sequence of categorical choices. Stage i turns the
// hidden vector into C scores (its logits layer), scales them by the inverse
// temperature, takes the softmax, draws a class with a PCG32 generator by
// inverting the cumulative distribution, looks the class's embedding up, and
// writes it to two outputs; every stage but the last then adds a projection
// of the embedding to the hidden vector.
//
// The draw u = o · 2^-32 is taken in double precision, so it stays below 1
// for every 32-bit output o. When rounding leaves u non-negative after all
// classes, the choice is the last class with non-zero probability; a
// non-finite probability picks class 0. Writes outside the output tensors
// are skipped and counted.
//
// Parameters (8 bytes, four unsigned 16-bit values): stages S, classes C > 1,
// embedding size D, hidden size H. Children, 3S − 1 in stage order: logits
// layer, EmbeddingNode (C entries of D values), projection layer (not after
// the last stage).
class CategoricalSamplerNode : public GraphNode {
 public:
  static constexpr std::uint64_t kInitialState = 0x853c49e6748fea9bULL;

  CategoricalSamplerNode(ComputeBackend* context, int stages, int classes, int embeddingSize, int hiddenSize);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // Writes stage i's embedding value k to interleaved[base + i + k·S] and to
  // packed[offset + i·D + k].
  void process(VectorTensor& interleaved, int interleavedBase, VectorTensor& packed, int packedOffset,
               const VectorTensor& hiddenInput, float inverseTemperature);

  // The class that probability vector `p` (its first `classes` values) and
  // the draw u select, by the rules above.
  static int choose(const VectorTensor& p, int classes, double u);
  // One PCG32 step: the output of the state before the step.
  static std::uint32_t nextPcg32(std::uint64_t& state);

  int stages() const { return stages_; }
  int classes() const { return classes_; }
  int embeddingSize() const { return embeddingSize_; }
  int hiddenSize() const { return hiddenSize_; }
  // The classes of the last call, one per stage.
  const std::vector<int>& lastChoices() const { return choices_; }
  std::uint64_t generatorState() const { return state_; }
  void setGeneratorState(std::uint64_t state) { state_ = state; }
  long long shapeMismatches() const { return mismatches_; }

 private:
  int stages_;
  int classes_;
  int embeddingSize_;
  int hiddenSize_;
  std::uint64_t state_ = kInitialState;
  std::vector<LayerNode*> logits_;
  std::vector<EmbeddingNode*> embeddings_;
  std::vector<LayerNode*> projections_;
  TensorList hidden_;
  TensorList probabilities_;
  TensorList embedding_;
  TensorList projection_;
  std::vector<int> choices_;
  long long mismatches_ = 0;
};

std::unique_ptr<GraphNode> makeCategoricalSamplerNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t> blob);

}  // namespace morvanta
