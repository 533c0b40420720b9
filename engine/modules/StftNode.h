#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameSplitter.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Short-time Fourier analysis of a sample stream (one sample in element 0
// of each input tensor): frames of frameLength samples every hop samples
// (cut by a FrameSplitter with the lead and tail padding of the parameter
// words), each weighted by the window, centred in a zero-padded buffer of
// fftLength and transformed. Each frame gives fftLength / 2 + 1 magnitudes,
// or as many interleaved (re, im) pairs of the transform with the kernel
// exp(-2 pi i j k / n).
class StftNode : public LayerNode {
 public:
  enum class Output { kComplex = 0, kMagnitude = 1 };
  // 0: a periodic Hann window computed here; 255: the window is the child.
  static constexpr std::uint8_t kHannWindow = 0;
  static constexpr std::uint8_t kChildWindow = 255;

  struct Config {
    Output output = Output::kMagnitude;
    int fftLength = -1;
    int hop = -1;
    int frameLength = -1;
    int framingOption = -1;  // zero samples before the stream
    int framingMode = -1;    // zero samples after it, or FrameSplitter's computed modes
    std::uint8_t windowKind = kHannWindow;
  };

  StftNode(ComputeBackend* context, const Config& config);
  ~StftNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  // Checks the configuration (fftLength a power of two from 2 to 65536 and
  // fftLength >= frameLength >= hop >= 1, the paddings in range) and takes
  // the window: no children for a Hann window, one vector parameter node of
  // frameLength values for a child window.
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  // The analysis step that operator nodes call with sample buffers of their
  // own: frames completed by `samples` are transformed into `output`, whose
  // endOfStream becomes `endOfStream`.
  void analyze(TensorList& output, const float* samples, int count, bool endOfStream);

  int fftLength() const { return config_.fftLength; }
  int binCount() const { return config_.fftLength / 2 + 1; }
  int hop() const { return config_.hop; }
  bool isMagnitude() const { return config_.output == Output::kMagnitude; }
  // Values per output frame: bins, or two per bin for complex output.
  int outputSize() const;
  // Reads element 0 of every frame.
  int producedWidth(int width) const override;
  const Config& config() const { return config_; }
  const std::vector<float>& window() const { return window_; }

 private:
  void transform(const float* frame, VectorTensor& out);

  Config config_;
  std::unique_ptr<FrameSplitter> framer_;
  std::vector<float> window_;
  std::vector<float> fftBuffer_;
  std::vector<float> pendingFrames_;
  std::vector<float> samples_;
  OutputPool pool_;
  bool ended_ = false;
};

// stftAnalyze as operator nodes call it: StftNode::analyze.
void stftAnalyze(StftNode& node, TensorList& output, const float* samples, int count, bool endOfStream);

// entry i = 0.5 + 0.5 cos(2 pi (c - (i - 1) / N)) for i < N = window.size().
void fillCosineWindow(std::vector<float>& window, float c);

// Exactly 32 bytes: output (1 magnitudes, 0 complex), fftLength, hop,
// frameLength, framingOption, framingMode, window kind (0 Hann, -1 child),
// a reserved 0.
std::unique_ptr<GraphNode> makeStftNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t> blob);

}  // namespace morvanta
