// Once warmed up, the stream and filter nodes allocate nothing per frame.
// This executable links support/AllocationCounter.cpp, which replaces the
// global operator new.

#include <gtest/gtest.h>

#include <vector>

#include "StreamTestKit.h"
#include "VoiceTestLayers.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/CepstralStreamNode.h"
#include "engine/voice/DirectCepstralStreamNode.h"
#include "engine/voice/FirFilterNode.h"
#include "engine/voice/PoleZeroFilterNode.h"
#include "support/ScopedAllocationCounter.h"

namespace morvanta {
namespace {

constexpr int kHop = 240;
// The buffers and queues a node grows while it starts up are allowed here; the count begins after
// these frames.
constexpr int kWarmupFrames = 8;
constexpr int kCountedFrames = 2000;

// Runs `step(frame)` for the warm-up frames, then counts the allocations of
// the counted frames.
template <typename Step>
long countSteadyAllocations(Step step) {
  // Frame numbers run on without a gap, 0 to 7 here and 8 to 2007 in the counted loop, so the node
  // sees one continuous stream and no restart.
  for (int i = 0; i < kWarmupFrames; ++i) step(i);
  test::ScopedAllocationCounter counter(false);
  counter.arm();
  for (int i = kWarmupFrames; i < kWarmupFrames + kCountedFrames; ++i) step(i);
  return counter.count();
}

// Writes a repeatable signal in place, without allocating. Frame 1, sample 2 gives (31 + 14) % 97
// = 45, so 45 / 97 - 0.5, about -0.036; values stay from -0.5 to just below 0.5.
void fillFrame(PooledBuffer& frame, int index) {
  for (std::size_t k = 0; k < frame->size(); ++k)
    (*frame)[k] = static_cast<float>((index * 31 + k * 7) % 97) / 97.0f - 0.5f;
}

void streamNodeRun(StreamNode& node, ComputeBackend& backend, int cepstrumSize) {
  // The test supplies the pools before the first push, so that their overflow counters can be read
  // at the end.
  node.presetPools(makeBufferPool(kHop), makeBufferPool(node.streamFftLength(kHop)));
  TensorList features;
  features.tensors.push_back(backend.createVector(cepstrumSize, true));
  features[0].set(0, 0.01f);
  features[0].set(1, -0.02f);
  // The lists live outside the step and keep their capacity between frames. The node has to take
  // the buffers out of `excitation`: if they stayed, 2008 push_backs would make the vector grow
  // and the growth would be counted.
  BufferList out, excitation;
  const long allocations = countSteadyAllocations([&](int i) {
    PooledBuffer frame = node.hopPool()->acquire();
    fillFrame(frame, i);
    excitation.buffers.push_back(std::move(frame));
    node.pushFrames(out, features, excitation, {}, kHop);
  });
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(node.hopPool()->overflowCount(), 0);
  EXPECT_EQ(node.fftPool()->overflowCount(), 0);
}

TEST(SteadyStateAllocationTest, DirectCepstralStreamNode) {
  PortableBackend backend;
  DirectCepstralStreamNode node(&backend, 4);
  streamNodeRun(node, backend, 64);
}

TEST(SteadyStateAllocationTest, CepstralStreamNodeWithAChildOfLatencyTwo) {
  PortableBackend backend;
  CepstralStreamNode node(&backend, 4);
  node.children.push_back(std::make_unique<test::DelayLayer>(&backend, 2));
  ASSERT_TRUE(node.bindChildren());
  streamNodeRun(node, backend, 64);
}

template <typename Node>
void spectralNodeRun(Node& node, ComputeBackend& backend) {
  // The pool is shared between the node and the step, which draws its input frames from it, so
  // frames the node fails to return show up as overflow.
  auto pool = makeBufferPool(kHop);
  node.prepare(pool, kHop);
  TensorList features;
  features.tensors.push_back(backend.createVector(1, true));
  BufferList out, audio;
  const long allocations = countSteadyAllocations([&](int i) {
    // One feature frame goes in ahead of each audio frame, so neither side gets further ahead as
    // the run goes on.
    node.pushFeatures(features);
    PooledBuffer frame = pool->acquire();
    fillFrame(frame, i);
    audio.buffers.push_back(std::move(frame));
    node.pushAudio(out, audio);
  });
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(pool->overflowCount(), 0);
}

TEST(SteadyStateAllocationTest, PoleZeroFilterNode) {
  PortableBackend backend;
  PoleZeroFilterNode node(&backend, 1, 4, 2);
  node.children.push_back(std::make_unique<test::ConstantLayer>(
      &backend, std::vector<float>{0.5f, 0.2f, 0.9f, -0.3f, 0.1f, 0.4f, -0.6f, 0.2f, 0.3f, 0.3f, 0.5f, 0.0f, -0.2f,
                                   0.7f, 0.1f, 0.1f}));
  node.children.push_back(std::make_unique<test::ConstantLayer>(&backend, std::vector<float>{-0.5f}));
  ASSERT_TRUE(node.bindChildren());
  spectralNodeRun(node, backend);
}

TEST(SteadyStateAllocationTest, FirFilterNode) {
  PortableBackend backend;
  FirFilterNode node(&backend, 1, 128);
  // As many values as the node has taps, 128.
  node.children.push_back(std::make_unique<test::ConstantLayer>(&backend, test::whiteNoise(128, 4, 0.1f)));
  ASSERT_TRUE(node.bindChildren());
  spectralNodeRun(node, backend);
}

TEST(SteadyStateAllocationTest, TheCounterSeesAllocations) {
  // This is the control for the tests above: if the replaced operator new were not in effect,
  // their counts of 0 would prove nothing.
  test::ScopedAllocationCounter counter;
  auto pool = makeBufferPool(16);
  EXPECT_GT(counter.count(), 0);
}

}  // namespace
}  // namespace morvanta
