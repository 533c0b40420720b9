// The voice map's per-frame work: the map image, its blur, ray queries
// through the segment index, and the layout and mixing passes of one tick.

#include <benchmark/benchmark.h>

#include <random>

#include "support/VoiceMapScenes.h"
#include "ui/voicemap/LayoutSolver.h"
#include "ui/voicemap/LayoutStatistics.h"
#include "ui/voicemap/MapImageRenderer.h"
#include "ui/voicemap/ProbeMixer.h"
#include "ui/voicemap/StackBlur.h"

namespace morvanta {
namespace {

void BM_RenderMapImage(benchmark::State& state) {
  const auto map = test::fiveVoicesAndASet(300);
  const auto scene = map.scene({0.15f, -0.1f}, 0.1f);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    juce::Image image;
    renderMapImage(*scene, w, h, image);
    benchmark::DoNotOptimize(image.getPixelData());
  }
}
BENCHMARK(BM_RenderMapImage)->Args({860, 560})->Args({1720, 1120})->Unit(benchmark::kMillisecond);

void BM_StackBlur(benchmark::State& state) {
  juce::Image image(juce::Image::ARGB, 215, 140, true, juce::SoftwareImageType());
  juce::Random random(7);
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 215; ++x) image.setPixelAt(x, y, juce::Colour(random.nextInt()));
  const int radius = static_cast<int>(state.range(0));
  for (auto _ : state) {
    mapimage::stackBlur(image, radius);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StackBlur)->Arg(37)->Unit(benchmark::kMicrosecond);

std::vector<SegmentIndex::Segment> randomSegments(int count) {
  std::mt19937 random(static_cast<unsigned>(count));
  std::uniform_real_distribution<float> place(-2, 2), step(-0.05f, 0.05f);
  static const char owners[8] = {};
  std::vector<SegmentIndex::Segment> segments;
  for (int i = 0; i < count; ++i) {
    const juce::Point<float> a(place(random), place(random));
    segments.push_back({a, a + juce::Point<float>(step(random), step(random)), owners + i % 8, i});
  }
  return segments;
}

struct Ray {
  juce::Point<float> o, d, inverse;
};

std::vector<Ray> randomRays() {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> place(-2, 2), angle(-3.14159f, 3.14159f);
  std::vector<Ray> rays;
  for (int i = 0; i < 256; ++i) {
    const float a = angle(random);
    const juce::Point<float> d(std::cos(a), std::sin(a));
    rays.push_back({{place(random), place(random)}, d, {1 / d.x, 1 / d.y}});
  }
  return rays;
}

// One ray per iteration, cycling through 256 rays.
void BM_SegmentRay(benchmark::State& state) {
  const auto segments = randomSegments(static_cast<int>(state.range(0)));
  const SegmentIndex index(segments);
  const auto rays = randomRays();
  std::size_t k = 0;
  for (auto _ : state) {
    const Ray& ray = rays[k++ % rays.size()];
    SegmentIndex::RayHits hits;
    benchmark::DoNotOptimize(index.query(ray.o, ray.d, ray.inverse, nullptr, hits));
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SegmentRay)->Arg(1000)->Arg(10000);

void BM_SegmentRay_PeerBruteForce(benchmark::State& state) {
  const auto segments = randomSegments(static_cast<int>(state.range(0)));
  const auto rays = randomRays();
  std::size_t k = 0;
  for (auto _ : state) {
    const Ray& ray = rays[k++ % rays.size()];
    SegmentIndex::RayHits hits;
    for (const auto& s : segments) {
      float t = 0, u = 0;
      if (!SegmentIndex::intersect(ray.o, ray.d, s.a, s.b, t, u) || !(u >= 0 && u <= 1 && t > 0)) continue;
      if (t < hits.nearestForeign) {
        hits.nearestForeign = t;
        hits.foreignIndex = s.index;
      }
      hits.nearest = std::min(hits.nearest, t);
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SegmentRay_PeerBruteForce)->Arg(1000)->Arg(10000);

// A map of `entries` voice points: a tenth of them single voices, the rest
// frames of sample sets of 50.
test::PlacedMap mapOf(int entries) {
  std::mt19937 random(static_cast<unsigned>(entries));
  std::uniform_real_distribution<float> place(-1.8f, 1.8f), hue(0, 1);
  test::PlacedMap map;
  const int voices = entries / 10;
  for (int i = 0; i < voices; ++i)
    map.voice(place(random), place(random) * 0.7f, juce::Colour::fromHSV(hue(random), 0.6f, 0.8f, 1.0f).getARGB());
  for (int left = entries - voices; left > 0; left -= 50)
    map.set(test::arc(place(random), place(random) * 0.7f, 0.3f, std::min(50, left)), 0xFF2BB5A4);
  return map;
}

void BM_ProbeMix(benchmark::State& state) {
  const auto map = mapOf(static_cast<int>(state.range(0)));
  const auto entries = buildMapEntries(map.items());
  const auto scene = map.scene({0.1f, 0.2f}, 0.1f);
  ProbeMixer mixer;
  ProbeMix mix;
  for (auto _ : state) benchmark::DoNotOptimize(mixer.run(entries, scene.get(), {0.1f, 0.2f}, 0.1f, mix));
}
BENCHMARK(BM_ProbeMix)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LayoutPass(benchmark::State& state) {
  const auto map = mapOf(static_cast<int>(state.range(0)));
  const auto entries = buildMapEntries(map.items());
  MapTransform transform;
  computeLayoutStatistics(entries, transform);
  LayoutSolver solver;
  for (auto _ : state) benchmark::DoNotOptimize(solver.runPass(map.items(), entries, transform));
}
BENCHMARK(BM_LayoutPass)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvanta
