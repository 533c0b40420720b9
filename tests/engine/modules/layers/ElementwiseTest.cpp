/*
 * Checks the activation nodes against their formulas in double precision, and log-softmax both as
 * a bare function and as a node. A table pairs each activation with its formula and with whether
 * it may write over its own input. That answer matters to a chain of nodes, which has to give
 * separate lists to a node that may not, and one test runs such a chain. The last test covers how
 * the factories read a float parameter from raw words.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/modules/ActivationNodes.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/SequentialNode.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

const float kInf = std::numeric_limits<float>::infinity();

struct ActivationCase {
  std::string name;
  // Takes the backend as an argument because the table is built without one. The test that calls
  // it owns the node.
  std::function<std::unique_ptr<ElementwiseNode>(ComputeBackend*)> make;
  std::function<double(double)> expected;
  // The answer expected from processesInPlace(). Only when it is true does the test pass one list
  // as both input and output.
  bool inPlace;
};

// Silu and Gelu are the two entries marked false, because their formulas use x twice. The slopes
// are floats in the nodes and doubles in the formulas, a difference far below the test's
// tolerance.
std::vector<ActivationCase> activationTable() {
  auto sigmoid = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
  return {
      {"Relu", [](ComputeBackend* b) { return std::make_unique<ReluNode>(b); },
       [](double x) { return std::max(x, 0.0); }, true},
      {"Tanh", [](ComputeBackend* b) { return std::make_unique<TanhNode>(b); }, [](double x) { return std::tanh(x); },
       true},
      {"Sigmoid", [](ComputeBackend* b) { return std::make_unique<SigmoidNode>(b); }, sigmoid, true},
      {"LeakyRelu", [](ComputeBackend* b) { return std::make_unique<LeakyReluNode>(b, 0.1f); },
       [](double x) { return x > 0 ? x : 0.1 * x; }, true},
      {"Elu", [](ComputeBackend* b) { return std::make_unique<EluNode>(b, 0.7f); },
       [](double x) { return x > 0 ? x : 0.7 * (std::exp(x) - 1.0); }, true},
      {"Identity", [](ComputeBackend* b) { return std::make_unique<IdentityNode>(b); }, [](double x) { return x; },
       true},
      {"Silu", [](ComputeBackend* b) { return std::make_unique<SiluNode>(b); },
       [sigmoid](double x) { return x * sigmoid(x); }, false},
      {"Gelu", [](ComputeBackend* b) { return std::make_unique<GeluNode>(b); },
       [](double x) { return 0.5 * (1.0 + std::erf(x / std::sqrt(2.0))) * x; }, false},
  };
}

TEST(Elementwise, EveryActivationMatchesItsFormula) {
  PortableBackend backend;
  // Values on both sides of zero, and zero itself, take both branches of the piecewise formulas.
  const std::vector<float> xs = {-6.0f, -2.5f, -1.0f, -0.25f, 0.0f, 0.3f, 1.0f, 2.0f, 7.5f};
  for (const ActivationCase& c : activationTable()) {
    SCOPED_TRACE(c.name);
    auto node = c.make(&backend);
    EXPECT_EQ(node->processesInPlace(), c.inPlace);
    EXPECT_EQ(node->latency(), 0);
    // The second frame has only two values, so a node that took its length from the first frame
    // would fail.
    TensorList input = listOf(&backend, {xs, {xs[0], xs[1]}}, true), output;
    node->process(output, input);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_TRUE(output.endOfStream);
    ASSERT_EQ(output[1].size(), 2);
    for (std::size_t i = 0; i < xs.size(); ++i)
      EXPECT_NEAR(output[0].get(static_cast<int>(i)), c.expected(xs[i]), 2e-6);
    if (c.inPlace) {
      // The same list as input and output gives the same values.
      node->process(input, input);
      // This call overwrote input, which is why the checks against the formula use xs. The match
      // is exact: in-place work may not change a single bit.
      for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(input[0].get(static_cast<int>(i)), output[0].get(static_cast<int>(i)));
    }
    // output still holds two frames from before. An empty input has to clear them and still pass
    // on the end mark.
    TensorList empty;
    empty.endOfStream = true;
    node->process(output, empty);
    EXPECT_TRUE(output.empty());
    EXPECT_TRUE(output.endOfStream);
  }
}

TEST(Elementwise, GeluOfZeroAndOne) {
  PortableBackend backend;
  GeluNode gelu(&backend);
  TensorList input = listOf(&backend, {{0.0f, 1.0f}}), output;
  gelu.process(output, input);
  EXPECT_EQ(output[0].get(0), 0.0f);
  // 0.5 * (1 + erf(1 / sqrt(2))) = 0.8413. The erf form and the common tanh approximation differ
  // by more than this tolerance at 1.
  EXPECT_NEAR(output[0].get(1), 0.8413f, 1e-4);
}

TEST(Elementwise, LogSoftmaxEdgeCases) {
  std::vector<float> pair = {0.0f, 0.0f};
  logSoftmaxInPlace(pair.data(), 2);
  EXPECT_FLOAT_EQ(pair[0], -std::log(2.0f));
  EXPECT_FLOAT_EQ(pair[1], -std::log(2.0f));

  // A lone value has probability 1 and so becomes log 1 = 0, whatever it was.
  float single = 17.0f;
  logSoftmaxInPlace(&single, 1);
  EXPECT_EQ(single, 0.0f);

  // Subtracting the maximum would give -inf - (-inf), which is NaN. This input needs a case of its
  // own, and the answer is zeros.
  std::vector<float> silent = {-kInf, -kInf, -kInf};
  logSoftmaxInPlace(silent.data(), 3);
  EXPECT_EQ(silent, (std::vector<float>{0.0f, 0.0f, 0.0f}));

  // One finite value is enough for the normal path: it takes the whole probability, and the -inf
  // stays.
  std::vector<float> partlySilent = {-kInf, 0.0f};
  logSoftmaxInPlace(partlySilent.data(), 2);
  EXPECT_EQ(partlySilent[0], -kInf);
  EXPECT_EQ(partlySilent[1], 0.0f);

  // A NaN must spread to the whole frame, also when a plain maximum would step over it.
  std::vector<float> withNan = {1.0f, std::nanf(""), 2.0f};
  logSoftmaxInPlace(withNan.data(), 3);
  for (float v : withNan) EXPECT_TRUE(std::isnan(v));

  // Neither the single-value answer 0 nor the all-silent answer may hide a NaN.
  std::vector<float> onlyNan = {std::nanf("")};
  logSoftmaxInPlace(onlyNan.data(), 1);
  EXPECT_TRUE(std::isnan(onlyNan[0]));

  // A count of 0 must not touch the pointer's target.
  float untouched = 3.0f;
  logSoftmaxInPlace(&untouched, 0);
  EXPECT_EQ(untouched, 3.0f);
}

TEST(Elementwise, LogSoftmaxNodeNormalisesEachFrame) {
  PortableBackend backend;
  LogSoftmaxNode node(&backend);
  std::mt19937 random(5);
  // Wider than any stack buffer would be, so the scratch path for big frames runs too.
  TensorList input = listOf(&backend, randomFrames(random, 3, 2000, -5.0f, 5.0f)), output;
  node.process(output, input);
  for (std::size_t i = 0; i < 3; ++i) {
    double sum = 0.0;
    for (int k = 0; k < 2000; ++k) sum += std::exp(static_cast<double>(output[i].get(k)));
    EXPECT_NEAR(sum, 1.0, 1e-4);
    // Normalising subtracts one constant per frame, so the difference between two values stays the
    // same. The sum alone would not notice values that had changed places.
    EXPECT_NEAR(output[i].get(1) - output[i].get(0), input[i].get(1) - input[i].get(0), 1e-5);
  }
}

// A node that must not write its input would be wrong if a container handed it one list
// for both: x * sigmoid(x) would become sigmoid(x) * sigmoid(x).
TEST(Elementwise, SiluAndGeluGetDistinctListsInAChain) {
  PortableBackend backend;
  for (bool gelu : {false, true}) {
    SequentialNode chain(&backend);
    // The identities on both sides put the tested node in the middle, where the container chooses
    // both of its lists.
    chain.children.push_back(std::make_unique<IdentityNode>(&backend));
    if (gelu)
      chain.children.push_back(std::make_unique<GeluNode>(&backend));
    else
      chain.children.push_back(std::make_unique<SiluNode>(&backend));
    chain.children.push_back(std::make_unique<IdentityNode>(&backend));
    ASSERT_TRUE(chain.bindChildren());
    TensorList input = listOf(&backend, {{-1.5f, 0.5f, 2.0f}}), output;
    chain.process(output, input);
    EXPECT_EQ(chain.bufferCount(), 2u);
    for (int k = 0; k < 3; ++k) {
      // Read after the run, so the chain must also have left the caller's input unchanged.
      const double x = input[0].get(k);
      const double expected = gelu ? 0.5 * (1.0 + std::erf(x / std::sqrt(2.0))) * x : x / (1.0 + std::exp(-x));
      EXPECT_NEAR(output[0].get(k), expected, 1e-6);
    }
  }
}

TEST(Elementwise, ParameterisedFactoriesNeedOneFiniteFloat) {
  PortableBackend backend;
  using Factory = std::unique_ptr<GraphNode> (*)(ComputeBackend*, const std::uint32_t*, int, std::vector<std::uint8_t>);
  for (Factory make : {Factory{&makeLeakyReluNode}, Factory{&makeEluNode}}) {
    // The second word only backs the call with 8 bytes, which must fail on its size. Exactly 4
    // bytes are accepted, and the word holds the bits of a float, not an integer.
    const std::uint32_t good[2] = {std::bit_cast<std::uint32_t>(0.25f), 0};
    const std::uint32_t nan[1] = {std::bit_cast<std::uint32_t>(std::nanf(""))};
    const std::uint32_t inf[1] = {std::bit_cast<std::uint32_t>(kInf)};
    EXPECT_NE(make(&backend, good, 4, {}), nullptr);
    EXPECT_EQ(make(&backend, good, 8, {}), nullptr);
    EXPECT_EQ(make(&backend, good, 3, {}), nullptr);
    EXPECT_EQ(make(&backend, nullptr, 0, {}), nullptr);
    EXPECT_EQ(make(&backend, nan, 4, {}), nullptr);
    EXPECT_EQ(make(&backend, inf, 4, {}), nullptr);
  }
  const std::uint32_t slope = std::bit_cast<std::uint32_t>(0.25f);
  auto leaky = makeLeakyReluNode(&backend, &slope, 4, {});
  // 0.25 is exact in binary, so the float must come back from the word unchanged.
  EXPECT_EQ(dynamic_cast<LeakyReluNode&>(*leaky).slope(), 0.25f);
  auto elu = makeEluNode(&backend, &slope, 4, {});
  EXPECT_EQ(dynamic_cast<EluNode&>(*elu).alpha(), 0.25f);
}

}  // namespace
}  // namespace morvanta
