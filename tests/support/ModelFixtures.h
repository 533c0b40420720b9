#pragma once

// Model trees for the model-file tests and the fuzz seeds, written with the
// model writer's builders: small weights from a seeded generator, every
// width chosen so that the trees bind.

#include <cstdint>
#include <random>
#include <vector>

#include "engine/modelwriter/NodeBuilders.h"

namespace morvanta::test {

class ModelFixtures {
 public:
  explicit ModelFixtures(std::uint32_t seed = 3) : random_(seed) {}

  DenseWeights weights(int rows, int columns);
  NodeSpec vector(int size);
  NodeSpec matrix(int rows, int columns);
  NodeSpec linear(int in, int out, bool bias = true);
  NodeSpec gru(int in, int hidden);
  NodeSpec embedding(int entrySize, int entries);
  NodeSpec conv(int kernel, int stride, int padding, int in, int out);
  NodeSpec minMax(int size);
  NodeSpec standard(int size);

  // A GroupNode whose subtrees hold every key that registerLayerOps and
  // registerCoreNodeFactories register, each bindable.
  NodeSpec everyKeyModel();
  // Smaller trees that load: the seeds of the fuzz corpus.
  std::vector<NodeSpec> seedModels();

  std::mt19937& random() { return random_; }

 private:
  float value() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random_); }
  NodeSpec networkInput();
  NodeSpec gatedStageStack(int in, int out);
  NodeSpec gruStackDecoder();
  NodeSpec decoders();
  NodeSpec rootModules(bool secondKey);

  std::mt19937 random_;
};

// The small voice engine host of build::voiceHost() with an aux layer that
// takes frames one value wider than the decoded frames it is fed: a file
// that must fail its bind rather than stop the process when it runs.
NodeSpec hostWithWideAuxLayer();

}  // namespace morvanta::test
