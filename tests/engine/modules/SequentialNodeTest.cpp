/*
 * Checks that SequentialNode runs its children as a pipeline, where the list written by one child
 * is read by the next. Results between children travel through internal buffers that are kept from
 * call to call and dropped by reset(), while the last child writes straight into the caller's
 * output. bindChildren() comes first: it refuses children that cannot run, and latency and stride
 * are read after it. ProbeLayer serves as the child: it adds a constant and records which lists it
 * was given.
 */
#include "engine/modules/SequentialNode.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "engine/modules/GroupNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/ProbeLayer.h"

namespace morvanta {
namespace {

using test::ProbeLayer;

// Numbers the entries through all frames: entry j of frame f is start + f * size + j. Two frames
// of size 2 from 5 hold {5, 6} and {7, 8}.
TensorList makeBlock(ComputeBackend& backend, int frames, int size, float start) {
  TensorList block;
  resizeTensorList(block, &backend, frames, size);
  for (int f = 0; f < frames; ++f)
    for (int j = 0; j < size; ++j) block[static_cast<std::size_t>(f)].set(j, start + static_cast<float>(f * size + j));
  return block;
}

// Copies the numbers out, so a snapshot taken before process() stays valid when the vectors are
// written later.
std::vector<std::vector<float>> valuesOf(const TensorList& list) {
  std::vector<std::vector<float>> values;
  for (const auto& t : list.tensors) values.push_back(t->toVector());
  return values;
}

TEST(SequentialNode, RoutesListsThroughOneReusedBuffer) {
  PortableBackend backend;
  SequentialNode chain(&backend);
  // The three layers add 1, 10 and 100, so the input 0 must arrive as 111 and a skipped or
  // repeated layer shows in the digits.
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, false, 1.0f));
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, true, 10.0f));
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, false, 100.0f));
  ASSERT_TRUE(chain.bindChildren());
  auto& first = static_cast<ProbeLayer&>(*chain.children[0]);
  auto& middle = static_cast<ProbeLayer&>(*chain.children[1]);
  auto& last = static_cast<ProbeLayer&>(*chain.children[2]);

  TensorList input = makeBlock(backend, 1, 3, 0.0f);
  input.endOfStream = true;
  const auto inputBefore = valuesOf(input);
  TensorList output;
  chain.process(output, input);

  // One buffer serves three children: the first fills it, the middle one works in place on it, and
  // the last reads it and writes to the caller's output.
  EXPECT_EQ(chain.bufferCount(), 1u);
  ASSERT_EQ(first.calls.size(), 1u);
  // The lists are compared by address, which shows the routing itself and not just equal values.
  EXPECT_EQ(first.calls[0].input, &input);
  const TensorList* buffer0 = first.calls[0].output;
  EXPECT_NE(buffer0, &output);
  EXPECT_EQ(middle.calls[0].input, buffer0);
  EXPECT_EQ(middle.calls[0].output, buffer0);
  EXPECT_EQ(last.calls[0].input, buffer0);
  EXPECT_EQ(last.calls[0].output, &output);

  EXPECT_EQ(valuesOf(input), inputBefore);  // the caller's input is never written
  EXPECT_EQ(valuesOf(output), (std::vector<std::vector<float>>{{111, 112, 113}}));
  EXPECT_TRUE(output.endOfStream);
}

TEST(SequentialNode, EmptyContainerCopiesItsInput) {
  PortableBackend backend;
  SequentialNode chain(&backend);
  ASSERT_TRUE(chain.bindChildren());
  TensorList input = makeBlock(backend, 2, 2, 5.0f);
  input.endOfStream = true;
  TensorList output;
  chain.process(output, input);
  EXPECT_EQ(valuesOf(output), valuesOf(input));
  EXPECT_NE(output.tensors[0].get(), input.tensors[0].get());
  EXPECT_TRUE(output.endOfStream);

  TensorList empty;
  // The output still holds two frames and a set end flag from the run above; an empty input must
  // replace both.
  chain.process(output, empty);
  EXPECT_TRUE(output.empty());
  EXPECT_FALSE(output.endOfStream);
}

TEST(SequentialNode, ResetGivesTheOutputOfAFreshNode) {
  PortableBackend backend;
  auto build = [&] {
    auto chain = std::make_unique<SequentialNode>(&backend);
    chain->children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, false, 1.0f));
    chain->children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, false, 2.0f));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // the chain.
    EXPECT_TRUE(chain->bindChildren());
    return chain;
  };
  auto used = build();
  TensorList input = makeBlock(backend, 3, 2, 0.0f);
  TensorList scratch;
  // Two runs leave buffers behind, so the reset has something to drop.
  used->process(scratch, input);
  used->process(scratch, input);
  used->reset();
  EXPECT_EQ(used->bufferCount(), 0u);

  auto fresh = build();
  TensorList a, b;
  used->process(a, input);
  fresh->process(b, input);
  EXPECT_EQ(valuesOf(a), valuesOf(b));
}

struct TimingCase {
  const char* name;
  std::vector<std::array<int, 3>> children;  // latency, numerator, denominator
  int latency;
  int numerator;
  int denominator;
};

// A child's latency counts in its own input frames, so it is multiplied by the strides of all
// children before it. In the first case that gives 3 + 5 * 2/1 = 13, and the stride is the product
// 2/1 * 1/2 = 2/2, left unreduced.
TEST(SequentialNode, LatencyAndStrideArithmetic) {
  // Rounding up happens once, on the exact sum: 0 + 1/3 + 2/3 is 1, while rounding each term would
  // give 2. The unreduced case is 1 + 1 * 2 + 1 * 4 = 7 with stride 4/4. Two latencies of INT_MAX
  // stay at INT_MAX instead of overflowing.
  const std::vector<TimingCase> cases = {
      {"2/1 then 1/2", {{3, 2, 1}, {5, 1, 2}}, 13, 2, 2},
      {"1/3 then latency 4", {{0, 1, 3}, {4, 1, 1}}, 2, 1, 3},  // 4/3 rounded up
      {"none", {}, 0, 1, 1},
      {"exact thirds add up", {{0, 1, 3}, {1, 1, 1}, {2, 1, 1}}, 1, 1, 3},
      {"unreduced products", {{1, 2, 1}, {1, 2, 1}, {1, 1, 4}}, 7, 4, 4},
      {"saturates", {{INT_MAX, 1, 1}, {INT_MAX, 1, 1}}, INT_MAX, 1, 1},
  };
  PortableBackend backend;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SequentialNode chain(&backend);
    for (const auto& t : c.children)
      chain.children.push_back(std::make_unique<ProbeLayer>(&backend, t[0], t[1], t[2]));
    ASSERT_TRUE(chain.bindChildren());
    EXPECT_EQ(chain.latency(), c.latency);
    EXPECT_EQ(chain.strideNumerator(), c.numerator);
    EXPECT_EQ(chain.strideDenominator(), c.denominator);
  }
}

TEST(SequentialNode, RefusesChildrenItCannotRun) {
  PortableBackend backend;
  {
    SequentialNode chain(&backend);
    chain.children.push_back(std::make_unique<ProbeLayer>(&backend));
    chain.children.push_back(std::make_unique<GroupNode>(&backend));  // not a layer
    EXPECT_FALSE(chain.bindChildren());
  }
  // Both parts of a stride must be positive; a denominator of 0 would otherwise end up as a
  // divisor in the latency sum.
  for (auto [numerator, denominator] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-2, 1}}) {
    SequentialNode chain(&backend);
    chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 0, numerator, denominator));
    EXPECT_FALSE(chain.bindChildren());
  }
  {
    SequentialNode chain(&backend);
    chain.children.push_back(nullptr);
    EXPECT_FALSE(chain.bindChildren());
  }
}

TEST(SequentialNode, SteadyStateCreatesNoTensors) {
  PortableBackend backend;
  SequentialNode chain(&backend);
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 3, 2, 1, false));
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, true));
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 0, 1, 1, false));
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 5, 1, 2, false));
  ASSERT_TRUE(chain.bindChildren());
  TensorList input = makeBlock(backend, 8, 16, 0.0f);
  TensorList output;
  // The first run may create the buffers and the output vectors; counting starts after it.
  chain.process(output, input);
  const auto settled = backend.createdTensorCount();
  for (int i = 0; i < 50; ++i) chain.process(output, input);
  EXPECT_EQ(backend.createdTensorCount(), settled);

  TensorList wider = makeBlock(backend, 8, 32, 0.0f);  // a new shape does allocate
  const auto beforeWider = backend.createdTensorCount();
  // Vectors of size 16 cannot hold frames of 32, so the kept lists have to be given new ones.
  chain.process(output, wider);
  EXPECT_GT(backend.createdTensorCount(), beforeWider);
}

}  // namespace
}  // namespace morvanta
