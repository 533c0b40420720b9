// vp-render as a program: the summary line, the pass-through check, and the
// failures by kind (1 usage, 2 input, 3 output).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "tools/common/WavFile.h"

namespace morvanta {
namespace {

// Leaves the third argument of runTool, which the vp-host test sets to 60000, at its default.
test::ToolRun runVpRender(const juce::StringArray& arguments) { return test::runTool(VP_RENDER_PATH, arguments); }

// A 220 Hz sine of amplitude 0.3 raised by 0.01, so values stay between -0.29 and 0.31 and sample
// 0 is 0.01 rather than silence. At 48000 one period is about 218.2 samples.
std::vector<float> tone(int count, double rate) {
  std::vector<float> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    samples[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 220.0 * i / rate) + 0.01);
  return samples;
}

// ASSERT_TRUE returns from the function it stands in, so this helper has to be void. A failed
// write is recorded and ends the helper only; the calling test goes on.
void writeWav(const juce::File& file, const std::vector<float>& samples, int rate) {
  std::string error;
  ASSERT_TRUE(tools::writeWavFile(file.getFullPathName().toStdString(), rate, 1, samples, error)) << error;
}

// Compares two numbers from the same output: the latency the tool reports and the delay its check
// measured. Neither is fixed here, so a change of latency passes as long as both agree.
TEST(VpRenderTool, PassesThroughByTheReportedLatencyAndSaysSo) {
  test::TempFolder folder;
  const juce::File in = folder / "in.wav", out = folder / "out.wav";
  // 19200 samples are 0.4 s, exactly 150 blocks of 128.
  writeWav(in, tone(19200, 48000.0), 48000);
  for (const char* mode : {"realtime-cycle", "nonrealtime"}) {
    SCOPED_TRACE(mode);
    const test::ToolRun run = runVpRender({in.getFullPathName(), out.getFullPathName(), "--block", "128", "--option",
                                           "Lowest Latency", "--mode", mode, "--check-passthrough"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t at = run.output.find("reported ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // "reported " is 9 characters long, so at + 9 is where the number starts. stoi stops at the
    // first character that is no digit and throws if there is no number at all.
    const int reported = std::stoi(run.output.substr(at + 9));
    // The closing " |" makes the whole number count: without it a reported 75 would also be found
    // in a delay of 752.
    EXPECT_NE(run.output.find("pass-through delay " + std::to_string(reported) + " |"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("underruns 0"), std::string::npos) << run.output;
    std::string error;
    const auto written = tools::readWavFile(out.getFullPathName().toStdString(), error);
    ASSERT_TRUE(written.has_value()) << error;
    EXPECT_EQ(written->sampleRate, 48000);
    // The output is as long as the input; the delay does not lengthen the file.
    EXPECT_EQ(written->frameCount(), 19200u);
  }
}

// Exit code 4 stands apart from the failures of kind 1 to 3: the render itself worked and only the
// check failed, which is why the output file must still exist.
TEST(VpRenderTool, AGeneratedVoiceFailsThePassThroughCheck) {
  test::TempFolder folder;
  const juce::File in = folder / "in.wav", out = folder / "out.wav";
  writeWav(in, tone(24000, 48000.0), 48000);
  const test::ToolRun run =
      runVpRender({in.getFullPathName(), out.getFullPathName(), "--generate", "0.5,0.5,0", "--check-passthrough"});
  EXPECT_EQ(run.exitCode, 4) << run.output;
  EXPECT_NE(run.output.find("pass-through delay none"), std::string::npos) << run.output;
  EXPECT_TRUE(out.existsAsFile());
}

// A preset is applied first; the options given on the command line go on
// top of it (the preset has no latency settings of its own, which read as
// realtime latency on).
TEST(VpRenderTool, TheOptionsGivenWinOverThePreset) {
  test::TempFolder folder;
  const juce::File in = folder / "in.wav", out = folder / "out.wav";
  writeWav(in, tone(9600, 48000.0), 48000);
  // Runs the tool with the extra options and returns the number after the first "P " in its
  // output. A missing number gives -1, which equals none of the expected values. The checks inside
  // are EXPECT because ASSERT cannot be used in a lambda that returns a value.
  const auto preRoll = [&](const juce::StringArray& extra) {
    juce::StringArray arguments{in.getFullPathName(), out.getFullPathName(), "--block", "512"};
    arguments.addArray(extra);
    const test::ToolRun run = runVpRender(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::size_t at = run.output.find("P ");
    return at == std::string::npos ? -1 : std::stoi(run.output.substr(at + 2));
  };
  EXPECT_EQ(preRoll({"--realtime", "off"}), 3152);
  // Same value as without the preset, so the preset did not undo the option.
  EXPECT_EQ(preRoll({"--realtime", "off", "--preset", EMPTY_PRESET_PATH}), 3152);
  // Shows that the line above proves something: with the preset alone the number is 752, 2400
  // less, so a preset that won would have been noticed.
  EXPECT_EQ(preRoll({"--preset", EMPTY_PRESET_PATH}), 752);
}

TEST(VpRenderTool, FailuresNameTheFileAndExitByKind) {
  test::TempFolder folder;
  const juce::File in = folder / "in.wav", text = folder / "notes.txt", preset = folder / "bad.json";
  writeWav(in, tone(4800, 48000.0), 48000);
  ASSERT_TRUE(text.replaceWithText("not audio"));
  // The closing brace is missing, so this is not even valid JSON.
  ASSERT_TRUE(preset.replaceWithText("{\"not\": \"a preset\""));
  const juce::String out = (folder / "out.wav").getFullPathName();
  // The kind depends on what is wrong, not on which option is involved: --rate 1000 is refused as
  // usage (1), while --rate 44100 is an acceptable value that does not fit the 48000 input file
  // (2).
  const struct {
    juce::StringArray arguments;
    int exitCode;
    std::string message;
  } cases[] = {
      {{in.getFullPathName()}, 1, "usage"},
      {{in.getFullPathName(), out, "--rate", "1000"}, 1, "--rate"},
      {{in.getFullPathName(), out, "--block", "0"}, 1, "--block"},
      {{in.getFullPathName(), out, "--option", "Fastest"}, 1, "--option is one of"},
      {{in.getFullPathName(), out, "--realtime", "maybe"}, 1, "--realtime"},
      {{in.getFullPathName(), out, "--mode", "live"}, 1, "--mode"},
      {{in.getFullPathName(), out, "--generate", "0.5,2,0"}, 1, "--generate"},
      {{(folder / "missing.wav").getFullPathName(), out}, 2, "missing.wav"},
      {{text.getFullPathName(), out}, 2, "notes.txt"},
      {{in.getFullPathName(), out, "--rate", "44100"}, 2, "not --rate 44100"},
      {{in.getFullPathName(), out, "--preset", preset.getFullPathName()}, 2, "preset was refused"},
      {{in.getFullPathName(), out, "--model", text.getFullPathName()}, 2, "model cannot be used"},
      {{in.getFullPathName(), in.getFullPathName()}, 3, "is the input file"},
      {{in.getFullPathName(), (folder / "no/such/folder/out.wav").getFullPathName()}, 3, "out.wav"},
  };
  for (const auto& c : cases) {
    const test::ToolRun run = runVpRender(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.joinIntoString(" ") << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // The tool's own line comes last (the model loader may say more before it).
    if (c.exitCode != 1) {
      // Must start the last line; usage errors are exempt, as their output need not end that way.
      EXPECT_EQ(test::lastLine(run.output).rfind("vp-render: ", 0), 0u) << run.output;
    }
  }
  // Checked once after the loop because the rows share this output path: a file left behind by any
  // of them fails here.
  EXPECT_FALSE((folder / "out.wav").exists());
}

}  // namespace
}  // namespace morvanta
