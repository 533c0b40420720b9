#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/SamplerInterfaces.h"

namespace morvanta {

class LinearNode;

// Draws N elements from a mixture of K Gaussians. Three projections of the
// input give the component scores, means and log-spreads, element-major
// (component c of element i at i x K + c). A component is chosen per
// element from its own K scores (per-element mode), or once for all from K
// shared scores; element i is then exp(logSpread) x e + mean of its
// component, e = z x gain + offset (times the element's spread factor when
// the list has one).
//
// Temperatures: per element a = 1 / max(spread factor, 0.01) (1.0 without
// one) multiplies that element's scores; shared, the scores are divided by
// max(mean of the first N spread factors, 0.01), positions beyond the list
// counting 0, so an empty list scales them by 100.
//
// Children: exactly three LinearNodes of one input width; the means and
// log-spreads give K x N values, the scores K x N per element or K shared.
class MixtureSampler : public GraphNode, public ContinuousSampler {
 public:
  MixtureSampler(ComputeBackend* context, std::int32_t reservedWord, int elements, int components, bool perElement);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  void sample(VectorTensor& output, const VectorTensor& input) override;
  void seedSampler(std::uint64_t seed) override { random_.seed(seed); }
  int outputSize() const override { return elements_; }
  int inputSize() const override;

  int componentCount() const { return components_; }
  bool perElement() const { return perElement_; }
  std::int32_t reservedWord() const { return reservedWord_; }

  float noiseOffset = 0.0f;
  float noiseGain = 1.0f;
  // The range of the uniform value that picks a component.
  float uniformLow = 0.0f;
  float uniformHigh = 1.0f;
  const ParkMillerRandom& generator() const { return random_; }

 private:
  // The first c whose running sum of probabilities passes a fresh uniform value.
  int chooseComponent(const VectorTensor& probabilities);

  std::int32_t reservedWord_;
  int elements_;
  int components_;
  bool perElement_;
  LinearNode* scoreProjection_ = nullptr;
  LinearNode* meanProjection_ = nullptr;
  LinearNode* spreadProjection_ = nullptr;
  std::unique_ptr<VectorTensor> scores_, means_, logSpreads_;
  std::vector<std::unique_ptr<VectorTensor>> elementScores_;
  std::vector<int> chosen_;
  ParkMillerRandom random_;
};

// Exactly 16 bytes: reserved word, element count N, component count K, and
// the per-element flag (non-zero = set). N and K must be at least 1 and
// N x K within the cap, else null.
std::unique_ptr<GraphNode> makeMixtureSampler(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

}  // namespace morvanta
