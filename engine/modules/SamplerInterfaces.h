#pragma once

// Sampling heads
// --------------
// A sampling head turns a dense projection of its input into a random draw:
// one categorical index (IndexSampler), one index per group of classes
// (CategoricalSampler) or real values from a Gaussian or a Gaussian mixture
// (ContinuousSampler). Heads are GraphNodes that also carry one of these
// interfaces; a decoder finds its head by a cross cast to SamplerInterface
// and calls sample() once per generated frame.
//
// Every head owns its own minimal-standard generator (state 1 at start), so
// that a model seeded once gives a reproducible sequence of draws. Reset
// leaves the generator alone; only seedSampler() restarts it. Clones start
// from state 1 and keep the configuration lists below.
//
// The configuration lists (clamp bounds, spread factors, score factors,
// nucleus limits, transforms) are filled by the code that runs the model;
// a head nobody configures uses the defaults each list documents.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ElementwiseNode.h"
#include "engine/tensor/ParkMillerRandom.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

class SamplerInterface {
 public:
  virtual ~SamplerInterface() = default;
  // Fills `output` (outputSize() values) with draws computed from `input`
  // (inputSize() values).
  virtual void sample(VectorTensor& output, const VectorTensor& input) = 0;
  // state = seed mod (2^31 - 1), 0 becoming 1; a cached spare is dropped.
  virtual void seedSampler(std::uint64_t seed) = 0;
  // Widths of the draw and of the input, once bound (0 before).
  virtual int outputSize() const = 0;
  virtual int inputSize() const = 0;
};

// One categorical draw from `scores`, modified in place: scaled by `factor`
// unless it is exactly 1; with `nucleus` > 0 the probabilities below
// nucleus x the largest are cut and u = uniform x (total kept), else a plain
// softmax and u = uniform x 0.99 + 0.005. The walk subtracts the
// probabilities in order and answers the first index where u goes below 0.
// When rounding lets u survive the walk, the answer is the last class with a
// non-zero probability (so a cut class is never drawn), or the last index.
int drawCategorical(VectorTensor& scores, float factor, float nucleus, ParkMillerRandom& random);

// Applies an element-wise transform to `values` in place, through `scratch`
// when the transform cannot work in place.
void applyTransformInPlace(ElementwiseNode& transform, VectorTensor& values, std::unique_ptr<VectorTensor>& scratch);

// Several independent categorical groups: output[i] is the index drawn for
// group i.
class CategoricalSampler : public SamplerInterface {
 public:
  ~CategoricalSampler() override;
  // G = output.size() groups; group i draws from score vector i with score
  // factor i (1.0 when the list is shorter), transform i (when the list has
  // one) and nucleus limit i (0 when shorter).
  void sample(VectorTensor& output, const VectorTensor& input) override;
  void seedSampler(std::uint64_t seed) override { random_.seed(seed); }

  // Fills scores[i] (groupSize() values each) for every group.
  virtual void computeGroupScores(const std::vector<VectorTensor*>& scores, const VectorTensor& input) = 0;
  virtual int groupSize() const = 0;

  std::vector<float> nucleusLimits;
  std::vector<float> scoreFactors;
  std::vector<std::unique_ptr<ElementwiseNode>> transforms;

  const ParkMillerRandom& generator() const { return random_; }

 protected:
  // Copies the configuration lists (transforms cloned) from `source`.
  void copyConfiguration(const CategoricalSampler& source);
  // Drops the score vectors (made again on first use).
  void dropScores();

 private:
  std::vector<std::unique_ptr<VectorTensor>> scores_;
  std::vector<VectorTensor*> scoreList_;
  std::unique_ptr<VectorTensor> scratch_;
  ParkMillerRandom random_;
};

// Real-valued draws.
class ContinuousSampler : public SamplerInterface {
 public:
  // Per element: the noise clamp bound (default 3.0) and the spread factor
  // (default 1.0; for the mixture also its temperature).
  std::vector<float> clampBounds;
  std::vector<float> spreadFactors;
};

// A single categorical draw returned as a number. Not a SamplerInterface.
class IndexSampler {
 public:
  virtual ~IndexSampler();
  virtual int classCount() const = 0;
  virtual void computeScores(VectorTensor& scores, const VectorTensor& input) = 0;

  // Scores the input (vector made on first use), applies the transform and
  // draws with `factor` and the nucleus limit.
  int sampleIndex(const VectorTensor& input, float factor);
  void seedSampler(std::uint64_t seed) { random_.seed(seed); }

  std::unique_ptr<ElementwiseNode> transform;
  float nucleusLimit = 0.0f;

  const ParkMillerRandom& generator() const { return random_; }

 protected:
  void copyConfiguration(const IndexSampler& source);
  void dropScores() { scores_.reset(); }

 private:
  std::unique_ptr<VectorTensor> scores_;
  std::unique_ptr<VectorTensor> scratch_;
  ParkMillerRandom random_;
};

}  // namespace morvanta
