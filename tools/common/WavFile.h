#pragma once

// WAV files for the command-line tools: reads PCM 16, 24 and 32 bit and
// 32-bit float (plain or extensible format headers), writes 32-bit float.
// A file is read whole and checked before a sample is used: chunk sizes
// running past the end of the file, other formats, 0 channels, a rate of 0
// or more than an hour of audio are refused with a reason. Writing goes to
// a temporary file beside the target that is renamed over it, so a failed
// write leaves an existing file as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvanta::tools {

struct WavAudio {
  int sampleRate = 0;
  int channels = 0;
  // Bits per sample of the file (16, 24 or 32) and whether it holds floats.
  int bitsPerSample = 0;
  bool isFloat = false;
  // Interleaved samples scaled to -1 ... 1.
  std::vector<float> samples;

  std::size_t frameCount() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  // The samples of one channel.
  std::vector<float> channel(int index) const;
};

// Longest audio accepted, in seconds.
inline constexpr double kMaxWavSeconds = 3600.0;

// The audio of `path`, or nullopt with `error` set to a short reason.
std::optional<WavAudio> readWavFile(const std::string& path, std::string& error);
// The audio of a file's bytes (readWavFile's checks).
std::optional<WavAudio> parseWav(const std::vector<std::uint8_t>& bytes, std::string& error);

// Writes mono or interleaved 32-bit float samples; false with `error` set
// when the file cannot be written.
bool writeWavFile(const std::string& path, int sampleRate, int channels, const std::vector<float>& samples,
                  std::string& error);
// The bytes writeWavFile writes.
std::vector<std::uint8_t> encodeFloatWav(int sampleRate, int channels, const std::vector<float>& samples);
// A 16-bit PCM file's bytes (for tests and fixtures).
std::vector<std::uint8_t> encodePcm16Wav(int sampleRate, int channels, const std::vector<float>& samples);

}  // namespace morvanta::tools
