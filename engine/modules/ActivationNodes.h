#pragma once

// The element-wise activation layers. Each maps every element of a frame on
// its own; the parameterised ones hold one float from their parameter block.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ElementwiseNode.h"

namespace morvanta {

// max(x, 0)
class ReluNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
};

// tanh(x)
class TanhNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
};

// 1 / (1 + e^-x)
class SigmoidNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
};

// max(x, 0) + slope * min(x, 0)
class LeakyReluNode : public ElementwiseNode {
 public:
  LeakyReluNode(ComputeBackend* context, float slope);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
  float slope() const { return slope_; }

 private:
  float slope_;
};

// max(x, 0) + min(0, alpha * (e^x - 1))
class EluNode : public ElementwiseNode {
 public:
  EluNode(ComputeBackend* context, float alpha);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
  float alpha() const { return alpha_; }

 private:
  float alpha_;
};

// x (a copy; nothing when input and output are the same vector)
class IdentityNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
};

// x * sigmoid(x); the sigmoid is written first, so input and output must differ.
class SiluNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
  bool processesInPlace() const override { return false; }
};

// 0.5 * (1 + erf(x / sqrt 2)) * x, element by element.
class GeluNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;
  bool processesInPlace() const override { return false; }
};

// Factories. The parameterless ones ignore their words; LeakyRelu and Elu
// need exactly 4 bytes holding a finite float, else they give null.
std::unique_ptr<GraphNode> makeReluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeTanhNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeSigmoidNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                           std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeLeakyReluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeEluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                       std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeIdentityNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeSiluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeGeluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> blob);

}  // namespace morvanta
