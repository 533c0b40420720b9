#pragma once

// The model file container (described in full in MODEL_FORMAT.md): a 16-byte
// header, then exactly one node record, then the end of the file. A record
// is key[96] | u32 nameLength | name | u32 paramLength | params |
// u32 blobLength | blob | u32 childCount | children, the name, params and
// blob each zero-padded to a multiple of 4. Little-endian throughout.
//
// The caps below are what the deserializer accepts, and what the writer's
// parser accepts too: the file is outside input.

#include <cstddef>
#include <cstdint>

namespace morvanta::modelformat {

inline constexpr char kMagic[8] = {'N', 'O', 'D', 'E', 'T', 'R', 'E', 'E'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::size_t kKeyBytes = 96;
// Key and four length words: the smallest record (no name, params, blob or children).
inline constexpr std::size_t kMinRecordBytes = kKeyBytes + 4 * 4;

inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;
// Levels of nodes, the root being level 1.
inline constexpr int kMaxDepth = 64;
inline constexpr std::uint64_t kMaxNodes = 1'000'000;
inline constexpr std::uint32_t kMaxNameLength = 255;

// n rounded up to a multiple of 4.
constexpr std::uint64_t padded(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

}  // namespace morvanta::modelformat
