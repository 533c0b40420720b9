// Writes the seed corpus of fuzz_model_file: model files from the writer
// (the demo model, the test fixtures and small pitch trackers) into the
// folder given.
//   model_file_seeds tests/fuzz/corpus/model_file

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/modelwriter/AnalyticPitchTracker.h"
#include "engine/modelwriter/AnalyticVoiceModel.h"
#include "engine/modelwriter/DemoModel.h"
#include "engine/modelwriter/ModelWriter.h"
#include "engine/modelwriter/VoiceHostModel.h"
#include "support/ModelFixtures.h"

namespace {

// Writes one seed file; false when it cannot be written.
bool writeSeed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  return true;
}

// Both pitch trackers with the hand-designed weights, at a small size, each
// under a name of its own.
bool writeTrackerSeeds(const std::string& folder) {
  using namespace morvanta;
  analytic::PitchTrackerOptions tracker;
  tracker.fftLength = tracker.frameLength = 64;
  tracker.hop = 16;
  tracker.bins = 32;
  tracker.gridBins = 24;
  tracker.centsPerBin = 100.0;
  tracker.lowestHz = 800.0;
  tracker.harmonics = 3;
  tracker.voicingHighHz = 4000.0;
  tracker.encodingSize = 4;
  return writeSeed(folder + "/seed_positional_tracker.model", writeModelFile(analytic::pitchTracker(tracker))) &&
         writeSeed(folder + "/seed_spectral_tracker.model", writeModelFile(analytic::spectralPitchTracker(tracker)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: model_file_seeds FOLDER\n");
    return 2;
  }
  using namespace morvanta;
  std::vector<NodeSpec> seeds = test::ModelFixtures().seedModels();
  if (!writeTrackerSeeds(argv[1])) return 1;
  DemoModelConfig small;
  small.fftLength = 64;
  small.hop = 16;
  small.bands = 8;
  seeds.push_back(demoModelSpec(small));
  // A voice engine host, written alone so that its seed name stays put when
  // the seeds above change.
  const std::vector<std::uint8_t> host = writeModelFile(build::voiceHost());
  {
    const std::string path = std::string(argv[1]) + "/seed_voice_host.model";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(host.data()), static_cast<std::streamsize>(host.size()));
    std::printf("%s: %zu bytes\n", path.c_str(), host.size());
  }
  // A host whose aux layer does not fit the frames it is fed: its bind must
  // refuse it.
  const std::vector<std::uint8_t> wideAux = writeModelFile(test::hostWithWideAuxLayer());
  {
    const std::string path = std::string(argv[1]) + "/regression_host_wide_aux_layer.model";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(wideAux.data()), static_cast<std::streamsize>(wideAux.size()));
  }
  // The analytic voice model at its smallest sizes, written alone too.
  const std::vector<std::uint8_t> voiceModel = writeModelFile(analytic::voiceModel({3, true}));
  {
    const std::string path = std::string(argv[1]) + "/seed_voice_model.model";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(voiceModel.data()), static_cast<std::streamsize>(voiceModel.size()));
  }
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i) + ".model";
    const std::vector<std::uint8_t> bytes = writeModelFile(seeds[i]);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  }
  return 0;
}
