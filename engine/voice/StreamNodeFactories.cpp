/*
 * Turns parameter blocks from a model into stream nodes. Each maker parses its block through one
 * shared reader and returns null when the reader refuses it, so a node is constructed only from
 * checked values. Registration ties each maker to its key.
 */
#include "engine/voice/StreamNodeFactories.h"

#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/voice/CepstralStreamNode.h"
#include "engine/voice/DirectCepstralStreamNode.h"
#include "engine/voice/LogPolarStreamNode.h"

namespace morvanta {
namespace {

struct StreamParameters {
  int framesPerWindow = 0;
  // Only the log-polar maker passes this on; for the other two it is read just to be validated.
  int firstCount = 0;
};

// The common part of the three blocks, or false.
bool readStreamParameters(const ParameterWords& block, int length, StreamParameters& out) {
  // The exact length is settled before any field is read, so the fixed offsets below stay inside
  // the block.
  if (!block.hasExactly(length)) return false;
  out.framesPerWindow = block.int32(0);
  // StreamNode's constructor checks evenness too, but with ENGINE_CHECK; refusing here turns a bad
  // block into a null node.
  if (out.framesPerWindow < 2 || out.framesPerWindow > limits::kMaxFramesPerWindow || out.framesPerWindow % 2 != 0) {
    return false;
  }
  if ((block.byte(4) & 1u) != 0) return false;
  out.firstCount = block.int32AtByte(5);
  if (out.firstCount <= 0) return false;
  // A 9-byte block ends after the first count, so the length test must come first to keep bytes 9
  // to 12 unread.
  return length < 13 || block.int32AtByte(9) > 0;
}

std::unique_ptr<GraphNode> makeCepstral(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> /*blob: released on return*/) {
  StreamParameters p;
  if (!readStreamParameters(ParameterWords(words, length), 9, p)) return nullptr;
  return std::make_unique<CepstralStreamNode>(context, p.framesPerWindow);
}

std::unique_ptr<GraphNode> makeLogPolar(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> /*blob: released on return*/) {
  StreamParameters p;
  if (!readStreamParameters(ParameterWords(words, length), 9, p)) return nullptr;
  // A block holding 4, clear flags and 240 gives a node with 4 frames per window made for hop 240.
  return std::make_unique<LogPolarStreamNode>(context, p.framesPerWindow, p.firstCount);
}

std::unique_ptr<GraphNode> makeDirectCepstral(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> /*blob: released on return*/) {
  StreamParameters p;
  if (!readStreamParameters(ParameterWords(words, length), 13, p)) return nullptr;
  return std::make_unique<DirectCepstralStreamNode>(context, p.framesPerWindow);
}

}  // namespace

void registerStreamNodeFactories(NodeRegistry& registry) {
  registerNodeFactory(registry, keys::kCepstralStreamNode, contextFactory(registry, makeCepstral));
  registerNodeFactory(registry, keys::kLogPolarStreamNode, contextFactory(registry, makeLogPolar));
  registerNodeFactory(registry, keys::kDirectCepstralStreamNode, contextFactory(registry, makeDirectCepstral));
}

}  // namespace morvanta
