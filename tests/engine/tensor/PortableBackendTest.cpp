// The portable back end is the oracle for every later kernel: each slot is
// checked against values computed by hand.

#include "engine/tensor/cpu/PortableBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/tensor/cpu/PortableMatrix.h"
#include "engine/tensor/cpu/PortableVector.h"

namespace morvanta {
namespace {

// Values go in through set() one at a time, so the helper works with whatever storage the back end
// chooses.
std::unique_ptr<VectorTensor> makeVector(ComputeBackend& backend, std::vector<float> values) {
  auto v = backend.createVector(static_cast<int>(values.size()), false);
  for (std::size_t i = 0; i < values.size(); ++i) v->set(static_cast<int>(i), values[i]);
  return v;
}

void expectValues(const VectorTensor& v, const std::vector<float>& expected, float tolerance = 1e-6f) {
  // A failed ASSERT leaves only this helper, not the calling test. It keeps the loop from indexing
  // past a vector of the wrong size.
  ASSERT_EQ(v.size(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(v.get(static_cast<int>(i)), expected[i], tolerance) << "element " << i;
}

// Gives every slot the same source and destination signature, with parameters such as a slope
// bound inside the lambda, so one loop can run them all.
struct UnaryCase {
  const char* name;
  std::function<void(const VectorTensor&, VectorTensor&)> apply;
  std::vector<float> expected;  // for the input {-2, -0.5, 0, 1, 2}
};

TEST(PortableVector, UnarySlotsMatchHandComputedValues) {
  const std::vector<float> input{-2.0f, -0.5f, 0.0f, 1.0f, 2.0f};
  const float e1 = std::exp(1.0f), e2 = std::exp(2.0f);
  const std::vector<UnaryCase> cases = {
      {"relu", [](const VectorTensor& s, VectorTensor& d) { s.relu(d); }, {0, 0, 0, 1, 2}},
      {"tanh", [](const VectorTensor& s, VectorTensor& d) { s.hyperbolicTangent(d); },
       {std::tanh(-2.0f), std::tanh(-0.5f), 0, std::tanh(1.0f), std::tanh(2.0f)}},
      {"sigmoid", [](const VectorTensor& s, VectorTensor& d) { s.logisticSigmoid(d); },
       {1 / (1 + e2), 1 / (1 + std::exp(0.5f)), 0.5f, e1 / (1 + e1), e2 / (1 + e2)}},
      {"leaky 0.1", [](const VectorTensor& s, VectorTensor& d) { s.leakyRelu(d, 0.1f); }, {-0.2f, -0.05f, 0, 1, 2}},
      {"elu 2", [](const VectorTensor& s, VectorTensor& d) { s.elu(d, 2.0f); },
       {2 * (1 / e2 - 1), 2 * (std::exp(-0.5f) - 1), 0, 1, 2}},
      {"complement", [](const VectorTensor& s, VectorTensor& d) { s.complementTo(d); }, {3, 1.5f, 1, 0, -1}},
      {"scale 3", [](const VectorTensor& s, VectorTensor& d) { s.scaleTo(d, 3.0f); }, {-6, -1.5f, 0, 3, 6}},
  };
  PortableBackend backend;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = makeVector(backend, input);
    auto dst = backend.createVector(5, true);
    c.apply(*src, *dst);
    expectValues(*dst, c.expected);
    // Source and destination are the same object here, so a slot must read each element before
    // overwriting it. This call destroys the input and therefore comes after the two-vector check.
    c.apply(*src, *src);  // in place gives the same
    expectValues(*src, c.expected);
  }
}

TEST(PortableVector, BinarySlots) {
  PortableBackend backend;
  auto a = makeVector(backend, {1, 2, 3});
  auto b = makeVector(backend, {4, 5, 6});
  // Each step works on the result of the one before: adding a gives {5, 7, 9}, multiplying by a
  // gives {5, 14, 27}, and adding -1 * a gives {4, 12, 24}.
  a->combineInto(*b);
  expectValues(*b, {5, 7, 9});
  a->combineInto2(*b);
  expectValues(*b, {5, 14, 27});
  a->scaleAddTo(*b, -1.0f);
  expectValues(*b, {4, 12, 24});
  auto dst = backend.createVector(3, true);
  // Unlike the calls above, combine2 leaves b alone and writes the products {1 * 4, 2 * 12, 3 *
  // 24} to a separate destination.
  a->combine2(*dst, *b);
  expectValues(*dst, {4, 24, 72});
}

TEST(PortableVector, SoftmaxAndCutoff) {
  PortableBackend backend;
  // The exponentials are 1, 2 and 5 with sum 8, which makes the probabilities exact eighths.
  auto src = makeVector(backend, {0.0f, std::log(2.0f), std::log(5.0f)});
  auto dst = backend.createVector(3, false);
  src->softmax(*dst);
  expectValues(*dst, {0.125f, 0.25f, 0.625f});

  // Probabilities below 0.3 x 0.625 are cut away; the kept sum is returned.
  const float kept = src->softmaxWithCutoff(*dst, 0.3f);
  expectValues(*dst, {0.0f, 0.25f, 0.625f});
  EXPECT_NEAR(kept, 0.875f, 1e-6f);
  EXPECT_NEAR(src->softmaxWithCutoff(*dst, 0.0f), 1.0f, 1e-6f);
  // With a cutoff of 1 the threshold equals the largest probability, which must still be kept, so
  // only strictly smaller values are dropped.
  EXPECT_NEAR(src->softmaxWithCutoff(*dst, 1.0f), 0.625f, 1e-6f);

  // exp(1000) is beyond the float range, and dividing infinity by infinity would give NaN. Equal
  // inputs must still share the probability evenly, also in place.
  auto large = makeVector(backend, {1000.0f, 1000.0f});  // no overflow
  large->softmax(*large);
  expectValues(*large, {0.5f, 0.5f});
}

TEST(PortableVector, CopyToResizesItsDestination) {
  PortableBackend backend;
  auto src = makeVector(backend, std::vector<float>(40, 1.5f));
  auto small = backend.createVector(3, true);
  src->copyTo(*small);
  EXPECT_EQ(small->size(), 40);
  expectValues(*small, std::vector<float>(40, 1.5f));
  auto shorter = makeVector(backend, {7, 8});
  shorter->copyTo(*small);
  expectValues(*small, {7, 8});
  // 48 is 40 rounded up to a multiple of 16. Shrinking to two elements changes the size but not
  // the capacity reached by the earlier copy.
  EXPECT_EQ(static_cast<PortableVector&>(*small).capacity(), 48);  // storage kept
}

TEST(PortableVector, ZeroCloneAndData) {
  PortableBackend backend;
  auto v = makeVector(backend, {1, 2, 3});
  auto copy = v->clone(&backend, VectorTensor::kFullPrecision);
  // Zeroing the original after cloning shows that the two do not share storage.
  v->zero();
  expectValues(*v, {0, 0, 0});
  expectValues(*copy, {1, 2, 3});
  EXPECT_EQ(copy->backend(), &backend);
  ASSERT_NE(v->readData(), nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->readData()) % 64, 0u);
  EXPECT_EQ(v->toVector(), (std::vector<float>{0, 0, 0}));
}

TEST(PortableVector, FillsReproduceTheGeneratorSequence) {
  PortableBackend backend;
  // Both vectors draw from the back end's one generator, so the normals continue where the seven
  // uniforms stopped. Creating or filling in another order would change the values.
  backend.seedRandom(1234);
  auto v = backend.createVector(7, false);
  v->fillUniform(-2.0f, 3.0f);
  auto n = backend.createVector(5, false);
  n->fillNormal(1.0f, 0.5f);

  ParkMillerRandom reference(1234);
  // The width 5 is 3 - (-2). The comparison is exact, so the fill has to round in the same way as
  // this expression.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(v->get(i), -2.0f + reference.uniform() * 5.0f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n->get(i), 1.0f + 0.5f * reference.normal());
}

TEST(PortableMatrix, ElementLayoutProductsAndFills) {
  PortableBackend backend;
  auto m = backend.createMatrix(2, 3, true, true);
  // W = [[1 2 3], [4 5 6]]
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m->set(r, c, static_cast<float>(r * 3 + c + 1));
  const auto& portable = static_cast<const PortableMatrix&>(*m);
  EXPECT_EQ(portable.data()[1 + 2 * 2], 6.0f);  // (r, c) at r + c * rows
  EXPECT_EQ(m->rows(), 2);
  EXPECT_EQ(m->columns(), 3);
  EXPECT_EQ(m->bias(), nullptr);

  auto x = makeVector(backend, {1, 0, -1});
  auto y = makeVector(backend, {100, 100});
  // The rows give 1 - 3 = -2 and 4 - 6 = -2, and the hundreds are replaced. multiplyAccumulate
  // then adds the same product again for -4.
  m->multiply(*y, *x);
  expectValues(*y, {-2, -2});
  m->multiplyAccumulate(*y, *x);
  expectValues(*y, {-4, -4});

  auto x2 = makeVector(backend, {1, 1, 1});
  auto y2 = backend.createVector(2, true);
  VectorTensor* outs[] = {y.get(), y2.get()};
  const VectorTensor* ins[] = {x.get(), x2.get()};
  // An input of all ones yields the row sums 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15.
  m->applyBatch(outs, ins, 2, WeightMatrix::kOverwrite);
  expectValues(*y, {-2, -2});
  expectValues(*y2, {6, 15});

  m->zero();
  EXPECT_EQ(m->get(1, 2), 0.0f);

  backend.seedRandom(9);
  m->fillUniform(0.0f, 1.0f);
  ParkMillerRandom reference(9);
  // The fill draws down each column before moving to the next, matching the storage order. With
  // the loops swapped, the reference would hand its values to the wrong cells.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) EXPECT_EQ(m->get(r, c), reference.uniform());
  // No reseeding happens in between, so both generators go on from the state left by the six
  // uniforms.
  m->fillNormal(0.0f, 2.0f);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) EXPECT_EQ(m->get(r, c), 2.0f * reference.normal());
}

TEST(PortableBackend, NameAndCreatedCount) {
  PortableBackend backend;
  EXPECT_STREQ(backend.backendName(), "qrvt");
  EXPECT_FALSE(backend.packedWeightsEnabled());
  EXPECT_TRUE(PortableBackend(PortableBackend::Options{true}).packedWeightsEnabled());
  auto v = backend.createVector(0, true);
  EXPECT_EQ(v->size(), 0);
  auto m = backend.createMatrix(0, 4, true, false);
  // Empty tensors count too: one vector of length 0 and one matrix with no rows.
  EXPECT_EQ(backend.createdTensorCount(), 2);
}

using PortableDeathTest = ::testing::Test;

TEST_F(PortableDeathTest, OutOfRangeAccessEndsTheProcess) {
  // This style runs the test binary afresh for each death check instead of carrying on in a forked
  // copy, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PortableBackend backend;
  auto v = backend.createVector(3, true);
  EXPECT_DEATH(v->get(3), "index out of range");
  EXPECT_DEATH(v->set(-1, 0.0f), "index out of range");
  auto m = backend.createMatrix(2, 2, true, true);
  // The row is one past the end here and the column in the next check, so each index has to be
  // tested on its own.
  EXPECT_DEATH(m->get(2, 0), "index out of range");
  EXPECT_DEATH(m->set(0, 2, 1.0f), "index out of range");
  EXPECT_DEATH(backend.createVector(-1, false), "must not be negative");
  auto small = backend.createVector(2, true);
  // The source has three elements and the destination two. Activations do not resize their
  // destination as copyTo does; they end the process.
  EXPECT_DEATH(v->relu(*small), "too small");
}

}  // namespace
}  // namespace morvanta
