#pragma once

// Engine hosts
// ------------
// An engine host is the node of the model tree that stands for a whole voice
// synthesiser. The voice processor keeps the model root's first two children
// as hosts, clones them for each processing chain and drives each clone block
// by block through process(). A host is fed parameter frames (one per
// analysis hop, in the layout its VoiceEngineTailNode fixes) and answers
// sample blocks of one hop at the analysis rate.
//
// Every host loads from any file without taking the process down: whatever a
// file can reach is checked by the factories and by bindChildren(), which
// answer null or false; only the step's own contract is asserted. A host
// whose bind failed stays silent (process() answers an empty list).

#include <cstdint>
#include <functional>

#include "engine/modules/GraphNode.h"
#include "engine/voice/GlottalPulseParams.h"

namespace morvanta {

struct BufferList;
struct TensorList;

// The five pointers a host's process() is handed. Callers fill the output
// list and the parameter frames; the other three are passed on untouched.
struct EngineBlockRecord {
  // Receives this call's sample blocks, in order (emptied first); its mark is
  // set on the call that empties the engine at the end of a stream.
  BufferList* outputs = nullptr;
  void* reserved1 = nullptr;
  void* reserved2 = nullptr;
  // The parameter frames of this call and the end-of-stream mark.
  TensorList* frames = nullptr;
  void* reserved4 = nullptr;
};

// Sees every output block (its samples and their count) before it is
// appended to the output list; it may change the samples in place.
using EngineBlockCallback = std::function<void(float* samples, int count)>;

class EngineHostNode : public GraphNode {
 public:
  // hostFlags bits.
  static constexpr std::uint8_t kAcceptsBlockCallback = 1u << 0;
  static constexpr std::uint8_t kAcceptsSourceCallback = 1u << 1;
  static constexpr std::uint8_t kConcreteHost = 1u << 2;
  static constexpr std::uint8_t kHasTailNode = 1u << 3;

  explicit EngineHostNode(ComputeBackend* context) : GraphNode(context) {}

  void reset() override = 0;
  // Runs one block; see EngineBlockRecord.
  virtual void process(const EngineBlockRecord& block) = 0;
  virtual void setBlockCallback(EngineBlockCallback callback) { (void)callback; }
  // Hands a pulse callback to a glottal source (when the host has one).
  virtual void setSourceCallback(PulseCallback callback) { (void)callback; }
  virtual void setMode(std::int32_t mode) { (void)mode; }
  virtual std::int32_t getMode() const { return 0; }

  // Set by the concrete host's bind from its analysis node.
  float sampleRateAsFloat = 0.0f;
  float framePeriod = 0.0f;
  std::int32_t frameSize = 0;
  std::int32_t analysisMode = 0;
  std::int32_t analysisParam = 0;
  std::uint8_t hostFlags = 0;
};

}  // namespace morvanta
