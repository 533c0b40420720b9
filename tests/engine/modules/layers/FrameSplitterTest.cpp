/*
 * Checks how a stream of samples is cut into overlapping frames, whatever the size of the blocks
 * it arrives in. Tests call step directly to watch the buffer, or go through a helper that resets
 * the splitter, feeds a list of blocks and collects the frames in one flat vector. The end of the
 * stream has to be signalled once, because the tail padding depends on the total number of
 * samples.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "engine/modules/FrameSplitter.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta {
namespace {

using Samples = std::vector<float>;

// Fills with consecutive numbers, so that with the default start a sample's value is its position
// counted from 1 and expected frames can be read off directly.
Samples ramp(int count, float first = 1.0f) {
  Samples s(static_cast<std::size_t>(count));
  std::iota(s.begin(), s.end(), first);
  return s;
}

// Feeds `samples` in blocks of the given sizes (the end on the last one, or on an extra
// empty block) and returns all frames.
Samples run(FrameSplitter& splitter, const Samples& samples, const std::vector<int>& blocks, bool endOnEmpty) {
  // Clears what an earlier run left behind, which lets one splitter be used for many runs.
  splitter.reset();
  Samples frames;
  std::size_t next = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const bool last = b + 1 == blocks.size();
    // step appends to frames, so the results of successive blocks add up. The end flag is held
    // back here when an extra empty block is to carry it.
    splitter.step(frames, samples.data() + next, blocks[b], last && !endOnEmpty);
    next += static_cast<std::size_t>(blocks[b]);
  }
  if (endOnEmpty) splitter.step(frames, nullptr, 0, true);
  return frames;
}

TEST(FrameSplitter, BlocksOfThreeAndFourGiveNoFrameThenTwo) {
  PortableBackend backend;
  // Arguments after the backend are frame length, hop, dilation, lead padding, tail mode and a
  // flag that turns padding off.
  FrameSplitter splitter(&backend, 4, 2, 1, 0, 0, false);
  const Samples s = ramp(10);
  Samples frames;
  splitter.step(frames, s.data(), 3, false);
  EXPECT_TRUE(frames.empty());
  splitter.step(frames, s.data() + 3, 4, false);
  // Seven samples hold the frames starting at offsets 0 and 2. The next one starts at offset 4 and
  // needs an eighth sample.
  EXPECT_EQ(frames, (Samples{1, 2, 3, 4, 3, 4, 5, 6}));
  EXPECT_EQ(splitter.buffered(), 7u);  // released at the next step
  frames.clear();
  splitter.step(frames, s.data() + 7, 1, false);
  EXPECT_EQ(splitter.buffered(), 4u);  // 4 samples dropped first, then one appended
  EXPECT_EQ(frames, (Samples{5, 6, 7, 8}));
}

TEST(FrameSplitter, ComputedTailPaddings) {
  PortableBackend backend;
  struct Case {
    int tailMode, samples;
    long long padding;
    std::size_t frames;
  };
  // Whole hops gives one frame per started hop: 7 samples make 4 frames, which need 4 + 3 x 2 = 10
  // samples, so 3 are added. Padding to the last sample stops once that sample is covered: 3
  // frames need 8, so 1 is added. A plain 5 is taken as the count itself, and -7 adds nothing.
  for (const Case c : {Case{FrameSplitter::kPadToWholeHops, 7, 3, 4}, Case{FrameSplitter::kPadToLastSample, 7, 1, 3},
                       Case{FrameSplitter::kPadToLastSample, 3, 1, 1}, Case{FrameSplitter::kPadToWholeHops, 1, 3, 1},
                       Case{5, 7, 5, 5}, Case{-7, 7, 0, 2}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.tailMode << ", " << c.samples << " samples");
    FrameSplitter splitter(&backend, 4, 2, 1, 0, c.tailMode, false);
    const Samples frames = run(splitter, ramp(c.samples), {c.samples}, false);
    EXPECT_EQ(splitter.tailPadding(), c.padding);
    // The frames lie end to end in one vector, so each accounts for four values.
    EXPECT_EQ(frames.size(), 4 * c.frames);
  }
}

TEST(FrameSplitter, LeadPaddingAndNoPadding) {
  PortableBackend backend;
  FrameSplitter lead(&backend, 4, 2, 1, 2, 0, false);
  EXPECT_EQ(run(lead, ramp(4), {4}, false), (Samples{0, 0, 1, 2, 1, 2, 3, 4}));
  EXPECT_EQ(lead.leadPadding(), 2);

  // Empty first blocks must not insert the lead padding again.
  EXPECT_EQ(run(lead, ramp(4), {0, 0, 0, 4}, false), (Samples{0, 0, 1, 2, 1, 2, 3, 4}));

  // The last argument keeps both paddings out of the frames, yet the getters still report them,
  // and the tail count includes the lead: 2 + 6 = 8.
  FrameSplitter none(&backend, 4, 2, 1, 2, FrameSplitter::kPadToWholeHops, true);
  EXPECT_EQ(run(none, ramp(6), {6}, false), (Samples{1, 2, 3, 4, 3, 4, 5, 6}));
  EXPECT_EQ(none.leadPadding(), 2);
  EXPECT_EQ(none.tailPadding(), 2);  // counted (4 + 3 x 2 - 8), not inserted
}

TEST(FrameSplitter, DilatedFrames) {
  PortableBackend backend;
  FrameSplitter splitter(&backend, 3, 2, 2, 0, 0, false);  // span 5
  EXPECT_EQ(splitter.span(), 5);
  // The span is (3 - 1) x 2 + 1 = 5, and each frame takes every second sample in it. A third frame
  // would start at the fifth sample and need a ninth.
  EXPECT_EQ(run(splitter, ramp(8), {8}, false), (Samples{1, 3, 5, 3, 5, 7}));
}

TEST(FrameSplitter, AnyBlockSplitGivesTheSameFrames) {
  PortableBackend backend;
  std::mt19937 random(31);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Samples samples(777);
  for (float& x : samples) x = value(random);
  struct Config {
    int frameLength, hop, dilation, lead, tail;
  };
  for (const Config c :
       {Config{64, 16, 1, 32, FrameSplitter::kPadToWholeHops}, Config{64, 64, 1, 0, FrameSplitter::kPadToLastSample},
        Config{20, 7, 2, 5, 9}, Config{33, 1, 1, 0, -1}}) {
    SCOPED_TRACE(testing::Message() << c.frameLength << "/" << c.hop << " lead " << c.lead << " tail " << c.tail);
    FrameSplitter splitter(&backend, c.frameLength, c.hop, c.dilation, c.lead, c.tail, false);
    const Samples reference = run(splitter, samples, {777}, false);
    ASSERT_FALSE(reference.empty());
    for (int split = 0; split < 20; ++split) {
      std::vector<int> blocks;
      // Sizes from 0 to 90 mix empty blocks with blocks shorter and longer than a frame.
      std::uniform_int_distribution<int> size(0, 90);
      for (int left = 777; left > 0;) {
        const int n = std::min(left, size(random));
        blocks.push_back(n);
        left -= n;
      }
      // Even splits signal the end on an extra empty block and odd ones on the last block; both
      // must match the single-block result exactly.
      EXPECT_EQ(run(splitter, samples, blocks, split % 2 == 0), reference) << "split " << split;
    }
  }
}

TEST(FrameSplitter, RejectsUnusableConfigurationsAndClonesEmpty) {
  PortableBackend backend;
  EXPECT_EQ(FrameSplitter::create(&backend, 4, 5, 1, 0, 0, false), nullptr);  // hop beyond the span
  EXPECT_EQ(FrameSplitter::create(&backend, 4, 0, 1, 0, 0, false), nullptr);
  EXPECT_EQ(FrameSplitter::create(&backend, 0, 1, 1, 0, 0, false), nullptr);
  EXPECT_EQ(FrameSplitter::create(&backend, 4, 2, 0, 0, 0, false), nullptr);
  EXPECT_EQ(FrameSplitter::create(&backend, 4, 2, 1, -1, 0, false), nullptr);
  EXPECT_EQ(FrameSplitter::create(&backend, 4, 2, 1, (1 << 20) + 1, 0, false), nullptr);
  // The hop is limited by the span, (4 - 1) x 2 + 1 = 7, and not by the frame length of 4.
  EXPECT_NE(FrameSplitter::create(&backend, 4, 7, 2, 0, 0, false), nullptr);  // span 7

  auto splitter = FrameSplitter::create(&backend, 4, 2, 1, 2, FrameSplitter::kPadToWholeHops, false);
  Samples frames;
  const Samples s = ramp(5);
  // Leaves samples in the original, so that the empty buffer of the clone shows that settings are
  // copied but stream state is not.
  splitter->step(frames, s.data(), 5, false);
  auto copy = splitter->clone(nullptr);
  auto& twin = dynamic_cast<FrameSplitter&>(*copy);
  EXPECT_EQ(twin.buffered(), 0u);
  EXPECT_EQ(twin.frameLength(), 4);
  EXPECT_EQ(twin.hop(), 2);
  EXPECT_EQ(run(twin, ramp(7), {7}, false), run(*splitter, ramp(7), {7}, false));
}

}  // namespace
}  // namespace morvanta
