#pragma once

// The layer configurations that the block-split and clone tests run: each
// builds one bound layer with seeded weights in a Weights store.

#include <functional>
#include <string>
#include <vector>

#include "support/LayerTestKit.h"

namespace morvanta::test {

using Builder = std::function<std::unique_ptr<LayerNode>(Weights&)>;

struct StreamCase {
  std::string name;
  int width;           // input frame width
  int frames;          // stream length
  int maxBlock;        // largest block of a random split
  bool checkHeldBack;  // frames withheld before the end equal latency()
  Builder build;
};

inline void PrintTo(const StreamCase& streamCase, std::ostream* os) { *os << streamCase.name; }

// Layers that keep stream state: every split of a stream must give the same frames.
std::vector<StreamCase> streamingCases();
// Every other layer class of this library, for the clone test.
std::vector<StreamCase> frameByFrameCases();

}  // namespace morvanta::test
