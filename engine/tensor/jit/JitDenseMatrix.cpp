/*
 * Holds dense matrices column by column in aligned storage, as floats or as half-precision values,
 * and multiplies by them with routines from the back end's kernel cache. The base class owns the
 * buffer, pads the columns and runs the product; the derived types choose the element size and
 * kernel table and convert values on access. Element access, fills and the product share one
 * stride, so a change to the padding rule affects them together.
 */
#include "engine/tensor/jit/JitDenseMatrix.h"

#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitOperands.h"

namespace morvanta {
namespace {

// Serves both as the buffer's alignment and as the unit of column padding, so each column starts
// on a 64-byte boundary.
constexpr int kLineBytes = 64;

// Rounds the rows up to whole 64-byte lines, counted in elements. For 17 rows, floats fit 16 to a
// line and give (17 + 15) / 16 * 16 = 32; zero rows give 0. The sum is done in 64 bits so that it
// cannot overflow.
int paddedStride(int rows, int elementBytes) {
  const int perLine = kLineBytes / elementBytes;
  return static_cast<int>((static_cast<std::int64_t>(rows) + perLine - 1) / perLine * perLine);
}

}  // namespace

JitDenseMatrix::JitDenseMatrix(JitBackend* backend, int rows, int columns, int elementBytes, KernelTable table,
                               bool zeroFill)
    : rows_(rows), columns_(columns), stride_(0), table_(table), kernels_(nullptr) {
  ENGINE_CHECK(backend != nullptr, "a JIT matrix needs its back end");
  ENGINE_CHECK(rows >= 0 && columns >= 0, "matrix dimensions must not be negative");
  setBackend(backend);
  kernels_ = &backend->kernelCache();
  stride_ = paddedStride(rows, elementBytes);
  const auto elements = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(columns);
  if (elements > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(elementBytes))
    throw std::bad_alloc();
  bytes_ = elements * static_cast<std::size_t>(elementBytes);
  if (bytes_ > 0) {
    data_ = alignedAlloc(kLineBytes, bytes_);
    if (data_ == nullptr) throw std::bad_alloc();
    // Without zeroFill the contents stay unset until written, which suits clone, as it overwrites
    // the whole buffer at once.
    if (zeroFill) std::memset(data_, 0, bytes_);
  }
}

JitDenseMatrix::~JitDenseMatrix() { alignedFree(data_); }

// Column-major position: with a stride of 16, row 3 of column 2 is at 3 + 2 * 16 = 35. The check
// uses the real row count, so padding cannot be reached from here.
std::size_t JitDenseMatrix::indexOf(int row, int column) const {
  ENGINE_CHECK(row >= 0 && row < rows_ && column >= 0 && column < columns_, "matrix index out of range");
  return static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * static_cast<std::size_t>(stride_);
}

// Copies raw bytes, padding included, so both matrices must have the same element type and stride;
// the check compares total bytes.
void JitDenseMatrix::copyStorage(const JitDenseMatrix& source) {
  ENGINE_CHECK(source.bytes_ == bytes_, "storage copy between matrices of different shapes");
  if (bytes_ > 0) std::memcpy(data_, source.data_, bytes_);
}

// Zero bytes read as 0.0 in both float and half precision, so one fill serves both types.
void JitDenseMatrix::zero() {
  if (bytes_ > 0) std::memset(data_, 0, bytes_);
}

void JitDenseMatrix::product(VectorTensor& out, const VectorTensor& in, bool accumulate) const {
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  JitVector& y = jitOperand(out, rows_, nullptr, "matrix output");
  const JitVector& x = jitOperand(in, columns_, nullptr, "matrix input");
  if (rows_ == 0) return;
  // A product over no columns is an empty sum: the output becomes zero, or keeps its values when
  // accumulating.
  if (columns_ == 0) {
    if (!accumulate) std::memset(y.writeData(), 0, sizeof(float) * static_cast<std::size_t>(rows_));
    return;
  }
  const MatrixKernel routine = kernels_->matrixProduct(table_, rows_, columns_, accumulate);
  // Declared before the routine runs and alive until the function returns, so it spans the write.
  // It is given the row count and the vector's size, which bound the elements beyond this
  // product's output.
  TailKeeper keep(y.writeData(), rows_, y.size());
  routine(data_, x.readData(), y.writeData(), 0, static_cast<std::size_t>(stride_));
}

void JitDenseMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

void JitDenseMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const { product(out, in, true); }

FloatMatrix::FloatMatrix(JitBackend* backend, int rows, int columns, bool zeroFill)
    : JitDenseMatrix(backend, rows, columns, 4, KernelTable::kFloatProduct, zeroFill) {}

std::unique_ptr<WeightMatrix> FloatMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  // A byte copy needs the same back end; for another target the general clone of the base class is
  // used.
  if (targetBackend != backend()) return DenseMatrix::clone(targetBackend, mode);
  auto copy = std::make_unique<FloatMatrix>(static_cast<JitBackend*>(backend()), rows(), columns(), false);
  copy->copyStorage(*this);
  return copy;
}

float FloatMatrix::get(int row, int column) const { return values()[indexOf(row, column)]; }

void FloatMatrix::set(int row, int column, float value) { values()[indexOf(row, column)] = value; }

// Maps a draw u to lo + u * (hi - lo), so with lo -1 and hi 1 a draw of 0.25 gives -0.5. The
// generator belongs to the back end, so successive fills continue one sequence.
void FloatMatrix::fillUniform(float lo, float hi) {
  ParkMillerRandom& random = backend()->random();
  const std::size_t count = storedElements();
  for (std::size_t i = 0; i < count; ++i) values()[i] = lo + random.uniform() * (hi - lo);
}

void FloatMatrix::fillNormal(float mean, float stddev) {
  ParkMillerRandom& random = backend()->random();
  const std::size_t count = storedElements();
  for (std::size_t i = 0; i < count; ++i) values()[i] = mean + stddev * random.normal();
  // Drops a spare normal value the generator may still hold, so that it does not carry over into
  // later draws.
  random.discardSpare();
}

// Needs both features, so a back end whose options lack either one fails the check; createMatrix
// tests F16C before choosing this type.
HalfMatrix::HalfMatrix(JitBackend* backend, int rows, int columns, bool zeroFill)
    : JitDenseMatrix(backend, rows, columns, 2, KernelTable::kHalfProduct, zeroFill) {
  ENGINE_CHECK(backend->options().has(CpuCaps::kAVX) && backend->options().has(CpuCaps::kF16C),
               "half-precision matrices need AVX and F16C");
}

std::unique_ptr<WeightMatrix> HalfMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  if (targetBackend != backend()) return DenseMatrix::clone(targetBackend, mode);
  auto copy = std::make_unique<HalfMatrix>(static_cast<JitBackend*>(backend()), rows(), columns(), false);
  copy->copyStorage(*this);
  return copy;
}

float HalfMatrix::get(int row, int column) const { return halfToFloat(halves()[indexOf(row, column)]); }

// The value is rounded on the way in: 0.1 reads back through get as about 0.09998.
void HalfMatrix::set(int row, int column, float value) { halves()[indexOf(row, column)] = floatToHalf(value); }

void HalfMatrix::fillUniform(float lo, float hi) {
  ParkMillerRandom& random = backend()->random();
  const std::size_t count = storedElements();
  // Draws in the same way as the float matrix and rounds afterwards, so the interval is applied at
  // full precision.
  for (std::size_t i = 0; i < count; ++i) halves()[i] = floatToHalf(lo + random.uniform() * (hi - lo));
}

void HalfMatrix::fillNormal(float mean, float stddev) {
  ParkMillerRandom& random = backend()->random();
  const std::size_t count = storedElements();
  for (std::size_t i = 0; i < count; ++i) halves()[i] = floatToHalf(mean + stddev * random.normal());
  random.discardSpare();
}

void HalfMatrix::copyColumnTo(VectorTensor& dst, int column) const {
  ENGINE_CHECK(column >= 0 && column < columns(), "matrix index out of range");
  if (rows() == 0) return;
  // The conversion routine writes straight into a JitVector's floats. The exact type is compared,
  // so other vector types, subclasses included, take the general path.
  if (typeid(dst) != typeid(JitVector)) {
    DenseMatrix::copyColumnTo(dst, column);
    return;
  }
  JitVector& out = jitOperand(dst, rows(), nullptr, "column destination");
  TailKeeper keep(out.writeData(), rows(), out.size());
  // The offset counts halves, not bytes, and uses the padded stride to reach the start of the
  // column. The routine is requested for this row count and writes floats.
  kernels().halfLine(rows())(out.writeData(), halves() + static_cast<std::size_t>(column) * stride());
}

}  // namespace morvanta
