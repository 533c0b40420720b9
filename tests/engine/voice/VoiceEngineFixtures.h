#pragma once

// Shared pieces of the voice engine tests: a loader with the synthesis node
// types registered and small helpers for frame lists.

#include <cstdint>
#include <vector>

#include "engine/modules/TensorList.h"
#include "engine/tensor/ComputeBackend.h"
#include "tests/engine/voice/FactoryKit.h"

namespace morvanta::test {

using VoiceLoader = SynthesisLoader;

// A list of frames with the given values, made on `backend`.
inline TensorList framesOf(ComputeBackend* backend, const std::vector<std::vector<float>>& frames,
                           bool endOfStream = false) {
  TensorList list;
  for (const std::vector<float>& values : frames) {
    auto tensor = backend->createVector(static_cast<int>(values.size()), true);
    for (std::size_t i = 0; i < values.size(); ++i) tensor->set(static_cast<int>(i), values[i]);
    list.tensors.push_back(std::move(tensor));
  }
  list.endOfStream = endOfStream;
  return list;
}

// Parameter bytes of little-endian 32-bit words.
inline std::vector<std::uint32_t> wordsOf(std::initializer_list<std::uint32_t> words) { return words; }

}  // namespace morvanta::test
