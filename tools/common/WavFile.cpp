/*
 * Converts between WAV bytes and interleaved float samples. Reading loads the file into memory,
 * walks its chunks to find the format and the data, checks the header fields and then decodes
 * sample by sample. Writing builds the header and payload in memory first and then puts them on
 * disk through a temporary file and a rename. The two file functions are thin layers over the byte
 * functions, which work without a disk. Failures in reading or writing come back as a short reason
 * in `error`, not as exceptions of this code's own.
 */
#include "tools/common/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace morvanta::tools {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Built byte by byte, so the result is little-endian on any host and `p` needs no alignment; a
// chunk may start at an address that is not a multiple of 4.
std::uint32_t read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Wraps an already encoded payload in a 44-byte header. The caller has to make `bits` and `format`
// agree with how `data` was packed, as nothing is converted here.
std::vector<std::uint8_t> encode(int sampleRate, int channels, std::uint16_t format, int bits,
                                 const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  out.reserve(44 + data.size() + 1);
  // Bytes per frame across the channels: 16-bit stereo gives 2 * 16 / 8 = 4.
  const auto blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  putTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field (8 bytes) but counts the pad byte: 3 data
  // bytes make a 48-byte file and a size of 36 + 3 + 1 = 40.
  put32(out, static_cast<std::uint32_t>(36 + data.size() + (data.size() & 1)));
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, format);
  put16(out, static_cast<std::uint16_t>(channels));
  put32(out, static_cast<std::uint32_t>(sampleRate));
  put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
  put16(out, blockAlign);
  put16(out, static_cast<std::uint16_t>(bits));
  putTag(out, "data");
  put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // Chunks start on even offsets, so an odd payload gets a pad byte. The data chunk's own size,
  // written above, does not count it.
  if (data.size() & 1) out.push_back(0);
  return out;
}

}  // namespace

// Picks one channel by stepping a whole frame at a time: channel 1 of stereo takes samples 1, 3, 5
// and so on. An index out of range gives an empty vector, which also covers audio with 0 channels
// and keeps the step from being 0.
std::vector<float> WavAudio::channel(int index) const {
  std::vector<float> out;
  if (index < 0 || index >= channels) return out;
  out.reserve(frameCount());
  for (std::size_t i = static_cast<std::size_t>(index); i < samples.size(); i += static_cast<std::size_t>(channels)) {
    out.push_back(samples[i]);
  }
  return out;
}

std::optional<WavAudio> parseWav(const std::vector<std::uint8_t>& bytes, std::string& error) {
  // The length test comes first, so the tag comparisons cannot read past a short buffer.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return std::nullopt;
  }
  const std::uint8_t* fmt = nullptr;
  std::uint32_t fmtSize = 0;
  const std::uint8_t* data = nullptr;
  std::uint32_t dataSize = 0;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::uint32_t size = read32(bytes.data() + pos + 4);
    // The loop condition guarantees pos + 8 <= bytes.size(), so this subtraction cannot wrap,
    // while adding a size near 2^32 to `pos` could overflow a 32-bit size_t.
    if (size > bytes.size() - pos - 8) {
      error = "a chunk runs past the end of the file";
      return std::nullopt;
    }
    const std::uint8_t* body = bytes.data() + pos + 8;
    // The first chunk of each kind counts and later ones are passed over, as are unknown tags. The
    // pointers kept here point into `bytes`, and the size check above has already covered their
    // whole chunk.
    if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && fmt == nullptr) {
      fmt = body;
      fmtSize = size;
    } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0 && data == nullptr) {
      data = body;
      dataSize = size;
    }
    // Odd chunks carry a pad byte outside their stated size: a size of 5 moves on by 8 + 5 + 1 =
    // 14.
    pos += 8 + static_cast<std::size_t>(size) + (size & 1u);
  }
  // The fields read below end at offset 16, so a shorter chunk would be read past its end.
  if (fmt == nullptr || fmtSize < 16) {
    error = "no format chunk";
    return std::nullopt;
  }
  if (data == nullptr) {
    error = "no data chunk";
    return std::nullopt;
  }
  std::uint16_t format = read16(fmt);
  WavAudio audio;
  audio.channels = read16(fmt + 2);
  const std::uint32_t rate = read32(fmt + 4);
  audio.bitsPerSample = read16(fmt + 14);
  // The sub-format GUID fills bytes 24 to 39, hence the minimum of 40. After this step the
  // extensible and plain headers share the same format checks.
  if (format == kFormatExtensible) {
    if (fmtSize < 40) {
      error = "a truncated extensible format chunk";
      return std::nullopt;
    }
    format = read16(fmt + 24);  // the sub-format GUID starts with the format tag
  }
  audio.isFloat = format == kFormatFloat;
  const bool pcm =
      format == kFormatPcm && (audio.bitsPerSample == 16 || audio.bitsPerSample == 24 || audio.bitsPerSample == 32);
  if (!pcm && !(audio.isFloat && audio.bitsPerSample == 32)) {
    error = "unsupported sample format (PCM 16, 24 or 32 bit or 32-bit float are read)";
    return std::nullopt;
  }
  // Has to come before the division by `frameBytes`, which would be 0.
  if (audio.channels == 0) {
    error = "no channels";
    return std::nullopt;
  }
  // The upper bound also keeps the conversion to int below in range.
  if (rate == 0 || rate > 10'000'000) {
    error = rate == 0 ? "a sample rate of 0" : "an implausible sample rate";
    return std::nullopt;
  }
  audio.sampleRate = static_cast<int>(rate);
  const std::size_t bytesPerSample = static_cast<std::size_t>(audio.bitsPerSample / 8);
  const std::size_t frameBytes = bytesPerSample * audio.channels;
  // Rounds down, so an incomplete last frame is dropped: 10 data bytes of 16-bit stereo make 2
  // frames and leave 2 bytes unread.
  const std::size_t frames = dataSize / frameBytes;
  // Tested before the samples are allocated. At 48000 Hz the limit is 172,800,000 frames.
  if (static_cast<double>(frames) > kMaxWavSeconds * rate) {
    error = "longer than one hour";
    return std::nullopt;
  }
  audio.samples.resize(frames * audio.channels);
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    const std::uint8_t* p = data + i * bytesPerSample;
    float v = 0.0f;
    if (audio.isFloat) {
      // Float samples are taken as stored, neither scaled nor clamped. memcpy is used because `p`
      // need not be aligned for a float.
      std::memcpy(&v, p, 4);
    } else if (audio.bitsPerSample == 16) {
      v = static_cast<float>(static_cast<std::int16_t>(read16(p))) / 32768.0f;
    } else if (audio.bitsPerSample == 24) {
      // The three bytes go into the top of a 32-bit word so that the shift back down extends the
      // sign: FF FF FF becomes 0xFFFFFF00 and then -1.
      const std::int32_t s =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                    static_cast<std::uint32_t>(p[2]) << 24) >>
          8;
      v = static_cast<float>(s) / 8388608.0f;
    } else {
      // A double holds any 32-bit integer exactly, so rounding happens just once, in the cast to
      // float.
      v = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(read32(p))) / 2147483648.0);
    }
    audio.samples[i] = v;
  }
  return audio;
}

std::optional<WavAudio> readWavFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  return parseWav(bytes, error);
}

std::vector<std::uint8_t> encodeFloatWav(int sampleRate, int channels, const std::vector<float>& samples) {
  std::vector<std::uint8_t> data(samples.size() * 4);
  // The guard keeps memcpy away from the possibly null pointers of empty vectors.
  if (!samples.empty()) std::memcpy(data.data(), samples.data(), data.size());
  return encode(sampleRate, channels, kFormatFloat, 32, data);
}

std::vector<std::uint8_t> encodePcm16Wav(int sampleRate, int channels, const std::vector<float>& samples) {
  std::vector<std::uint8_t> data;
  data.reserve(samples.size() * 2);
  for (float s : samples) {
    // The upper limit is one step below 1 because 1.0 * 32768 does not fit in 16 bits: 1.0 becomes
    // 32767, -1.0 becomes -32768 and 0.5 becomes 16384.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    put16(data, static_cast<std::uint16_t>(v));
  }
  return encode(sampleRate, channels, kFormatPcm, 16, data);
}

bool writeWavFile(const std::string& path, int sampleRate, int channels, const std::vector<float>& samples,
                  std::string& error) {
  const std::vector<std::uint8_t> bytes = encodeFloatWav(sampleRate, channels, samples);
  const std::string temporary = path + ".part";
  {
    // The stream has its own scope so that it is closed before the rename. The flush pushes
    // buffered bytes out first, so a full disk shows in the state tested next; that one test also
    // catches a failed open, since the error state sticks.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      error = "cannot be written";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    // The message is taken before the cleanup below reuses `ec` and overwrites the reason.
    error = "cannot be written (" + ec.message() + ")";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace morvanta::tools
