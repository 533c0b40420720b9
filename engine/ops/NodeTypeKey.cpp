/*
 * Turns type names or raw file bytes into fixed 96-byte keys, checks their form, prints them and
 * hashes them. Equality and the hash use only the 96 bytes, so the overlong mark affects nothing
 * but the well-formedness check.
 */
#include "engine/ops/NodeTypeKey.h"

#include <cstdio>
#include <cstring>

namespace morvanta {
namespace {

bool isKeyCharacter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '/' || c == '-';
}

}  // namespace

// A 100-byte name keeps 96 bytes and sets the mark; without it the cut name could pass as well
// formed.
NodeTypeKey::NodeTypeKey(std::string_view name) : overlong_(name.size() > kSize) {
  std::memcpy(bytes_.data(), name.data(), overlong_ ? kSize : name.size());
}

NodeTypeKey NodeTypeKey::fromBytes(const std::uint8_t* bytes) {
  NodeTypeKey key;
  std::memcpy(key.bytes_.data(), bytes, kSize);
  return key;
}

bool NodeTypeKey::isWellFormed() const {
  if (overlong_) return false;
  std::size_t length = 0;
  while (length < kSize && bytes_[length] != 0) {
    if (!isKeyCharacter(bytes_[length])) return false;
    ++length;
  }
  if (length == 0) return false;
  // A nonzero byte after the first zero would not show in text(), yet would make the key unequal.
  for (std::size_t i = length; i < kSize; ++i)
    if (bytes_[i] != 0) return false;
  return true;
}

std::string NodeTypeKey::text() const {
  std::string out;
  for (std::size_t i = 0; i < kSize && bytes_[i] != 0; ++i) {
    const std::uint8_t c = bytes_[i];
    // The backslash itself becomes \x5c, so a printed escape cannot be confused with the name's
    // own characters.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

std::size_t NodeTypeKeyHash::operator()(const NodeTypeKey& key) const {
  // FNV-1a over the 96 bytes.
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : key.bytes()) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

}  // namespace morvanta
