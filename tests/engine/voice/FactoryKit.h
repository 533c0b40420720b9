#pragma once

// Calls a registered factory the way the deserializer does: the block's
// bytes as zero-padded words, its true length, and a blob that must come
// back released.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/ops/NodeRegistry.h"
#include "engine/voice/Registration.h"
#include "support/ModelLoading.h"

namespace morvanta::test {

// A model loader whose registry also holds the synthesis node types.
class SynthesisLoader : public ModelLoader {
 public:
  SynthesisLoader() { registerSynthesisNodeFactories(registry()); }
};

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

struct FactoryCase {
  std::vector<std::uint8_t> bytes;
  bool accepted;
};

// Each block in turn: made or refused as the case says.
inline void expectFactoryAnswers(const NodeRegistry& registry, std::string_view key,
                                 const std::vector<FactoryCase>& cases) {
  for (const FactoryCase& c : cases) {
    auto node = callFactory(registry, key, c.bytes);
    EXPECT_EQ(node != nullptr, c.accepted) << key << " " << testing::PrintToString(c.bytes);
  }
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
