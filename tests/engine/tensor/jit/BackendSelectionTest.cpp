// Which tensor class the JIT back end builds for each capability record,
// and the float expansion it falls back on for integer weights.

#include <gtest/gtest.h>

#include <cstdint>
#include <typeindex>
#include <vector>

#include "engine/tensor/cpu/PackedPanelMatrix.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/cpu/PackedWeightTensor.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"
#include "engine/tensor/jit/QuantizedBlockSparseMatrix.h"

namespace morvanta {
namespace {

// Builds JIT back ends from hand-made capability records and checks which class each factory call
// returns. This helper sets just the flags it is given, so a record can describe combinations that
// no real processor need have. Dense, packed and block-sparse requests are tested by result type;
// quantized requests are also checked for the float weights they expand to when the integer path
// is not available. Malformed arguments must give null, and a back end without any flag must
// compute the same products as the portable one.
CpuCaps record(std::initializer_list<CpuCaps::Flag> flags) {
  CpuCaps caps;
  for (CpuCaps::Flag f : flags) caps.set(f, true);
  return caps;
}

using F = CpuCaps::Flag;
const CpuCaps kEverything = record({F::kF16C, F::kSSSE3, F::kAVX, F::kAVX2, F::kFMA, F::kSSE41, F::kAvxAndFma});
// Despite its name this record also carries F16C, SSSE3 and SSE4.1; what it lacks against the full
// one is AVX2, FMA and the combined flag.
const CpuCaps kAvxOnly = record({F::kF16C, F::kSSSE3, F::kAVX, F::kSSE41});
const CpuCaps kNoF16c = record({F::kSSSE3, F::kAVX, F::kSSE41});
// The combined AVX and FMA flag is set while AVX itself is clear, which shows that the packed
// classes need both.
const CpuCaps kNoAvxButF16cAndPacked = record({F::kF16C, F::kSSSE3, F::kSSE41, F::kAvxAndFma});
const CpuCaps kSsse3Only = record({F::kSSSE3});
// SSE4.1 is present without SSSE3, so the 8-bit case built on this record fails on SSSE3 alone.
const CpuCaps kNoSsse3 = record({F::kF16C, F::kAVX, F::kSSE41});

TEST(BackendSelection, DenseMatricesFollowTheOptionFlags) {
  const struct {
    const char* what;
    CpuCaps caps;
    bool halfAllowed;
    // A type_info object cannot be copied into a table, so its type_index wrapper is stored.
    std::type_index expected;
  } cases[] = {
      {"AVX and FMA: packed panels", kEverything, true, typeid(PackedPanelMatrix)},
      {"AVX and FMA, full precision asked: packed panels", kEverything, false, typeid(PackedPanelMatrix)},
      {"F16C without FMA, halves allowed", kAvxOnly, true, typeid(HalfMatrix)},
      {"F16C without FMA, full precision asked", kAvxOnly, false, typeid(FloatMatrix)},
      {"no F16C", kNoF16c, true, typeid(FloatMatrix)},
      {"AVX clear, even with F16C and the packed flag", kNoAvxButF16cAndPacked, true, typeid(FloatMatrix)},
  };
  for (const auto& c : cases) {
    JitBackend backend(c.caps);
    auto m = backend.createMatrix(5, 3, true, c.halfAllowed);
    // This must stop the test on null, because typeid of a dereferenced null pointer throws. On a
    // real object typeid gives the exact dynamic class, where dynamic_cast would accept a derived
    // one too.
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(std::type_index(typeid(*m)), c.expected) << c.what;
    EXPECT_EQ(m->backend(), &backend);
    EXPECT_EQ(m->get(4, 2), 0.0f) << c.what;
  }
}

TEST(BackendSelection, PackedWeightsOnlyWithTheirFlag) {
  const std::vector<float> taps(2 * 3 * 4, 0.5f);
  // The two refusals have different causes: one record lacks the combined flag, the other has it
  // but lacks AVX.
  JitBackend packed(kEverything), plain(kAvxOnly), noAvx(kNoAvxButF16cAndPacked);
  auto weights = packed.createPackedWeights(taps.data(), 2, 3, 4);
  EXPECT_NE(dynamic_cast<PackedWeightTensor*>(weights.get()), nullptr);
  EXPECT_EQ(plain.createPackedWeights(taps.data(), 2, 3, 4), nullptr);
  EXPECT_EQ(noAvx.createPackedWeights(taps.data(), 2, 3, 4), nullptr);
}

TEST(BackendSelection, BlockSparseMatricesAreHalvesOnlyWithF16cAndBlocksLargerThanOne) {
  // Both patterns have two block rows and two block columns. Row pointers 0, 1, 1 give the first
  // block row one block, at block column 1, and leave the second empty. The blocks hold 4x2 = 8
  // values in one pattern and a single value in the other.
  const BlockSparsePattern blocks{2, 2, 4, 2, {1}, {0, 1, 1}}, singles{2, 2, 1, 1, {1}, {0, 1, 1}};
  const std::vector<float> values(8, 0.25f);
  JitBackend withHalves(kAvxOnly), withoutHalves(kNoF16c);
  EXPECT_NE(dynamic_cast<HalfBlockSparseMatrix*>(withHalves.createBlockSparseMatrix(blocks, values.data()).get()),
            nullptr);
  // Same back end as above, so only the 1x1 block size turns the result from halves to floats.
  EXPECT_NE(dynamic_cast<FloatBlockSparseMatrix*>(withHalves.createBlockSparseMatrix(singles, values.data()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<FloatBlockSparseMatrix*>(withoutHalves.createBlockSparseMatrix(blocks, values.data()).get()),
            nullptr);
}

TEST(BackendSelection, IntegerWeightsNeedSsse3AndFor8BitsSse41) {
  // Codes are stored input by input, two outputs each. Both arrays end in the most negative code
  // of their width.
  const std::int16_t wide[6] = {100, -200, 300, -400, 500, -32768};
  const std::int8_t narrow[6] = {10, -20, 30, -40, 50, -128};
  const std::vector<float> scales = {2.0f, 0.5f};
  const struct {
    const char* what;
    CpuCaps caps;
    int bits;
    bool integer;
  } cases[] = {
      {"16-bit codes with SSSE3", kSsse3Only, 16, true},    {"8-bit codes with SSSE3 and SSE4.1", kAvxOnly, 8, true},
      {"8-bit codes without SSE4.1", kSsse3Only, 8, false}, {"16-bit codes without SSSE3", kNoSsse3, 16, false},
      {"8-bit codes without SSSE3", kNoSsse3, 8, false},
  };
  for (const auto& c : cases) {
    JitBackend backend(c.caps);
    const void* codes = c.bits == 16 ? static_cast<const void*>(wide) : static_cast<const void*>(narrow);
    // The extra matrix adds 1.0 at output 1, input 2.
    const BlockSparsePattern pattern{1, 3, 2, 1, {2}, {0, 1}};
    const float extraValues[2] = {0.0f, 1.0f};
    // The extra matrix is built anew for each case because it is handed over to the call.
    auto m = backend.createQuantizedMatrix(2, 3, c.bits, 0, scales, codes,
                                           backend.createBlockSparseMatrix(pattern, extraValues));
    ASSERT_NE(m, nullptr) << c.what;
    if (c.integer) {
      auto* padded = dynamic_cast<PaddedWeightMatrix*>(m.get());
      ASSERT_NE(padded, nullptr) << c.what;
      // On the integer path the extra matrix stays separate and is reachable as the bias; on the
      // float path below it is added into the weights instead.
      EXPECT_NE(padded->bias(), nullptr);
      continue;
    }
    auto* expanded = dynamic_cast<DenseMatrix*>(m.get());
    ASSERT_NE(expanded, nullptr) << c.what;
    EXPECT_EQ(expanded->bias(), nullptr) << "the extra matrix is folded in";
    // A code stands for code * scale * 2^-15 at 16 bits and code * scale * 2^-7 at 8 bits. The
    // last element is -32768 * 0.5 * 2^-15 + 1 = 0.5, and the 8-bit code -128 gives the same.
    const float unit = c.bits == 16 ? 0x1p-15f : 0x1p-7f;
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 2; ++j) {
        const int index = r * 2 + j;
        const float code = c.bits == 16 ? wide[index] : narrow[index];
        const float extra = j == 1 && r == 2 ? 1.0f : 0.0f;
        // Exact equality holds because scales and units are powers of two and the codes have few
        // significant bits, so no step rounds.
        EXPECT_EQ(expanded->get(j, r), code * scales[static_cast<std::size_t>(j)] * unit + extra)
            << c.what << " (" << j << ", " << r << ")";
      }
  }
}

TEST(BackendSelection, QuantizedBlockSparseFollowsTheSameTest) {
  // Two 4x2 blocks on the diagonal make an 8x4 matrix, hence 16 codes and one scale for each of
  // the 8 outputs.
  const BlockSparsePattern pattern{2, 2, 4, 2, {0, 1}, {0, 1, 2}};
  const std::vector<std::int16_t> codes(16, 1000);
  const std::vector<float> scales(8, 1.0f);
  JitBackend integer(kAvxOnly), floats(kNoSsse3);
  EXPECT_NE(dynamic_cast<QuantizedBlockSparseMatrix*>(
                integer.createQuantizedBlockSparseMatrix({16, 0}, pattern, scales, codes.data(), nullptr).get()),
            nullptr);
  auto fallback = floats.createQuantizedBlockSparseMatrix({16, 0}, pattern, scales, codes.data(), nullptr);
  auto* expanded = dynamic_cast<JitBlockSparseMatrix*>(fallback.get());
  ASSERT_NE(expanded, nullptr);
  // Each expanded weight is 1000 / 32768 = 0.030517578125, which a float holds exactly.
  for (float w : expanded->unpaddedBlocks()) EXPECT_EQ(w, 1000.0f * 0x1p-15f);
}

TEST(BackendSelection, UnacceptableQuantizedArgumentsGiveNull) {
  JitBackend backend;
  const std::int16_t codes[4] = {};
  const std::vector<float> two = {1.0f, 1.0f};
  // In this group each call changes one thing: the code width, the fourth argument, the number of
  // scales (one for two outputs) or the code pointer.
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 0, 0, two, codes, nullptr), nullptr) << "element size 0";
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 12, 0, two, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 16, 16, two, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 16, -16, two, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 16, 0, {1.0f}, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 16, 0, two, nullptr, nullptr), nullptr);
  // One 3x2 block gives three outputs, which cannot be added to a 2x2 matrix.
  const BlockSparsePattern wrongShape{1, 1, 3, 2, {0}, {0, 1}};
  const float values[6] = {};
  EXPECT_EQ(backend.createQuantizedMatrix(2, 2, 16, 0, two, codes, backend.createBlockSparseMatrix(wrongShape, values)),
            nullptr);
  const BlockSparsePattern pattern{1, 1, 2, 2, {0}, {0, 1}};
  EXPECT_EQ(backend.createQuantizedBlockSparseMatrix({4, 0}, pattern, two, codes, nullptr), nullptr);
  BlockSparsePattern badPointers = pattern;
  // The row pointers now claim two blocks while the pattern lists one block column, so following
  // them would read past the index list. The quantized and the float factory must both refuse it.
  badPointers.rowPointers = {0, 2};
  EXPECT_EQ(backend.createQuantizedBlockSparseMatrix({16, 0}, badPointers, two, codes, nullptr), nullptr);
  EXPECT_EQ(backend.createBlockSparseMatrix(badPointers, values), nullptr);
}

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

// A record without any flag: SSE2 code only, every format in floats.
TEST(BackendSelection, TheSse2BaselineComputesEveryFormat) {
  JitBackend baseline{CpuCaps{}};
  PortableBackend oracle;
  const std::int16_t codes[12] = {100, -200, 300, -400, 500, -600, 700, -800, 900, -1000, 1100, -1200};
  const std::vector<float> scales = {1.0f, 2.0f, 0.5f, 1.0f};
  // Two block rows of 2x1 blocks give four outputs and three inputs. The first block sits at input
  // 2 and feeds outputs 0 and 1; the second sits at input 0 and feeds outputs 2 and 3.
  const BlockSparsePattern pattern{2, 3, 2, 1, {2, 0}, {0, 1, 2}};
  const float blocks[4] = {0.5f, -1.5f, 2.0f, 0.25f};
  // Declared after both back ends, so the matrices are destroyed before the back ends that made
  // them.
  std::vector<std::pair<std::unique_ptr<WeightMatrix>, std::unique_ptr<WeightMatrix>>> pairs;
  pairs.emplace_back(baseline.createQuantizedMatrix(4, 3, 16, 0, scales, codes, nullptr),
                     oracle.createQuantizedMatrix(4, 3, 16, 0, scales, codes, nullptr));
  pairs.emplace_back(baseline.createBlockSparseMatrix(pattern, blocks), oracle.createBlockSparseMatrix(pattern, blocks));
  // The pattern has two blocks of two values, so only the first four of the twelve codes are used.
  pairs.emplace_back(baseline.createQuantizedBlockSparseMatrix({16, 0}, pattern, scales, codes, nullptr),
                     oracle.createQuantizedBlockSparseMatrix({16, 0}, pattern, scales, codes, nullptr));
  for (auto& [jit, reference] : pairs) {
    ASSERT_NE(jit, nullptr);
    ASSERT_NE(reference, nullptr);
    // Each matrix works on vectors from its own back end, so the input values are written twice.
    // They are 0.5, 1 and 1.5, which makes the sparse float product 0.75, -2.25, 1 and 0.125.
    auto x = baseline.createVector(3, false), y = baseline.createVector(4, false);
    auto ox = oracle.createVector(3, false), oy = oracle.createVector(4, false);
    for (int i = 0; i < 3; ++i) x->set(i, 0.5f * (i + 1)), ox->set(i, 0.5f * (i + 1));
    jit->multiply(*y, *x);
    reference->multiply(*oy, *ox);
    // EXPECT_FLOAT_EQ allows four units in the last place, leaving room for the two back ends to
    // add terms in a different order.
    for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(y->get(r), oy->get(r)) << r;
  }
}

}  // namespace
}  // namespace morvanta
