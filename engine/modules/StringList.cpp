/*
 * Decodes length-prefixed strings from a byte block and builds lookup tables from them. The reads
 * share one cursor and one failure flag that is never cleared, so a caller can do several reads
 * and test failed() once at the end.
 */
#include "engine/modules/StringList.h"

#include "engine/modules/Limits.h"

namespace morvanta {

StringListReader::StringListReader(const void* block, int length)
    : cursor_(static_cast<const std::uint8_t*>(block)),
      end_(static_cast<const std::uint8_t*>(block) + (block != nullptr && length > 0 ? length : 0)),
      failed_(length < 0 || (block == nullptr && length > 0)) {}

std::uint32_t StringListReader::readWord() {
  if (failed_ || remaining() < 4) {
    failed_ = true;
    return 0;
  }
  // Assembled byte by byte, lowest first, so neither alignment nor the host's byte order matters.
  const std::uint32_t value = static_cast<std::uint32_t>(cursor_[0]) | (static_cast<std::uint32_t>(cursor_[1]) << 8) |
                              (static_cast<std::uint32_t>(cursor_[2]) << 16) |
                              (static_cast<std::uint32_t>(cursor_[3]) << 24);
  cursor_ += 4;
  return value;
}

std::string StringListReader::readString() {
  const std::uint32_t length = readWord();
  // Compared before the string is built, so a length beyond the block reads nothing.
  if (failed_ || length > remaining()) {
    failed_ = true;
    return {};
  }
  std::string text(reinterpret_cast<const char*>(cursor_), length);
  cursor_ += length;
  return text;
}

std::vector<std::string> StringListReader::readList() {
  std::vector<std::string> strings;
  const std::uint32_t count = readWord();
  if (count > limits::kMaxStringCount) failed_ = true;
  for (std::uint32_t i = 0; i < count && !failed_; ++i) {
    std::string text = readString();
    if (failed_) break;
    strings.push_back(std::move(text));
  }
  return strings;
}

void indexStrings(const std::vector<std::string>& strings, std::int64_t offset,
                  std::unordered_map<std::string, std::int64_t>& index) {
  index.clear();
  index.max_load_factor(1.0f);
  // emplace leaves an existing key alone, but repeats still use up a position: a, a, b with offset
  // 0 gives b = 2.
  for (std::size_t i = 0; i < strings.size(); ++i) index.emplace(strings[i], static_cast<std::int64_t>(i) + offset);
}

}  // namespace morvanta
