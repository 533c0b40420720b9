// The predefined voice block: its writer, its strict reader and the library
// that loadPredefinedVoices makes of it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "processor/PredefinedVoices.h"
#include "processor/VoiceSourceRecords.h"
#include "tests/processor/PresetFixture.h"

namespace morvanta {
namespace {

// The 40 voices of the table, two points each, with distinct values.
std::vector<std::unique_ptr<SampleSetNode>> makeVoices() {
  std::vector<std::unique_ptr<SampleSetNode>> voices;
  const auto names = predefinedVoiceNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Steps of 0.5 keep the pitch statistics of each voice distinct and exact in float: voice 3
    // gets 41.5 to 45.5. A reader that mixed up voices would show.
    const float q = 40.0f + static_cast<float>(i) * 0.5f;
    voices.push_back(test::makeFullSet(names[i], 2, static_cast<float>(i), {q, q + 1, q + 2, q + 3, q + 4}));
  }
  return voices;
}

// The view only borrows the voices, so they must stay alive until the writer returns.
juce::MemoryBlock writeAll(const std::vector<std::unique_ptr<SampleSetNode>>& voices) {
  std::vector<const SampleSetNode*> view;
  for (const auto& voice : voices) view.push_back(voice.get());
  return writePredefinedVoices(view);
}

TEST(PredefinedVoices, TheTableHoldsFortyNamesInAlphabeticalOrder) {
  const auto names = predefinedVoiceNames();
  ASSERT_EQ(names.size(), 40u);
  EXPECT_STREQ(names.front(), "Airy Female Ballad");
  EXPECT_STREQ(names.back(), "Warm Youthful Tenor");
  // Strictly less, so a duplicate name fails as well as a misplaced one.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0) << names[i];
}

// Round trip through writer and loader. Every voice must come back at its own index with equal
// fields and points, and stderr must stay empty, as the loader reports a refusal only there.
TEST(PredefinedVoices, AWrittenBlockLoadsEveryVoice) {
  const auto voices = makeVoices();
  const auto block = writeAll(voices);
  ASSERT_TRUE(hasPredefinedVoicesMagic(block.getData(), block.getSize()));
  testing::internal::CaptureStderr();
  const auto library = loadPredefinedVoices(block);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->sources().size(), 40u);
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const auto* set = dynamic_cast<const SampleSetNode*>(library->sources()[i].get());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, voices[i]->name);
    EXPECT_EQ(set->colour, voices[i]->colour);
    EXPECT_EQ(set->pitchStats, voices[i]->pitchStats);
    EXPECT_EQ(set->data, voices[i]->data);
    ASSERT_EQ(set->points().size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
      EXPECT_EQ(set->points()[p]->name, voices[i]->points()[p]->name);
      EXPECT_EQ(set->points()[p]->data, voices[i]->points()[p]->data);
      EXPECT_EQ(set->points()[p]->reducedData, voices[i]->points()[p]->reducedData);
    }
    // Loaded sets must be linked to the library that owns them, not merely stored in its list.
    EXPECT_EQ(set->getParent(), library.get());
  }
}

// A block of no bytes means no voices and is not an error, unlike a block cut short, which gives
// the same empty library but also a warning.
TEST(PredefinedVoices, AnEmptyBlockGivesAnEmptyLibraryWithoutWarning) {
  testing::internal::CaptureStderr();
  const auto library = loadPredefinedVoices(juce::MemoryBlock());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(library->sources().empty());
}

// The offset just after the zero byte that ends the text at `text`'s first
// occurrence in the block.
std::size_t endOf(const std::string& bytes, const std::string& text) { return bytes.find(text) + text.size() + 1; }

// One way to damage a good block. `spoil` gets a copy of the good bytes and answers the bad ones;
// `reason` is the exact message expected, or null where only the failure itself is checked.
struct BadBlock {
  const char* what;
  std::function<std::string(std::string)> spoil;
  const char* reason;
};

TEST(PredefinedVoices, ARefusedBlockGivesAnEmptyLibraryAndOneWarning) {
  auto voices = makeVoices();
  const std::string good = test::asText(writeAll(voices));

  // Makes a fresh set of voices, changes it and writes it, for faults that are easier to make
  // before writing than by patching bytes. This relies on the writer accepting such voices.
  auto withVoices = [&](const std::function<void(std::vector<std::unique_ptr<SampleSetNode>>&)>& change) {
    auto changed = makeVoices();
    change(changed);
    return test::asText(writeAll(changed));
  };
  const std::string renamed = withVoices([](auto& v) { v[3]->name = "Bright Female K-Pop"; });
  // The voice from index 6 now stands at index 5, so the reader complains about voices[5] with
  // that voice's name.
  const std::string swapped = withVoices([](auto& v) { std::swap(v[5], v[6]); });
  // Leaves 127 of 128 floats, which is 508 bytes instead of 512.
  const std::string shortData = withVoices([](auto& v) { v[7]->data.pop_back(); });
  const std::string thirtyNine = withVoices([](auto& v) { v.pop_back(); });

  const BadBlock cases[] = {
      {"header cut", [](std::string b) { return b.substr(0, 8); }, "truncated: 8 bytes, no whole header"},
      {"cut inside a record", [](std::string b) { return b.substr(0, b.size() / 2); }, nullptr},
      {"last terminator missing", [](std::string b) { return b.substr(0, b.size() - 1); },
       "voices[39]: truncated: the record has no terminator"},
      {"a name's terminator missing",
       [](std::string b) {
         // endOf points just past the zero byte, so one less is the terminator itself. With a
         // space there, the name runs on into its record.
         b[endOf(b, "Chill Male Rap") - 1] = ' ';
         return b;
       },
       nullptr},
      {"count 39 for 40 voices",
       [](std::string b) {
         // Offset 8 holds the low byte of the voice count. The forty records stay in place, so
         // only the header disagrees with the table.
         b[8] = 39;
         return b;
       },
       "holds 39 voices instead of 40"},
      {"count 41",
       [](std::string b) {
         b[8] = 41;
         return b;
       },
       "holds 41 voices instead of 40"},
      {"39 voices", [&](std::string) { return thirtyNine; }, "holds 39 voices instead of 40"},
      {"a name not in the table", [&](std::string) { return renamed; },
       "voices[3]: \"Bright Female K-Pop\" is not a predefined voice name"},
      {"names out of order", [&](std::string) { return swapped; }, "voices[5]: \"Bright Male J-Pop\" is out of order"},
      {"a record with 127 floats", [&](std::string) { return shortData; },
       "voices[7].data: holds 508 bytes instead of 512"},
      {"a record that is not JSON",
       [](std::string b) {
         // Overwrites the first byte of the first voice's record, directly after its name.
         b[endOf(b, "Airy Female Ballad")] = '!';
         return b;
       },
       nullptr},
      {"a point record",
       [](std::string b) {
         // 12 is the length of the word with both quotes. The record remains valid JSON but now
         // names another kind of source.
         const auto at = b.find("\"trajectory\"");
         return b.replace(at, 12, "\"point\"");
       },
       nullptr},
      {"wrong magic",
       [](std::string b) {
         b[0] = 'X';
         return b;
       },
       "not a predefined voice block (no \"MVPV\")"},
      {"version 2",
       [](std::string b) {
         b[4] = 2;
         return b;
       },
       "unsupported version 2"},
      {"bytes after the last voice", [](std::string b) { return b + "extra"; }, "5 bytes after the last voice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string spoiled = c.spoil(good);
    // Guards the case itself: a patch that changed nothing would pass the good block on to the
    // checks below.
    ASSERT_NE(spoiled, good);
    const juce::MemoryBlock block(spoiled.data(), spoiled.size());
    const auto read = readPredefinedVoiceBlock(block.getData(), block.getSize());
    EXPECT_TRUE(read.result.failed());
    if (c.reason != nullptr) {
      EXPECT_EQ(read.result.getErrorMessage(), c.reason);
    }

    testing::internal::CaptureStderr();
    const auto library = loadPredefinedVoices(block);
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->sources().empty());
    // The loader must repeat the reader's message word for word in exactly one line, which also
    // covers the cases whose reason is null.
    EXPECT_EQ(warning,
              "WARNING: predefined voices could not be read: " + read.result.getErrorMessage().toStdString() + "\n");
  }
}

}  // namespace
}  // namespace morvanta
