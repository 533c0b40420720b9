#pragma once

#include <cstddef>
#include <cstdint>

namespace morvanta::test {

// One input of the tensor-record fuzzer (and of its corpus replay): the
// first byte picks the factory (block-sparse, quantized, quantized
// block-sparse), the rest is the record. It must be accepted or refused
// alike by the portable back end and two JIT back ends (the host's, and one
// without integer products), leave no tensor when refused, and, when
// accepted, multiply a vector of ones to the same values: integer products
// exactly as the fixed-point model, float products within their rounding.
// Ends the process on a broken promise.
void checkTensorRecordsInput(const std::uint8_t* data, std::size_t size);

}  // namespace morvanta::test
