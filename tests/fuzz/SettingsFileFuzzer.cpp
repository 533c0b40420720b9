// libFuzzer entry of fuzz_settings_file: the settings reader on any bytes.

#include "fuzz/SettingsFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvanta::test::checkSettingsFileInput(data, size);
  return 0;
}
