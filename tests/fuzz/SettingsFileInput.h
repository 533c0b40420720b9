#pragma once

#include <cstddef>
#include <cstdint>

namespace morvanta::test {

// One input of the settings file fuzzer (and of its corpus replay): the
// bytes go through the reader; a tree it accepts must write out to XML that
// reads back to an equivalent tree, and its values must read as settings.
// Ends the process on a broken promise.
void checkSettingsFileInput(const std::uint8_t* data, std::size_t size);

}  // namespace morvanta::test
