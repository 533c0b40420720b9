/*
 * Creates tensors for the generated-code back end, choosing the storage type from the processor
 * features kept at construction. The constructor first reduces the capability record and then
 * makes the kernel cache from the reduced record; the create methods test that same record, so
 * storage and routines agree on the instructions in use. Quantized requests are validated, then go
 * to integer storage or to a float expansion. A null result stands for a refused request or for
 * storage that could not be had.
 */
#include "engine/tensor/jit/JitBackend.h"

#include <climits>
#include <new>

#include "engine/tensor/QuantizedExpansion.h"
#include "engine/tensor/cpu/PackedPanelMatrix.h"
#include "engine/tensor/cpu/PackedWeightTensor.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "engine/tensor/jit/JitVector.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"
#include "engine/tensor/jit/QuantizedBlockSparseMatrix.h"

namespace morvanta {

JitBackend::JitBackend() : JitBackend(hostCpuCaps()) {}

// The cache is built from options_, not from caps, so options_ has to be initialised first.
// Members are initialised in the order the class declares them, which makes that order matter.
JitBackend::JitBackend(const CpuCaps& caps)
    : options_(optionsFor(caps)),
      cache_(std::make_unique<JitKernelCache>(options_.optionWord(), options_.secondWord())) {
  // createPackedWeights asks this switch, whereas createMatrix reads the flag itself.
  setPackedWeightsEnabled(options_.has(CpuCaps::kAvxAndFma));
}

JitBackend::~JitBackend() = default;

// Removes features and adds none. For example, a record with F16C, SSSE3 and FMA but no AVX comes
// out with SSSE3 alone.
CpuCaps JitBackend::optionsFor(const CpuCaps& caps) {
  CpuCaps options = caps;
  if (!caps.has(CpuCaps::kAVX)) {
    for (CpuCaps::Flag flag : {CpuCaps::kF16C, CpuCaps::kAVX2, CpuCaps::kFMA, CpuCaps::kAvxAndFma})
      options.set(flag, false);
  } else if (!caps.has(CpuCaps::kFMA)) {
    // The combined flag is stored apart from FMA, so it has to be cleared explicitly or
    // createMatrix would still choose packed storage.
    options.set(CpuCaps::kAvxAndFma, false);
  }
  return options;
}

namespace {

// Generated block-sparse code addresses a block with 32-bit displacements.
bool blocksFitGeneratedCode(const BlockSparsePattern& pattern) {
  // The first factor is widened so that the product is computed in 64 bits. Four bytes per element
  // are counted even for narrower storage: a block padded to 8 rows with 4 columns counts as 128
  // bytes.
  return static_cast<std::int64_t>(paddedBlockRowsFor(pattern.blockRows, pattern.blockColumns)) * pattern.blockColumns *
             4 <=
         INT32_MAX;
}

}  // namespace

bool JitBackend::integerProducts(int elementBits) const {
  return options_.has(CpuCaps::kSSSE3) && (elementBits == 16 || options_.has(CpuCaps::kSSE41));
}

std::unique_ptr<DenseMatrix> JitBackend::createMatrix(int rows, int columns, bool zeroFill, bool halfAllowed) {
  try {
    // Packed storage starts zeroed.
    if (options_.has(CpuCaps::kAvxAndFma)) return std::make_unique<PackedPanelMatrix>(this, columns, rows);
    if (options_.has(CpuCaps::kF16C) && halfAllowed) return std::make_unique<HalfMatrix>(this, rows, columns, zeroFill);
    return std::make_unique<FloatMatrix>(this, rows, columns, zeroFill);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<WeightTensor> JitBackend::createPackedWeights(const float* data, int taps, int inputChannels,
                                                              int outputChannels) {
  if (!packedWeightsEnabled()) return nullptr;
  try {
    // An allocation failure while sizing or uploading ends as null, the same result as with packed
    // weights disabled.
    auto weights = std::make_unique<PackedWeightTensor>(this, taps, inputChannels, outputChannels);
    weights->upload(data);
    return weights;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<WeightMatrix> JitBackend::createQuantizedMatrix(int rows, int columns, int elementBits,
                                                                int inputExponent, const std::vector<float>& scales,
                                                                const void* codes,
                                                                std::unique_ptr<WeightMatrix> extra) {
  const QuantizedFormat format{elementBits, inputExponent};
  // The check sees extra through a raw pointer and ownership moves later. On this early return the
  // parameter is destroyed, so the caller does not get extra back.
  if (!acceptableQuantizedMatrix(rows, columns, format, scales, codes, extra.get())) return nullptr;
  if (!integerProducts(elementBits))
    return expandQuantizedMatrix(*this, rows, columns, elementBits, scales, codes, std::move(extra));
  try {
    return std::make_unique<PaddedWeightMatrix>(this, rows, columns, format, scales, codes, std::move(extra));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<BlockSparseMatrix> JitBackend::createBlockSparseMatrix(const BlockSparsePattern& pattern,
                                                                       const float* blocks) {
  if (!validBlockSparsePattern(pattern) || !blocksFitGeneratedCode(pattern)) return nullptr;
  // Null blocks are accepted for a pattern without blocks, where there is nothing to read.
  if (blocks == nullptr && pattern.blockCount() > 0) return nullptr;
  try {
    // HalfBlockSparseMatrix rejects 1 x 1 blocks with a check, so they are sent to float storage
    // here.
    const bool single = pattern.blockRows == 1 && pattern.blockColumns == 1;
    if (options_.has(CpuCaps::kF16C) && !single) return std::make_unique<HalfBlockSparseMatrix>(this, pattern, blocks);
    return std::make_unique<FloatBlockSparseMatrix>(this, pattern, blocks);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<WeightMatrix> JitBackend::createQuantizedBlockSparseMatrix(QuantizedFormat format,
                                                                           const BlockSparsePattern& pattern,
                                                                           const std::vector<float>& scales,
                                                                           const void* codes,
                                                                           std::unique_ptr<WeightMatrix> extra) {
  if (!acceptableQuantizedBlockSparse(format, pattern, scales, codes, extra.get())) return nullptr;
  // This limit is tested before storage is chosen, so an oversized pattern is refused even where
  // the float expansion would be used.
  if (!blocksFitGeneratedCode(pattern)) return nullptr;
  if (!integerProducts(format.elementBits))
    return expandQuantizedBlockSparse(*this, format, pattern, scales, codes, std::move(extra));
  try {
    return std::make_unique<QuantizedBlockSparseMatrix>(this, format, pattern, scales, codes, std::move(extra));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<VectorTensor> JitBackend::createVector(int size, bool zeroFill, bool) {
  return std::make_unique<JitVector>(this, size, zeroFill);
}

}  // namespace morvanta
