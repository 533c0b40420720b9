// PackedPanelMatrix against the scalar PortableMatrix, in float and half
// storage and with both kernel pairs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PackedPanelMatrix.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/cpu/PortableMatrix.h"
#include "support/GemmKernelPairs.h"
#include "support/NamedBackend.h"

namespace morvanta {
namespace {

using Storage = PackedPanelMatrix::Storage;
using test::KernelPair;

// Checks the panel-packed matrix against the scalar one by giving both the same weights, inputs
// and starting outputs and comparing the products within a rounding bound. This helper passes a
// weight through floatToHalf and back when storage is half, so the scalar side can hold just what
// the packed side keeps. MatrixPair builds the two matrices from it, and BatchComparison runs one
// batch through both, so the kernels under test must be set on the pair before a comparison is
// constructed. The remaining tests cover element access, cloning, random fills and the option that
// makes the portable back end choose packed classes.
float roundedFor(Storage storage, float value) {
  return storage == Storage::kHalf ? halfToFloat(floatToHalf(value)) : value;
}

// A packed matrix and a scalar one holding the same (rounded) weights.
struct MatrixPair {
  // The packed constructor takes columns before rows while the scalar one takes rows first, so
  // swapping a pair of arguments still compiles.
  MatrixPair(ComputeBackend& backend, int rows, int columns, Storage storage)
      : packed(&backend, columns, rows, storage), scalar(&backend, rows, columns, true) {
    // The seed depends on the shape alone, for example 20 * 31 + 70 = 690 for 20x70, so float and
    // half storage start from the same draws and a failure can be repeated.
    backend.seedRandom(static_cast<std::uint64_t>(rows * 31 + columns));
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        // Rounding happens before either set call. Without it the scalar matrix would keep the
        // full float, and half storage would differ by its own rounding error on top of the
        // summation error.
        const float value = roundedFor(storage, backend.random().uniform() * 2.0f - 1.0f);
        packed.set(r, c, value);
        scalar.set(r, c, value);
      }
  }
  PackedPanelMatrix packed;
  PortableMatrix scalar;
};

std::vector<std::unique_ptr<VectorTensor>> randomVectors(ComputeBackend& backend, int count, int size) {
  std::vector<std::unique_ptr<VectorTensor>> vectors;
  for (int i = 0; i < count; ++i) {
    vectors.push_back(backend.createVector(size, false));
    vectors.back()->fillUniform(-1.0f, 1.0f);
  }
  return vectors;
}

// Both products use float sums of the same terms in different orders.
void expectClose(const VectorTensor& actual, const VectorTensor& expected, int columns) {
  // A size mismatch returns from this helper only, before the loop could read past the shorter
  // vector; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (int i = 0; i < actual.size(); ++i)
    EXPECT_NEAR(actual.get(i), expected.get(i), 4.0 * (columns + 1) * std::ldexp(1.0, -23) * (columns + 1))
        << "element " << i;
}

// One batch through the packed and the scalar matrix, from the same inputs
// and the same starting outputs.
struct BatchComparison {
  // Inputs are drawn before outputs because members initialise in declaration order. The count
  // must be at least one, since expectEqualResults reads the last item.
  BatchComparison(ComputeBackend& backend, int count, const MatrixPair& pair)
      : columns(pair.scalar.columns()),
        inputs(randomVectors(backend, count, pair.scalar.columns())),
        outputs(randomVectors(backend, count, pair.scalar.rows())) {
    for (int i = 0; i < count; ++i) {
      expected.push_back(backend.createVector(pair.scalar.rows(), false));
      // The reference starts from a copy of the random output, so an accumulating batch adds to
      // equal values on both sides.
      outputs[i]->copyTo(*expected.back());
      // The tables hold plain pointers to tensors owned by the vectors above; growing those
      // vectors moves the owners but not the tensors.
      outputTable.push_back(outputs[i].get());
      expectedTable.push_back(expected[i].get());
      inputTable.push_back(inputs[i].get());
    }
    // The parity of count picks the mode: 11 items add to the starting outputs, 12 or 9000 items
    // replace them.
    const int flags = count % 2 == 0 ? WeightMatrix::kOverwrite : 0;
    pair.packed.applyBatch(outputTable.data(), inputTable.data(), count, flags);
    pair.scalar.applyBatch(expectedTable.data(), inputTable.data(), count, flags);
  }
  // Every `step`-th item and the last.
  void expectEqualResults(int step = 1) const {
    for (std::size_t i = 0; i < outputs.size(); i += static_cast<std::size_t>(step))
      expectClose(*outputs[i], *expected[i], columns);
    // A step above one can jump over the end, so the last item is compared separately. With 9000
    // items and step 97 the loop stops at 8924, and this line covers 8999.
    expectClose(*outputs.back(), *expected.back(), columns);
  }

  int columns;
  std::vector<std::unique_ptr<VectorTensor>> inputs, outputs, expected;
  std::vector<VectorTensor*> outputTable, expectedTable;
  std::vector<const VectorTensor*> inputTable;
};

class PackedPanelMatrixTest : public test::KernelPairTest {
 protected:
  PortableBackend backend_;
};

TEST_P(PackedPanelMatrixTest, ProductsEqualTheScalarMatrix) {
  for (const Storage storage : {Storage::kFloat, Storage::kHalf}) {
    // The shapes reach different layouts by the rules PanelLayoutTest checks: 20x70 is two panels
    // in a single 70-column block, 80x130 splits its columns into 64 and 66, and 130 rows leave
    // just two in the last 16-row panel.
    for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{1, 1}, {20, 70}, {80, 130}, {130, 17}}) {
      SCOPED_TRACE(testing::Message() << (storage == Storage::kHalf ? "half " : "float ") << rows << "x" << columns);
      MatrixPair pair(backend_, rows, columns, storage);
      pair.packed.setGemmKernels(kernels());
      auto in = randomVectors(backend_, 1, columns);
      auto fast = randomVectors(backend_, 1, rows);
      auto reference = backend_.createVector(rows, false);
      fast[0]->copyTo(*reference);

      // The output already holds random values, so a product that overwrote instead of adding
      // would miss the reference.
      pair.packed.multiplyAccumulate(*fast[0], *in[0]);
      pair.scalar.multiplyAccumulate(*reference, *in[0]);
      expectClose(*fast[0], *reference, columns);

      // The outputs still hold the accumulated result here, so a product that added instead of
      // overwriting would show.
      pair.packed.multiply(*fast[0], *in[0]);
      pair.scalar.multiply(*reference, *in[0]);
      expectClose(*fast[0], *reference, columns);

      // An odd batch accumulates, an even one overwrites.
      for (const int count : {11, 12}) BatchComparison(backend_, count, pair).expectEqualResults();
    }
  }
}

// Over 8192 items the pointer tables move to the heap; results stay the same.
TEST_P(PackedPanelMatrixTest, LargeBatchesUseTheHeapPath) {
  MatrixPair pair(backend_, 17, 5, Storage::kFloat);
  pair.packed.setGemmKernels(kernels());
  BatchComparison(backend_, 9000, pair).expectEqualResults(97);
}

// The TEST_P bodies above run only through this line, once for each entry of the kernel pair list.
INSTANTIATE_TEST_SUITE_P(Kernels, PackedPanelMatrixTest, MORVANTA_KERNEL_PAIRS, test::kernelPairName);

TEST(PackedPanelMatrix, GetSetRoundTripAndZero) {
  PortableBackend backend;
  for (const Storage storage : {Storage::kFloat, Storage::kHalf}) {
    PackedPanelMatrix matrix(&backend, 70, 20, storage);
    EXPECT_EQ(matrix.rows(), 20);
    EXPECT_EQ(matrix.columns(), 70);
    EXPECT_EQ(matrix.bias(), nullptr);
    // The index r * 70 + c differs for every element, so two elements sharing one slot would be
    // noticed. Values run from -3 to about 10.99 at row 19, column 69.
    for (int c = 0; c < 70; ++c)
      for (int r = 0; r < 20; ++r) matrix.set(r, c, 0.01f * static_cast<float>(r * 70 + c) - 3.0f);
    for (int c = 0; c < 70; ++c)
      for (int r = 0; r < 20; ++r)
        ASSERT_EQ(matrix.get(r, c), roundedFor(storage, 0.01f * static_cast<float>(r * 70 + c) - 3.0f));
    // Half storage rounds with floatToHalf: ties away from zero.
    matrix.set(3, 4, 1.0f + std::ldexp(1.0f, -11));
    // The value lies midway between the neighbouring halves 1 and 1 + 2^-10, so half storage
    // returns the upper one, while float storage returns it unchanged.
    EXPECT_EQ(matrix.get(3, 4),
              storage == Storage::kHalf ? 1.0f + std::ldexp(1.0f, -10) : 1.0f + std::ldexp(1.0f, -11));
    matrix.zero();
    for (int c = 0; c < 70; ++c)
      for (int r = 0; r < 20; ++r) ASSERT_EQ(matrix.get(r, c), 0.0f);
  }
}

TEST(PackedPanelMatrixDeathTest, AccessOutOfRangeEndsTheProcess) {
  PortableBackend backend;
  // Five columns by three rows: row 3 and column 5 are the first indices past each end, and -1 is
  // the first below. EXPECT_DEATH runs its statement in a child process, so the matrix here
  // survives each call.
  PackedPanelMatrix matrix(&backend, 5, 3);
  EXPECT_DEATH(matrix.get(3, 0), "out of range");
  EXPECT_DEATH(matrix.get(0, 5), "out of range");
  EXPECT_DEATH(matrix.set(-1, 0, 1.0f), "out of range");
  EXPECT_DEATH(matrix.set(0, -1, 1.0f), "out of range");
}

TEST(PackedPanelMatrix, ClonesByteForByteOntoPackedBackEnds) {
  PortableBackend source;
  test::NamedBackend portable("qrvt"), generated("asmjit"), other("metal");
  for (const Storage storage : {Storage::kFloat, Storage::kHalf}) {
    PackedPanelMatrix matrix(&source, 130, 37, storage);
    for (int c = 0; c < 130; ++c)
      for (int r = 0; r < 37; ++r) matrix.set(r, c, static_cast<float>(r - c) * 0.125f);
    for (ComputeBackend* target : {static_cast<ComputeBackend*>(&portable), static_cast<ComputeBackend*>(&generated)}) {
      // Full precision is requested even for the half matrix, yet the checks below expect the
      // storage kind to stay as it was: a clone copies the bytes and does not widen them.
      auto copy = matrix.clone(target, VectorTensor::kFullPrecision);
      ASSERT_NE(copy, nullptr) << target->backendName();
      auto* packed = dynamic_cast<PackedPanelMatrix*>(copy.get());
      ASSERT_NE(packed, nullptr);
      EXPECT_EQ(packed->backend(), target);
      EXPECT_EQ(packed->storage(), storage);
      // The targets share one class and differ in the name they were given; the clone counts as
      // portable-owned for just one of them.
      EXPECT_EQ(packed->ownedByPortableBackend(), target == &portable);
      // The sizes must agree before memcmp, which reads that many bytes from both sides.
      ASSERT_EQ(packed->storageBytes(), matrix.storageBytes());
      EXPECT_EQ(std::memcmp(packed->storageData(), matrix.storageData(), matrix.storageBytes()), 0);
    }
    EXPECT_EQ(matrix.clone(&other, 0), nullptr);
  }
}

// Because these fills end the process, MatrixPair has to write its weights through set when it
// runs on a PortableBackend.
TEST(PackedPanelMatrixDeathTest, RandomFillsEndTheProcessOnThePortableBackEnd) {
  PortableBackend backend;
  PackedPanelMatrix matrix(&backend, 4, 4);
  EXPECT_DEATH(matrix.fillUniform(-1.0f, 1.0f), "random fills");
  EXPECT_DEATH(matrix.fillNormal(0.0f, 1.0f), "random fills");
}

// On another owner the fills draw columns outer, rows inner, as the scalar
// matrix walks its storage.
TEST(PackedPanelMatrix, RandomFillsFollowTheScalarOrderElsewhere) {
  test::NamedBackend generated("asmjit");
  PortableBackend reference;
  PackedPanelMatrix matrix(&generated, 9, 21);
  PortableMatrix scalar(&reference, 21, 9, false);
  generated.seedRandom(99);
  reference.seedRandom(99);
  matrix.fillUniform(-2.0f, 3.0f);
  scalar.fillUniform(-2.0f, 3.0f);
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 21; ++r) ASSERT_EQ(matrix.get(r, c), scalar.get(r, c));
  // Neither generator is reseeded, so equality here also needs both uniform fills to have consumed
  // the same number of draws.
  matrix.fillNormal(1.0f, 0.5f);
  scalar.fillNormal(1.0f, 0.5f);
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 21; ++r) ASSERT_EQ(matrix.get(r, c), scalar.get(r, c));
}

TEST(PortableBackendPackedOption, ChoosesThePackedClasses) {
  PortableBackend plain;
  // The same four arguments give the scalar class here and the packed class below, so the back
  // end's option alone decides.
  EXPECT_NE(dynamic_cast<PortableMatrix*>(plain.createMatrix(4, 3, true, true).get()), nullptr);
  EXPECT_EQ(plain.createPackedWeights(nullptr, 1, 1, 1), nullptr);

  PortableBackend packed(PortableBackend::Options{true});
  EXPECT_TRUE(packed.packedWeightsEnabled());
  auto matrix = packed.createMatrix(4, 3, true, true);
  auto* panel = dynamic_cast<PackedPanelMatrix*>(matrix.get());
  ASSERT_NE(panel, nullptr);
  // createMatrix takes rows first, unlike the packed constructor; these two checks would catch the
  // shape being passed on in the wrong order.
  EXPECT_EQ(panel->rows(), 4);
  EXPECT_EQ(panel->columns(), 3);
  EXPECT_EQ(panel->get(3, 2), 0.0f);
  const float weights[2 * 3 * 4] = {};
  EXPECT_NE(packed.createPackedWeights(weights, 2, 3, 4), nullptr);
}

}  // namespace
}  // namespace morvanta
