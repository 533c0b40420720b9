// PaddedWeightMatrix at every tier: products exactly as the scalar
// fixed-point model computes them, the storage and scale padding, input
// saturation, overwrite versus accumulate, the extra matrix, clones and the
// checks on the vectors it is given.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"
#include "support/FixedPointModel.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"

namespace morvanta {
namespace {

// Codes of `bits` bits for outputs x inputs, input by input.
std::vector<std::int16_t> makeCodes(int outputs, int inputs, int bits, std::uint32_t salt) {
  const auto v = test::testValues(outputs * inputs, salt, -1.0f, 1.0f);
  std::vector<std::int16_t> codes(v.size());
  // The range is symmetric: -1.0 becomes -32767 or -127, so the most negative code does not occur
  // here.
  const float range = bits == 16 ? 32767.0f : 127.0f;
  for (std::size_t i = 0; i < v.size(); ++i) codes[i] = static_cast<std::int16_t>(std::lround(v[i] * range));
  return codes;
}

// The codes in the layout the factories take (1 or 2 bytes each).
std::vector<std::uint8_t> packed(const std::vector<std::int16_t>& codes, int bits) {
  std::vector<std::uint8_t> bytes(codes.size() * static_cast<std::size_t>(bits / 8));
  if (bits == 16) {
    // Copying the bytes keeps the machine's own byte order, as a 16-bit load expects.
    std::memcpy(bytes.data(), codes.data(), bytes.size());
  } else {
    // Going through int8_t keeps the two's complement form: code -1 becomes byte 0xFF.
    for (std::size_t i = 0; i < codes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(codes[i]));
  }
  return bytes;
}

class PaddedWeightMatrices : public test::TierTest {};

TEST_P(PaddedWeightMatrices, ProductsFollowTheFixedPointModel) {
  for (int bits : {16, 8}) {
    for (int e : {-3, 0, 3}) {
      for (int outputs : {1, 33, 64, 250}) {
        for (int inputs : {1, 17, 64, 65, 200}) {
          const auto codes =
              packed(makeCodes(outputs, inputs, bits, static_cast<std::uint32_t>(outputs + inputs)), bits);
          const auto scales = test::testValues(outputs, 3, 0.5f, 2.0f);
          PaddedWeightMatrix w(&backend(), outputs, inputs, {bits, e}, scales, codes.data(), nullptr);
          // The exponent multiplies an input by 2^e before it is rounded to an integer. Inputs up
          // to 40 thus reach at most 320 for e = 3 and 5 for e = -3, far from saturation, which
          // the next test covers.
          const auto x = test::testValues(inputs, 4, -40.0f, 40.0f);
          const auto model = test::quantizedDenseModel(codes.data(), bits, e, scales, outputs, x);
          // The output vector is five elements longer than the matrix has outputs, so a write past
          // the last output, for instance from a full padded register, shows up as a changed tail.
          const auto y0 = test::testValues(outputs + 5, 5, -1.0f, 1.0f);
          auto in = backend().createVector(inputs, false), out = backend().createVector(outputs + 5, false);
          test::setValues(*in, x);
          test::setValues(*out, y0);
          w.multiply(*out, *in);
          // Overwriting has to equal the model exactly. The accumulating call below gets a
          // tolerance because adding the old value brings in a further rounding.
          for (int j = 0; j < outputs; ++j)
            ASSERT_EQ(out->get(j), model[static_cast<std::size_t>(j)])
                << bits << "-bit e=" << e << " " << outputs << "x" << inputs << " output " << j;
          for (int j = outputs; j < outputs + 5; ++j) ASSERT_EQ(out->get(j), y0[static_cast<std::size_t>(j)]);
          // The first product replaced the outputs, so the starting values are restored before
          // accumulating onto them.
          test::setValues(*out, y0);
          w.multiplyAccumulate(*out, *in);
          for (int j = 0; j < outputs; ++j) {
            // Fused or not: within one rounding of the two terms.
            const float old = y0[static_cast<std::size_t>(j)], product = model[static_cast<std::size_t>(j)];
            // For an old value of 0.5 and a product of 1.5 the bound is 2^-23 * 2, about 2.4e-7.
            ASSERT_NEAR(out->get(j), old + product, 0x1p-23f * (std::fabs(old) + std::fabs(product)))
                << "accumulate output " << j;
          }
        }
      }
    }
  }
}

TEST_P(PaddedWeightMatrices, InputsSaturateAfterTheirExponent) {
  // Scale 1.0 with exponent 3 is stored as 0.125; 5000 x 8 saturates to 32767.
  const std::int16_t code = 32767;
  PaddedWeightMatrix w(&backend(), 1, 1, {16, 3}, {1.0f}, &code, nullptr);
  EXPECT_EQ(w.storedScales()[0], 0.125f);
  auto in = backend().createVector(1, false), out = backend().createVector(1, false);
  in->set(0, 5000.0f);
  w.multiply(*out, *in);
  // The input counts as 32767 instead of 40000. 32767 * 32767 / 32768 is 32766, and times 0.125
  // that gives 4095.75, well below the 5000 that an unsaturated input would come close to.
  EXPECT_EQ(out->get(0), test::q15Multiply(32767, 32767) * 0.125f);
}

TEST_P(PaddedWeightMatrices, TheExtraMatrixIsAddedOnlyByApplyBatch) {
  PortableBackend unused;
  const int outputs = 12, inputs = 9;
  const auto codes = packed(makeCodes(outputs, inputs, 16, 8), 16);
  const std::vector<float> scales(outputs, 1.0f);
  // The extra matrix: one 4 x 3 block holding 1.0 at output 5, input 4.
  BlockSparsePattern pattern{3, 3, 4, 3, {1}, {0, 0, 1, 1}};
  // The row starts {0, 0, 1, 1} give the one block to block row 1, which is outputs 4 to 7, and
  // the column list {1} places it over inputs 3 to 5. Its values are stored four outputs per
  // input, so index 5 means input 3 + 1 and output 4 + 1.
  std::vector<float> block(12, 0.0f);
  block[1 * 4 + 1] = 1.0f;  // run l = 1 (input 4), output k = 1 (output 5)
  auto extra = backend().createBlockSparseMatrix(pattern, block.data());
  // This has to be checked before the move below, which leaves `extra` empty.
  ASSERT_NE(extra, nullptr);
  PaddedWeightMatrix w(&backend(), outputs, inputs, {16, 0}, scales, codes.data(), std::move(extra));
  ASSERT_NE(w.bias(), nullptr);
  auto in = backend().createVector(inputs, false), plain = backend().createVector(outputs, true);
  auto batched = backend().createVector(outputs, true);
  test::setValues(*in, test::testValues(inputs, 2, -1.0f, 1.0f));
  // The plain product leaves out the extra matrix and so serves as the baseline for the batch
  // call.
  w.multiply(*plain, *in);
  VectorTensor* outs[] = {batched.get()};
  const VectorTensor* ins[] = {in.get()};
  w.applyBatch(outs, ins, 1, WeightMatrix::kOverwrite);
  for (int j = 0; j < outputs; ++j) {
    const float extraTerm = j == 5 ? in->get(4) : 0.0f;
    // Exact equality works because the extra weight is 1.0: its term is the input itself, and the
    // other outputs gain nothing.
    EXPECT_EQ(batched->get(j), plain->get(j) + extraTerm) << j;
  }
}

MORVANTA_INSTANTIATE_TIERS(PaddedWeightMatrices);

TEST(PaddedWeightMatrix, RowsAndScalesArePaddedToWholeLines) {
  JitBackend backend;
  const auto wide = packed(makeCodes(33, 2, 16, 1), 16);
  const std::vector<float> scales(33, 2.0f);
  PaddedWeightMatrix w(&backend, 33, 2, {16, 0}, scales, wide.data(), nullptr);
  // 33 codes of 2 bytes take 66 bytes, which round up to two 64-byte lines, or 64 codes. The 8-bit
  // matrix further down has 64 codes of 1 byte, exactly one line, so its stride equals its output
  // count.
  EXPECT_EQ(w.stride(), 64);
  ASSERT_EQ(w.storedScaleCount(), 64);
  // Padding scales are 1.0 while padding codes are 0.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(w.storedScales()[i], i < 33 ? 2.0f : 1.0f) << i;
  const auto* stored = static_cast<const std::int16_t*>(w.codes());
  for (int r = 0; r < 2; ++r)
    for (int j = 33; j < 64; ++j) ASSERT_EQ(stored[r * 64 + j], 0);
  // Reading the codes back drops the padding and must return exactly what the constructor was
  // given.
  EXPECT_EQ(w.packedCodes(), wide);

  const auto bytes = packed(makeCodes(64, 3, 8, 2), 8);
  PaddedWeightMatrix narrow(&backend, 64, 3, {8, 0}, std::vector<float>(64, 1.0f), bytes.data(), nullptr);
  EXPECT_EQ(narrow.stride(), 64);
  EXPECT_EQ(std::memcmp(narrow.codes(), bytes.data(), bytes.size()), 0) << "no padding needed";
}

TEST(PaddedWeightMatrix, ClonesCopyOnTheSameBackEndRebuildOnTheSameNameAndRefuseOthers) {
  JitBackend backend, sameName;
  PortableBackend portable;
  const int outputs = 20, inputs = 7;
  const auto codes = packed(makeCodes(outputs, inputs, 8, 3), 8);
  const auto scales = test::testValues(outputs, 4, 0.5f, 1.5f);
  // The extra matrix has a single 4 x 1 block in block row 0 and block column 6, so outputs 0 to 3
  // gain 1, 2, 3 and 4 times input 6.
  BlockSparsePattern pattern{5, 7, 4, 1, {6}, {0, 1, 1, 1, 1, 1}};
  const std::vector<float> block = {1, 2, 3, 4};
  PaddedWeightMatrix w(&backend, outputs, inputs, {8, -2}, scales, codes.data(),
                       backend.createBlockSparseMatrix(pattern, block.data()));
  const auto x = test::testValues(inputs, 5, -1.0f, 1.0f);
  // Copy and original run on vectors from their own back ends, since a matrix refuses vectors from
  // another one. Both go through applyBatch so that a lost or damaged extra matrix would change
  // the result.
  auto expectSameProducts = [&](WeightMatrix& copy, ComputeBackend& on) {
    auto in = on.createVector(inputs, false), a = on.createVector(outputs, true),
         b = backend.createVector(outputs, true);
    auto ownIn = backend.createVector(inputs, false);
    test::setValues(*in, x);
    test::setValues(*ownIn, x);
    VectorTensor* outs[] = {a.get()};
    const VectorTensor* ins[] = {in.get()};
    copy.applyBatch(outs, ins, 1, WeightMatrix::kOverwrite);
    VectorTensor* ownOuts[] = {b.get()};
    const VectorTensor* ownIns[] = {ownIn.get()};
    w.applyBatch(ownOuts, ownIns, 1, WeightMatrix::kOverwrite);
    for (int j = 0; j < outputs; ++j) ASSERT_EQ(a->get(j), b->get(j)) << j;
  };
  auto same = w.clone(&backend, 2);
  ASSERT_NE(dynamic_cast<PaddedWeightMatrix*>(same.get()), nullptr);
  ASSERT_NE(same->bias(), nullptr);
  // The clone must own a separate extra matrix; sharing the pointer would tie its lifetime to the
  // original.
  EXPECT_NE(same->bias(), w.bias());
  expectSameProducts(*same, backend);
  auto rebuilt = w.clone(&sameName, 2);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->backend(), &sameName);
  ASSERT_NE(rebuilt->bias(), nullptr);
  EXPECT_EQ(rebuilt->bias()->backend(), &sameName);
  expectSameProducts(*rebuilt, sameName);
  // An unsuitable back end is reported by a null result, so callers have to check for it.
  EXPECT_EQ(w.clone(&portable, 2), nullptr);
}

TEST(PaddedWeightMatrixDeathTest, VectorsMustBeJitVectorsOfTheSameBackEnd) {
  // This style runs the test program anew for each death check instead of continuing in a plain
  // fork, which is unreliable once a process has several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  JitBackend backend, other;
  PortableBackend portable;
  const std::int16_t codes[4] = {1, 2, 3, 4};
  PaddedWeightMatrix w(&backend, 2, 2, {16, 0}, {1.0f, 1.0f}, codes, nullptr);
  auto in = backend.createVector(2, true), out = backend.createVector(2, true);
  auto foreign = portable.createVector(2, true), elsewhere = other.createVector(2, true);
  // Each call breaks one rule and keeps the others, so the expected message can come from one
  // check only. The text is matched against the error output and must change together with the
  // messages in the class. The 2 x 2 shape lets the last call pass one vector as both input and
  // output without a size mismatch.
  EXPECT_DEATH(w.multiply(*foreign, *in), "quantized matrix output must be a JIT vector");
  EXPECT_DEATH(w.multiply(*out, *elsewhere), "quantized matrix input must come from the same back end");
  EXPECT_DEATH(w.multiply(*out, *out), "distinct input and output");
}

}  // namespace
}  // namespace morvanta
