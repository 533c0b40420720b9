#pragma once

// Calls a registered factory the way the deserializer does: the block's
// bytes as zero-padded words, its true length, and a blob that must come
// back released.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/ops/NodeRegistry.h"

namespace morvanta::test {

inline std::unique_ptr<GraphNode> callFactory(const NodeRegistry& registry, std::string_view key,
                                              const std::vector<std::uint8_t>& bytes) {
  const NodeFactory* factory = registry.find(NodeTypeKey(key));
  EXPECT_NE(factory, nullptr) << key;
  if (factory == nullptr) return nullptr;
  std::vector<std::uint32_t> words(bytes.size() / 4 + 1, 0u);
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  std::vector<std::uint8_t> blob{1, 2, 3};
  auto node = invokeNodeFactory(*factory, words.data(), static_cast<int>(bytes.size()), std::move(blob));
  EXPECT_TRUE(blob.empty());
  return node;
}

inline std::vector<std::uint8_t> le32(std::int32_t v) {
  std::vector<std::uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
inline std::vector<std::uint8_t> le16(std::uint16_t v) {
  std::vector<std::uint8_t> b(2);
  std::memcpy(b.data(), &v, 2);
  return b;
}
inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace morvanta::test
