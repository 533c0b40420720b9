#pragma once

#include <memory>

#include "engine/tensor/WeightTensor.h"
#include "engine/tensor/cpu/PanelStorage.h"

namespace morvanta {

// The weights of a one-dimensional convolution over the batch (time) axis,
// stored in the GEMM's panel order with the taps inside each column block.
// Output frame o receives the sum over taps t of W_t * input[o * stride +
// t * dilation]: tap 0 meets the oldest frame of the window.
class PackedWeightTensor final : public WeightTensor {
 public:
  using Storage = PanelPrecision;

  // Zeroed storage for taps x inputChannels x outputChannels weights; throws
  // std::bad_alloc when none can be had.
  PackedWeightTensor(ComputeBackend* owner, int taps, int inputChannels, int outputChannels,
                     Storage storage = Storage::kFloat);

  // Takes taps x inputChannels x outputChannels floats, output channel
  // fastest: data[(t * inputChannels + k) * outputChannels + o] is the
  // weight from input channel k to output channel o at tap t. Half storage
  // rounds them with floatToHalf first.
  void upload(const float* data);

  // Same shape and storage on a "qrvt" or "asmjit" back end, else null.
  std::unique_ptr<WeightTensor> clone(ComputeBackend* targetBackend, int mode) const override;

  // Writes convOutputLength(count, taps, stride, dilation) output frames
  // from `count` input frames; flags bit 0 overwrites, else accumulates.
  // Outputs must not share storage with the inputs.
  void process(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count, int stride, int dilation,
               int flags) const override;

  int taps() const { return weights_.layout().taps; }
  int inputChannels() const { return weights_.layout().columns; }
  int outputChannels() const { return weights_.layout().rows; }
  Storage storage() const { return weights_.precision(); }
  bool ownedByPortableBackend() const { return weights_.ownedByPortableBackend(); }
  const void* storageData() const { return weights_.data(); }
  std::size_t storageBytes() const { return weights_.bytes(); }

  // The kernel pair the convolution runs with (the host's by default).
  void setGemmKernels(const GemmKernels& kernels) { weights_.setKernels(kernels); }

 private:
  PanelStorage weights_;
};

}  // namespace morvanta
