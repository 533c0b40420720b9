/*
 * Checks that what the model writer produces comes back unchanged, at two levels. Whole files are
 * written, parsed into a NodeSpec tree and loaded into nodes, with malformed files and unwritable
 * trees refused. Single weight records are then loaded through ModelLoader and either read back
 * element by element or multiplied with vectors, and the products are compared with
 * double-precision sums computed from the original weights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/ops/ModelFormat.h"
#include "engine/ops/NodeKeys.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/jit/JitBackend.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ModelFixtures;
using test::ModelLoader;

// Walks the whole tree, children included; the set folds repeated keys into one, so the result can
// be tested for coverage of the registry.
void collectKeys(const NodeSpec& node, std::set<std::string>& keys) {
  keys.insert(node.key.text());
  for (const NodeSpec& child : node.children) collectKeys(child, keys);
}

TEST(ModelRoundTrip, EveryRegisteredKeyWritesParsesAndLoads) {
  ModelFixtures fixtures;
  const NodeSpec tree = fixtures.everyKeyModel();
  const std::vector<std::uint8_t> bytes = writeModelFile(tree);
  DeserializeError error;
  const std::optional<NodeSpec> parsed = parseModelFile(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(parsed) << error.message();
  EXPECT_TRUE(*parsed == tree);
  // Comparing trees and then bytes covers both directions: the parser must lose nothing, and the
  // writer must give one fixed encoding for a tree.
  EXPECT_EQ(writeModelFile(*parsed), bytes);

  ModelLoader loader;
  std::set<std::string> used;
  collectKeys(tree, used);
  // Guards the fixture: a newly registered key that everyKeyModel does not use fails here instead
  // of going untested.
  for (const NodeTypeKey& key : loader.registry().keys()) EXPECT_TRUE(used.count(key.text())) << key.text();
  auto root = loader.loadBytes(bytes, &error);
  ASSERT_NE(root, nullptr) << error.message();
  EXPECT_GT(countNodes(*root), 300u);
  // Every part clones, onto its own store and without one, except the
  // first two, which hold the plain GraphNode and LayerNode (their clone is
  // the base's: none).
  for (std::size_t i = 2; i < root->childCount(); ++i) {
    EXPECT_NE(root->child(i)->clone(nullptr), nullptr) << tree.children[i].key.text();
    EXPECT_NE(root->child(i)->clone(&loader.store()), nullptr) << tree.children[i].key.text();
  }
}

TEST(ModelRoundTrip, TheParserRefusesWhatTheDeserializerRefuses) {
  ModelFixtures fixtures;
  std::vector<std::uint8_t> bytes = writeModelFile(fixtures.linear(2, 2));
  DeserializeError error;
  bytes.push_back(0);
  EXPECT_FALSE(parseModelFile(bytes.data(), bytes.size(), &error));
  EXPECT_EQ(error.code, DeserializeErrorCode::kTrailingBytes);
  // The vector is one byte too long at this point, so removing five leaves the file four bytes
  // short of complete.
  bytes.resize(bytes.size() - 5);
  EXPECT_FALSE(parseModelFile(bytes.data(), bytes.size(), &error));
  EXPECT_EQ(error.code, DeserializeErrorCode::kTruncated);
  // An empty buffer is refused even with a null pointer, so the size has to be looked at before
  // the data.
  EXPECT_FALSE(parseModelFile(nullptr, 0, &error));
}

TEST(ModelRoundTrip, TheWriterRefusesWhatNoLoaderWouldRead) {
  EXPECT_THROW(writeModelFile(build::group({}).named(std::string(256, 'x'))), std::invalid_argument);
  NodeSpec deep = build::group({});
  // The first group is level 1 and the loop adds kMaxDepth - 1 more, which puts the tree exactly
  // at the limit. Wrapping it once more goes one level past and must throw.
  for (int level = 1; level < modelformat::kMaxDepth; ++level) deep = build::group({deep});
  EXPECT_NO_THROW(writeModelFile(deep));
  EXPECT_THROW(writeModelFile(build::group({deep})), std::invalid_argument);
}

TEST(ModelBuilders, LinearComputesWxPlusB) {
  ModelFixtures fixtures;
  ModelLoader loader;
  const DenseWeights w = fixtures.weights(5, 7);
  const std::vector<float> b{0.5f, -1.0f, 2.0f, 0.0f, 0.25f};
  auto layer = loader.loadAs<LinearNode>(build::linear(build::matrix(w), build::vector(b)));
  ASSERT_NE(layer, nullptr);
  auto x = loader.backend()->createVector(7, false);
  auto y = loader.backend()->createVector(5, false);
  std::vector<double> input(7);
  // The assignment inside the cast keeps the double value for the reference while the layer gets
  // it rounded to float. The inputs run from -1.0 to 0.8, so both signs take part.
  for (int i = 0; i < 7; ++i) x->set(i, static_cast<float>(input[i] = 0.3 * i - 1.0));
  layer->applyOne(*y, *x, false);
  for (int r = 0; r < 5; ++r) {
    double expected = b[r];
    for (int c = 0; c < 7; ++c) expected += w.at(r, c) * input[c];
    EXPECT_NEAR(y->get(r), expected, 1e-5) << r;
  }
}

// The returned pointer is borrowed: holder keeps the node alive, and the next call replaces it, so
// a matrix from an earlier call must not be used afterwards. A failed load and a node of another
// type both give null.
DenseMatrix* loadedDense(ModelLoader& loader, const NodeSpec& spec, std::unique_ptr<GraphNode>& holder) {
  holder = loader.load(spec);
  if (auto* node = dynamic_cast<MatrixParamNode*>(holder.get())) return node->denseMatrix();
  if (auto* node = dynamic_cast<OwnedMatrixNode*>(holder.get())) return node->denseMatrix();
  return nullptr;
}

TEST(ModelBuilders, MatricesHoldTheirValues) {
  ModelFixtures fixtures;
  ModelLoader loader;
  DenseWeights w = fixtures.weights(6, 9);
  // The largest finite half is 65504, so this weight cannot be stored as a half without scaling.
  w.values[7] = 70000.0f;  // beyond the half range: the half record scales by a power of two
  w.values[8] = 1e-3f;
  std::unique_ptr<GraphNode> holder;
  for (const NodeSpec& spec :
       {build::matrix(w), build::ownedMatrix(w), build::floatMatrixRecord(w), build::halfMatrixRecord(w, 0.0f)}) {
    DenseMatrix* m = loadedDense(loader, spec, holder);
    ASSERT_NE(m, nullptr) << spec.key.text();
    ASSERT_EQ(m->rows(), 6);
    ASSERT_EQ(m->columns(), 9);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 9; ++c) ASSERT_EQ(m->get(r, c), w.at(r, c)) << spec.key.text() << " " << r << "," << c;
  }
  // With a tolerance, values the halves round within it are stored as halves.
  const NodeSpec rounded = build::halfMatrixRecord(w, 0.05f);
  // The record with no tolerance must reproduce each weight exactly and needs more room for it;
  // the smaller size shows that the tolerance was really used.
  EXPECT_LT(rounded.params.size(), build::halfMatrixRecord(w, 0.0f).params.size());
  DenseMatrix* m = loadedDense(loader, rounded, holder);
  ASSERT_NE(m, nullptr);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_NEAR(m->get(r, c), w.at(r, c), 0.05f);
}

// W x for the weights that `keep` says are stored.
std::vector<double> product(const DenseWeights& w, const std::vector<float>& x,
                            const std::function<bool(int, int)>& keep) {
  // The sums are kept in double so that rounding in the reference stays far below the errors being
  // measured.
  std::vector<double> y(static_cast<std::size_t>(w.rows), 0.0);
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; ++c)
      if (keep(r, c)) y[static_cast<std::size_t>(r)] += static_cast<double>(w.at(r, c)) * x[c];
  return y;
}

std::vector<float> applyLoaded(ModelLoader& loader, const NodeSpec& spec, const std::vector<float>& x, int rows) {
  auto node = loader.load(spec);
  auto* parameter = dynamic_cast<MatrixParamNode*>(node.get());
  // The function returns a value, so it cannot use ASSERT. On a wrong node it returns an empty
  // vector, which the caller must compare in size before indexing.
  EXPECT_NE(parameter, nullptr) << spec.key.text();
  if (parameter == nullptr) return {};
  auto in = loader.backend()->createVector(static_cast<int>(x.size()), false);
  for (std::size_t i = 0; i < x.size(); ++i) in->set(static_cast<int>(i), x[i]);
  auto out = loader.backend()->createVector(rows, false);
  applyLinear(*parameter->matrix(), *out, *in);
  return out->toVector();
}

// Inputs within the bound: random ones, and for each row the one that
// drives its sum to the largest magnitude.
std::vector<std::vector<float>> boundedInputs(const DenseWeights& w, float bound, std::mt19937& random) {
  std::vector<std::vector<float>> inputs;
  std::uniform_real_distribution<float> value(-bound, bound);
  for (int i = 0; i < 4; ++i) {
    std::vector<float> x(static_cast<std::size_t>(w.columns));
    for (float& v : x) v = value(random);
    inputs.push_back(x);
  }
  for (int r = 0; r < w.rows; ++r) {
    std::vector<float> x(static_cast<std::size_t>(w.columns));
    // Matching the sign of the weight makes all terms of the row positive, so the sum reaches
    // bound times the sum of magnitudes. For weights 0.5 and -0.25 with bound 2 the input is 2, -2
    // and the sum 1.5. This is where an accumulator would overflow first if the input exponent
    // were chosen too large.
    for (int c = 0; c < w.columns; ++c) x[static_cast<std::size_t>(c)] = w.at(r, c) < 0.0f ? -bound : bound;
    inputs.push_back(x);
  }
  return inputs;
}

TEST(ModelBuilders, WeightRecordsComputeWithinTheirQuantisationBound) {
  PortableBackend portable;
  JitBackend jit;
  // The generator lives outside the loop over back ends, so the second one gets different random
  // inputs; the inputs built from the rows do not depend on it.
  std::mt19937 random(21);
  for (ComputeBackend* backend : {static_cast<ComputeBackend*>(&portable), static_cast<ComputeBackend*>(&jit)}) {
    SCOPED_TRACE(backend->backendName());
    ModelLoader loader(backend);
    ModelFixtures fixtures(11);
    struct Case {
      int rows, columns;
      float scale, bound;
    };
    for (const Case c : {Case{8, 32, 3.0f, 2.5f}, Case{4, 200, 1.0f, 1000.0f}, Case{16, 8, 0.01f, 0.5f}}) {
      DenseWeights w = fixtures.weights(c.rows, c.columns);
      for (float& v : w.values) v *= c.scale;
      const auto everything = [](int, int) { return true; };
      for (int bits : {8, 16}) {
        QuantizedWeights q;
        // The builder fills q with an error bound for each row, and the results are held to that
        // promise rather than to a tolerance picked by the test.
        const NodeSpec dense = build::quantizedMatrix(w, c.bound, bits, &q);
        for (const auto& x : boundedInputs(w, c.bound, random)) {
          const std::vector<float> y = applyLoaded(loader, dense, x, c.rows);
          const std::vector<double> exact = product(w, x, everything);
          ASSERT_EQ(y.size(), exact.size());
          for (int r = 0; r < c.rows; ++r)
            ASSERT_LE(std::fabs(y[r] - exact[r]), q.errorBound[r]) << bits << " bits, row " << r << " of " << c.rows;
        }
      }
      // Blocks of 2 x 4 whose largest weight passes the threshold.
      const BlockSelection blocks = selectBlocks(w, 2, 4, 0.8f * c.scale);
      // Tells whether a weight lies in a stored block. Block row i lists its block columns between
      // rowPointers[i] and rowPointers[i + 1]; weight (5, 9) falls in block row 2 and block column
      // 2. Rows and columns are divided by 2 and 4 to match the block size passed to the builders.
      const auto kept = [&](int r, int col) {
        const int i = r / 2;
        for (int b = blocks.rowPointers[i]; b < blocks.rowPointers[i + 1]; ++b)
          if (blocks.columnIndices[b] == col / 4) return true;
        return false;
      };
      const NodeSpec floats = build::blockSparseMatrix(w, 2, 4, 0.8f * c.scale);
      QuantizedWeights q;
      const NodeSpec codes = build::quantizedBlockSparseMatrix(w, 2, 4, 0.8f * c.scale, c.bound, 16, &q);
      for (const auto& x : boundedInputs(w, c.bound, random)) {
        // The two sparse records are judged against different sums. The float record should equal
        // the product over the kept blocks, while the bound of the quantised one is checked
        // against the full product and so has to cover the dropped blocks too.
        const std::vector<double> sparse = product(w, x, kept);
        const std::vector<float> y = applyLoaded(loader, floats, x, c.rows);
        const std::vector<float> z = applyLoaded(loader, codes, x, c.rows);
        const std::vector<double> exact = product(w, x, everything);
        std::vector<float> magnitudes(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) magnitudes[i] = std::fabs(x[i]);
        DenseWeights absolute = w;
        for (float& v : absolute.values) v = std::fabs(v);
        // The sum of magnitudes over the kept weights sets the scale of the tolerance, because
        // terms of opposite sign can cancel to almost nothing while their rounding errors remain.
        // Rounding to half precision changes a normal value by at most one part in 2048, about
        // 0.0005, which fits within the factor 1e-3.
        const std::vector<double> scale = product(absolute, magnitudes, kept);
        for (int r = 0; r < c.rows; ++r) {
          // The generated-code back end may keep the blocks in half precision.
          ASSERT_NEAR(y[r], sparse[r], 1e-3 * scale[r] + 1e-5);
          ASSERT_LE(std::fabs(z[r] - exact[r]), q.errorBound[r]) << "row " << r;
        }
      }
    }
  }
}

// With 4000 weights of 1 and inputs up to 1e9 a row can reach 4e12, too much for the first call to
// scale. The others refuse a bound of zero and a width of 4 bits.
TEST(ModelBuilders, TheQuantizerRefusesBoundsNoExponentCanTake) {
  DenseWeights w{1, 4000, std::vector<float>(4000, 1.0f)};
  EXPECT_THROW(quantizeWeights(w, 1e9f, 16), std::invalid_argument);
  EXPECT_THROW(quantizeWeights(w, 0.0f, 16), std::invalid_argument);
  EXPECT_THROW(quantizeWeights(w, 1.0f, 4), std::invalid_argument);
  // The larger weight gets the top code and the other, half its size and negative, gets -16384, so
  // the magnitudes add up to about 1.5 in units of the full range. Exponent 15 would give roughly
  // 32768 x 1.5 = 49152, past 32767, which leaves 14 as the largest that fits.
  const QuantizedWeights q = quantizeWeights(DenseWeights{1, 2, {0.5f, -0.25f}}, 1.0f, 16);
  EXPECT_EQ(q.inputExponent, 14);  // (2^14 + 0.5) x 1.5 x 32767 / 32768 + 1 stays below 32767
  EXPECT_EQ(q.codes, (std::vector<std::int32_t>{32767, -16384}));
}

TEST(ModelBuilders, VectorsAndStringTablesReadBackAsWritten) {
  ModelLoader loader;
  auto vector = loader.loadAs<VectorParamNode>(build::vector({1.0f, -2.5f, 3.25f}));
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(vector->tensor()->toVector(), (std::vector<float>{1.0f, -2.5f, 3.25f}));
  // The table includes an empty string between two others and an empty list, cases where a reader
  // that treats length zero as the end would go wrong.
  const NodeSpec table = build::tokenTableC("name", {"a", "", "ccc"}, {"x"}, {}, {"y", "z"});
  const auto bytes = writeModelFile(table);
  const auto parsed = parseModelFile(bytes.data(), bytes.size());
  ASSERT_TRUE(parsed);
  // Loading tells only whether the factory accepts the table, so the stored bytes are compared
  // separately.
  EXPECT_EQ(parsed->params, table.params);
  EXPECT_NE(loader.load(table), nullptr);
}

}  // namespace
}  // namespace morvanta
