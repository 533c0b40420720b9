// Writes the analytic model file and the predefined voice block:
//   make_model [--stage S] [--out-dir DIR] [--tiny] [--table FILE]
// S is 0 … 3 (or M0 … M3; default 3). DIR defaults to resources/; the files
// are DIR/models/analytic.model and DIR/voices/predefined.bin, each written
// to a temporary file first and then renamed over the old one.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "PredefinedVoiceTable.h"
#include "engine/modelwriter/AnalyticModel.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/voice/LoadedVoiceModel.h"
#include "engine/voice/VoiceModelTools.h"
#include "processor/PredefinedVoices.h"
#include "processor/SampleSetNode.h"
#include "processor/VoiceSourceNode.h"

namespace fs = std::filesystem;
using namespace morvanta;

namespace {

struct Arguments {
  int stage = 3;
  fs::path outDir = "resources";
  bool tiny = false;
  std::string table = MORVANTA_PREDEFINED_TABLE;
};

int usage() {
  std::cerr << "usage: make_model [--stage 0..3|M0..M3] [--out-dir DIR] [--tiny] [--table FILE]\n";
  return 1;
}

bool parse(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--stage" && hasValue) {
      std::string s = argv[++i];
      if (!s.empty() && (s[0] == 'M' || s[0] == 'm')) s = s.substr(1);
      if (s.size() != 1 || s[0] < '0' || s[0] > '3') return false;
      a.stage = s[0] - '0';
    } else if (arg == "--out-dir" && hasValue) {
      a.outDir = argv[++i];
    } else if (arg == "--table" && hasValue) {
      a.table = argv[++i];
    } else if (arg == "--tiny") {
      a.tiny = true;
    } else {
      return false;
    }
  }
  return true;
}

bool writeAtomically(const fs::path& path, const void* data, std::size_t size, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = temporary.string() + ": cannot be written";
      return false;
    }
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      error = temporary.string() + ": cannot be written";
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    error = path.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  to = std::min(to, x.size());
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// A sustained harmonic tone and white noise, RMS 0.1 and 0.05.
std::vector<float> calibrationTone() {
  std::vector<float> x(96000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0.0;
    for (int h = 1; h * 150.0 < 8000.0; ++h)
      v += std::sin(2.0 * M_PI * 150.0 * h * static_cast<double>(i) / 48000.0) / h;
    x[i] = static_cast<float>(v);
  }
  const double scale = 0.1 / rms(x, 0, x.size());
  for (float& v : x) v = static_cast<float>(v * scale);
  return x;
}
std::vector<float> calibrationNoise() {
  std::vector<float> x(96000);
  std::uint32_t state = 12345u;
  for (float& v : x) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      state = state * 1664525u + 1013904223u;
      sum += static_cast<double>(state) / 4294967296.0 - 0.5;
    }
    v = static_cast<float>(sum * 0.05 / std::sqrt(4.0 / 12.0));
  }
  return x;
}

// Gains that make a neutral resynthesis keep the input's level: the
// excitation levels depend on the engine's windows and source, so they are
// measured rather than derived.
analytic::HostGains calibrate(const analytic::VoiceModelOptions& options) {
  analytic::HostGains gains;
  const std::vector<float> tone = calibrationTone();
  const std::vector<float> noise = calibrationNoise();
  for (int round = 0; round < 3; ++round) {
    const std::vector<std::uint8_t> bytes = writeModelFile(analytic::analyticModel(options, gains));
    std::string error;
    auto model = LoadedVoiceModel::fromBytes(bytes, &error);
    if (!model) break;
    const RenderResult voiced = renderOffline(*model, tone.data(), static_cast<int>(tone.size()), {});
    const RenderResult unvoiced = renderOffline(*model, noise.data(), static_cast<int>(noise.size()), {});
    const double toneRatio = rms(tone, 24000, 72000) / std::max(1e-9, rms(voiced.samples, 24000, 72000));
    const double noiseRatio = rms(noise, 24000, 72000) / std::max(1e-9, rms(unvoiced.samples, 24000, 72000));
    gains.harmonic += static_cast<float>(std::log(toneRatio));
    gains.noise += static_cast<float>(std::log(noiseRatio));
  }
  return gains;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parse(argc, argv, args)) return usage();
  const analytic::VoiceModelOptions options{args.stage, args.tiny};
  const analytic::HostGains gains = args.tiny ? analytic::HostGains{} : calibrate(options);
  const std::vector<std::uint8_t> bytes = writeModelFile(analytic::analyticModel(options, gains));
  std::string error;
  auto model = LoadedVoiceModel::fromBytes(bytes, &error);
  if (!model) {
    std::cerr << "make_model: the model does not load: " << error << "\n";
    return 2;
  }
  const fs::path modelPath = args.outDir / "models" / "analytic.model";
  if (!writeAtomically(modelPath, bytes.data(), bytes.size(), error)) {
    std::cerr << "make_model: " << error << "\n";
    return 3;
  }
  std::printf("stage M%d | %zu bytes | %zu nodes | %zu tensors | gains %.3f %.3f\n", args.stage, bytes.size(),
              model->nodeCount(), model->tensorCount(), static_cast<double>(gains.harmonic),
              static_cast<double>(gains.noise));
  for (const char* option : {"Lowest Latency", "Lower Latency", "Higher Quality", "Highest Quality"}) {
    RenderSettings settings;
    settings.option = option;
    const float silence[16] = {};
    const RenderResult r = renderOffline(*model, silence, 16, settings);
    std::printf("  \"%s\": look-ahead %d samples (%.1f ms)\n", option, r.delay, r.delay / 48.0);
  }

  std::vector<PredefinedVoiceRow> rows;
  if (!readPredefinedVoiceTable(args.table, rows, error)) {
    std::cerr << "make_model: " << error << "\n";
    return 2;
  }
  std::vector<std::unique_ptr<SampleSetNode>> sets;
  const auto palette = sourcePalette();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PredefinedVoiceRow& row = rows[i];
    std::vector<std::unique_ptr<PointSourceNode>> points;
    for (int k = 0; k < 8; ++k) {
      const double angle = 2.0 * M_PI * k / 8.0;
      const float px = std::clamp(row.x + 0.05f * static_cast<float>(std::cos(angle)), 0.0f, 1.0f);
      const float py = std::clamp(row.y + 0.05f * static_cast<float>(std::sin(angle)), 0.0f, 1.0f);
      const GeneratedVoice v = computeGeneratedVoice(model->voiceModel(), px, py, row.hue);
      points.push_back(std::make_unique<PointSourceNode>(std::vector<float>(v.data.begin(), v.data.end()),
                                                         std::vector<float>(v.reduced.begin(), v.reduced.end())));
    }
    std::vector<const PointSourceNode*> pointers;
    for (const auto& p : points) pointers.push_back(p.get());
    const GeneratedVoice centre = computeGeneratedVoice(model->voiceModel(), row.x, row.y, row.hue);
    PitchStats stats{row.quantiles[0], row.quantiles[1], row.quantiles[2], row.quantiles[3], row.quantiles[4]};
    auto set =
        std::make_unique<SampleSetNode>(pointers, std::vector<float>(centre.data.begin(), centre.data.end()), stats);
    set->name = juce::String::fromUTF8(row.name.c_str());
    set->colour = palette[i % palette.size()];
    sets.push_back(std::move(set));
  }
  std::vector<const SampleSetNode*> pointers;
  for (const auto& s : sets) pointers.push_back(s.get());
  const juce::MemoryBlock block = writePredefinedVoices(pointers);
  const PredefinedVoicesRead check = readPredefinedVoiceBlock(block.getData(), block.getSize());
  if (check.result.failed()) {
    std::cerr << "make_model: the voice block does not read back: " << check.result.getErrorMessage() << "\n";
    return 2;
  }
  const fs::path voicesPath = args.outDir / "voices" / "predefined.bin";
  if (!writeAtomically(voicesPath, block.getData(), block.getSize(), error)) {
    std::cerr << "make_model: " << error << "\n";
    return 3;
  }
  std::printf("%zu predefined voices | %zu bytes\n", sets.size(), block.getSize());
  return 0;
}
