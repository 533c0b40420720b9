#include "fuzz/PresetDocumentInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "processor/PresetDocument.h"

namespace morvanta::test {
namespace {

[[noreturn]] void broken(const char* what, const juce::String& detail, const juce::MemoryBlock& bytes) {
  std::fprintf(stderr, "preset document input: %s: %s\n%.*s\n", what, detail.toRawUTF8(),
               static_cast<int>(std::min<std::size_t>(bytes.getSize(), 4096)),
               static_cast<const char*>(bytes.getData()));
  std::abort();
}

}  // namespace

void checkPresetDocumentInput(const std::uint8_t* data, std::size_t size) {
  const auto first = readPresetDocument(data, static_cast<std::int64_t>(size));
  if (!first.ok()) {
    if (first.result.getErrorMessage().isEmpty()) broken("refused without a reason", {}, {});
    return;
  }
  const auto written = writePresetDocument(*first.document, first.probe);
  const auto second = readPresetDocument(written.getData(), static_cast<std::int64_t>(written.getSize()));
  if (!second.ok()) broken("the written bytes are refused", second.result.getErrorMessage(), written);
  if (!second.warnings.isEmpty()) broken("the written bytes read with a warning", second.warnings[0], written);
  const auto again = writePresetDocument(*second.document, second.probe);
  if (again != written) broken("writing the read-back document gives other bytes", {}, again);
}

}  // namespace morvanta::test
