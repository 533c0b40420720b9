#pragma once

#include <cstddef>
#include <cstdint>

namespace morvanta::test {

// One input of the model-file fuzzer (and of its corpus replay): the bytes
// go through deserializeNodeGraph with every layer and core factory
// registered on the portable back end. A refused file must leave the store
// empty and say why; an accepted one must reset, and its bytes must parse
// and write back unchanged; the writer's parser must refuse exactly the
// files whose container is malformed. Ends the process on a broken promise.
void checkModelFileInput(const std::uint8_t* data, std::size_t size);

}  // namespace morvanta::test
