#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/SamplerInterfaces.h"

namespace morvanta {

class LinearNode;

// Gaussian draws around a predicted mean: the projection gives n means and
// n log-spreads, and element i becomes
//   (exp(logSpread_i) + floor) x k_i x clamp(z x gain + offset, -b_i, b_i) + mean_i
// with z a fresh normal value, k_i the spread factor (1.0 by default) and
// b_i the clamp bound (3.0 by default); a spread factor of 0 or below gives
// the mean exactly. Child: exactly one LinearNode of even output width 2n.
class GaussianSampler : public GraphNode, public ContinuousSampler {
 public:
  GaussianSampler(ComputeBackend* context, float spreadFloor);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  void sample(VectorTensor& output, const VectorTensor& input) override;
  void seedSampler(std::uint64_t seed) override { random_.seed(seed); }
  int outputSize() const override;
  int inputSize() const override;

  float spreadFloor() const { return spreadFloor_; }
  float noiseOffset = 0.0f;
  float noiseGain = 1.0f;
  const ParkMillerRandom& generator() const { return random_; }

 private:
  float spreadFloor_;
  LinearNode* projection_ = nullptr;
  std::unique_ptr<VectorTensor> joint_, means_, logSpreads_;
  std::vector<VectorTensor*> halves_;
  ParkMillerRandom random_;
};

// Any block: spread floor 0.
std::unique_ptr<GraphNode> makeGaussianSampler(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);
// Exactly 4 bytes: the spread floor (float bits).
std::unique_ptr<GraphNode> makeGaussianSamplerWithFloor(ComputeBackend* context, const std::uint32_t* words, int length,
                                                        std::vector<std::uint8_t> blob);

}  // namespace morvanta
