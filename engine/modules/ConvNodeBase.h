#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/LayerNode.h"

namespace morvanta {

class ParameterWords;
class WeightMatrix;

// The five configuration words of a frame convolution, in parameter-block order.
struct ConvConfig {
  int kernelLength = 1;  // taps
  int stride = 1;        // input frames between outputs (output frames per input when transposed)
  int padding = 0;       // zero frames queued before the first and after the last frame
  int dilation = 1;      // frames between successive taps
  int channels = 1;      // frame width of the per-channel form; 1 for the matrix forms

  // Frames one window spans: (kernelLength - 1) x dilation + 1.
  int span() const { return (kernelLength - 1) * dilation + 1; }
};

// Reads the five words of a 20-byte (or longer) block and checks them
// against their ranges and the caps of Limits.h; false rejects the block.
bool readConvConfig(const ParameterWords& block, ConvConfig& config);

// The number of complete windows of `taps` frames `dilation` apart, one
// every `stride` frames, in `frames` queued frames.
int convWindowCount(long long frames, int taps, int stride, int dilation);

// Configuration and weights shared by the convolutions over time. The
// weights arrive as children: one matrix parameter node per tap in tap order
// and an optional bias (a vector parameter node or an EmptyNode), in any
// position.
class ConvNodeBase : public LayerNode {
 public:
  ConvNodeBase(ComputeBackend* context, const ConvConfig& config);

  // The matrix-tap rule: kernelLength taps of one shape, at most one bias of
  // the taps' output size; then reset(). Any other child fails.
  bool bindChildren() override;

  const ConvConfig& config() const { return config_; }
  // Frame widths in and out; 0 before a successful bind.
  virtual int inputSize() const;
  virtual int outputSize() const;
  int acceptedWidth() const override { return bound_ ? inputSize() : kAnyWidth; }
  int producedWidth(int) const override { return bound_ ? outputSize() : kAnyWidth; }

 protected:
  ConvConfig config_;
  std::vector<WeightMatrix*> taps_;
  VectorTensor* bias_ = nullptr;
  bool bound_ = false;
};

}  // namespace morvanta
