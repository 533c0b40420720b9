// The three tensor-record factories on both back ends: exact lengths, every
// bad field of a record refused with nothing left in the store, and
// accepted records whose matrices compute the record's weights.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/TensorRecordFactories.h"
#include "engine/modules/TensorRecords.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"
#include "engine/tensor/jit/QuantizedBlockSparseMatrix.h"
#include "support/FixedPointModel.h"
#include "support/KernelOracle.h"
#include "support/TensorRecordBuilder.h"

namespace morvanta {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BlockSparseRecordSpec;
using test::QuantizedBlockSparseRecordSpec;
using test::QuantizedDenseRecordSpec;

// Selects which of the three record factories Records::call() runs.
enum class Functor { kBlockSparse, kQuantized, kQuantizedBlockSparse };

// An 8 x 6 matrix of 4 x 3 blocks: block row 0 stores block column 1, block
// row 1 stores block columns 0 and 1.
BlockSparseRecordSpec floatRecord() {
  BlockSparseRecordSpec r;
  r.rows = 8;
  r.columns = 6;
  r.blockRows = 4;
  r.blockColumns = 3;
  r.columnIndices = {1, 0, 1};
  r.rowPointers = {0, 1, 3};
  // Three stored blocks of 4 * 3 values make 36.
  r.values = test::testValues(36, 1, -1.0f, 1.0f);
  return r;
}

// Describes an 8 x 6 matrix of integer codes with one scale per output. With extra set,
// floatRecord() is appended as a second matrix of the same shape, whose weights are added to the
// coded ones.
QuantizedDenseRecordSpec quantizedRecord(int code, bool extra) {
  QuantizedDenseRecordSpec r;
  r.head.elementCode = code;
  r.head.option = 12;  // inputs near 1 keep 12 fraction bits
  r.head.hasExtra = extra ? 1 : 0;
  r.outputs = 8;
  r.inputs = 6;
  r.head.scales = test::testValues(8, 2, 0.5f, 2.0f);
  const int range = code == 16 ? 30000 : 120;
  // Spreads the codes over -range to range without a random source. For 8-bit codes the modulus is
  // 241: i = 0 gives -120, and i = 1 gives 7919 % 241 - 120 = 207 - 120 = 87.
  for (int i = 0; i < 48; ++i) r.codes.push_back((i * 7919) % (2 * range + 1) - range);
  if (extra) r.extra = floatRecord().bytes();
  return r;
}

// Like quantizedRecord(), but the codes sit in the block layout of floatRecord(), so 36 of them
// replace the 48 of the dense form.
QuantizedBlockSparseRecordSpec quantizedBlockRecord(int code, bool extra) {
  QuantizedBlockSparseRecordSpec r;
  r.head.elementCode = code;
  r.head.option = 11;
  r.head.hasExtra = extra ? 1 : 0;
  r.head.scales = test::testValues(8, 3, 0.5f, 2.0f);
  r.codes = floatRecord();
  const int range = code == 16 ? 30000 : 120;
  // The spec keeps its values as floats, and codes up to 30000 are exact in a float. For 8-bit
  // codes i = 1 gives 104729 % 241 - 120 = 135 - 120 = 15.
  for (std::size_t i = 0; i < r.codes.values.size(); ++i)
    r.codes.values[i] = static_cast<float>(static_cast<int>(i * 104729) % (2 * range + 1) - range);
  if (extra) {
    BlockSparseRecordSpec e = floatRecord();
    e.columnIndices = {0, 0};  // one block where the codes have none
    e.rowPointers = {0, 1, 2};
    // Two blocks of 12 values remain, to agree with the two column indices.
    e.values.resize(24);
    r.extra = e.bytes();
  }
  return r;
}

// Runs one functor on a fresh store of each back end and answers whether
// both accepted; with a rejection the store must hold nothing.
class Records : public ::testing::Test {
 protected:
  // Builds the chosen factory on the store and runs it on the bytes. An accepted record comes back
  // as a node whose matrix belongs to the store, so the store must outlive the use of that matrix.
  std::unique_ptr<GraphNode> call(Functor f, ParameterStore& store, const Bytes& bytes) {
    switch (f) {
      case Functor::kBlockSparse:
        // This factory gets a non-empty third argument, so the accepting tests also show that
        // these bytes do not cause a refusal.
        return BlockSparseRecordFactory(store)(bytes.data(), bytes.size(), Bytes{1, 2, 3});
      case Functor::kQuantized:
        return QuantizedMatrixRecordFactory(store)(bytes.data(), bytes.size(), Bytes{});
      case Functor::kQuantizedBlockSparse:
        return QuantizedBlockSparseRecordFactory(store)(bytes.data(), bytes.size(), Bytes{});
    }
    // A value outside the enum looks like a refusal, so a new Functor needs its own case or
    // expectRejected() would pass without running anything.
    return nullptr;
  }

  // Besides a node, the record must leave exactly one tensor in the store, even when it carries an
  // extra record: both parts end up in one matrix.
  void expectAccepted(Functor f, const Bytes& bytes, const std::string& what) {
    for (ComputeBackend* backend : backends()) {
      ParameterStore store(backend);
      auto node = call(f, store, bytes);
      ASSERT_NE(node, nullptr) << what << " on " << backend->backendName();
      auto* param = dynamic_cast<MatrixParamNode*>(node.get());
      ASSERT_NE(param, nullptr);
      EXPECT_EQ(store.tensorCount(), 1u) << what;
      EXPECT_EQ(param->matrix()->owner(), &store);
      EXPECT_EQ(param->context(), backend);
    }
  }

  // A null node is not enough: the count and the next id must also be untouched, so a refusal late
  // in the parsing cannot leave a tensor or a gap in the ids.
  void expectRejected(Functor f, const Bytes& bytes, const std::string& what) {
    for (ComputeBackend* backend : backends()) {
      ParameterStore store(backend);
      EXPECT_EQ(call(f, store, bytes), nullptr) << what << " on " << backend->backendName();
      EXPECT_EQ(store.tensorCount(), 0u) << what;
      EXPECT_EQ(store.nextId(), 0) << what;
    }
  }

  std::vector<ComputeBackend*> backends() { return {&portable_, &jit_}; }

  // Members of the fixture, so the back ends outlive the stores that the helpers and tests create
  // on them.
  PortableBackend portable_;
  JitBackend jit_;
};

// Length is a lower bound: bytes after the record are ignored, while a record that lacks even its
// last byte is refused.
TEST_F(Records, ExactLengthIsAcceptedAndOneByteLessRejected) {
  const std::vector<std::pair<Functor, Bytes>> records = {
      {Functor::kBlockSparse, floatRecord().bytes()},
      {Functor::kQuantized, quantizedRecord(16, false).bytes()},
      {Functor::kQuantized, quantizedRecord(8, true).bytes()},
      {Functor::kQuantizedBlockSparse, quantizedBlockRecord(16, false).bytes()},
      {Functor::kQuantizedBlockSparse, quantizedBlockRecord(8, true).bytes()},
  };
  int index = 0;
  for (const auto& [functor, bytes] : records) {
    const std::string what = "record " + std::to_string(index++);
    expectAccepted(functor, bytes, what);
    Bytes longer = bytes;
    longer.push_back(0);
    expectAccepted(functor, longer, what + " with a spare byte");
    expectRejected(functor, Bytes(bytes.begin(), bytes.end() - 1), what + " one byte short");
    // 15 bytes are fewer than the 20 that a block-sparse record has before its row pointers, so
    // the parser must check the length before it reads the fields.
    expectRejected(functor, Bytes(bytes.begin(), bytes.begin() + 15), what + " cut in its head");
    expectRejected(functor, Bytes{}, what + " empty");
  }
}

TEST_F(Records, ABlockCountOfZeroHasItsDataRightAfterTheRowPointers) {
  BlockSparseRecordSpec r = floatRecord();
  r.columnIndices.clear();
  // With 8 rows in blocks of 4 there are two block rows and so three pointers, all 0 because no
  // block is stored.
  r.rowPointers = {0, 0, 0};
  r.values.clear();
  const Bytes bytes = r.bytes();
  // 20 bytes of leading fields and three 4-byte row pointers give 32; with no column indices or
  // values, the data offset is also the end of the record.
  ASSERT_EQ(bytes.size(), 20u + 4u * 3u);
  const auto parsed = parseBlockSparseRecord(bytes.data(), bytes.size(), 0);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->dataOffset, 20u + 4u * 3u);
  EXPECT_EQ(parsed->dataBytes, 0u);
  expectAccepted(Functor::kBlockSparse, bytes, "no blocks");
  // Element codes other than 0, 8 and 16 have no element size.
  EXPECT_FALSE(parseBlockSparseRecord(bytes.data(), bytes.size(), 4).has_value());
  EXPECT_TRUE(parseBlockSparseRecord(bytes.data(), bytes.size(), 8).has_value());
}

// Starts from a valid record for each case and applies one edit, so the refusal can be traced to
// the named field. The bad block layouts are also tried inside the quantized records, which
// contain the same layout.
TEST_F(Records, EveryBadFieldIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  using Edit = std::function<void(BlockSparseRecordSpec&)>;
  const std::vector<std::pair<const char*, Edit>> blockEdits = {
      {"rows 0", [](auto& r) { r.rows = 0; }},
      {"negative rows", [](auto& r) { r.rows = -8; }},
      {"columns 0", [](auto& r) { r.columns = 0; }},
      {"blockRows 0", [](auto& r) { r.blockRows = 0; }},
      {"negative blockRows", [](auto& r) { r.blockRows = -4; }},
      {"blockColumns 0", [](auto& r) { r.blockColumns = 0; }},
      {"negative blockColumns", [](auto& r) { r.blockColumns = -3; }},
      {"negative blockCount", [](auto& r) { r.blockCountField = -1; }},
      {"rows above 65535",
       [](auto& r) {
         r.rows = 65536;
         r.blockRows = 1;
       }},
      {"columns above 65535",
       [](auto& r) {
         // 65538 = 3 * 21846, so the multiple-of-blockColumns rule still holds and the size limit
         // has to do the refusing.
         r.columns = 65538;
         r.blockColumns = 3;
       }},
      {"rows not a multiple of blockRows", [](auto& r) { r.rows = 9; }},
      {"columns not a multiple of blockColumns", [](auto& r) { r.columns = 7; }},
      {"column index past the grid", [](auto& r) { r.columnIndices[1] = 2; }},
      {"row pointers not from 0",
       [](auto& r) {
         // These pointers never decrease and still end at 3, so the first entry is what breaks the
         // rules.
         r.rowPointers = {1, 1, 3};
       }},
      {"decreasing row pointers",
       [](auto& r) {
         r.rowPointers = {0, 3, 2};
       }},
      {"row pointers not ending at blockCount",
       [](auto& r) {
         // Three blocks are stored but the pointers account for two, which would leave the last
         // block outside every row.
         r.rowPointers = {0, 1, 2};
       }},
      {"a NaN weight", [nan](auto& r) { r.values[5] = nan; }},
      {"an infinite weight", [inf](auto& r) { r.values[35] = -inf; }},
  };
  for (const auto& [what, edit] : blockEdits) {
    BlockSparseRecordSpec r = floatRecord();
    edit(r);
    expectRejected(Functor::kBlockSparse, r.bytes(), what);
    // The same fault in a quantized record's coded record and in its extra record.
    QuantizedBlockSparseRecordSpec q = quantizedBlockRecord(16, false);
    // The float weights of r lie between -1 and 1 and are no codes, so the layout is taken from r
    // and the integer codes are put back.
    const auto values = q.codes.values;
    q.codes = r;
    q.codes.values = values;
    // Restoring the codes also undoes an edit to a weight, which would leave a valid record, so
    // the two weight cases are left out here.
    if (std::string(what).find("weight") == std::string::npos)
      expectRejected(Functor::kQuantizedBlockSparse, q.bytes(), std::string("coded record: ") + what);
    QuantizedDenseRecordSpec d = quantizedRecord(16, true);
    d.extra = r.bytes();
    expectRejected(Functor::kQuantized, d.bytes(), std::string("extra record: ") + what);
  }

  using HeadEdit = std::function<void(test::QuantizedHeadSpec&)>;
  // These fields stand in the head that both quantized records share, so each edit runs on the
  // dense and on the block-sparse form.
  const std::vector<std::pair<const char*, HeadEdit>> headEdits = {
      {"element code 4", [](auto& h) { h.elementCode = 4; }},
      {"element code 0", [](auto& h) { h.elementCode = 0; }},
      {"element code 32", [](auto& h) { h.elementCode = 32; }},
      {"scaleCount 0", [](auto& h) { h.scales.clear(); }},
      {"negative scaleCount", [](auto& h) { h.scaleCountField = -8; }},
      {"scaleCount past the record", [](auto& h) { h.scaleCountField = 1 << 28; }},
      {"one scale too few", [](auto& h) { h.scales.pop_back(); }},
      {"one scale too many", [](auto& h) { h.scales.push_back(1.0f); }},
      {"a NaN scale", [nan](auto& h) { h.scales[3] = nan; }},
      {"an infinite scale", [inf](auto& h) { h.scales[0] = inf; }},
      {"a scale that overflows with the exponent",
       [](auto& h) {
         // 3e38 still fits in a float, whose maximum is about 3.4e38, so checking the scale alone
         // would pass it; the refusal has to come from combining it with the exponent.
         h.option = -15;
         h.scales[1] = 3e38f;
       }},
      {"input exponent 16", [](auto& h) { h.option = 16; }},
      {"input exponent -16", [](auto& h) { h.option = -16; }},
  };
  for (const auto& [what, edit] : headEdits) {
    QuantizedDenseRecordSpec d = quantizedRecord(16, false);
    edit(d.head);
    expectRejected(Functor::kQuantized, d.bytes(), std::string("dense: ") + what);
    QuantizedBlockSparseRecordSpec q = quantizedBlockRecord(16, false);
    edit(q.head);
    expectRejected(Functor::kQuantizedBlockSparse, q.bytes(), std::string("block-sparse: ") + what);
  }

  using DenseEdit = std::function<void(QuantizedDenseRecordSpec&)>;
  // The base record has 8-bit codes, 8 * 6 = 48 of them, and no extra record. Setting inputs to 7
  // asks for 56 codes, which is more than the record contains.
  const std::vector<std::pair<const char*, DenseEdit>> denseEdits = {
      {"dim0 0", [](auto& d) { d.outputs = 0; }},
      {"dim1 0", [](auto& d) { d.inputs = 0; }},
      {"negative dim1", [](auto& d) { d.inputs = -6; }},
      {"dim1 above 65535", [](auto& d) { d.inputs = 65536; }},
      {"codes running past the end", [](auto& d) { d.inputs = 7; }},
      {"extra record of another shape",
       [](auto& d) {
         d.head.hasExtra = 1;
         auto e = floatRecord();
         e.columns = 3;
         // Three columns make a single block column, so 0 is the one index still inside the grid.
         // The indices stay in range and the 8 x 3 shape is what differs from 8 x 6.
         e.columnIndices = {0, 0, 0};
         d.extra = e.bytes();
       }},
      {"extra flag without an extra record", [](auto& d) { d.head.hasExtra = 1; }},
  };
  for (const auto& [what, edit] : denseEdits) {
    QuantizedDenseRecordSpec d = quantizedRecord(8, false);
    edit(d);
    expectRejected(Functor::kQuantized, d.bytes(), what);
  }
  QuantizedBlockSparseRecordSpec q = quantizedBlockRecord(8, true);
  BlockSparseRecordSpec wrongShape = floatRecord();
  wrongShape.rows = 4;
  // Four rows are one block row, so two pointers remain and that row takes all three blocks. The
  // result is 4 x 6 against codes of 8 x 6.
  wrongShape.rowPointers = {0, 3};
  q.extra = wrongShape.bytes();
  expectRejected(Functor::kQuantizedBlockSparse, q.bytes(), "extra record of another shape");
}

// y = W x in double from the record's own description of W.
std::vector<double> referenceProduct(int rows, int columns, const std::function<double(int, int)>& weight,
                                     const std::vector<float>& x) {
  std::vector<double> y(static_cast<std::size_t>(rows), 0.0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) y[static_cast<std::size_t>(r)] += weight(r, c) * x[static_cast<std::size_t>(c)];
  return y;
}

// Finds the weight at row r and column c by searching the blocks of its block row. Blocks that
// repeat a column index add up, and a position without a block is 0.
double blockWeight(const BlockSparseRecordSpec& s, int r, int c, double scale) {
  const int i = r / s.blockRows, k = r % s.blockRows, bc = c / s.blockColumns, l = c % s.blockColumns;
  double sum = 0.0;
  // Values run down the columns of a block. For r = 5, c = 4 in floatRecord(): i = 1, k = 1, bc =
  // 1, l = 1, and block j = 2 matches, so the value is at (2 * 3 + 1) * 4 + 1 = 29.
  for (int j = s.rowPointers[static_cast<std::size_t>(i)]; j < s.rowPointers[static_cast<std::size_t>(i) + 1]; ++j)
    if (s.columnIndices[static_cast<std::size_t>(j)] == bc)
      sum += s.values[static_cast<std::size_t>((j * s.blockColumns + l) * s.blockRows + k)] * scale;
  return sum;
}

TEST_F(Records, AcceptedRecordsComputeTheirWeights) {
  const auto x = test::testValues(6, 9, -1.0f, 1.0f);
  // Compares the matrix built from the bytes with a product computed in double straight from the
  // spec. The tolerance leaves room for rounding: 2e-3 for float weights and 2e-2 for quantized
  // ones.
  auto check = [&](Functor f, const Bytes& bytes, const std::function<double(int, int)>& weight, double tolerance,
                   const char* what) {
    const auto want = referenceProduct(8, 6, weight, x);
    for (ComputeBackend* backend : backends()) {
      ParameterStore store(backend);
      auto node = call(f, store, bytes);
      ASSERT_NE(node, nullptr) << what;
      // The reference points into the store, which lives until the end of this loop pass. A node
      // of another type would make the cast throw.
      const WeightMatrix& w = *dynamic_cast<MatrixParamNode&>(*node).matrix();
      ASSERT_EQ(w.rows(), 8);
      ASSERT_EQ(w.columns(), 6);
      auto in = backend->createVector(6, false), out = backend->createVector(8, false);
      test::setValues(*in, x);
      VectorTensor* outs[] = {out.get()};
      const VectorTensor* ins[] = {in.get()};
      w.applyBatch(outs, ins, 1, WeightMatrix::kOverwrite);
      for (int r = 0; r < 8; ++r)
        EXPECT_NEAR(out->get(r), want[static_cast<std::size_t>(r)], tolerance)
            << what << " on " << backend->backendName() << ", output " << r;
    }
  };
  const BlockSparseRecordSpec f = floatRecord();
  check(
      Functor::kBlockSparse, f.bytes(), [&](int r, int c) { return blockWeight(f, r, c, 1.0); }, 2e-3,
      "float block-sparse");
  for (int code : {16, 8}) {
    const auto d = quantizedRecord(code, true);
    // Turns a code into a fraction: 30000 * 2^-15 is about 0.916 and 120 * 2^-7 is 0.9375. The
    // scale of the output row is applied on top.
    const double unit = code == 16 ? 0x1p-15 : 0x1p-7;
    check(
        Functor::kQuantized, d.bytes(),
        [&](int r, int c) {
          // Dense codes are stored column by column with 8 rows each, so row r of column c is at c
          // * 8 + r.
          return d.codes[static_cast<std::size_t>(c * 8 + r)] * d.head.scales[static_cast<std::size_t>(r)] * unit +
                 blockWeight(f, r, c, 1.0);
        },
        2e-2, "quantized dense");
    const auto q = quantizedBlockRecord(code, true);
    // Repeats the extra record of quantizedBlockRecord(), which has kept only its bytes. The two
    // must change together or the expected weights no longer describe the record.
    const BlockSparseRecordSpec extra = [&] {
      BlockSparseRecordSpec e = floatRecord();
      e.columnIndices = {0, 0};
      e.rowPointers = {0, 1, 2};
      e.values.resize(24);
      return e;
    }();
    check(
        Functor::kQuantizedBlockSparse, q.bytes(),
        [&](int r, int c) {
          return blockWeight(q.codes, r, c, q.head.scales[static_cast<std::size_t>(r)] * unit) +
                 blockWeight(extra, r, c, 1.0);
        },
        2e-2, "quantized block-sparse");
  }
}

// Compares with EXPECT_EQ and no tolerance, because the model follows the same integer arithmetic;
// any change to rounding or scaling on one side alone shows up here.
TEST_F(Records, TheFastQuantizedMatricesMatchTheFixedPointModelExactly) {
  const auto d = quantizedRecord(16, false);
  const Bytes bytes = d.bytes();
  ParameterStore store(&jit_);
  auto node = call(Functor::kQuantized, store, bytes);
  ASSERT_NE(node, nullptr);
  // The factory chooses the class, so the cast confirms that the integer path is the one under
  // test. On a processor that gets another class the test stops here.
  auto* w = dynamic_cast<PaddedWeightMatrix*>(dynamic_cast<MatrixParamNode&>(*node).matrix());
  ASSERT_NE(w, nullptr) << "this processor gets the integer class";
  // The spec holds int codes; with 16-bit records they stay within 30000 either way, so the
  // narrowing loses nothing.
  std::vector<std::int16_t> codes(d.codes.begin(), d.codes.end());
  // With 12 fraction bits an input of 3.0 becomes 3 * 4096 = 12288, which still fits in 16 bits,
  // so the inputs are not clipped.
  const auto x = test::testValues(6, 4, -3.0f, 3.0f);
  const auto model = test::quantizedDenseModel(codes.data(), 16, d.head.option, d.head.scales, 8, x);
  auto in = jit_.createVector(6, false), out = jit_.createVector(8, false);
  test::setValues(*in, x);
  w->multiply(*out, *in);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(out->get(r), model[static_cast<std::size_t>(r)]) << r;
}

}  // namespace
}  // namespace morvanta
