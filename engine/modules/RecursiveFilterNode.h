#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// An all-pole recursion over a sample stream (one sample in element 0 of
// each tensor): y[n] = gain x[n] - sum for j = 1 .. m - 1 of a[j] y[n - j].
// a[0] is not used. Child: one vector parameter node of m >= 1 coefficients.
class RecursiveFilterNode : public LayerNode {
 public:
  RecursiveFilterNode(ComputeBackend* context, float gain);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // m - 1 zero outputs of history.
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  bool processesInPlace() const override { return true; }

  float gain() const { return gain_; }

 private:
  float gain_;
  VectorTensor* coefficientTensor_ = nullptr;
  std::vector<float> feedback_;  // a[1 .. m - 1]
  std::vector<float> history_;   // past outputs, a ring; history_[(newest_ + j) % size] is y[n - 1 - j]
  std::size_t newest_ = 0;
  OutputPool pool_;
};

// Exactly 4 bytes: the gain as a finite float; anything else gives null.
std::unique_ptr<GraphNode> makeRecursiveFilterNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
