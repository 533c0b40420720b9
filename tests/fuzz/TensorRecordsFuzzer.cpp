// libFuzzer entry of fuzz_tensor_records: the tensor-record factories on any bytes.

#include "fuzz/TensorRecordsInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvanta::test::checkTensorRecordsInput(data, size);
  return 0;
}
