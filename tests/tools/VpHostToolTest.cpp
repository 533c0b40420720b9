// vp-host's failures by kind (1 usage, 2 input, 3 output), each with its
// own last line. Running on a device is the JACK test's (tests/audio).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace morvanta {
namespace {

// Each row runs vp-host with bad arguments and checks the exit code, the message and the last
// line. The last row's notes.txt exists but is no model, yet 3 is expected: the device failure
// decides the code there, while a missing model file gives 2.
TEST(VpHostTool, FailuresExitByKindWithOneLine) {
  test::TempFolder folder;
  const juce::File text = folder / "notes.txt";
  ASSERT_TRUE(text.replaceWithText("not a model"));
  // A JACK server that does not run: the device cannot open.
  const std::string server = "morvanta-no-server-" + std::to_string(juce::Time::currentTimeMillis());
  // The clock value in the name keeps it from matching a server that runs on this machine.
  ASSERT_EQ(setenv("JACK_DEFAULT_SERVER", server.c_str(), 1), 0);
  // Without this, libjack could start a server on demand and the open might succeed.
  ASSERT_EQ(setenv("JACK_NO_START_SERVER", "1", 1), 0);
  const struct {
    juce::StringArray arguments;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"--option", "Fastest"}, 1, "--option is one of"},
      {{"--realtime", "maybe"}, 1, "--realtime"},
      {{"--generate", "0.5,0.5"}, 1, "--generate"},
      {{"--seconds", "0"}, 1, "--seconds"},
      {{"--seconds", "1x"}, 1, "--seconds"},
      {{"--volume", "3"}, 1, "unknown option --volume"},
      {{"stray"}, 1, "unexpected argument stray"},
      {{"--device"}, 1, "incomplete option --device"},
      {{"--preset", (folder / "missing.json").getFullPathName()}, 2, "missing.json: no such file"},
      {{"--model", (folder / "missing.model").getFullPathName()}, 2, "missing.model: no such model file"},
      {{"--device", "Nope"}, 3, "Nope: no device type Nope"},
      {{"--device", "JACK", "--model", text.getFullPathName()}, 3, "JACK: "},
  };
  for (const auto& c : cases) {
    const test::ToolRun run = test::runTool(VP_HOST_PATH, c.arguments, 60000);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.joinIntoString(" ") << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    if (c.exitCode != 1) {
      // rfind with position 0 can match only at index 0, so this is a prefix test. Usage errors
      // are left out of it.
      EXPECT_EQ(test::lastLine(run.output).rfind("vp-host: ", 0), 0u) << run.output;
    }
    // Holds for every row: a run that fails must not have announced itself as ready.
    EXPECT_EQ(run.output.find("ready:"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace morvanta
