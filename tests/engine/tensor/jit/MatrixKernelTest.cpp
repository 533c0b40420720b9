// The generated matrix-vector routines of all four element types at every
// tier: float types against a double reference, integer types exactly
// against the scalar fixed-point model, over the sizes around the register
// width, the widest direct tile and the rows-per-tile limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"
#include "support/FixedPointModel.h"
#include "support/GuardedAllocations.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"

namespace morvanta {
namespace {

// K is the number of inputs one tile takes. The tests use m = K - 1, K, K + 1 and 2K + 1, so a
// product falls short of a tile, fills it, or spills into a second and third.
constexpr int K = JitKernelCache::kRowsPerTile;
// The index is the type number 0 to 3 used throughout these tests, in kWeightBytes and in the
// calls to matrixLanes and matrixTileWidth. Keep the order in step everywhere: the helpers below
// also read type >= 2 as "integer elements".
constexpr KernelTable kTables[] = {KernelTable::kFloatProduct, KernelTable::kHalfProduct, KernelTable::kInt16Product,
                                   KernelTable::kInt8Product};
constexpr int kWeightBytes[] = {4, 2, 2, 1};

// Memory from alignedAlloc has to go back through alignedFree, so the default delete of unique_ptr
// cannot be used.
struct AlignedFree {
  void operator()(void* p) const { alignedFree(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, AlignedFree>;
// The 64-byte alignment matches the row padding in Operands, so every weight row starts on a
// 64-byte boundary.
Buffer allocate(std::size_t bytes) { return Buffer(static_cast<std::uint8_t*>(alignedAlloc(64, bytes))); }

// One product's operands: weights (rows padded to 64 bytes), input and output.
struct Operands {
  int type, n, m, stride;
  Buffer weights, input, output;

  // The stride counts elements, not bytes. For 16-bit weights a line holds 32, so n = 33 gives (33
  // + 31) / 32 * 32 = 64. Input and output get no padding: they hold exactly m and n elements,
  // which lets a guarded allocation catch a routine that reads or writes one element too many.
  Operands(int type_, int n_, int m_) : type(type_), n(n_), m(m_) {
    const int perLine = 64 / kWeightBytes[type];
    stride = (n + perLine - 1) / perLine * perLine;
    const bool integer = type >= 2;
    weights = allocate(static_cast<std::size_t>(stride) * m * kWeightBytes[type]);
    input = allocate(static_cast<std::size_t>(m) * (integer ? 2 : 4));
    output = allocate(static_cast<std::size_t>(n) * (integer ? 2 : 4));
  }
  // These casts check nothing. Input and output are floats for types 0 and 1 and 16-bit words for
  // types 2 and 3, while the weights are floats for type 0 alone. The data stays writable through
  // a const Operands because constness covers the owning pointer, not what it points to.
  float* floats(const Buffer& b) const { return reinterpret_cast<float*>(b.get()); }
  std::int16_t* words(const Buffer& b) const { return reinterpret_cast<std::int16_t*>(b.get()); }

  // Weight (output j, input r) as the routine sees it.
  double weight(int j, int r) const {
    // The n weights of one input lie side by side, followed by the padding. With float weights and
    // n = 20 the stride is 32, so output 3 of input 2 is element 2 * 32 + 3 = 67.
    const std::size_t at = static_cast<std::size_t>(r) * stride + j;
    switch (type) {
      case 0:
        return floats(weights)[at];
      case 1:
        return halfToFloat(reinterpret_cast<std::uint16_t*>(weights.get())[at]);
      case 2:
        return words(weights)[at];
      default:
        // An 8-bit code is widened to the 16-bit scale, for example 1 to 256 and 127 to 32512, so
        // one fixed-point check serves both integer types.
        return reinterpret_cast<std::int8_t*>(weights.get())[at] * 256;
    }
  }
};

// The contents depend on the type, the shape and the salt alone. The streaming test needs this, as
// it fills two separate Operands with one salt and compares their results bit for bit.
void fill(Operands& ops, std::uint32_t salt) {
  // The count covers the whole stride, so the padding columns hold ordinary values instead of
  // zeros, and a routine that mixed them into an output would give a wrong sum. Separate salts
  // keep weights, input and output from being the same sequence.
  const auto w = test::testValues(ops.stride * ops.m, salt, -1.0f, 1.0f);
  const auto x = test::testValues(ops.m, salt + 1, -1.0f, 1.0f);
  const auto y = test::testValues(ops.n, salt + 2, -1.0f, 1.0f);
  for (std::size_t i = 0; i < w.size(); ++i) {
    switch (ops.type) {
      case 0:
        ops.floats(ops.weights)[i] = w[i];
        break;
      case 1:
        reinterpret_cast<std::uint16_t*>(ops.weights.get())[i] = floatToHalf(w[i]);
        break;
      case 2:
        // The factor is 32767 because 1.0 * 32768 would not fit in 16 bits.
        ops.words(ops.weights)[i] = static_cast<std::int16_t>(std::lround(w[i] * 32767.0f));
        break;
      default:
        reinterpret_cast<std::int8_t*>(ops.weights.get())[i] = static_cast<std::int8_t>(std::lround(w[i] * 127.0f));
    }
  }
  for (int r = 0; r < ops.m; ++r) {
    if (ops.type >= 2)
      ops.words(ops.input)[r] = static_cast<std::int16_t>(std::lround(x[static_cast<std::size_t>(r)] * 32767.0f));
    else
      ops.floats(ops.input)[r] = x[static_cast<std::size_t>(r)];
  }
  for (int j = 0; j < ops.n; ++j) {
    // Starting outputs stay within 8000 of zero, about a quarter of the 16-bit range, which leaves
    // an accumulating sum some room before it saturates.
    if (ops.type >= 2)
      ops.words(ops.output)[j] = static_cast<std::int16_t>(std::lround(y[static_cast<std::size_t>(j)] * 8000.0f));
    else
      ops.floats(ops.output)[j] = y[static_cast<std::size_t>(j)];
  }
}

// Checks the output after a product with `accumulate`, given the output before it.
void expectProduct(const Operands& ops, bool accumulate, const std::vector<double>& before, const char* what) {
  for (int j = 0; j < ops.n; ++j) {
    // Integer results must match exactly. The inputs go to the model in their stored order, which
    // matters once a running sum saturates. The cast of `before` loses nothing, since a double
    // holds every 16-bit value.
    if (ops.type >= 2) {
      std::vector<std::int16_t> in(ops.words(ops.input), ops.words(ops.input) + ops.m);
      const auto start = accumulate ? static_cast<std::int16_t>(before[static_cast<std::size_t>(j)]) : std::int16_t{0};
      const std::int16_t want =
          test::fixedPointSum(in, start, [&](std::size_t r) { return static_cast<std::int16_t>(ops.weight(j, r)); });
      // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
      // next shape.
      ASSERT_EQ(ops.words(ops.output)[j], want) << what << " output " << j;
      continue;
    }
    double sum = accumulate ? before[static_cast<std::size_t>(j)] : 0.0;
    // The tolerance grows with the sum of the absolute terms, not with the result, because large
    // terms can cancel to a small sum and still leave their rounding errors behind.
    double magnitude = accumulate ? std::fabs(sum) : 0.0;
    for (int r = 0; r < ops.m; ++r) {
      const double term = ops.weight(j, r) * ops.floats(ops.input)[r];
      sum += term;
      magnitude += std::fabs(term);
    }
    // One float epsilon is allowed for each term and one for the starting value: m = 4 and a
    // magnitude of 2.0 give 5 * 2^-23 * 2, about 1.2e-6. The tiny constant keeps the bound above
    // zero when all terms are zero.
    const double bound = (ops.m + 1) * 0x1p-23 * magnitude + 1e-30;
    ASSERT_NEAR(ops.floats(ops.output)[j], sum, bound) << what << " output " << j;
  }
}

// Take this copy before the routine runs, because the routine writes over the output in place.
std::vector<double> outputValues(const Operands& ops) {
  std::vector<double> values(static_cast<std::size_t>(ops.n));
  for (int j = 0; j < ops.n; ++j)
    values[static_cast<std::size_t>(j)] = ops.type >= 2 ? ops.words(ops.output)[j] : ops.floats(ops.output)[j];
  return values;
}

class MatrixKernels : public test::TierTest {
 protected:
  bool runs(int type) const {
    // The half-float conversion instructions use the AVX encoding, so both features are required.
    // Tiers without them skip type 1 and still test the others.
    if (type == 1) return caps().has(CpuCaps::kF16C) && caps().has(CpuCaps::kAVX);
    return true;
  }
  // Shape and accumulate mode are fixed when the routine is requested, not when it is called. The
  // call passes the weight stride in elements as its last argument.
  MatrixKernel routine(int type, int n, int m, bool accumulate) {
    return backend().kernelCache().matrixProduct(kTables[type], n, m, accumulate);
  }
};

TEST_P(MatrixKernels, EveryTypeMatchesItsReferenceAroundTheTileLimits) {
  test::GuardedAllocations guard;  // a read or write past any operand faults
  JitKernelCache& cache = backend().kernelCache();
  for (int type = 0; type < 4; ++type) {
    if (!runs(type)) continue;
    const int L = matrixLanes(cache, type), N = matrixTileWidth(cache, type);
    // The set merges sizes that coincide and the test below drops zero. With L = 1 and N = 4 the
    // list 1, 0, 1, 2, 3, 4, 5, 9 becomes 1, 2, 3, 4, 5, 9.
    std::set<int> ns;
    for (int n : {1, L - 1, L, L + 1, N - 1, N, N + 1, 2 * N + 1})
      if (n >= 1) ns.insert(n);
    for (int n : ns) {
      for (int m : {1, K - 1, K, K + 1, 2 * K + 1}) {
        for (bool accumulate : {false, true}) {
          Operands ops(type, n, m);
          // The salt leaves out `accumulate`, so both modes run on the same operands.
          fill(ops, static_cast<std::uint32_t>(n * 131 + m));
          const auto before = outputValues(ops);
          routine(type, n, m, accumulate)(ops.weights.get(), ops.input.get(), ops.output.get(), 0,
                                          static_cast<std::size_t>(ops.stride));
          const std::string what = "type " + std::to_string(type) + " n=" + std::to_string(n) +
                                   " m=" + std::to_string(m) + " accumulate=" + std::to_string(accumulate);
          expectProduct(ops, accumulate, before, what.c_str());
        }
      }
    }
  }
}

TEST_P(MatrixKernels, LargeProductsStreamWithTheSameResults) {
  test::GuardedAllocations guard;
  JitKernelCache& cache = backend().kernelCache();
  // Shapes past the streaming limit: whole and partial groups of 8 inputs,
  // output registers in and out of the unrolled blocks.
  const int shapes[][2] = {{1000, 301}, {20000, 5}, {333, 200}};
  for (int type = 0; type < 4; ++type) {
    if (!runs(type)) continue;
    for (const auto& shape : shapes) {
      for (bool accumulate : {false, true}) {
        Operands ops(type, shape[0], shape[1]);
        // Should the streaming limit be raised, this fails at once; otherwise the shapes would
        // quietly stop reaching the streaming path. Of the inputs, 301 is 37 groups of 8 and 5
        // more, 5 is less than one group, and 200 is exactly 25 groups.
        ASSERT_GE(static_cast<std::int64_t>(ops.n) * ops.m, kStreamingWeights);
        fill(ops, static_cast<std::uint32_t>(ops.n + ops.m));
        const auto before = outputValues(ops);
        routine(type, ops.n, ops.m, accumulate)(ops.weights.get(), ops.input.get(), ops.output.get(), 0,
                                                static_cast<std::size_t>(ops.stride));
        const std::string what = "streamed type " + std::to_string(type) + " n=" + std::to_string(ops.n) +
                                 " m=" + std::to_string(ops.m) + " accumulate=" + std::to_string(accumulate);
        expectProduct(ops, accumulate, before, what.c_str());
      }
    }
    // Below the limit the tiled driver runs; the streaming form of the same
    // shape must give the very same bits.
    Operands tiled(type, 2 * matrixTileWidth(cache, type) + 5, K + 7), streamed(type, tiled.n, tiled.m);
    fill(tiled, 21);
    fill(streamed, 21);
    ASSERT_LT(static_cast<std::int64_t>(tiled.n) * tiled.m, kStreamingWeights);
    routine(type, tiled.n, tiled.m, true)(tiled.weights.get(), tiled.input.get(), tiled.output.get(), 0,
                                          static_cast<std::size_t>(tiled.stride));
    // The generator is called directly because a request through the cache would return the tiled
    // driver at this size. Passing the stride of `tiled` is correct for `streamed` too, since both
    // have the same type and n.
    reinterpret_cast<MatrixKernel>(generateStreamingMatrixKernel(cache, tiled.n, tiled.m, true, type))(
        streamed.weights.get(), streamed.input.get(), streamed.output.get(), 0, static_cast<std::size_t>(tiled.stride));
    const std::size_t bytes = static_cast<std::size_t>(tiled.n) * (type >= 2 ? 2 : 4);
    // Comparing bytes is stricter than comparing floats: it also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(tiled.output.get(), streamed.output.get(), bytes), 0) << "type " << type;
  }
}

TEST_P(MatrixKernels, ThreeInputTilesOverwriteOnceThenAdd) {
  // m = 2K + 1 with accumulate 0: outputs that start as NaN come out finite
  // only if the first tile overwrites them.
  for (int type : {0, 2}) {
    Operands ops(type, 20, 2 * K + 1);
    fill(ops, 9);
    // Integers have no NaN, so a fixed value takes its place: if a tile added to it, the sum would
    // be off from the model.
    for (int j = 0; j < ops.n; ++j) {
      if (type == 0)
        ops.floats(ops.output)[j] = std::nanf("");
      else
        ops.words(ops.output)[j] = 12345;
    }
    routine(type, ops.n, ops.m, false)(ops.weights.get(), ops.input.get(), ops.output.get(), 0,
                                       static_cast<std::size_t>(ops.stride));
    // With accumulate false the values passed as `before` are never read, so it does not matter
    // that they are taken after the product. A NaN left in an output fails the tolerance check,
    // because every comparison with NaN is false.
    expectProduct(ops, false, outputValues(ops), "three input tiles");
  }
}

TEST_P(MatrixKernels, MostNegativeProductIsPositiveAndSumsSaturateAtBothEnds) {
  for (int type : {2, 3}) {
    // -1 x -1 in Q15 (8-bit code -128 is -32768 too).
    Operands ops(type, 16, 1);
    for (int j = 0; j < 16; ++j) {
      if (type == 2)
        ops.words(ops.weights)[j] = -32768;
      else
        reinterpret_cast<std::int8_t*>(ops.weights.get())[j] = -128;
    }
    // -32768 * -32768 is 2^30, and 2^30 / 2^15 is 32768, one more than 16 bits can hold. Without
    // saturation it would wrap to -32768, so the expected result is 32767.
    ops.words(ops.input)[0] = -32768;
    routine(type, 16, 1, false)(ops.weights.get(), ops.input.get(), ops.output.get(), 0,
                                static_cast<std::size_t>(ops.stride));
    for (int j = 0; j < 16; ++j) EXPECT_EQ(ops.words(ops.output)[j], 32767) << "type " << type << " output " << j;
  }
  // Four products of 0.9 (or -0.9) each: the running sum stops at the limit.
  Operands ops(2, 16, 4);
  // Each product is about 30000 * 32767 / 32768, or 29999, so the second one already passes the
  // limit. Outputs 0 to 7 go up and 8 to 15 go down, which tests both ends in one call.
  for (int r = 0; r < 4; ++r) {
    ops.words(ops.input)[r] = 32767;
    for (int j = 0; j < 16; ++j)
      ops.words(ops.weights)[static_cast<std::size_t>(r) * ops.stride + j] = j < 8 ? 30000 : -30000;
  }
  routine(2, 16, 4, false)(ops.weights.get(), ops.input.get(), ops.output.get(), 0,
                           static_cast<std::size_t>(ops.stride));
  for (int j = 0; j < 16; ++j) EXPECT_EQ(ops.words(ops.output)[j], j < 8 ? 32767 : -32768) << "output " << j;
}

TEST_P(MatrixKernels, OneTileIsDirectAndOneMoreOutputMakesADriverWithTwoTiles) {
  JitKernelCache& cache = backend().kernelCache();
  const int N = matrixTileWidth(cache, 0);
  // Counts are taken relative to this point, so routines the cache made earlier do not matter.
  const auto before = cache.kernelsGenerated();
  routine(0, N, K, false);
  EXPECT_EQ(cache.kernelsGenerated() - before, 1) << "n = N, m = K is one direct routine";
  routine(0, N + 1, K, false);
  // The driver and its second tile (width 1); the first tile (N, K) exists.
  EXPECT_EQ(cache.kernelsGenerated() - before, 3);
  // N + 1 outputs split into tiles of N and 1, so the narrow tile must be in the cache under its
  // own shape.
  EXPECT_NE(cache.find(KernelTable::kFloatProduct, KernelKey::shape(1, K, false)), nullptr);
}

// TEST_P bodies run only through an instantiation, so the cases above depend on this line.
MORVANTA_INSTANTIATE_TIERS(MatrixKernels);

}  // namespace
}  // namespace morvanta
