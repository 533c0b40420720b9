#include "engine/tensor/cpu/PackedWeightTensor.h"

#include <cstring>
#include <vector>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PackedStorage.h"
#include "engine/tensor/cpu/PointerTable.h"

namespace morvanta {

PackedWeightTensor::PackedWeightTensor(ComputeBackend* owner, int taps, int inputChannels, int outputChannels,
                                       Storage storage)
    : layout_(outputChannels, inputChannels, taps), kernels_(hostGemmKernels()) {
  ENGINE_CHECK(owner != nullptr, "packed weights need their owner back end");
  setBackend(owner);
  if (storage == Storage::kFloat) flags_ |= kSinglePrecision;
  if (packed::isPortableBackend(*owner)) ownerFlags_ |= kPortableOwner;
  data_ = packed::allocateZeroed(storageBytes());
}

PackedWeightTensor::~PackedWeightTensor() { alignedFree(data_); }

std::size_t PackedWeightTensor::storageBytes() const {
  return packed::storageBytes(layout_, storage() == Storage::kFloat ? 4 : 2);
}

void PackedWeightTensor::upload(const float* data) {
  if (data_ == nullptr) return;
  ENGINE_CHECK(data != nullptr, "packed weights need their values");
  const void* source = data;
  std::vector<std::uint16_t> halves;
  if (storage() == Storage::kHalf) {
    halves.resize(static_cast<std::size_t>(layout_.taps) * static_cast<std::size_t>(layout_.columns) *
                  static_cast<std::size_t>(layout_.rows));
    floatToHalf(halves.data(), data, halves.size());
    source = halves.data();
  }
  packPanels(data_, source, PanelLayout::kPanelRows, layout_.taps, PanelLayout::kColumnBlock,
             PanelLayout::kPanelsPerGroup, layout_.columns, layout_.panels, layout_.rows,
             storage() == Storage::kFloat ? 4 : 2, 0);
}

std::unique_ptr<WeightTensor> PackedWeightTensor::clone(ComputeBackend* targetBackend, int) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  if (!packed::acceptsPackedCopy(*targetBackend)) return nullptr;
  auto copy = std::make_unique<PackedWeightTensor>(targetBackend, taps(), inputChannels(), outputChannels(), storage());
  if (data_ != nullptr) std::memcpy(copy->data_, data_, storageBytes());
  copy->kernels_ = kernels_;
  return copy;
}

void PackedWeightTensor::process(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count, int stride,
                                 int dilation, int flags) const {
  ENGINE_CHECK(count >= 0, "frame count must not be negative");
  const int produced = convOutputLength(count, layout_.taps, stride, dilation);
  if (produced == 0) return;
  PointerTable<float> outputRows(produced);
  PointerTable<const float> inputRows(count);
  for (int i = 0; i < count; ++i) inputRows.data()[i] = packed::rowForReading(*inputs[i], layout_.columns);
  for (int o = 0; o < produced; ++o) outputRows.data()[o] = packed::rowForWriting(*outputs[o], layout_.rows);
  GemmDescriptor gemm;
  gemm.kernels = kernels_;
  gemm.outputRows = outputRows.data();
  gemm.weights = data_;
  gemm.inputRows = inputRows.data();
  gemm.itemCount = count;
  gemm.inputLength = layout_.columns;
  gemm.outputLength = layout_.rows;
  gemm.taps = layout_.taps;
  gemm.stride = stride;
  gemm.dilation = dilation;
  gemm.overwrite = (flags & kOverwrite) != 0;
  gemm.halfWeights = storage() == Storage::kHalf;
  runGemm(gemm);
}

}  // namespace morvanta
