// The voice model's streams on 10 s of a real voice, in the engine worker's
// blocks. Counter rtf: processing time over audio time (lower is better).
//   BM_VoiceSynthesisStream/<n>   the synthesis stream alone, n-sample blocks
//   BM_VoiceResynthesis/<n>       the stream and an engine host (child 1 at
//                                 n = 16, child 0 at n = 1200)
//   BM_VoiceResynthesis_PeerRubberband/<n>   librubberband's real-time pitch
//                                 shifter (+12, formants kept, faster engine)
//   BM_AnalyzeClip/10             the analysis of a 10 s clip

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/TensorList.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/ops/VoiceSynthesisStream.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/EngineHostNode.h"
#include "engine/voice/LoadedVoiceModel.h"
#include "engine/voice/VoiceModelTools.h"

namespace {

using namespace morvanta;

constexpr int kSeconds = 10;
constexpr int kRate = 48000;

// voice.wav (puredata-doc) looped to 10 s, or a harmonic tone when it is missing.
const std::vector<float>& voice() {
  static const std::vector<float> samples = [] {
    std::vector<float> x;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(
        formats.createReaderFor(juce::File("/usr/share/puredata/doc/sound/voice.wav")));
    std::vector<float> one;
    if (reader != nullptr && std::abs(reader->sampleRate - kRate) < 1.0) {
      juce::AudioBuffer<float> buffer(1, static_cast<int>(reader->lengthInSamples));
      reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, false);
      one.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
    }
    if (one.empty()) {
      one.resize(kRate);
      for (std::size_t i = 0; i < one.size(); ++i)
        for (int h = 1; h < 40; ++h)
          one[i] += static_cast<float>(0.1 * std::sin(2.0 * M_PI * 110.0 * h * i / kRate) / h);
    }
    while (x.size() < static_cast<std::size_t>(kSeconds * kRate)) x.insert(x.end(), one.begin(), one.end());
    x.resize(static_cast<std::size_t>(kSeconds * kRate));
    return x;
  }();
  return samples;
}

LoadedVoiceModel& model() {
  static std::unique_ptr<LoadedVoiceModel> loaded = [] {
    std::string error;
    return LoadedVoiceModel::fromFile(MORVANTA_MODEL_FILE, &error);
  }();
  return *loaded;
}

void setRtf(benchmark::State& state) {
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<VoiceSynthesisStream> makeStream(int block) {
  VoiceModelInterface::SynthesisOptions options{0, 0, 0};
  if (block > 16) options = {-1, -1, -1};
  auto stream = model().voiceModel().createSynthesisStream(&options);
  ComputeBackend* backend = model().backend();
  stream->setConditioningCallback([backend](TensorList& list, int frames) {
    resizeTensorList(list, backend, frames, kVoiceVectorSize);
    for (auto& t : list.tensors) t->zero();
  });
  return stream;
}

void BM_VoiceSynthesisStream(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const std::vector<float>& x = voice();
  auto stream = makeStream(block);
  TensorList frames;
  for (auto _ : state) {
    stream->reset();
    for (int at = 0; at + block <= static_cast<int>(x.size()); at += block)
      stream->process(frames, x.data() + at, block, false);
    benchmark::DoNotOptimize(frames.size());
  }
  setRtf(state);
}
BENCHMARK(BM_VoiceSynthesisStream)->Arg(16)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_VoiceResynthesis(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const std::vector<float>& x = voice();
  auto stream = makeStream(block);
  std::unique_ptr<GraphNode> clone = model().host(block == 16 ? 1 : 0).clone(nullptr);
  auto* host = dynamic_cast<EngineHostNode*>(clone.get());
  TensorList frames;
  BufferList out;
  EngineBlockRecord record;
  record.outputs = &out;
  record.frames = &frames;
  for (auto _ : state) {
    stream->reset();
    host->reset();
    for (int at = 0; at + block <= static_cast<int>(x.size()); at += block) {
      stream->process(frames, x.data() + at, block, false);
      host->process(record);
      releaseBuffers(out);
    }
  }
  setRtf(state);
}
BENCHMARK(BM_VoiceResynthesis)->Arg(16)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_VoiceResynthesis_PeerRubberband(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const std::vector<float>& x = voice();
  using RB = RubberBand::RubberBandStretcher;
  RB shifter(kRate, 1, RB::OptionProcessRealTime | RB::OptionFormantPreserved | RB::OptionEngineFaster);
  shifter.setPitchScale(2.0);
  std::vector<float> out(static_cast<std::size_t>(std::max(block, 4096)));
  for (auto _ : state) {
    shifter.reset();
    for (int at = 0; at + block <= static_cast<int>(x.size()); at += block) {
      const float* in = x.data() + at;
      shifter.process(&in, static_cast<std::size_t>(block), false);
      int available = shifter.available();
      while (available > 0) {
        float* o = out.data();
        const auto got = shifter.retrieve(&o, std::min<std::size_t>(out.size(), static_cast<std::size_t>(available)));
        available -= static_cast<int>(got);
        if (got == 0) break;
      }
    }
  }
  setRtf(state);
}
BENCHMARK(BM_VoiceResynthesis_PeerRubberband)->Arg(16)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_AnalyzeClip(benchmark::State& state) {
  const std::vector<float>& x = voice();
  for (auto _ : state) {
    const AnalysedVoice v = analyseVoice(model().voiceModel(), x.data(), static_cast<int>(x.size()));
    benchmark::DoNotOptimize(v.voicedFrames);
  }
  setRtf(state);
}
BENCHMARK(BM_AnalyzeClip)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
