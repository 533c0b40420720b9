#include "engine/tensor/cpu/PackedPanelMatrix.h"

#include <cstring>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PackedStorage.h"
#include "engine/tensor/cpu/PointerTable.h"

namespace morvanta {

PackedPanelMatrix::PackedPanelMatrix(ComputeBackend* owner, int columns, int rows, Storage storage)
    : layout_(rows, columns), kernels_(hostGemmKernels()) {
  ENGINE_CHECK(owner != nullptr, "a packed matrix needs its owner back end");
  setBackend(owner);
  if (storage == Storage::kFloat) flags_ |= kSinglePrecision;
  if (packed::isPortableBackend(*owner)) flags_ |= kPortableOwner;
  data_ = packed::allocateZeroed(storageBytes());
}

PackedPanelMatrix::~PackedPanelMatrix() { alignedFree(data_); }

std::size_t PackedPanelMatrix::storageBytes() const {
  return packed::storageBytes(layout_, storage() == Storage::kFloat ? 4 : 2);
}

std::unique_ptr<WeightMatrix> PackedPanelMatrix::clone(ComputeBackend* targetBackend, int) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  if (!packed::acceptsPackedCopy(*targetBackend)) return nullptr;
  auto copy = std::make_unique<PackedPanelMatrix>(targetBackend, columns(), rows(), storage());
  if (data_ != nullptr) std::memcpy(copy->data_, data_, storageBytes());
  copy->kernels_ = kernels_;
  return copy;
}

GemmDescriptor PackedPanelMatrix::descriptor() const {
  GemmDescriptor gemm;
  gemm.kernels = kernels_;
  gemm.weights = data_;
  gemm.inputLength = layout_.columns;
  gemm.outputLength = layout_.rows;
  gemm.halfWeights = storage() == Storage::kHalf;
  return gemm;
}

void PackedPanelMatrix::applyBatch(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count,
                                   int flags) const {
  if (count <= 0) return;
  PointerTable<float> outputRows(count);
  PointerTable<const float> inputRows(count);
  for (int i = 0; i < count; ++i) {
    outputRows.data()[i] = packed::rowForWriting(*outputs[i], layout_.rows);
    inputRows.data()[i] = packed::rowForReading(*inputs[i], layout_.columns);
    ENGINE_CHECK(outputRows.data()[i] != inputRows.data()[i] || layout_.rows == 0 || layout_.columns == 0,
                 "matrix product needs distinct input and output vectors");
  }
  GemmDescriptor gemm = descriptor();
  gemm.outputRows = outputRows.data();
  gemm.inputRows = inputRows.data();
  gemm.itemCount = count;
  gemm.overwrite = (flags & kOverwrite) != 0;
  runGemm(gemm);
}

void PackedPanelMatrix::product(VectorTensor& out, const VectorTensor& in, bool overwrite) const {
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  float* outputRow = packed::rowForWriting(out, layout_.rows);
  const float* inputRow = packed::rowForReading(in, layout_.columns);
  GemmDescriptor gemm = descriptor();
  gemm.outputRows = &outputRow;
  gemm.inputRows = &inputRow;
  gemm.itemCount = 1;
  gemm.overwrite = overwrite;
  runGemm(gemm);
}

void PackedPanelMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, true); }

void PackedPanelMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

float PackedPanelMatrix::get(int row, int column) const {
  ENGINE_CHECK(row >= 0 && row < layout_.rows && column >= 0 && column < layout_.columns, "matrix index out of range");
  const std::size_t index = layout_.elementIndex(row, column);
  if (storage() == Storage::kFloat) return static_cast<const float*>(data_)[index];
  return halfToFloat(static_cast<const std::uint16_t*>(data_)[index]);
}

void PackedPanelMatrix::set(int row, int column, float value) {
  ENGINE_CHECK(row >= 0 && row < layout_.rows && column >= 0 && column < layout_.columns, "matrix index out of range");
  const std::size_t index = layout_.elementIndex(row, column);
  if (storage() == Storage::kFloat)
    static_cast<float*>(data_)[index] = value;
  else
    static_cast<std::uint16_t*>(data_)[index] = floatToHalf(value);
}

void PackedPanelMatrix::zero() {
  if (data_ != nullptr) std::memset(data_, 0, storageBytes());
}

void PackedPanelMatrix::fillUniform(float lo, float hi) {
  ENGINE_CHECK(!ownedByPortableBackend(), "random fills are not offered on a packed matrix of the portable back end");
  ParkMillerRandom& random = backend()->random();
  for (int c = 0; c < layout_.columns; ++c)
    for (int r = 0; r < layout_.rows; ++r) set(r, c, lo + random.uniform() * (hi - lo));
}

void PackedPanelMatrix::fillNormal(float mean, float stddev) {
  ENGINE_CHECK(!ownedByPortableBackend(), "random fills are not offered on a packed matrix of the portable back end");
  ParkMillerRandom& random = backend()->random();
  for (int c = 0; c < layout_.columns; ++c)
    for (int r = 0; r < layout_.rows; ++r) set(r, c, mean + stddev * random.normal());
}

}  // namespace morvanta
