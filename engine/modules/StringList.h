#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvanta {

// Reads string lists out of a parameter block. The format: a u32 count,
// then per string a u32 byte length and that many bytes (no terminator, no
// padding). Counts and lengths are unsigned and compared with the bytes
// that remain; nothing is reserved from a count, so a count of 2^31 - 1 in
// a short block costs one failed read, not an allocation. A list may hold
// at most limits::kMaxStringCount strings.
class StringListReader {
 public:
  StringListReader(const void* block, int length);

  // One list at the cursor; on a short or malformed list, sets failed() and
  // answers the strings read so far.
  std::vector<std::string> readList();
  // A u32 length and that many bytes (a name).
  std::string readString();
  // A u32; 0 and failed() when fewer than 4 bytes remain.
  std::uint32_t readWord();

  bool failed() const { return failed_; }
  std::size_t remaining() const { return end_ - cursor_; }

 private:
  const std::uint8_t* cursor_;
  const std::uint8_t* end_;
  bool failed_ = false;
};

// Indexes `strings` by position + offset (maximum load factor 1); the first
// occurrence of a string wins.
void indexStrings(const std::vector<std::string>& strings, std::int64_t offset,
                  std::unordered_map<std::string, std::int64_t>& index);

}  // namespace morvanta
