// preset-tool, run as a program on real files.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include "processor/PredefinedVoices.h"
#include "tests/processor/PresetFixture.h"

namespace {

struct Run {
  int exitCode = -1;
  std::string output;
};

Run runTool(const juce::StringArray& arguments) {
  juce::StringArray command{PRESET_TOOL_PATH};
  command.addArray(arguments);
  juce::ChildProcess process;
  Run run;
  if (!process.start(command, juce::ChildProcess::wantStdOut)) return run;
  run.output = process.readAllProcessOutput().toStdString();
  process.waitForProcessToFinish(60000);
  run.exitCode = static_cast<int>(process.getExitCode());
  return run;
}

juce::File presets() { return juce::File(MORVANTA_TEST_DATA_DIR).getChildFile("presets"); }

juce::String path(const char* relative) { return presets().getChildFile(relative).getFullPathName(); }

TEST(PresetTool, CheckReportsEachFile) {
  const auto fine = runTool({"check", path("full.json"), path("small.json")});
  EXPECT_EQ(fine.exitCode, 0);
  EXPECT_EQ(fine.output, (path("full.json") + ": ok (3 sources, 3 waypoints)\n" + path("small.json") +
                          ": ok (3 sources, 1 waypoints)\n")
                             .toStdString());

  const auto mixed = runTool({"check", path("bad/source-type-unknown.json"), path("full.json")});
  EXPECT_EQ(mixed.exitCode, 1) << "one bad file fails the run";
  EXPECT_EQ(mixed.output, (path("bad/source-type-unknown.json") + ": error: voice.sources[2].type: unknown \"blob\"\n" +
                           path("full.json") + ": ok (3 sources, 3 waypoints)\n")
                              .toStdString());

  const auto missing = runTool({"check", path("no-such.json")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output, (path("no-such.json") + ": error: no such file\n").toStdString());
}

TEST(PresetTool, CheckPrintsWarnings) {
  const juce::TemporaryFile file(".json");
  ASSERT_TRUE(file.getFile().replaceWithText(
      "{\"voice\": {\"sources\": [], \"waypoints\": [{\"id\": 4, \"midiBinding\": \"1.A\"}]}, \"extra\": 1}"));
  const auto run = runTool({"check", file.getFile().getFullPathName()});
  EXPECT_EQ(run.exitCode, 0);
  const auto name = file.getFile().getFullPathName().toStdString();
  EXPECT_EQ(run.output, name + ": ok (0 sources, 1 waypoints)\n" + name +
                            ": warning: voice.waypoints[0].midiBinding: not an accepted MIDI binding; the waypoint is "
                            "left unbound\n" +
                            name + ": warning: voice.waypoints: waypoint ids were not 1..1; renumbered\n" + name +
                            ": warning: \"extra\": unknown key, ignored\n");
}

TEST(PresetTool, CheckRecognisesAPredefinedVoiceBlock) {
  std::vector<std::unique_ptr<morvanta::SampleSetNode>> voices;
  std::vector<const morvanta::SampleSetNode*> view;
  for (const char* name : morvanta::predefinedVoiceNames()) {
    voices.push_back(morvanta::test::makeFullSet(name, 1, 1.0f));
    view.push_back(voices.back().get());
  }
  const auto block = morvanta::writePredefinedVoices(view);
  const juce::TemporaryFile good(".bin");
  ASSERT_TRUE(good.getFile().replaceWithData(block.getData(), block.getSize()));
  const juce::TemporaryFile bad(".bin");
  ASSERT_TRUE(bad.getFile().replaceWithData(block.getData(), block.getSize() - 1));

  const auto run = runTool({"check", good.getFile().getFullPathName(), bad.getFile().getFullPathName()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output,
            (good.getFile().getFullPathName() + ": ok (40 predefined voices)\n" + bad.getFile().getFullPathName() +
             ": error: voices[39]: truncated: the record has no terminator\n")
                .toStdString());
}

TEST(PresetTool, RoundTripWritesTheCanonicalForm) {
  const juce::TemporaryFile out(".json");
  const auto run = runTool({"roundtrip", path("full.json"), out.getFile().getFullPathName()});
  EXPECT_EQ(run.exitCode, 0);
  const auto canonical = morvanta::test::fileBytes(presets().getChildFile("full.json"));
  EXPECT_EQ(run.output, (path("full.json") + " -> " + out.getFile().getFullPathName() + ": 3 sources, 3 waypoints, " +
                         juce::String(canonical.getSize()) + " bytes\n")
                            .toStdString());
  EXPECT_EQ(morvanta::test::fileBytes(out.getFile()), canonical) << "a canonical input comes out the same";

  // A file in another layout comes out canonical, and stays so.
  const juce::TemporaryFile compact(".json");
  ASSERT_TRUE(compact.getFile().replaceWithText(
      "{\"inputGain\":3,\"voice\":{\"sources\":[],\"waypoints\":[{\"id\":2},{\"id\":1}]}}"));
  const juce::TemporaryFile first(".json");
  const juce::TemporaryFile second(".json");
  EXPECT_EQ(runTool({"roundtrip", compact.getFile().getFullPathName(), first.getFile().getFullPathName()}).exitCode, 0);
  EXPECT_EQ(runTool({"roundtrip", first.getFile().getFullPathName(), second.getFile().getFullPathName()}).exitCode, 0);
  EXPECT_EQ(morvanta::test::fileBytes(first.getFile()), morvanta::test::fileBytes(second.getFile()));
  EXPECT_TRUE(first.getFile().loadFileAsString().contains("\"inputGain\": 3.0"));
}

TEST(PresetTool, RoundTripOfABadFileWritesNothing) {
  const juce::TemporaryFile out(".json");
  ASSERT_TRUE(out.getFile().replaceWithText("kept"));
  const auto run = runTool({"roundtrip", path("bad/voice-missing.json"), out.getFile().getFullPathName()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, (path("bad/voice-missing.json") + ": error: voice: missing\n").toStdString());
  EXPECT_EQ(out.getFile().loadFileAsString(), "kept");
}

TEST(PresetTool, UsageErrorsExitWithTwo) {
  for (const auto& arguments : std::vector<juce::StringArray>{
           {}, {"check"}, {"frobnicate", "x"}, {"roundtrip", "only-in"}, {"roundtrip", "a", "b", "c"}}) {
    const auto run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments.joinIntoString(" ");
    EXPECT_EQ(run.output, "") << "usage goes to standard error";
  }
}

}  // namespace
