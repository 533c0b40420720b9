#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Base of the K-band filter banks over a sample stream (one sample in
// element 0 of each tensor). The children are the K filters, vector
// parameter nodes of one length d >= 1; the samples pass through a ring of
// max(512, d) floats.
class FilterBankNode : public LayerNode {
 public:
  explicit FilterBankNode(ComputeBackend* context);

  // At least one filter, all of one non-zero length; then reset().
  bool bindChildren() override;
  // A zeroed ring, position 0; the counters are the subclass's.
  void reset() override;
  int latency() const override { return (filterLength_ - 1) / 2; }

  int bandCount() const { return bands_; }
  int filterLength() const { return filterLength_; }
  std::size_t ringSize() const { return ring_.size(); }

 protected:
  // Coefficient k of filter j.
  float coefficient(int band, int k) const {
    return coefficients_[static_cast<std::size_t>(band) * static_cast<std::size_t>(filterLength_) +
                         static_cast<std::size_t>(k)];
  }
  std::size_t wrap(std::size_t i) const { return i % ring_.size(); }

  std::vector<float> coefficients_;  // the K filters back to back
  std::vector<float> ring_;
  std::size_t position_ = 0;
  int bands_ = 0;
  int filterLength_ = 0;
  long long counter_ = 0;
  bool flushed_ = false;
  OutputPool pool_;
};

}  // namespace morvanta
