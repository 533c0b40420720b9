#include "fuzz/SettingsFileInput.h"

#include <cstdio>
#include <cstdlib>

#include "app/SettingsFileReader.h"

namespace morvanta::test {
namespace {

[[noreturn]] void broken(const char* what, const juce::String& detail) {
  std::fprintf(stderr, "settings file input: %s: %s\n", what, detail.toRawUTF8());
  std::abort();
}

// Reads every property of every tree as the store would.
void readValues(const juce::ValueTree& tree) {
  for (int i = 0; i < tree.getNumProperties(); ++i) {
    const auto key = tree.getPropertyName(i);
    readSettingBool(tree, key, true);
    readSettingInt(tree, key, -100);
  }
  for (const auto& child : tree) readValues(child);
}

}  // namespace

void checkSettingsFileInput(const std::uint8_t* data, std::size_t size) {
  const auto result = readSettingsXml(data, size);
  if (result.wasOk() != result.tree.isValid()) broken("result", result.reason);
  if (!result.wasOk()) {
    if (result.reason.isEmpty()) broken("refused without a reason", {});
    return;
  }
  readValues(result.tree);
  const auto xml = result.tree.createXml();
  if (xml == nullptr) broken("no XML for an accepted tree", {});
  const auto text = xml->toString();
  const auto again = readSettingsXml(text.toRawUTF8(), text.getNumBytesAsUTF8());
  if (!again.wasOk()) broken("the written file is refused", again.reason + "\n" + text);
  if (!again.tree.isEquivalentTo(result.tree)) broken("the written file reads differently", text);
}

}  // namespace morvanta::test
