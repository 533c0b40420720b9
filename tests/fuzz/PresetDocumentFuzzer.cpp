// libFuzzer entry of fuzz_preset_document: the preset reader on any bytes.

#include "fuzz/PresetDocumentInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvanta::test::checkPresetDocumentInput(data, size);
  return 0;
}
