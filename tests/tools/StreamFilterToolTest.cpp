// stream_filter, run as a program on generated WAV files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/common/WavFile.h"

namespace {

using morvanta::tools::encodeFloatWav;
using morvanta::tools::encodePcm16Wav;
using morvanta::tools::readWavFile;

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

ToolRun runTool(const std::string& arguments) {
  ToolRun run;
  const std::string command = std::string(STREAM_FILTER_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class StreamFilterTool : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("stream_filter_test_" + std::to_string(::getpid()) + "_" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string file(const std::string& name) const { return (folder_ / name).string(); }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file(name);
  }

  std::filesystem::path folder_;
};

std::vector<float> noise(std::size_t count) {
  std::mt19937 generator(17);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> x(count);
  for (float& v : x) v = u(generator);
  return x;
}

TEST_F(StreamFilterTool, OneZeroFollowsTheDifferenceEquationForBothKinds) {
  const std::vector<float> x = noise(96000);
  const std::string in = write("in.wav", encodePcm16Wav(48000, 1, x));
  std::string error;
  const std::vector<float> quantised = readWavFile(in, error)->channel(0);
  for (const char* kind : {"direct", "logpolar"}) {
    SCOPED_TRACE(kind);
    const std::string out = file(std::string(kind) + ".wav");
    const ToolRun run = runTool(in + " " + out + " --one-zero 0.5 --kind " + kind);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string node = std::string(kind) == "direct" ? "DirectCepstralStreamNode" : "LogPolarStreamNode";
    EXPECT_EQ(run.output, in + ": 48000 Hz, 96000 samples -> " + out + ": " + node +
                              " hop 240, window 960, fft 2048, delay 1264 compensated; gain 0 Hz -6.02 dB, 1 kHz "
                              "-5.87 dB, 12 kHz 0.97 dB\n");
    const auto y = readWavFile(out, error);
    ASSERT_TRUE(y) << error;
    EXPECT_TRUE(y->isFloat);
    EXPECT_EQ(y->sampleRate, 48000);
    ASSERT_EQ(y->samples.size(), x.size());
    double worst = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      const double expected = quantised[n] - 0.5 * (n > 0 ? quantised[n - 1] : 0.0f);
      worst = std::max(worst, std::abs(y->samples[n] - expected));
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST_F(StreamFilterTool, OtherHopsAndCepstraRun) {
  const std::string in = write("in.wav", encodeFloatWav(16000, 2, noise(8000)));
  const ToolRun run = runTool(in + " " + file("out.wav") + " --cepstrum 0.1,-0.2,0.05 --hop 64 --frames-per-window 2");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("4000 samples"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("hop 64, window 128, fft 256"), std::string::npos) << run.output;
}

TEST_F(StreamFilterTool, BadFilesExitTwoWithOneLine) {
  std::vector<std::uint8_t> good = encodeFloatWav(48000, 1, noise(480));
  std::vector<std::uint8_t> longChunk = good;
  longChunk[40] = 0xff;  // the data chunk's size
  longChunk[41] = 0xff;
  std::vector<std::uint8_t> adpcm = good;
  adpcm[20] = 2;
  std::vector<std::uint8_t> noChannels = good;
  noChannels[22] = 0;
  std::vector<std::uint8_t> rateZero = good;
  std::fill(rateZero.begin() + 24, rateZero.begin() + 28, 0);
  std::vector<std::uint8_t> tooLong = encodeFloatWav(1, 1, std::vector<float>(3601, 0.0f));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"chunk.wav", longChunk, "a chunk runs past the end of the file"},
      {"adpcm.wav", adpcm, "unsupported sample format"},
      {"mono0.wav", noChannels, "no channels"},
      {"rate0.wav", rateZero, "a sample rate of 0"},
      {"long.wav", tooLong, "longer than one hour"},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'}, "not a RIFF WAVE file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = write(c.name, c.bytes);
    const ToolRun run = runTool(in + " " + file("out.wav") + " --one-zero 0.5");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.rfind("stream_filter: " + in + ": " + c.reason, 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
  EXPECT_EQ(runTool(file("missing.wav") + " " + file("out.wav") + " --one-zero 0.5").exitCode, 2);
}

TEST_F(StreamFilterTool, UsageErrorsExitOne) {
  const std::string in = write("in.wav", encodeFloatWav(48000, 1, noise(4800)));
  const std::string out = file("out.wav");
  for (const std::string& arguments :
       {in + " " + out, in + " --one-zero 0.5", in + " " + out + " --one-zero 1.5", in + " " + out + " --cepstrum x",
        in + " " + out + " --one-zero 0.5 --kind cepstral", in + " " + out + " --one-zero 0.5 --frames-per-window 3",
        in + " " + out + " --one-zero 0.5 --hop 8 --frames-per-window 2",
        in + " " + out + " --one-zero 0.5 --cepstrum 0.1", in + " " + out + " --one-zero 0.5 --frobnicate"}) {
    SCOPED_TRACE(arguments);
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("usage: stream_filter"), std::string::npos);
  }
}

}  // namespace
