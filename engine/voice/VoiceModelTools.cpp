/*
 * Runs a loaded voice model over whole inputs: it makes a voice from three editor values, reduces
 * a recording to a voice vector, and renders a recording offline. Each job creates its own stream
 * or node clones and drops them on return. Rendering feeds a synthesis stream, whose frames an
 * engine host turns into sample blocks; the two share one frame list and must be called in turn. A
 * step that cannot be created gives a default result instead of an error.
 */
#include "engine/voice/VoiceModelTools.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/TensorList.h"
#include "engine/ops/GaussianNoiseNode.h"
#include "engine/ops/LayerWrapperNode.h"
#include "engine/ops/VoiceAnalysisStream.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/ops/VoiceSynthesisStream.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/EngineHostNode.h"
#include "engine/voice/LoadedVoiceModel.h"

namespace morvanta {

GeneratedVoice computeGeneratedVoice(const VoiceModelNode& model, float x, float y, float hue) {
  GeneratedVoice voice;
  const std::array<float, kVoiceVectorSize> v = generatedVoiceNoise(x, y, hue);
  std::unique_ptr<LayerProcess> wrapper = model.cloneLayerWrapper();
  std::unique_ptr<NoiseSource> noise = model.cloneNoiseNode();
  if (!wrapper || !noise) return voice;
  TensorList list, out;
  resizeTensorList(list, model.context(), 1, kVoiceVectorSize);
  noise->process(list[0], v.data(), generatedVoiceCondition(x), y, 1.0f);
  list.endOfStream = true;
  wrapper->process(out, list);
  // The vector is read from the noise node's list, the reduced values from the wrapper's output
  // for it. The size limits leave any missing value at zero.
  for (int i = 0; i < kVoiceVectorSize && i < list[0].size(); ++i)
    voice.data[static_cast<std::size_t>(i)] = list[0].get(i);
  if (!out.empty())
    for (int i = 0; i < 4 && i < out[0].size(); ++i) voice.reduced[static_cast<std::size_t>(i)] = out[0].get(i);
  return voice;
}

AnalysedVoice analyseVoice(const VoiceModelNode& model, const float* samples, int count) {
  AnalysedVoice result;
  auto stream = model.createAnalysisStream(nullptr);
  if (!stream) return result;
  // Sized before the later early return: a clip with no voiced frame yields zeros at full length,
  // while a missing stream leaves the vector empty.
  result.vector.assign(static_cast<std::size_t>(stream->vectorSize()), 0.0f);
  TensorList x, y, features, recycle;
  std::vector<ClipFrame> clip;
  stream->analyzeClip(x, y, features, recycle, clip, samples, count);
  result.frames = static_cast<int>(clip.size());
  // The voice vector is made from the voiced frames only.
  TensorList scores, values;
  std::vector<float> notes;
  for (std::size_t i = 0; i < clip.size() && i < x.size() && i < y.size(); ++i) {
    if (clip[i].voiced == 0) continue;
    scores.tensors.push_back(x[i].clone(model.context(), VectorTensor::kFullPrecision));
    values.tensors.push_back(y[i].clone(model.context(), VectorTensor::kFullPrecision));
    // A logarithmic record holds the natural logarithm of the frequency. Values not above zero add
    // no note, so there can be fewer notes than voiced frames.
    const float f = clip[i].logarithmic != 0 ? std::exp(clip[i].value) : clip[i].value;
    if (f > 0.0f) notes.push_back(VoiceFeatureFrontEnd::noteOf(f));
  }
  result.voicedFrames = static_cast<int>(scores.size());
  if (scores.empty()) return result;
  auto target = model.context()->createVector(stream->vectorSize(), true);
  stream->writePeakReference(*target, scores);
  stream->writeMixture(*target, scores, values);
  for (int i = 0; i < target->size(); ++i) result.vector[static_cast<std::size_t>(i)] = target->get(i);
  std::sort(notes.begin(), notes.end());
  const std::size_t n = notes.size();
  // Integer positions in the sorted notes: 50 notes give 5, 12, 25, 37 and 45. Without notes the
  // statistics stay zero.
  const std::size_t at[5] = {n / 10, n / 4, n / 2, 75 * n / 100, 90 * n / 100};
  for (int q = 0; q < 5 && n > 0; ++q) result.pitchStats[static_cast<std::size_t>(q)] = notes[std::min(at[q], n - 1)];
  return result;
}

namespace {

struct Choice {
  VoiceModelInterface::SynthesisOptions stream;
  int host;
};

// Picks stream options and host together. An unknown option text falls through to the last line,
// the same chain as "Highest Quality".
Choice chooseChain(const RenderSettings& s) {
  const std::string option = s.nonRealtime ? "Highest Quality" : s.option;
  if (option == "Lowest Latency") return {{0, 0, 0}, 1};
  if (option == "Lower Latency") return {{0, 0, 0}, 0};
  if (option == "Higher Quality") return {{0, 0, -1}, 0};
  return {{-1, -1, -1}, 0};
}

int appendSamples(std::vector<float>& out, BufferList& blocks) {
  int n = 0;
  for (auto& block : blocks.buffers) {
    out.insert(out.end(), block->begin(), block->end());
    n += static_cast<int>(block->size());
  }
  // Released only after the copy above, which still reads the blocks. The count returned covers
  // this call, not all of the output.
  releaseBuffers(blocks);
  return n;
}

}  // namespace

RenderResult renderOffline(LoadedVoiceModel& model, const float* samples, int count, const RenderSettings& settings) {
  RenderResult result;
  const Choice choice = chooseChain(settings);
  result.host = choice.host;
  auto stream = model.voiceModel().createSynthesisStream(&choice.stream);
  // The clone keeps this render's processing apart from the model's own host; hostNode owns it and
  // host is just a typed view.
  std::unique_ptr<GraphNode> hostNode = model.host(choice.host).clone(nullptr);
  auto* host = dynamic_cast<EngineHostNode*>(hostNode.get());
  if (!stream || host == nullptr) return result;
  ComputeBackend* backend = model.backend();
  // The callback below holds this copy by reference, so it must stay in scope for as long as the
  // stream is processed.
  const std::vector<float> vector = settings.voiceVector;
  stream->setConditioningCallback([backend, &vector](TensorList& list, int frames) {
    resizeTensorList(list, backend, frames, kVoiceVectorSize);
    for (auto& t : list.tensors)
      for (int i = 0; i < kVoiceVectorSize; ++i)
        t->set(i, static_cast<std::size_t>(i) < vector.size() ? vector[static_cast<std::size_t>(i)] : 0.0f);
  });
  if (settings.shift != 0) {
    const float ratio = std::exp2(static_cast<float>(settings.shift) / 12.0f);
    // A shift of 12 gives a ratio of 2 and a logarithm of about 0.693; adding the latter to a
    // logarithmic record equals multiplying a plain one. Both are captured by value because they
    // end with this block.
    const float logRatio = std::log(ratio);
    stream->setPitchCallback([ratio, logRatio](PitchFrame* records, int n, bool) {
      for (int i = 0; i < n; ++i) {
        if (records[i].logarithmic != 0)
          records[i].value += logRatio;
        else
          records[i].value *= ratio;
      }
    });
  }
  TensorList frames;
  BufferList blocks;
  EngineBlockRecord record;
  // The record points at these locals, so filling frames through the stream is all that hands the
  // host its next input.
  record.outputs = &blocks;
  record.frames = &frames;
  std::vector<float> output;
  // Priming: 16-sample blocks of silence until the first output, at most 2 s.
  const float zeros[16] = {};
  int primed = 0;
  while (output.empty() && primed < 96000) {
    stream->process(frames, zeros, 16, false);
    host->process(record);
    primed += 16;
    result.firstOutputSamples = appendSamples(output, blocks);
  }
  result.primedSamples = primed;
  // If output first appears after 4800 zeros and is 480 long, the delay is 4320. Those 480 samples
  // are dropped next, so the recording's first sample, number 4800 in the stream, lands at index
  // 4320 of what follows.
  result.delay = primed - result.firstOutputSamples;
  output.clear();
  constexpr int kBlock = 480;
  for (int at = 0; at < count; at += kBlock) {
    const int n = std::min(kBlock, count - at);
    stream->process(frames, samples + at, n, false);
    host->process(record);
    appendSamples(output, blocks);
  }
  // The end of the input, then silence until the delay has come out.
  stream->process(frames, zeros, 0, true);
  host->process(record);
  appendSamples(output, blocks);
  result.samples.assign(static_cast<std::size_t>(count), 0.0f);
  for (int i = 0; i < count; ++i) {
    const std::size_t from = static_cast<std::size_t>(i + result.delay);
    // Where the chain delivered too little, the result keeps its zeros and its full length.
    if (from < output.size()) {
      const float v = output[from];
      result.samples[static_cast<std::size_t>(i)] = std::isfinite(v) ? v : 0.0f;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace morvanta
