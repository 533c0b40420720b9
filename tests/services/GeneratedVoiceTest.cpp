/*
 * Checks how generator values become a voice node: the caller's function computes the data, and
 * coordinates are sanitised before it sees them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/PointSourceNode.h"
#include "processor/services/GeneratedVoice.h"

namespace morvanta {
namespace {

TEST(GeneratedVoiceTest, NoComputationGivesNoVoice) {
  EXPECT_EQ(makeGeneratedVoice({}, 0.5f, 0.5f, 0.0f), nullptr);
  // A computer that declines gives null just as an empty function does, so callers have one
  // failure to test for.
  const GeneratedVoiceComputer refuses = [](const GeneratorValues&) { return std::nullopt; };
  EXPECT_EQ(makeGeneratedVoice(refuses, 0.5f, 0.5f, 0.0f), nullptr);
}

TEST(GeneratedVoiceTest, TheVoiceHoldsTheComputedDataAndTheValuesAreSanitised) {
  std::vector<GeneratorValues> seen;
  const GeneratedVoiceComputer compute = [&](const GeneratorValues& values) {
    seen.push_back(values);
    GeneratedVoiceData data;
    data.data.assign(128, values.x);
    data.reducedData = {values.x, values.y, values.hue, 1.0f};
    return std::optional<GeneratedVoiceData>(std::move(data));
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN becomes 0 and 7.0 is cut to 1, which is why reducedData below reads 0.25, 0, 1.
  auto voice = makeGeneratedVoice(compute, 0.25f, nan, 7.0f);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->data.size(), 128u);
  EXPECT_EQ(voice->reducedData, (std::vector<float>{0.25f, 0.0f, 1.0f, 1.0f}));
  makeGeneratedVoice(compute, -3.0f, 0.5f, -nan);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].x, 0.0f);
  EXPECT_EQ(seen[1].hue, 0.0f);
  // Infinities go to the end on their own side, unlike NaN, which goes to 0.
  const auto infinite = sanitiseGeneratorValues(INFINITY, -INFINITY, 0.75f);
  EXPECT_EQ(infinite.x, 1.0f);
  EXPECT_EQ(infinite.y, 0.0f);
  EXPECT_EQ(infinite.hue, 0.75f);
}

}  // namespace
}  // namespace morvanta
