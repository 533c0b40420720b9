// The float and half block-sparse matrices at every tier: products of
// generated routines against the portable block-sparse oracle and a double
// reference, over block shapes, densities and grid sizes (compiled-in and
// table-driven row patterns), their layout, entries, dense form, clones and
// first use from two threads.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/cpu/PortableBlockSparseMatrix.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"
#include "support/MatrixChecks.h"
#include "support/SparsePatterns.h"

namespace morvanta {
namespace {

// The double reference of a sparse product from the matrix's own entries.
test::Reference sparseReference(const BlockSparseLayout& layout, int rows, const std::vector<float>& x,
                                const std::vector<float>* start) {
  // Rows without a stored block keep these zeros, so a product that does not accumulate must give
  // 0 there.
  test::Reference ref{std::vector<double>(static_cast<std::size_t>(rows), 0.0),
                      std::vector<double>(static_cast<std::size_t>(rows), 0.0)};
  // `start` may be longer than `rows`: the product test passes a vector with three extra guard
  // values, and only the first `rows` are read.
  for (int r = 0; r < rows; ++r)
    if (start) ref.value[static_cast<std::size_t>(r)] = ref.magnitude[static_cast<std::size_t>(r)] = (*start)[r];
  // The start values were copied with their signs. Magnitudes must be sums of absolute values, or
  // terms that cancel would make the error scale too small.
  for (auto& m : ref.magnitude) m = std::fabs(m);
  // The entries hold the weights as the matrix stores them, so for half blocks the reference
  // measures the multiplication and not the loss from rounding the weights.
  for (const BlockEntry& e : layout.entries()) {
    // Widening before the multiplication makes the term exact: two 24-bit significands need at
    // most 48 bits, and a double has 53.
    const double term = static_cast<double>(e.value) * x[static_cast<std::size_t>(e.column)];
    ref.value[static_cast<std::size_t>(e.row)] += term;
    ref.magnitude[static_cast<std::size_t>(e.row)] += std::fabs(term);
  }
  return ref;
}

// Adds nothing to the tier fixture. The separate type gives these tests their own suite name,
// which the instantiation below must repeat.
class BlockSparseMatrices : public test::TierTest {};

// Runs the same product through the generated routine and the portable matrix and holds both
// against one double reference, so a failure shows which side is off.
TEST_P(BlockSparseMatrices, ProductsMatchTheOracleForEveryBlockShapeAndDensity) {
  PortableBackend oracle;
  // Rows by columns of one block. {5, 3} is the shape whose rows do not fill a padded block: 5
  // rows are stored as 8.
  const int shapes[][2] = {{1, 1}, {4, 4}, {8, 1}, {16, 1}, {5, 3}};
  for (bool half : {false, true}) {
    // Half blocks need F16C conversion. Skipping only this half of the loop keeps the float cases
    // running on tiers without it.
    if (half && !caps().has(CpuCaps::kF16C)) continue;
    for (const auto& shape : shapes) {
      if (half && shape[0] == 1 && shape[1] == 1) continue;  // always float
      for (int percent : {0, 5, 50, 100}) {
        // 6 block rows get their pattern compiled in; 70 read it from a table.
        for (int gridRows : {6, 70}) {
          // The last argument changes with density, grid and block height but not with `half`, so
          // both precisions are built from the same arguments. At 50 percent, 6 block rows and
          // height 8 it is 350 + 6 + 8 = 364.
          const auto c = test::randomSparseCase(gridRows, 9, shape[0], shape[1], percent,
                                                static_cast<std::uint32_t>(percent * 7 + gridRows + shape[0]));
          std::unique_ptr<JitBlockSparseMatrix> w;
          if (half)
            w = std::make_unique<HalfBlockSparseMatrix>(&backend(), c.pattern, c.blocks.data());
          else
            w = std::make_unique<FloatBlockSparseMatrix>(&backend(), c.pattern, c.blocks.data());
          // The oracle holds the weights as stored (halves convert exactly).
          PortableBlockSparseMatrix reference(&oracle, c.pattern, w->unpaddedBlocks().data());
          // The sizes count single rows and columns, not blocks: 6 block rows of 5x3 blocks over 9
          // block columns give 30 rows and 27 columns.
          const int rows = w->rows(), columns = w->columns();
          const auto x = test::testValues(columns, 3, -2.0f, 2.0f);
          // Three values more than the matrix has rows. They sit behind the outputs as guards and
          // are compared at the end of each pass.
          const auto y0 = test::testValues(rows + 3, 4, -1.0f, 1.0f);
          for (bool accumulate : {false, true}) {
            auto in = backend().createVector(columns, false), out = backend().createVector(rows + 3, false);
            auto oin = oracle.createVector(columns, false), oout = oracle.createVector(rows, false);
            test::setValues(*in, x);
            test::setValues(*oin, x);
            test::setValues(*out, y0);
            // The oracle's output has exactly `rows` elements, so the longer `y0` is copied by
            // hand up to that length.
            for (int r = 0; r < rows; ++r) oout->set(r, y0[static_cast<std::size_t>(r)]);
            if (accumulate) {
              w->multiplyAccumulate(*out, *in);
              reference.multiplyAccumulate(*oout, *oin);
            } else {
              // The output still holds `y0` here, so a routine that added to old values instead of
              // replacing them would miss the reference.
              w->multiply(*out, *in);
              reference.multiply(*oout, *oin);
            }
            // Both results share this reference; the old outputs enter it only when accumulating.
            const auto ref = sparseReference(*w, rows, x, accumulate ? &y0 : nullptr);
            const std::string what = std::string(half ? "half " : "float ") + std::to_string(shape[0]) + "x" +
                                     std::to_string(shape[1]) + " at " + std::to_string(percent) + "% of " +
                                     std::to_string(gridRows) + " block rows" + (accumulate ? ", accumulating" : "");
            // No row sums more than `columns` products, and that is the term count handed to the
            // check.
            test::expectNearReference(*out, ref, columns, what);
            test::expectNearReference(*oout, ref, columns, what + " (oracle)");
            // With 5-row blocks padded to 8, storing all 8 lanes for the last block row would hit
            // exactly these three elements. The comparison is exact because nothing may touch
            // them.
            for (int i = rows; i < rows + 3; ++i)
              ASSERT_EQ(out->get(i), y0[static_cast<std::size_t>(i)]) << what << ": wrote past its outputs";
          }
        }
      }
    }
  }
}

// Covers a block row whose start and end offsets are equal (1 and 1), where no block code runs and
// the outputs still have to come out right.
TEST_P(BlockSparseMatrices, AnEmptyBlockRowLeavesZerosOrTheOldOutputs) {
  // Block rows 0 and 2 hold a block each; block row 1 holds none.
  const BlockSparsePattern pattern{3, 2, 5, 3, {1, 0}, {0, 1, 1, 2}};
  // Two stored blocks of 5x3 weights make 30 values.
  std::vector<float> blocks(30, 1.0f);
  FloatBlockSparseMatrix w(&backend(), pattern, blocks.data());
  auto in = backend().createVector(6, false), out = backend().createVector(15, false);
  for (int i = 0; i < 6; ++i) in->set(i, 1.0f);
  // A different value in each row shows a result that lands in the wrong row, not only a wrong
  // sum.
  for (int r = 0; r < 15; ++r) out->set(r, 100.0f + r);
  // Accumulation goes first because `multiply` would replace the preset outputs it has to keep.
  w.multiplyAccumulate(*out, *in);
  for (int r = 5; r < 10; ++r) EXPECT_EQ(out->get(r), 100.0f + r) << r;
  // 100 from before plus three inputs of 1 times weights of 1.
  EXPECT_EQ(out->get(0), 103.0f);
  w.multiply(*out, *in);
  // These rows still held 105 to 109 from the accumulating pass, so the zeros must have been
  // written by `multiply`.
  for (int r = 5; r < 10; ++r) EXPECT_EQ(out->get(r), 0.0f) << r;
  // The last row of block row 2: its old value 114 is gone and only the three unit products
  // remain.
  EXPECT_EQ(out->get(14), 3.0f);
}

TEST_P(BlockSparseMatrices, TheDenseFormMultipliesLikeTheSparseMatrix) {
  for (bool half : {false, true}) {
    if (half && !caps().has(CpuCaps::kF16C)) continue;
    // 7 by 5 blocks of 4x4 weights, hence the 28 rows and 20 columns asserted below.
    const auto c = test::randomSparseCase(7, 5, 4, 4, 40, 11);
    std::unique_ptr<JitBlockSparseMatrix> w;
    if (half)
      w = std::make_unique<HalfBlockSparseMatrix>(&backend(), c.pattern, c.blocks.data());
    else
      w = std::make_unique<FloatBlockSparseMatrix>(&backend(), c.pattern, c.blocks.data());
    auto dense = w->toDense();
    ASSERT_NE(dense, nullptr);
    ASSERT_EQ(dense->rows(), 28);
    ASSERT_EQ(dense->columns(), 20);
    const auto x = test::testValues(20, 2, -1.0f, 1.0f);
    auto in = backend().createVector(20, false), a = backend().createVector(28, false);
    auto b = backend().createVector(28, false);
    test::setValues(*in, x);
    w->multiply(*a, *in);
    dense->multiply(*b, *in);
    // The dense form holds every entry as its own storage rounds it (exactly,
    // unless float blocks meet a back end that stores dense matrices in halves).
    for (const BlockEntry& e : w->entries()) {
      // The cast finds out how the back end stored the dense matrix. If the sparse blocks were
      // halves already, rounding them again changes nothing.
      const float stored = dynamic_cast<HalfMatrix*>(dense.get()) ? halfToFloat(floatToHalf(e.value)) : e.value;
      ASSERT_EQ(dense->get(e.row, e.column), stored) << e.row << ", " << e.column;
    }
    test::expectNearReference(*a, sparseReference(*w, 28, x, nullptr), 20, "sparse");
    // The dense product is held against the dense matrix's own weights, since rounding to halves
    // can make them differ from the sparse ones.
    test::expectNearReference(*b, test::denseReference(*dense, x, nullptr), 20, "dense");
  }
}

// Parameterized tests run only for the parameters instantiated here, so a new tier fixture needs a
// line like this one.
MORVANTA_INSTANTIATE_TIERS(BlockSparseMatrices);

// Goes through the back end's factory rather than a constructor, so it also fixes which class the
// factory picks for a block shape.
TEST(BlockSparseMatrix, BlocksArePaddedToEightRowsAndSingleWeightsStayFloats) {
  JitBackend backend;
  const auto c = test::randomSparseCase(4, 3, 5, 3, 60, 3);
  auto w = backend.createBlockSparseMatrix(c.pattern, c.blocks.data());
  auto* layout = dynamic_cast<JitBlockSparseMatrix*>(w.get());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->paddedBlockRows(), 8);
  // Only the 5 x 3 = 15 real weights of a block count, not the 24 slots it takes after padding to
  // 8 rows.
  EXPECT_EQ(w->storedWeightCount(), 15 * layout->blockCount());
  EXPECT_EQ(layout->unpaddedBlocks().size(), c.blocks.size());
  // The back end takes the host's features here, so half blocks can be expected only where F16C is
  // present.
  if (backend.options().has(CpuCaps::kF16C)) {
    EXPECT_NE(dynamic_cast<HalfBlockSparseMatrix*>(w.get()), nullptr);
  }
  const auto ones = test::randomSparseCase(4, 3, 1, 1, 60, 4);
  auto single = backend.createBlockSparseMatrix(ones.pattern, ones.blocks.data());
  // 1x1 blocks stay float even with F16C, and without padding to 8 rows.
  EXPECT_NE(dynamic_cast<FloatBlockSparseMatrix*>(single.get()), nullptr);
  EXPECT_EQ(dynamic_cast<FloatBlockSparseMatrix*>(single.get())->paddedBlockRows(), 1);
}

TEST(BlockSparseMatrix, EntriesGoByBlockRowThenStoredBlockThenOutputThenInput) {
  JitBackend backend;
  // Block row 0 stores block column 1, block row 1 stores columns 2 and 0.
  const BlockSparsePattern pattern{2, 3, 2, 2, {1, 2, 0}, {0, 1, 3}};
  // Three blocks of 2x2 weights. Numbering them 0 to 11 makes each value tell its storage
  // position.
  std::vector<float> blocks(12);
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<float>(i);
  FloatBlockSparseMatrix w(&backend, pattern, blocks.data());
  // Each item is row, column, value. Weights lie input by input within a block, so the value is 4
  // * block + 2 * input + output: block 1, input 0, output 1 gives 5 at row 3, column 4. Block 2
  // follows block 1 although its columns are lower, because stored order is kept.
  const std::vector<std::array<float, 3>> expected = {
      {0, 2, 0}, {0, 3, 2},  {1, 2, 1}, {1, 3, 3},   // block 0 (runs: inputs 2, 3)
      {2, 4, 4}, {2, 5, 6},  {3, 4, 5}, {3, 5, 7},   // block 1
      {2, 0, 8}, {2, 1, 10}, {3, 0, 9}, {3, 1, 11},  // block 2
  };
  const auto entries = w.entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].row, expected[i][0]) << i;
    EXPECT_EQ(entries[i].column, expected[i][1]) << i;
    EXPECT_EQ(entries[i].value, expected[i][2]) << i;
  }
}

// Three targets are tried for each kind of matrix: the same back end, another one of the same
// name, and one with a different name, which yields null.
TEST(BlockSparseMatrix, ClonesCopyRebuildOrRefuseByBackEndName) {
  JitBackend backend, sameName;
  PortableBackend portable;
  const auto c = test::randomSparseCase(5, 4, 8, 2, 50, 9);
  std::vector<std::unique_ptr<JitBlockSparseMatrix>> kinds;
  kinds.push_back(std::make_unique<FloatBlockSparseMatrix>(&backend, c.pattern, c.blocks.data()));
  if (backend.options().has(CpuCaps::kF16C))
    kinds.push_back(std::make_unique<HalfBlockSparseMatrix>(&backend, c.pattern, c.blocks.data()));
  for (auto& w : kinds) {
    auto x = backend.createVector(8, false), y = backend.createVector(40, true);
    x->fillUniform(-1.0f, 1.0f);
    w->multiply(*y, *x);  // the original's routine exists; the copy makes its own
    auto same = w->clone(&backend, 0);
    ASSERT_NE(same, nullptr);
    // On the same back end the class is kept, so a float matrix stays float even where the factory
    // would choose halves.
    EXPECT_EQ(typeid(*same), typeid(*w));
    auto* copy = dynamic_cast<JitBlockSparseMatrix*>(same.get());
    // Different addresses but equal weights: the copy owns its blocks.
    EXPECT_NE(copy->blocks(), w->blocks());
    EXPECT_EQ(copy->unpaddedBlocks(), w->unpaddedBlocks());
    auto y2 = backend.createVector(40, true);
    same->multiply(*y2, *x);
    // Exact equality is fair because the copy multiplies the same weights on the same back end.
    EXPECT_EQ(y2->toVector(), y->toVector());

    // The target's own factory chooses the class (half blocks where it has F16C).
    auto rebuilt = w->clone(&sameName, 2);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->backend(), &sameName);
    // The expected weights follow the class the factory chose. Float weights lose precision when
    // rebuilt as halves, while weights that came from halves pass through unchanged.
    auto expected = w->unpaddedBlocks();
    if (dynamic_cast<HalfBlockSparseMatrix*>(rebuilt.get()) != nullptr)
      for (float& v : expected) v = halfToFloat(floatToHalf(v));
    EXPECT_EQ(dynamic_cast<JitBlockSparseMatrix*>(rebuilt.get())->unpaddedBlocks(), expected);
    EXPECT_EQ(w->clone(&portable, 2), nullptr);
  }
}

// Lets two threads race for the first product of a new matrix and counts the routines generated.
TEST(BlockSparseMatrix, TwoThreadsUsingAMatrixFirstGenerateOneRoutine) {
  JitBackend backend;
  const auto c = test::randomSparseCase(30, 30, 8, 1, 20, 5);
  for (int round = 0; round < 20; ++round) {
    // A new matrix in each round gives each round a first use of its own; twenty rounds vary the
    // timing.
    FloatBlockSparseMatrix w(&backend, c.pattern, c.blocks.data());
    auto x = backend.createVector(30, false);
    x->fillUniform(-1.0f, 1.0f);
    auto a = backend.createVector(240, true), b = backend.createVector(240, true);
    // The counter belongs to the back end and grows over the rounds, so only the difference
    // counts.
    const auto before = backend.kernelCache().kernelsGenerated();
    std::atomic<int> ready{0};
    auto run = [&](VectorTensor* out) {
      ++ready;
      // Spins until both threads have arrived, which brings their first calls as close together as
      // possible.
      while (ready.load() < 2) {
      }
      w.multiply(*out, *x);
    };
    // Each thread writes its own output and shares only the matrix and the input. The lambda holds
    // references to locals, so both threads must be joined before the round ends.
    std::thread first(run, a.get()), second(run, b.get());
    first.join();
    second.join();
    EXPECT_EQ(backend.kernelCache().kernelsGenerated() - before, 1) << "round " << round;
    EXPECT_EQ(a->toVector(), b->toVector());
  }
}

TEST(GeneratedCode, StaysBoundedForLargeDenseAndSparseMatrices) {
  JitBackend backend;
  auto x = backend.createVector(4096, false), y = backend.createVector(4096, false);
  x->fillUniform(-1.0f, 1.0f);
  FloatMatrix dense(&backend, 4096, 4096, false);
  dense.fillUniform(-1.0f, 1.0f);
  dense.multiply(*y, *x);
  dense.multiplyAccumulate(*y, *x);
  // About 5 percent of 16,777,216 positions, some 839,000 single weights. Code that grew with each
  // weight would pass the 262,144-byte limit below many times over.
  const auto c = test::randomSparseCase(4096, 4096, 1, 1, 5, 1);
  FloatBlockSparseMatrix sparse(&backend, c.pattern, c.blocks.data());
  sparse.multiply(*y, *x);
  sparse.multiplyAccumulate(*y, *x);
  EXPECT_LE(backend.kernelCache().largestRoutineBytes(), 256 * 1024);
  // Guards the limit above from passing merely because nothing was generated.
  EXPECT_GT(backend.kernelCache().largestRoutineBytes(), 0);
}

}  // namespace
}  // namespace morvanta
