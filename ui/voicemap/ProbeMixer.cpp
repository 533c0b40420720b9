/*
 * Runs in stages that hand their results on through member vectors in entry order. Places come
 * first, then the rays that update the smoothed visibility and occlusion kept in the points, then
 * two weight sets: one for the mix and one for hidden voices. From these come the correction a and
 * the sample shares, and finally the mixed vectors. Because the smoothed values live in the
 * points, a result depends on earlier runs as well as on the present probe.
 */
#include "ui/voicemap/ProbeMixer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/voicemap/MapView.h"

namespace morvanta {
namespace {

using Point = juce::Point<float>;

constexpr float visibleShare = 0.99f;  // a hit this near the target blocks the ray
constexpr float smoothing = 0.2f;      // weight of the new pass in the smoothed values
constexpr float smallestRadius = 1e-4f;
constexpr float floorSum = 1e-5f;

bool finite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

float maxOf(const std::vector<float>& values) { return *std::max_element(values.begin(), values.end()); }

void normalise(std::vector<float>& values, float extra) {
  const float sum = std::accumulate(values.begin(), values.end(), 0.0f) + extra;
  for (float& v : values) v /= sum;
}

}  // namespace

// Reads places_, so run() must fill it for the same entries first.
void ProbeMixer::traceVisibility(std::span<const MapEntry> entries, const MapScene& scene, Point probe, float radius) {
  Point rim[raysPerEntry];
  for (int k = 0; k < raysPerEntry; ++k) {
    const double angle = k * juce::MathConstants<double>::twoPi / raysPerEntry;
    rim[k] = probe + Point(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))) * radius;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PointItem& point = *entries[i].point;
    const bool onTrajectory = entries[i].trajectory != nullptr;
    const void* owner = entries[i].shapeOwner();
    int blocked = 0;
    float covering = 0.0f;
    for (const Point o : rim) {
      const Point towards = places_[i] - o;
      const float length = towards.getDistanceFromOrigin();
      ++raysCast_;
      // Such a ray counts as cast but not as blocked. The negated test also catches a NaN length.
      if (!(length > 0.0f)) continue;  // the rim point is the target itself
      const Point direction = towards / length;
      // Only hits before the limit matter: starting there lets the query
      // skip every box beyond it.
      const float limit = visibleShare * length;
      // Both distances start at the limit, so a value still equal to it below means that nothing
      // was hit.
      SegmentIndex::RayHits hits{limit, limit, -1};
      segmentsTested_ += scene.index.query(o, direction, owner, hits);
      // A trajectory hides its own frames too; a single voice's octagon only
      // surrounds it.
      const float nearest = onTrajectory ? hits.nearest : hits.nearestForeign;
      if (nearest < limit) ++blocked;
      if (hits.nearestForeign < limit && hits.foreignIndex >= 0)
        covering += scene.segments[static_cast<std::size_t>(hits.foreignIndex)].weight;
    }
    // With 2 of 8 rays blocked and an old visibility of 1, the new one is 0.2 * 0.75 + 0.8 * 1 =
    // 0.95.
    point.visibility =
        smoothing * (1.0f - static_cast<float>(blocked) / raysPerEntry) + (1.0f - smoothing) * point.visibility;
    point.occlusion = smoothing * (covering / raysPerEntry) + (1.0f - smoothing) * point.occlusion;
  }
}

// Numbers the distinct trajectories, sums both weight sets per trajectory, then measures how
// unevenly each set falls on the frames. It needs the final normalised weights, so it runs after
// the contrast step.
void ProbeMixer::computeSampleShares(std::span<const MapEntry> entries) {
  trajectories_.clear();
  trajectoryOf_.assign(entries.size(), -1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TrajectoryItem* trajectory = entries[i].trajectory;
    if (trajectory == nullptr) continue;
    auto known = std::find(trajectories_.begin(), trajectories_.end(), trajectory);
    if (known == trajectories_.end()) known = trajectories_.insert(trajectories_.end(), trajectory);
    trajectoryOf_[i] = static_cast<int>(known - trajectories_.begin());
  }
  const std::size_t count = trajectories_.size();
  // The tiny starts of the two sums keep the divisions by them defined when a trajectory's frames
  // carry no weight.
  std::vector<double> sumW(count, 1e-7), sumU(count, 1e-7), klW(count, 0.0), klU(count, 0.0), frames(count, 0.0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (trajectoryOf_[i] < 0) continue;
    const auto t = static_cast<std::size_t>(trajectoryOf_[i]);
    sumW[t] += weights_[i];
    sumU[t] += occlusionWeights_[i];
    frames[t] += 1.0;
  }
  // The divergence of the frames' weights from even weights: 0 when the
  // probe weighs the frames alike, ln n when it picks one.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (trajectoryOf_[i] < 0) continue;
    const auto t = static_cast<std::size_t>(trajectoryOf_[i]);
    const double pw = weights_[i] / sumW[t], pu = occlusionWeights_[i] / sumU[t];
    klW[t] += pw * std::log(frames[t] * pw + 1e-7);
    klU[t] += pu * std::log(frames[t] * pu + 1e-7);
  }
  sampleShares_.assign(entries.size(), 0.0f);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (trajectoryOf_[i] < 0 || entries[i].trajectory->sampleTimbre().empty()) continue;
    const auto t = static_cast<std::size_t>(trajectoryOf_[i]);
    // The two divergences are averaged by the weight behind them. Four evenly weighted frames give
    // about exp(0) = 1, while all weight on one of them gives about exp(-ln 4) = 0.25.
    sampleShares_[i] = static_cast<float>(std::exp(-(klW[t] * sumW[t] + klU[t] * sumU[t]) / (sumW[t] + sumU[t])));
  }
}

bool ProbeMixer::run(std::span<const MapEntry> entries, const MapScene* scene, Point probe, float radius,
                     ProbeMix& mix) {
  raysCast_ = 0;
  segmentsTested_ = 0;
  // Cleared before the early returns, so mixingWeights() is empty after a run that stopped there.
  weights_.clear();
  if (entries.empty() || scene == nullptr || scene->index.empty()) return false;
  if (!std::isfinite(probe.x) || !std::isfinite(probe.y) || !std::isfinite(radius)) return false;
  probe = mapview::clampProbe(probe);
  radius = std::max(radius, 0.0f);
  // r is only the divisor in the exponents and must not reach zero. The rays use the radius
  // itself, and at 0 all eight start from the probe.
  const float r = std::max(radius, smallestRadius);
  const std::size_t n = entries.size();

  places_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Eigen::Vector2f place = entries[i].displayPlace();
    places_[i] = {place.x(), place.y()};
  }
  traceVisibility(entries, *scene, probe, radius);

  distances_.resize(n);
  // These are square roots of distances, so weights fall off more slowly far out: a distance of
  // 0.25 is kept as 0.5.
  for (std::size_t i = 0; i < n; ++i) distances_[i] = std::sqrt(places_[i].getDistanceFrom(probe));
  const float nearest = *std::min_element(distances_.begin(), distances_.end());
  const float farthest = maxOf(distances_);
  weights_.resize(n);
  occlusionWeights_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PointItem& point = *entries[i].point;
    // The nearest entry has exponent 0 and so weighs its visibility. With r = 0.1 and kept values
    // of 0.5 and 0.6, the second gets a factor of exp(-1), about 0.37.
    weights_[i] = std::exp((nearest - distances_[i]) / r) * point.visibility;
    // Here the farthest entry has the factor 1 and nearer ones slightly less; squaring the
    // occlusion plays down faint cover.
    occlusionWeights_[i] = point.occlusion * point.occlusion * std::exp(0.05f * (distances_[i] - farthest) / r);
  }
  normalise(weights_, floorSum);
  // The extra 1 keeps the sum below one and small when little is hidden: raw weights adding up to
  // 0.25 become 0.25 / 1.25 = 0.2 in total.
  normalise(occlusionWeights_, 1.0f);

  // Contrast: weights below 5 % of the largest vanish, those above 40 % count
  // alike.
  const float largest = maxOf(weights_);
  if (!(largest > 0.0f) || !finite(weights_) || !finite(occlusionWeights_)) return false;  // nothing visible
  // A weight at 0.225 of the largest gives 0.5 under the root and ends at about 0.71 of it. The
  // added 1e-5 leaves the weakest entries about 0.003 of the largest rather than exactly zero.
  for (float& w : weights_) w = std::sqrt(std::clamp((w / largest - 0.05f) / 0.35f, 0.0f, 1.0f) + 1e-5f) * largest;
  normalise(weights_, floorSum);

  // The occlusion correction: how far the hidden voices' centre lies from
  // the visible ones', against the probe's distance from it.
  Point visibleCentre, hiddenCentre;
  float sumW = 0.0f, sumU = 0.0f, invisible = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    visibleCentre += places_[i] * weights_[i];
    hiddenCentre += places_[i] * occlusionWeights_[i];
    sumW += weights_[i];
    sumU += occlusionWeights_[i];
    invisible += 1.0f - entries[i].point->visibility;
  }
  visibleCentre /= sumW;
  // Without occlusion weight the two centres coincide; spread is then 0.1 and reach at least that,
  // so a becomes 0.
  hiddenCentre = sumU > 0.0f ? hiddenCentre / sumU : visibleCentre;
  const float spread = visibleCentre.getDistanceSquaredFrom(hiddenCentre) + 0.1f;
  const float reach = probe.getDistanceSquaredFrom(hiddenCentre) + 0.1f;
  // With spread 0.3 and reach 0.2 this gives 0.5. If invisible is 4 and sumU is 0.2, the next line
  // makes it 0.25 * 0.5 * 0.2 = 0.025.
  float a = std::clamp(spread / reach - 1.0f, 0.0f, 1.0f);
  a = a * a * invisible / (invisible + 4.0f) * sumU;

  computeSampleShares(entries);
  ProbeMix& out = result_;
  out.timbre.assign(PointItem::timbreSize, 0.0f);
  out.point.assign(PointItem::pointSize, 0.0f);
  out.place = {};
  for (std::size_t i = 0; i < n; ++i) {
    const PointItem& point = *entries[i].point;
    // c can fall below zero for an entry with more occlusion weight than mixing weight, which
    // pushes the mix away from it.
    const float c = weights_[i] * (1.0f + a) - occlusionWeights_[i] * a;
    const float q = sampleShares_[i];
    const std::vector<float>& own = point.timbre();
    // A share above zero implies a trajectory with a non-empty sample timbre, so the access below
    // relies on this test.
    if (q > 0.0f) {
      const std::vector<float>& sample = entries[i].trajectory->sampleTimbre();
      for (std::size_t k = 0; k < out.timbre.size(); ++k) out.timbre[k] += c * (own[k] * (1.0f - q) + sample[k] * q);
    } else {
      for (std::size_t k = 0; k < out.timbre.size(); ++k) out.timbre[k] += c * own[k];
    }
    for (int k = 0; k < PointItem::pointSize; ++k) out.point[static_cast<std::size_t>(k)] += c * point.point()(k);
    out.place += places_[i] * c;
  }
  out.boost = 1.0 + a;
  out.occlusionShare = a;

  // Display values: weights relative to the largest, occlusion weights
  // scaled by the correction.
  const float largestWeight = maxOf(weights_);
  // The largest displayed occlusion weight comes out just under a; the small addend covers the
  // case where all are zero.
  const float occlusionScale = a / (maxOf(occlusionWeights_) + 1e-5f);
  for (std::size_t i = 0; i < n; ++i) {
    entries[i].point->weight = weights_[i] / largestWeight;
    entries[i].point->occlusionWeight = occlusionWeights_[i] * occlusionScale;
  }
  // Checked before the swap, so a refused result stays in result_ and the caller's mix is
  // untouched; the points' display weights are already updated by then.
  if (!finite(out.timbre) || !finite(out.point) || !std::isfinite(out.place.x) || !std::isfinite(out.place.y))
    return false;
  // The caller's old vectors become the buffers of the next run, which is why they are reset with
  // assign before anything is added up.
  std::swap(mix, out);
  return true;
}

}  // namespace morvanta
