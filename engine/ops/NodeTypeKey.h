#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvanta {

// The 96-byte name of one node type, as registrations hold it and model
// files store it. Our keys are readable: an ASCII type name of 1 to 96
// characters from [A-Za-z0-9_./-], padded with zero bytes to 96. Keys are
// compared as 96 bytes, so a file's key matches only when every byte does,
// padding included.
class NodeTypeKey {
 public:
  static constexpr std::size_t kSize = 96;
  using Bytes = std::array<std::uint8_t, kSize>;

  // All zero (not well formed).
  NodeTypeKey() = default;
  // The name's bytes, zero-padded. A name longer than 96 bytes keeps its
  // first 96 and is not well formed.
  explicit NodeTypeKey(std::string_view name);
  // 96 bytes as a file stores them.
  static NodeTypeKey fromBytes(const std::uint8_t* bytes);

  // A name of allowed characters, then only zero bytes.
  bool isWellFormed() const;
  // The name up to the first zero byte; bytes outside printable ASCII are
  // shown as \xNN, so the text is safe to print for any file.
  std::string text() const;

  const Bytes& bytes() const { return bytes_; }
  friend bool operator==(const NodeTypeKey& a, const NodeTypeKey& b) { return a.bytes_ == b.bytes_; }

 private:
  Bytes bytes_{};
  bool overlong_ = false;
};

struct NodeTypeKeyHash {
  std::size_t operator()(const NodeTypeKey& key) const;
};

}  // namespace morvanta
