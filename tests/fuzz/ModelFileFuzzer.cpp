// libFuzzer entry of fuzz_model_file: the model deserializer on any bytes.

#include "fuzz/ModelFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvanta::test::checkModelFileInput(data, size);
  return 0;
}
