#pragma once

// Integer weight codes and their single-precision expansion. A code c of
// output j stands for the weight c x scale_j x 2^-(elementBits - 1).
// Back ends without integer products (or without the instructions for
// them) build ordinary float matrices from this expansion; the checks here
// are shared by every quantized factory.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/tensor/BlockSparseLayout.h"
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

// Element bits 8 or 16 and an input exponent within -15 .. 15.
bool validQuantizedFormat(QuantizedFormat format);
// `count` scales, each finite and still finite once multiplied by
// 2^-inputExponent (the form the integer products keep them in).
bool validQuantizedScales(const std::vector<float>& scales, int count, int inputExponent);
// Whether `extra` (may be null) fits beside a matrix of rows x columns.
bool fitsAsExtra(const WeightMatrix* extra, int rows, int columns);

// The checks of the quantized factories: sizes at least 1 (a valid
// pattern), a valid format, one acceptable scale per output, codes given,
// and an extra matrix (if any) of the same shape.
bool acceptableQuantizedMatrix(int rows, int columns, QuantizedFormat format, const std::vector<float>& scales,
                               const void* codes, const WeightMatrix* extra);
bool acceptableQuantizedBlockSparse(QuantizedFormat format, const BlockSparsePattern& pattern,
                                    const std::vector<float>& scales, const void* codes, const WeightMatrix* extra);

// The weight of code `index` of 8-bit or 16-bit `codes` with `scale`.
float expandedCode(const void* codes, std::size_t index, int elementBits, float scale);

// The dense fallback: a matrix from backend.createMatrix (half precision
// allowed) with the expanded codes (stored input by input: code (j, r) at
// r x rows + j), and the extra matrix's dense form added into every
// element; the extra matrix is then destroyed. Null when a matrix cannot be
// made or the extra matrix has no dense form.
std::unique_ptr<WeightMatrix> expandQuantizedMatrix(ComputeBackend& backend, int rows, int columns, int elementBits,
                                                    const std::vector<float>& scales, const void* codes,
                                                    std::unique_ptr<WeightMatrix> extra);

// The block-sparse fallback: the back end's block-sparse matrix of the
// expanded codes (scale of output blockRows x i + k for block row i), which
// keeps the extra matrix as its own and adds it wherever it has entries.
std::unique_ptr<WeightMatrix> expandQuantizedBlockSparse(ComputeBackend& backend, QuantizedFormat format,
                                                         const BlockSparsePattern& pattern,
                                                         const std::vector<float>& scales, const void* codes,
                                                         std::unique_ptr<WeightMatrix> extra);

}  // namespace morvanta
