// The default bodies of the tensor interfaces, exercised through test doubles
// that implement only the pure operations.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/BareBackend.h"
#include "support/RecordingBackend.h"

namespace morvanta {
namespace {

// A vector over std::vector that leaves combine, combine2, clone, splitInto, scaleTo, scaleAddTo,
// toVector and readData to the base class, so calls to those run the default bodies. Element
// access uses at(), so a default body that steps outside the range throws instead of reading stray
// memory. The fills and activations are empty because no test here depends on their results.
class MinimalVector final : public VectorTensor {
 public:
  MinimalVector(ComputeBackend* owner, std::vector<float> values) : values_(std::move(values)) { setBackend(owner); }

  int size() const override { return static_cast<int>(values_.size()); }
  float get(int i) const override { return values_.at(static_cast<std::size_t>(i)); }
  void set(int i, float v) override { values_.at(static_cast<std::size_t>(i)) = v; }
  void resize(int n) override { values_.resize(static_cast<std::size_t>(n)); }
  void zero() override { std::fill(values_.begin(), values_.end(), 0.0f); }
  void fillUniform(float, float) override {}
  void fillNormal(float, float) override {}
  void copyTo(VectorTensor& dst) const override {
    // Resizing first keeps the set() calls below within range when the destination starts out
    // shorter.
    dst.resize(size());
    for (int i = 0; i < size(); ++i) dst.set(i, get(i));
  }
  void combineInto(VectorTensor& dst) const override {
    for (int i = 0; i < size(); ++i) dst.set(i, dst.get(i) + get(i));
  }
  // The "2" form multiplies element by element where combineInto adds. Neither resizes dst, which
  // needs at least size() elements or at() throws.
  void combineInto2(VectorTensor& dst) const override {
    for (int i = 0; i < size(); ++i) dst.set(i, dst.get(i) * get(i));
  }
  void relu(VectorTensor&) const override {}
  void hyperbolicTangent(VectorTensor&) const override {}
  void logisticSigmoid(VectorTensor&) const override {}
  void leakyRelu(VectorTensor&, float) const override {}
  void elu(VectorTensor&, float) const override {}
  void softmax(VectorTensor&) const override {}
  float softmaxWithCutoff(VectorTensor&, float) const override { return 0.0f; }
  void complementTo(VectorTensor&) const override {}

 private:
  std::vector<float> values_;
};

// out = factor * in, counting its calls.
class ScalingMatrix final : public WeightMatrix {
 public:
  ScalingMatrix(ComputeBackend* owner, int n, float factor) : n_(n), factor_(factor) { setBackend(owner); }
  int rows() const override { return n_; }
  int columns() const override { return n_; }
  // Replaces out and leaves the extra matrix out of the product, so any contribution from it in a
  // result was added by the calling code. The counter is mutable because this method is const.
  void multiply(VectorTensor& out, const VectorTensor& in) const override {
    ++multiplies;
    for (int i = 0; i < n_; ++i) out.set(i, factor_ * in.get(i));
  }
  WeightMatrix* bias() const override { return extra.get(); }

  // Owned by this matrix and null until a test attaches one, in which case bias() starts returning
  // it.
  std::unique_ptr<WeightMatrix> extra;
  mutable int multiplies = 0;

 private:
  int n_;
  float factor_;
};

std::vector<float> valuesOf(const VectorTensor& v) { return v.toVector(); }

TEST(InterfaceDefaults, ApplyBatchWithNoItemsCallsNothing) {
  PortableBackend backend;
  ScalingMatrix m(&backend, 2, 3.0f);
  // The null arrays would crash if an item were touched before the count is checked. A negative
  // count has to behave like zero.
  m.applyBatch(nullptr, nullptr, 0, WeightMatrix::kOverwrite);
  m.applyBatch(nullptr, nullptr, -1, 0);
  EXPECT_EQ(m.multiplies, 0);
}

TEST(InterfaceDefaults, ApplyBatchOverwritesOrAccumulatesAndAddsTheExtraMatrixOnce) {
  PortableBackend backend;
  ScalingMatrix m(&backend, 2, 3.0f);
  MinimalVector in0(&backend, {1, 2}), in1(&backend, {-1, 4});
  MinimalVector out0(&backend, {10, 10}), out1(&backend, {0, 1});
  VectorTensor* outs[] = {&out0, &out1};
  const VectorTensor* ins[] = {&in0, &in1};

  // Without kOverwrite the products are added to what the outputs hold: {10, 10} + 3 * {1, 2} =
  // {13, 16} and {0, 1} + 3 * {-1, 4} = {-3, 13}.
  m.applyBatch(outs, ins, 2, 0);  // accumulate
  EXPECT_EQ(valuesOf(out0), (std::vector<float>{13, 16}));
  EXPECT_EQ(valuesOf(out1), (std::vector<float>{-3, 13}));

  m.applyBatch(outs, ins, 2, WeightMatrix::kOverwrite);
  EXPECT_EQ(valuesOf(out0), (std::vector<float>{3, 6}));

  // The extra matrix's product is added exactly once per item.
  m.extra = std::make_unique<ScalingMatrix>(&backend, 2, 10.0f);
  // The factors 3 and 10 act together as 13, so {1, 2} gives {13, 26}. Adding the extra product
  // twice would give 23 in the first place, and accumulating would keep the earlier 3.
  m.applyBatch(outs, ins, 2, WeightMatrix::kOverwrite);
  EXPECT_EQ(valuesOf(out0), (std::vector<float>{13, 26}));
  EXPECT_EQ(valuesOf(out1), (std::vector<float>{-13, 52}));
}

TEST(InterfaceDefaults, MultiplyAccumulateNeverIncludesTheExtraMatrix) {
  PortableBackend backend;
  ScalingMatrix m(&backend, 2, 2.0f);
  m.extra = std::make_unique<ScalingMatrix>(&backend, 2, 100.0f);
  MinimalVector in(&backend, {1, 2}), out(&backend, {1, 1});
  // Only the factor 2 takes part: {1, 1} + 2 * {1, 2} = {3, 5}. With the extra matrix the first
  // element would be 103.
  m.multiplyAccumulate(out, in);
  EXPECT_EQ(valuesOf(out), (std::vector<float>{3, 5}));

  // applyLinear does include the extra matrix and replaces the output, (2 + 100) * {1, 2} = {102,
  // 204}. accumulateLinear then adds the same product once more, which doubles it.
  applyLinear(m, out, in);
  EXPECT_EQ(valuesOf(out), (std::vector<float>{102, 204}));
  accumulateLinear(m, out, in);
  EXPECT_EQ(valuesOf(out), (std::vector<float>{204, 408}));
}

TEST(InterfaceDefaults, CombineLeavesOtherUnchangedAndMatchesTheKernel) {
  PortableBackend backend;
  MinimalVector a(&backend, {1, 2, 3}), other(&backend, {10, 20, 30}), dst(&backend, {0, 0, 0});
  a.combine(dst, other);
  EXPECT_EQ(valuesOf(dst), (std::vector<float>{11, 22, 33}));
  EXPECT_EQ(valuesOf(other), (std::vector<float>{10, 20, 30}));
  // dst still holds the sums from combine, so {10, 40, 90} also shows that the products replace
  // the old contents.
  a.combine2(dst, other);
  EXPECT_EQ(valuesOf(dst), (std::vector<float>{10, 40, 90}));

  // The same through the portable kernels.
  auto pa = backend.createVector(3, false), po = backend.createVector(3, false), pd = backend.createVector(3, true);
  for (int i = 0; i < 3; ++i) {
    pa->set(i, a.get(i));
    po->set(i, other.get(i));
  }
  pa->combine(*pd, *po);
  EXPECT_EQ(valuesOf(*pd), (std::vector<float>{11, 22, 33}));
}

TEST(InterfaceDefaults, CloneAsksForFullPrecisionOnlyInModeTwo) {
  test::RecordingBackend target;
  PortableBackend source;
  MinimalVector v(&source, {1, 2});
  auto full = v.clone(&target, VectorTensor::kFullPrecision);
  auto half = v.clone(&target, 1);
  ASSERT_TRUE(full && half);
  EXPECT_EQ(valuesOf(*full), (std::vector<float>{1, 2}));
  // Flags are recorded in call order: the full-precision clone passes false, the mode 1 clone
  // true.
  EXPECT_EQ(target.vectorFlags, (std::vector<bool>{false, true}));

  // Each cell holds r * 10 + c, so all six values differ and a swapped row and column would show
  // up in the copy.
  auto matrix = source.createMatrix(2, 3, false, true);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) matrix->set(r, c, static_cast<float>(r * 10 + c));
  auto fullMatrix = matrix->clone(&target, VectorTensor::kFullPrecision);
  auto halfMatrix = matrix->clone(&target, 0);
  ASSERT_TRUE(fullMatrix && halfMatrix);
  // Mode 0 permits half precision just as mode 1 does for vectors; kFullPrecision is the mode that
  // rules it out.
  EXPECT_EQ(target.matrixHalfAllowed, (std::vector<bool>{false, true}));
  // Reading single elements needs the DenseMatrix interface, so the cast also checks that the
  // clone is still a dense matrix.
  auto* dense = dynamic_cast<DenseMatrix*>(fullMatrix.get());
  ASSERT_NE(dense, nullptr);
  EXPECT_EQ(dense->get(1, 2), 12.0f);
  EXPECT_EQ(fullMatrix->backend(), &target);
}

TEST(InterfaceDefaults, WeightMatrixWithoutCloneGivesNull) {
  PortableBackend backend;
  ScalingMatrix m(&backend, 2, 1.0f);
  EXPECT_EQ(m.clone(&backend, 2), nullptr);
}

TEST(InterfaceDefaults, SplitIntoFillsThePartsInOrder) {
  PortableBackend backend;
  MinimalVector v(&backend, {0, 1, 2, 3, 4});
  MinimalVector first(&backend, {9, 9, 9}), second(&backend, {9, 9});
  // The lengths of the parts decide where the cuts fall: the first takes elements 0 to 2, the
  // second the remaining two. The nines must all be replaced.
  v.splitInto({&first, &second});
  EXPECT_EQ(valuesOf(first), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(valuesOf(second), (std::vector<float>{3, 4}));
}

TEST(InterfaceDefaults, ScaleDefaultsAndRowColumnCopies) {
  PortableBackend backend;
  MinimalVector v(&backend, {1, -2}), dst(&backend, {10, 10});
  // scaleTo replaces the tens with 3 * {1, -2}. scaleAddTo then adds 2 * {1, -2} to that, giving
  // {3 + 2, -6 - 4} = {5, -10}.
  v.scaleTo(dst, 3.0f);
  EXPECT_EQ(valuesOf(dst), (std::vector<float>{3, -6}));
  v.scaleAddTo(dst, 2.0f);
  EXPECT_EQ(valuesOf(dst), (std::vector<float>{5, -10}));
  // The default has no direct pointer to offer, so code that asks for one must be ready for null
  // and read through get().
  EXPECT_EQ(v.readData(), nullptr);

  auto m = backend.createMatrix(2, 3, false, true);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m->set(r, c, static_cast<float>(r * 10 + c));
  MinimalVector row(&backend, {0, 0, 0}), column(&backend, {0, 0});
  m->copyRowTo(row, 1);
  m->copyColumnTo(column, 2);
  EXPECT_EQ(valuesOf(row), (std::vector<float>{10, 11, 12}));
  EXPECT_EQ(valuesOf(column), (std::vector<float>{2, 12}));
}

TEST(InterfaceDefaults, OptionalFactoriesAreNotOffered) {
  // This back end keeps the default factories, which report an unsupported format by returning
  // null even though the arguments describe small, non-empty matrices.
  test::BareBackend backend;
  const std::int16_t codes[4] = {1, 2, 3, 4};
  const float blocks[4] = {1, 2, 3, 4};
  BlockSparsePattern pattern{1, 1, 2, 2, {0}, {0, 1}};
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 16, 0, {1, 1}, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createBlockSparseMatrix(pattern, blocks), nullptr);
  EXPECT_EQ(backend.createQuantizedBlockSparseMatrix({16, 0}, pattern, {1, 1}, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createPackedWeights(blocks, 1, 2, 2), nullptr);
}

}  // namespace
}  // namespace morvanta
