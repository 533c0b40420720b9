// QuantizedBlockSparseMatrix at every tier against the scalar fixed-point
// model, the float fallback (with its extra matrix) against the fast class,
// one generation of the product routine, and clones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/QuantizedBlockSparseMatrix.h"
#include "support/FixedPointModel.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"
#include "support/SparsePatterns.h"

namespace morvanta {
namespace {

// The sparse case's weights as codes of `bits` bits (1 or 2 bytes each).
std::vector<std::uint8_t> codesOf(const test::SparseCase& c, int bits) {
  // The result has one code per stored block value and none for absent blocks, in the order of
  // c.blocks.
  std::vector<std::uint8_t> bytes(c.blocks.size() * static_cast<std::size_t>(bits / 8));
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    if (bits == 16) {
      // The factors 32767 and 127 presume block values from -1 to 1; a larger one would not fit
      // its code.
      const auto code = static_cast<std::int16_t>(std::lround(c.blocks[i] * 32767.0f));
      std::memcpy(bytes.data() + 2 * i, &code, 2);
    } else {
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(c.blocks[i] * 127.0f)));
    }
  }
  return bytes;
}

// A batch of one. The tests whose matrices carry an extra matrix compare results through this
// path.
void multiplyBatch(const WeightMatrix& w, VectorTensor& out, const VectorTensor& in) {
  VectorTensor* outs[] = {&out};
  const VectorTensor* ins[] = {&in};
  w.applyBatch(outs, ins, 1, WeightMatrix::kOverwrite);
}

class QuantizedBlockSparse : public test::TierTest {};

TEST_P(QuantizedBlockSparse, ProductsFollowTheFixedPointModel) {
  // Entries are outputs by inputs per block. They include single elements, tall one-input blocks
  // and a height of 5 that is no power of two. With 6 or 70 block rows the outputs range from 6 to
  // 70 * 24 = 1680.
  const int shapes[][2] = {{1, 1}, {4, 4}, {8, 1}, {16, 1}, {5, 3}, {24, 2}};
  for (int bits : {16, 8}) {
    for (const auto& shape : shapes) {
      for (int gridRows : {6, 70}) {
        const auto c = test::randomSparseCase(gridRows, 8, shape[0], shape[1], 30,
                                              static_cast<std::uint32_t>(bits + gridRows + shape[0] * 3));
        const auto codes = codesOf(c, bits);
        const int rows = c.pattern.rows(), columns = c.pattern.columns();
        const auto scales = test::testValues(rows, 2, 0.5f, 2.0f);
        // Inputs up to 30 become integers of at most 120 for e = 2 and 15 for e = -1, so none of
        // them saturates.
        const int e = bits == 16 ? 2 : -1;
        QuantizedBlockSparseMatrix w(&backend(), {bits, e}, c.pattern, scales, codes.data(), nullptr);
        const auto x = test::testValues(columns, 3, -30.0f, 30.0f);
        const auto model = test::quantizedBlockSparseModel(codes.data(), bits, e, scales, c.pattern, x);
        auto in = backend().createVector(columns, false), out = backend().createVector(rows + 2, false);
        test::setValues(*in, x);
        // Two marked elements after the last output reveal a product that writes too far.
        out->set(rows, 5.0f);
        out->set(rows + 1, 6.0f);
        w.multiply(*out, *in);
        for (int r = 0; r < rows; ++r)
          ASSERT_EQ(out->get(r), model[static_cast<std::size_t>(r)])
              << bits << "-bit " << shape[0] << "x" << shape[1] << " of " << gridRows << " block rows, output " << r;
        EXPECT_EQ(out->get(rows), 5.0f);
        EXPECT_EQ(out->get(rows + 1), 6.0f);
        // The outputs still hold the first product, so accumulating the same one must double it.
        w.multiplyAccumulate(*out, *in);
        for (int r = 0; r < rows; ++r) {
          const float m = model[static_cast<std::size_t>(r)];
          // The bound is one float epsilon of the doubled value: for m = 1.5 the result is 3.0,
          // give or take 3.6e-7. Where m is 0 the bound is 0 and the output must be exactly zero.
          ASSERT_NEAR(out->get(r), 2.0f * m, 0x1p-22f * std::fabs(m)) << "accumulate output " << r;
        }
      }
    }
  }
}

TEST_P(QuantizedBlockSparse, TheFloatFallbackAgreesWithTheFastClassExtraMatrixIncluded) {
  CpuCaps noIntegers = caps();
  // Turning off this one feature is enough for the factory to return the float class, as the casts
  // below confirm. The change is made on a copy, so the tier's own back end keeps its features.
  noIntegers.set(CpuCaps::kSSSE3, false);
  JitBackend fallbackBackend(noIntegers);
  for (int bits : {16, 8}) {
    const auto c = test::randomSparseCase(10, 6, 4, 2, 40, static_cast<std::uint32_t>(bits));
    const auto codes = codesOf(c, bits);
    const int rows = c.pattern.rows(), columns = c.pattern.columns();
    const auto scales = test::testValues(rows, 5, 0.5f, 2.0f);
    // An extra matrix with blocks where the quantized matrix has none, too.
    const auto extraCase = test::randomSparseCase(10, 6, 4, 2, 60, 99);
    // Inputs up to 1 become integers of at most 256, which spends little of the 16-bit range and
    // makes the rounding coarse; the bound at the end allows for it.
    const int e = 8;
    auto fast = backend().createQuantizedBlockSparseMatrix(
        {bits, e}, c.pattern, scales, codes.data(),
        backend().createBlockSparseMatrix(extraCase.pattern, extraCase.blocks.data()));
    auto fallback = fallbackBackend.createQuantizedBlockSparseMatrix(
        {bits, e}, c.pattern, scales, codes.data(),
        fallbackBackend.createBlockSparseMatrix(extraCase.pattern, extraCase.blocks.data()));
    ASSERT_NE(dynamic_cast<QuantizedBlockSparseMatrix*>(fast.get()), nullptr);
    // The cast shows that the fallback is an ordinary float block matrix. Without it the
    // comparison could pass with two matrices of the same class.
    auto* expanded = dynamic_cast<JitBlockSparseMatrix*>(fallback.get());
    ASSERT_NE(expanded, nullptr);
    ASSERT_NE(fallback->bias(), nullptr) << "the fallback keeps the extra matrix";
    EXPECT_TRUE(dynamic_cast<QuantizedBlockSparseMatrix*>(fast.get())->entries().empty());

    const auto x = test::testValues(columns, 6, -1.0f, 1.0f);
    auto in = backend().createVector(columns, false), a = backend().createVector(rows, false);
    // The fallback gets vectors from its own back end, filled with the same values.
    auto fin = fallbackBackend.createVector(columns, false), b = fallbackBackend.createVector(rows, false);
    test::setValues(*in, x);
    test::setValues(*fin, x);
    multiplyBatch(*fast, *a, *in);
    multiplyBatch(*fallback, *b, *fin);
    // Fixed point rounds each input to 2^-8 and each product to one unit of
    // 2^-15 x scale x 2^8; half storage rounds each weight by 2^-11.
    for (int r = 0; r < rows; ++r) {
      const double s = scales[static_cast<std::size_t>(r)];
      // With 12 inputs and a scale of 1.0 the fixed-point part is 26 * 2^-7, about 0.203, and the
      // half-float part 24 * 2^-11, about 0.012. The sum is near 0.215, nearly all of it from the
      // fixed-point steps.
      const double bound = (2.0 * columns + 2.0) * s * 0x1p-15 * 256.0 + columns * 2.0 * s * 0x1p-11 + 1e-6;
      ASSERT_NEAR(a->get(r), b->get(r), bound) << bits << "-bit output " << r;
    }
  }
}

MORVANTA_INSTANTIATE_TIERS(QuantizedBlockSparse);

TEST(QuantizedBlockSparseMatrix, MultiplyThenAccumulateGeneratesTheProductOnce) {
  JitBackend backend;
  const auto c = test::randomSparseCase(5, 5, 8, 1, 50, 2);
  const auto codes = codesOf(c, 16);
  QuantizedBlockSparseMatrix w(&backend, {16, 0}, c.pattern, std::vector<float>(40, 1.0f), codes.data(), nullptr);
  auto in = backend.createVector(5, false), out = backend.createVector(40, false);
  in->fillUniform(-1.0f, 1.0f);
  JitKernelCache& cache = backend.kernelCache();
  // The count starts after the matrix and vectors exist, so that only routines generated by the
  // products are measured.
  const auto start = cache.kernelsGenerated();
  w.multiply(*out, *in);
  EXPECT_EQ(cache.kernelsGenerated() - start, 3) << "input conversion, product, output scaling";
  // Overwriting and accumulating share the input conversion and the product; the choice between
  // them lies in the last stage, which scales the integer sums into the output. That is why this
  // call adds one routine and not three.
  w.multiplyAccumulate(*out, *in);
  EXPECT_EQ(cache.kernelsGenerated() - start, 4) << "only the accumulating scaling is new";
  // Repeating both calls must find all four routines ready, so the count stays the same.
  w.multiply(*out, *in);
  w.multiplyAccumulate(*out, *in);
  EXPECT_EQ(cache.kernelsGenerated() - start, 4);
}

TEST(QuantizedBlockSparseMatrix, ClonesCopyRebuildOrRefuseByBackEndName) {
  JitBackend backend, sameName;
  PortableBackend portable;
  const auto c = test::randomSparseCase(6, 4, 5, 3, 50, 8);
  const auto codes = codesOf(c, 8);
  const auto scales = test::testValues(30, 1, 0.5f, 1.5f);
  const auto extraCase = test::randomSparseCase(6, 4, 5, 3, 20, 9);
  QuantizedBlockSparseMatrix w(&backend, {8, 3}, c.pattern, scales, codes.data(),
                               backend.createBlockSparseMatrix(extraCase.pattern, extraCase.blocks.data()));
  // The codes must come back byte for byte as the constructor received them, whatever form the
  // matrix keeps them in.
  EXPECT_EQ(w.unpaddedCodes(), codes);
  const auto x = test::testValues(12, 2, -2.0f, 2.0f);
  // Vectors are made on the back end of the matrix under test. The sizes follow from the pattern:
  // 4 block columns of 3 give 12 inputs and 6 block rows of 5 give 30 outputs. The result is
  // returned as plain values, so runs on different back ends can be compared directly.
  auto run = [&](const WeightMatrix& m, ComputeBackend& on) {
    auto in = on.createVector(12, false), out = on.createVector(30, false);
    test::setValues(*in, x);
    multiplyBatch(m, *out, *in);
    return out->toVector();
  };
  const auto original = run(w, backend);
  auto same = w.clone(&backend, 2);
  ASSERT_NE(dynamic_cast<QuantizedBlockSparseMatrix*>(same.get()), nullptr);
  EXPECT_NE(same->bias(), w.bias());
  // Equality is exact: a clone holds the same codes and scales, so no rounding difference is
  // accepted.
  EXPECT_EQ(run(*same, backend), original);
  auto rebuilt = w.clone(&sameName, 2);
  ASSERT_NE(dynamic_cast<QuantizedBlockSparseMatrix*>(rebuilt.get()), nullptr);
  // The extra matrix has to move to the new back end along with the codes, because the rebuilt
  // matrix applies it to vectors from there.
  EXPECT_EQ(rebuilt->bias()->backend(), &sameName);
  EXPECT_EQ(run(*rebuilt, sameName), original);
  EXPECT_EQ(w.clone(&portable, 2), nullptr);
}

}  // namespace
}  // namespace morvanta
