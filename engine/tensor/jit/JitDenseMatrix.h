#pragma once

// Dense weight matrices of the JIT back end
// -----------------------------------------
// HalfMatrix (IEEE binary16) and FloatMatrix (binary32) store one line of
// rows() values per input, each line padded to whole 64-byte cache lines
// (stride elements), in 64-byte-aligned storage: element (row r, column c)
// lies at r + c x stride. Their products run a matrix-vector routine from
// the back end's kernel cache keyed (rows, columns, accumulate), called with
// (storage, input, output, 0, stride). Input and output must be JIT vectors
// of at least columns() and rows() elements; anything else ends the process,
// and so does an index out of range. A product of a matrix without inputs
// clears (multiply) or keeps (multiplyAccumulate) the output.
//
// Random fills walk every stored element, padding included, in storage
// order, so the generator advances stride x columns times (normal fills in
// accepted pairs, plus the rejected ones; a spare left at the end is dropped).

#include <cstddef>
#include <cstdint>

#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/jit/JitKernelCache.h"

namespace morvanta {

class JitBackend;

class JitDenseMatrix : public DenseMatrix {
 public:
  ~JitDenseMatrix() override;

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void multiply(VectorTensor& out, const VectorTensor& in) const override;
  void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const override;
  void zero() override;

  // Padded line length in elements.
  int stride() const { return stride_; }
  const void* storage() const { return data_; }
  std::size_t storageBytes() const { return bytes_; }

 protected:
  // Storage for `columns` lines of `rows` elements of `elementBytes` bytes;
  // throws std::bad_alloc when none can be had.
  JitDenseMatrix(JitBackend* backend, int rows, int columns, int elementBytes, KernelTable table, bool zeroFill);

  // Storage index of (row, column); out of range ends the process.
  std::size_t indexOf(int row, int column) const;
  std::size_t storedElements() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(columns_); }
  // A byte copy of `source`'s storage (same shape and class).
  void copyStorage(const JitDenseMatrix& source);
  JitKernelCache& kernels() const { return *kernels_; }

  void* data_ = nullptr;

 private:
  void product(VectorTensor& out, const VectorTensor& in, bool accumulate) const;

  int rows_;
  int columns_;
  int stride_;
  std::size_t bytes_ = 0;
  KernelTable table_;
  JitKernelCache* kernels_;
};

// Single-precision storage; the routines of cache table 8.
class FloatMatrix final : public JitDenseMatrix {
 public:
  FloatMatrix(JitBackend* backend, int rows, int columns, bool zeroFill);

  // Same back end: a byte copy of the storage; another: the element copy.
  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;
  float get(int row, int column) const override;
  void set(int row, int column, float value) override;
  void fillUniform(float lo, float hi) override;
  void fillNormal(float mean, float stddev) override;

 private:
  float* values() const { return static_cast<float*>(data_); }
};

// Half-precision storage (needs AVX and F16C); the routines of cache table
// 7. set and the fills round to nearest with ties away from zero; values
// from 65520 up become infinity. copyColumnTo converts a stored line with
// the routine of cache table 11.
class HalfMatrix final : public JitDenseMatrix {
 public:
  HalfMatrix(JitBackend* backend, int rows, int columns, bool zeroFill);

  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;
  float get(int row, int column) const override;
  void set(int row, int column, float value) override;
  void fillUniform(float lo, float hi) override;
  void fillNormal(float mean, float stddev) override;
  void copyColumnTo(VectorTensor& dst, int column) const override;

 private:
  std::uint16_t* halves() const { return static_cast<std::uint16_t*>(data_); }
};

}  // namespace morvanta
