// iirFilter: every output follows the general recursion, whatever the
// coefficient counts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/tensor/numeric/IirFilter.h"

namespace morvanta {
namespace {

// Checks iirFilter against the same recursion written out plainly in generalRule. The filter
// returns a block that the caller must release with std::free, so filter wraps it at once in a
// Block, whose deleter does that on every way out of a test. Results are compared for exact
// equality, so generalRule has to add and subtract its terms in the filter's order; another order
// could round differently. Behind the outputs the block has a tail, which must be zero when the
// filter has more than one tap.
struct FreeDeleter {
  void operator()(float* p) const { std::free(p); }
};
using Block = std::unique_ptr<float[], FreeDeleter>;

Block filter(const std::vector<float>& b, const std::vector<float>& a, const std::vector<float>& x) {
  return Block(iirFilter(b.data(), static_cast<int>(b.size()), a.data(), static_cast<int>(a.size()), x.data(),
                         static_cast<int>(x.size())));
}

// The rule written out plainly, in the same order of operations.
std::vector<float> generalRule(const std::vector<float>& b, const std::vector<float>& a, const std::vector<float>& x) {
  std::vector<float> y(x.size(), 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    float sum = 0.0f;
    // Input before x[0] counts as zero. The test j <= i drops those terms and also keeps the
    // unsigned i - j from wrapping round.
    for (std::size_t j = 0; j < b.size() && j <= i; ++j) sum += b[j] * x[i - j];
    // Starts at 1: a[0] is neither read nor divided by.
    for (std::size_t k = 1; k < a.size() && k <= i; ++k) sum -= a[k] * y[i - k];
    y[i] = sum;
  }
  return y;
}

std::vector<float> randomValues(std::size_t n, std::mt19937& random, float scale) {
  std::uniform_real_distribution<float> value(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = value(random);
  return v;
}

TEST(IirFilter, UnitFeedForwardCopiesTheInput) {
  const std::vector<float> x{1.5f, -2.0f, 0.25f, 8.0f};
  const Block y = filter({1.0f}, {1.0f}, x);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], x[i]);
}

// The unrolled counts (nb = na = 2 .. 6) give the general rule bit for bit,
// from the first output on and for inputs shorter than the filter.
TEST(IirFilter, EqualCountsFollowTheGeneralRuleAtEveryOutput) {
  std::mt19937 random(9);
  for (int taps = 2; taps <= 6; ++taps) {
    // With lengths 1 and taps - 1 no output has its full history, at length taps just the last one
    // has, and length 50 covers the steady state.
    for (const std::size_t length : {std::size_t{1}, std::size_t(taps - 1), std::size_t(taps), std::size_t{50}}) {
      SCOPED_TRACE(testing::Message() << "taps " << taps << " length " << length);
      const auto b = randomValues(static_cast<std::size_t>(taps), random, 1.0f);
      // Small feedback keeps the outputs from growing exponentially: at six taps the five |a[k]|
      // in use add up to at most 1. a[0] is random as well, so a match also shows that the filter
      // does not divide by it.
      auto a = randomValues(static_cast<std::size_t>(taps), random, 0.2f);
      const auto x = randomValues(length, random, 1.0f);
      const Block y = filter(b, a, x);
      const auto expected = generalRule(b, a, x);
      for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(y[i], expected[i]) << "output " << i;
      // The block's tail stays zero.
      for (std::size_t i = length; i < length + static_cast<std::size_t>(taps) - 1; ++i) EXPECT_EQ(y[i], 0.0f);
    }
  }
}

TEST(IirFilter, UnequalCounts) {
  std::mt19937 random(4);
  const std::vector<float> b{0.5f, -0.25f, 0.125f}, a{1.0f, -0.5f};
  const auto x = randomValues(20, random, 1.0f);
  const Block y = filter(b, a, x);
  // The first output has no history, so neither a nor the later taps of b take part.
  EXPECT_EQ(y[0], b[0] * x[0]);
  const auto expected = generalRule(b, a, x);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], expected[i]);
  // Three feed-forward taps leave a tail of 3 - 1 = 2 floats behind the 20 outputs.
  EXPECT_EQ(y[20], 0.0f);
  EXPECT_EQ(y[21], 0.0f);

  // Feedback longer than the feed-forward side.
  const std::vector<float> shortB{1.0f}, longA{1.0f, -0.9f, 0.2f, 0.05f};
  const Block z = filter(shortB, longA, x);
  const auto expectedZ = generalRule(shortB, longA, x);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(z[i], expectedZ[i]);
}

TEST(IirFilter, DegenerateCountsGiveZeroBlocks) {
  const float x[3] = {1.0f, 2.0f, 3.0f};
  const float b[2] = {1.0f, 1.0f};
  // These calls go to iirFilter directly, because filter takes its counts from vector sizes and
  // could not pass a negative one.
  const Block noTaps(iirFilter(b, 0, nullptr, 0, x, 3));
  ASSERT_NE(noTaps, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(noTaps[i], 0.0f);
  const Block noSamples(iirFilter(b, 2, nullptr, 0, x, 0));
  // Even without samples the block is not null and its first float can be read.
  ASSERT_NE(noSamples, nullptr);
  EXPECT_EQ(noSamples[0], 0.0f);
  const Block negative(iirFilter(b, 2, nullptr, -4, x, -1));
  ASSERT_NE(negative, nullptr);
  // na <= 1: no feedback, a is never read.
  const Block noFeedback(iirFilter(b, 2, nullptr, 1, x, 3));
  // With b = {1, 1} each output is a sample plus the one before it: 1, 2 + 1 = 3, 3 + 2 = 5. Index
  // 3 is tail and stays 0; the last sample does not ring on into it as 3.
  EXPECT_EQ(noFeedback[0], 1.0f);
  EXPECT_EQ(noFeedback[1], 3.0f);
  EXPECT_EQ(noFeedback[2], 5.0f);
  EXPECT_EQ(noFeedback[3], 0.0f);
}

}  // namespace
}  // namespace morvanta
