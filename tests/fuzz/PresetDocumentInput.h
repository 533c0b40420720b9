#pragma once

#include <cstddef>
#include <cstdint>

namespace morvanta::test {

// One input of the preset document fuzzer (and of its corpus replay): the
// bytes go through the preset reader; a document it accepts must write out
// to bytes that read back without warnings and write out to the same bytes
// again. A refusal must give a reason. Ends the process on a broken promise.
void checkPresetDocumentInput(const std::uint8_t* data, std::size_t size);

}  // namespace morvanta::test
