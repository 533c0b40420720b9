#pragma once

#include <memory>

#include "engine/tensor/TensorBase.h"

namespace morvanta {

class VectorTensor;

// Packed weights of a one-dimensional convolution over the batch (time) axis.
class WeightTensor : public TensorBase {
 public:
  // Bit 0 of process's flags: overwrite the outputs instead of accumulating.
  static constexpr int kOverwrite = 1;

  // A copy on `targetBackend`, or null where that back end cannot hold it.
  virtual std::unique_ptr<WeightTensor> clone(ComputeBackend* targetBackend, int mode) const = 0;

  // Convolves `count` input frames with the taps at the given stride and
  // dilation, writing convOutputLength(count, taps, stride, dilation) outputs.
  virtual void process(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count, int stride,
                       int dilation, int flags) const = 0;
};

}  // namespace morvanta
