// HalfMatrix and FloatMatrix: products against a double reference at every
// tier, their storage and padding, the random fills' use of the generator,
// the half rounding, clones and range checks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"
#include "support/MatrixChecks.h"

namespace morvanta {
namespace {

// Builds float and half matrices on a JIT back end and checks them through the shared
// JitDenseMatrix interface. Expected values come from a reference computed in double, from get,
// from the portable back end's vectors or from a second random generator started with the same
// seed. Tests that read raw storage count in stride, not rows, because padding is filled and
// cloned like real elements. Half matrices need F16C, so each test looks for that flag before it
// makes one.
enum class Kind { kFloat, kHalf };

// The matrix draws from this back end in later fills, so the back end must outlive it. Callers
// must check for F16C before they ask for kHalf. Pass zero = false only when all the elements are
// written before they are read.
std::unique_ptr<JitDenseMatrix> make(JitBackend& backend, Kind kind, int rows, int columns, bool zero = true) {
  if (kind == Kind::kHalf) return std::make_unique<HalfMatrix>(&backend, rows, columns, zero);
  return std::make_unique<FloatMatrix>(&backend, rows, columns, zero);
}

class JitDenseMatrices : public test::TierTest {
 protected:
  // A tier without F16C drops the half kind from the loops and still runs the float checks.
  std::vector<Kind> kinds() const {
    if (caps().has(CpuCaps::kF16C)) return {Kind::kFloat, Kind::kHalf};
    return {Kind::kFloat};
  }
};

TEST_P(JitDenseMatrices, ProductsMatchTheReferenceAndLeaveLongerOutputsAlone) {
  // {16, 0} asks for sixteen empty sums. {0, 5} asks for no output at all, so only the nine
  // trailing elements are left to compare.
  const int shapes[][2] = {{1, 1}, {7, 3}, {33, 65}, {113, 64}, {250, 130}, {16, 0}, {0, 5}};
  for (Kind kind : kinds()) {
    for (const auto& shape : shapes) {
      const int rows = shape[0], columns = shape[1];
      auto w = make(backend(), kind, rows, columns);
      const auto values = test::testValues(rows * columns, 5, -1.0f, 1.0f);
      // The test values are laid out column by column: in the 7x3 case, row 2 of column 1 takes
      // values[1 * 7 + 2], which is values[9].
      for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) w->set(r, c, values[static_cast<std::size_t>(c * rows + r)]);
      const auto x = test::testValues(columns, 6, -2.0f, 2.0f);
      const auto y0 = test::testValues(rows + 9, 7, -1.0f, 1.0f);
      for (bool accumulate : {false, true}) {
        auto in = backend().createVector(columns, false), out = backend().createVector(rows + 9, false);
        test::setValues(*in, x);
        // The old values go in for the plain product too, so a multiply that added to its output
        // instead of replacing it would miss the reference.
        test::setValues(*out, y0);
        if (accumulate)
          w->multiplyAccumulate(*out, *in);
        else
          w->multiply(*out, *in);
        // The reference takes its weights from the matrix, not from the values list, so the
        // rounding of weights to half does not count as an error of the product.
        const auto ref = test::denseReference(*w, x, accumulate ? &y0 : nullptr);
        const std::string what = std::string(kind == Kind::kHalf ? "half " : "float ") + std::to_string(rows) + "x" +
                                 std::to_string(columns) + (accumulate ? " accumulate" : "");
        test::expectNearReference(*out, ref, columns, what);
        // The nine elements past the last row must keep their exact bits of y0, so a kernel may
        // not store a whole register over them.
        for (int i = rows; i < rows + 9; ++i) ASSERT_EQ(out->get(i), y0[static_cast<std::size_t>(i)]) << what;
      }
    }
  }
}

TEST_P(JitDenseMatrices, HalfColumnsConvertLikeGet) {
  if (!caps().has(CpuCaps::kF16C)) GTEST_SKIP() << "no half matrices at this tier";
  // The storage can start unset because the normal fill writes all of it. Forty-five rows are five
  // groups of eight and a rest of five, so the conversion has to handle a partial group.
  HalfMatrix w(&backend(), 45, 3, false);
  w.fillNormal(0.0f, 100.0f);
  auto column = backend().createVector(50, true);
  for (int i = 45; i < 50; ++i) column->set(i, 7.0f);
  // The destination is five elements longer than the column, and the 7s placed there must survive.
  w.copyColumnTo(*column, 2);
  for (int r = 0; r < 45; ++r) ASSERT_EQ(column->get(r), w.get(r, 2)) << r;
  for (int i = 45; i < 50; ++i) EXPECT_EQ(column->get(i), 7.0f);
  PortableBackend portable;
  auto other = portable.createVector(45, true);
  // A vector from another back end is accepted as well and must get the same values as get
  // returns.
  w.copyColumnTo(*other, 1);
  for (int r = 0; r < 45; ++r) ASSERT_EQ(other->get(r), w.get(r, 1)) << r;
}

MORVANTA_INSTANTIATE_TIERS(JitDenseMatrices);

TEST(JitDenseMatrix, LinesArePaddedToWholeCacheLines) {
  JitBackend backend;
  // A line is one column. Its length is rounded up to 64 bytes, which is 16 floats, so 17 rows
  // need a stride of 32.
  EXPECT_EQ(FloatMatrix(&backend, 1, 3, true).stride(), 16);
  EXPECT_EQ(FloatMatrix(&backend, 16, 3, true).stride(), 16);
  EXPECT_EQ(FloatMatrix(&backend, 17, 3, true).stride(), 32);
  EXPECT_EQ(FloatMatrix(&backend, 1, 3, true).storageBytes(), 3u * 64u);
  // Returning here, rather than skipping, keeps the float results above as a normal pass.
  if (!backend.options().has(CpuCaps::kF16C)) return;
  EXPECT_EQ(HalfMatrix(&backend, 1, 3, true).stride(), 32);
  EXPECT_EQ(HalfMatrix(&backend, 32, 3, true).stride(), 32);
  EXPECT_EQ(HalfMatrix(&backend, 33, 3, true).stride(), 64);
  // 33 halves take 66 bytes, which round up to 128 for each of the two columns.
  EXPECT_EQ(HalfMatrix(&backend, 33, 2, true).storageBytes(), 2u * 128u);
}

TEST(JitDenseMatrix, FillsWriteThePaddingAndDrawOncePerStoredElement) {
  JitBackend backend;
  std::vector<Kind> kinds = {Kind::kFloat};
  if (backend.options().has(CpuCaps::kF16C)) kinds.push_back(Kind::kHalf);
  for (Kind kind : kinds) {
    backend.seedRandom(12345);
    // The storage starts at zero, so a padding element that the fill missed would read 0 and fail
    // the range check below.
    auto w = make(backend, kind, 3, 2, true);
    // Two columns of stride elements: 32 for float and 64 for half, though the matrix has only six
    // real elements.
    const int stored = w->stride() * 2;
    w->fillUniform(1.0f, 2.0f);
    ParkMillerRandom expected(12345);
    // Stepping a second generator from the same seed once for each stored element gives the state
    // the fill must leave. One draw more or less would shift all later random numbers.
    for (int i = 0; i < stored; ++i) expected.next();
    EXPECT_EQ(backend.random().state(), expected.state());
    // Every stored element, padding included, holds a value from [1, 2].
    for (int i = 0; i < stored; ++i) {
      // Padding has to be read from raw storage, because get ends the process for a row index past
      // the last row.
      const float v = kind == Kind::kHalf ? halfToFloat(static_cast<const std::uint16_t*>(w->storage())[i])
                                          : static_cast<const float*>(w->storage())[i];
      // The upper bound is inclusive because rounding can reach it: halves just below 2 are 2^-10
      // apart, so a draw above 2 - 2^-11 is stored as 2.0.
      ASSERT_TRUE(v >= 1.0f && v <= 2.0f) << "stored element " << i << " = " << v;
    }

    // The normal fill draws in pairs (with rejected pairs) and drops a spare.
    backend.seedRandom(777);
    w->fillNormal(0.0f, 1.0f);
    ParkMillerRandom reference(777);
    for (int i = 0; i < stored; ++i) reference.normal();
    EXPECT_EQ(backend.random().state(), reference.state());
    EXPECT_NE(static_cast<const std::uint8_t*>(w->storage())[w->storageBytes() - 1], 0);

    // Nothing stored: the generator does not move.
    auto empty = make(backend, kind, 0, 4);
    auto none = make(backend, kind, 5, 0);
    const auto before = backend.random().state();
    empty->fillUniform(0.0f, 1.0f);
    none->fillNormal(0.0f, 1.0f);
    EXPECT_EQ(backend.random().state(), before);
  }
}

TEST(JitDenseMatrix, HalfStorageRoundsAtTheEdgesOfTheHalfRange) {
  JitBackend backend;
  if (!backend.options().has(CpuCaps::kF16C)) GTEST_SKIP() << "no F16C";
  HalfMatrix w(&backend, 8, 1, true);
  const float inf = std::numeric_limits<float>::infinity();
  // Halves near the top are 32 apart, so 65520 lies midway between 65504 and the next step, 65536,
  // which is out of range; 65519 still rounds down. At the bottom, 2^-25 is midway between 0 and
  // 2^-24 and goes up, where rounding ties to even would give 0. The inputs just under 2^-25
  // become zero and keep their sign.
  const struct {
    float in, out;
  } cases[] = {
      {65504.0f, 65504.0f}, {65519.0f, 65504.0f},
      {65520.0f, inf},  // ties away from zero: one unit up is past the largest half
      {-65520.0f, -inf},    {1e6f, inf},
      {0x1p-25f, 0x1p-24f},  // the smallest subnormal
      {0x1.fep-26f, 0.0f},  {-0x1.fep-26f, -0.0f},
  };
  for (const auto& c : cases) {
    w.set(3, 0, c.in);
    const float got = w.get(3, 0);
    EXPECT_EQ(got, c.out) << c.in;
    // 0.0f == -0.0f is true, so the comparison above cannot see a lost sign on a zero.
    EXPECT_EQ(std::signbit(got), std::signbit(c.out)) << c.in;
  }
}

TEST(JitDenseMatrix, ClonesCopyBytesOnTheSameBackEndAndElementsElsewhere) {
  // The second JIT back end has the same type but is another object, so it shows what a clone does
  // when only the target's identity differs.
  JitBackend backend, sameName;
  PortableBackend portable;
  std::vector<Kind> kinds = {Kind::kFloat};
  if (backend.options().has(CpuCaps::kF16C)) kinds.push_back(Kind::kHalf);
  for (Kind kind : kinds) {
    auto w = make(backend, kind, 21, 5);
    w->fillNormal(0.0f, 1.0f);
    auto same = w->clone(&backend, 0);
    auto* copy = dynamic_cast<JitDenseMatrix*>(same.get());
    ASSERT_NE(copy, nullptr);
    // typeid of the dereferenced objects gives their dynamic types, so a half matrix has to stay
    // half in a clone on its own back end.
    EXPECT_EQ(typeid(*copy), typeid(*w));
    EXPECT_NE(copy->storage(), w->storage());
    // The byte comparison covers the padding too: 21 rows are stored with a stride of 32.
    EXPECT_EQ(std::memcmp(copy->storage(), w->storage(), w->storageBytes()), 0);
    for (ComputeBackend* target : {static_cast<ComputeBackend*>(&sameName), static_cast<ComputeBackend*>(&portable)}) {
      auto elsewhere = w->clone(target, VectorTensor::kFullPrecision);
      auto* dense = dynamic_cast<DenseMatrix*>(elsewhere.get());
      ASSERT_NE(dense, nullptr) << target->backendName();
      EXPECT_EQ(dense->backend(), target);
      // Exact equality holds for half sources as well, since each half value has an exact float
      // form.
      for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 21; ++r) ASSERT_EQ(dense->get(r, c), w->get(r, c));
    }
  }
}

TEST(JitDenseMatrixDeathTest, OutOfRangeAccessAndForeignVectorsEndTheProcess) {
  // In this style the child process runs the test binary again up to the death statement, instead
  // of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  JitBackend backend;
  PortableBackend portable;
  std::vector<Kind> kinds = {Kind::kFloat};
  if (backend.options().has(CpuCaps::kF16C)) kinds.push_back(Kind::kHalf);
  for (Kind kind : kinds) {
    auto w = make(backend, kind, 4, 3);
    // With 4 rows and 3 columns, row 4 and column 3 are the first indexes past the end. The
    // negative ones below test the other side.
    EXPECT_DEATH(w->get(4, 0), "matrix index out of range");
    EXPECT_DEATH(w->get(0, 3), "matrix index out of range");
    EXPECT_DEATH(w->set(-1, 0, 1.0f), "matrix index out of range");
    EXPECT_DEATH(w->set(0, -1, 1.0f), "matrix index out of range");
    auto in = backend.createVector(3, true), out = backend.createVector(4, true);
    auto shortOut = backend.createVector(3, true), foreign = portable.createVector(4, true);
    EXPECT_DEATH(w->multiply(*shortOut, *in), "matrix output is too short");
    // This vector has the full four elements, so only its back end can be the reason for the
    // refusal.
    EXPECT_DEATH(w->multiply(*foreign, *in), "matrix output must be a JIT vector");
    // Four elements are enough both for the three inputs and for the four outputs, so what fails
    // is the use of one vector for both.
    EXPECT_DEATH(w->multiply(*out, *out), "distinct input and output");
  }
}

}  // namespace
}  // namespace morvanta
