/*
 * Holds convolution weights in panel order and runs the whole convolution as one GEMM. upload
 * converts a plain weight array to the storage precision and packs it. process gathers row
 * pointers for the input and output frames and passes stride and dilation on to runGemm. Until
 * upload or clone fills it, a tensor holds zero weights.
 */
#include "engine/tensor/cpu/PackedWeightTensor.h"

#include <cstdint>
#include <vector>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PointerTable.h"

namespace morvanta {

PackedWeightTensor::PackedWeightTensor(ComputeBackend* owner, int taps, int inputChannels, int outputChannels,
                                       Storage storage)
    : weights_(owner, PanelLayout(outputChannels, inputChannels, taps), storage) {
  setBackend(owner);
}

void PackedWeightTensor::upload(const float* data) {
  // Tested before data, so an empty tensor accepts a null pointer.
  if (weights_.bytes() == 0) return;
  ENGINE_CHECK(data != nullptr, "packed weights need their values");
  const PanelLayout& layout = weights_.layout();
  const void* source = data;
  // Declared outside the branch because source points into it until packPanels returns.
  std::vector<std::uint16_t> halves;
  if (storage() == Storage::kHalf) {
    // Counts real weights without the padding rows: 3 taps, 10 inputs and 20 outputs need 600
    // halves, although storage keeps 32 rows.
    halves.resize(static_cast<std::size_t>(layout.taps) * static_cast<std::size_t>(layout.columns) *
                  static_cast<std::size_t>(layout.rows));
    floatToHalf(halves.data(), data, halves.size());
    source = halves.data();
  }
  // packPanels is told only an element size, so source must already be in the storage precision.
  packPanels(weights_.data(), source, layout.panelRows, layout.taps, layout.columnBlock, layout.panelsPerGroup,
             layout.columns, layout.panels, layout.rows, static_cast<int>(weights_.elementSize()), 0);
}

std::unique_ptr<WeightTensor> PackedWeightTensor::clone(ComputeBackend* targetBackend, int) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  if (!PanelStorage::acceptsCopy(*targetBackend)) return nullptr;
  auto copy = std::make_unique<PackedWeightTensor>(targetBackend, taps(), inputChannels(), outputChannels(), storage());
  copy->weights_.copyFrom(weights_);
  return copy;
}

void PackedWeightTensor::process(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count, int stride,
                                 int dilation, int flags) const {
  ENGINE_CHECK(count >= 0, "frame count must not be negative");
  const int produced = convOutputLength(count, taps(), stride, dilation);
  // With nothing to produce, return before dereferencing any frame pointer.
  if (produced == 0) return;
  PointerTable<float> outputRows(produced);
  PointerTable<const float> inputRows(count);
  for (int i = 0; i < count; ++i) inputRows.data()[i] = gemmInputRow(*inputs[i], inputChannels());
  for (int o = 0; o < produced; ++o) outputRows.data()[o] = gemmOutputRow(*outputs[o], outputChannels());
  GemmDescriptor gemm = weights_.descriptor();
  gemm.outputRows = outputRows.data();
  gemm.inputRows = inputRows.data();
  // This is the number of input frames, not of produced ones, unlike the length of outputRows.
  gemm.itemCount = count;
  // With stride 2 and dilation 3, tap 1 of output frame 4 reads input frame 4 * 2 + 1 * 3 = 11.
  gemm.stride = stride;
  gemm.dilation = dilation;
  gemm.overwrite = (flags & kOverwrite) != 0;
  runGemm(gemm);
}

}  // namespace morvanta
