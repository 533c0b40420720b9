/*
 * Moves the points and trajectories of a 2-D map by one step per runPass. Each pass turns two
 * projection axes a little, places the 4-D points on them, gathers smoothing and repulsion forces,
 * and relaxes the forces into offsets that are carried to the next pass. The axes live in the
 * transform, so they too go on from where the last pass left them. Projection has to come before
 * the forces, which read the places, and forces are cleared before anything is added. The scratch
 * arrays are members, so their memory is reused.
 */
#include "ui/voicemap/LayoutSolver.h"

#include <emmintrin.h>  // SSE2: part of every x86-64 processor

#include <algorithm>
#include <cmath>

#include "ui/voicemap/MapTransformView.h"
#include "ui/voicemap/TrajectoryResampler.h"

namespace morvanta {
namespace {

constexpr float vanishingNorm = 1e-20f;
// Keeps the summed spread invertible when both trajectories have zero spread.
constexpr float spreadRegularisation = 1e-6f;
constexpr float damping = 0.8f;
constexpr float repulsionStrength = 0.001f;
// Keeps the divisor above zero for coinciding points, which limits the factor to 0.001 / 0.00001 =
// 100.
constexpr float repulsionSoftening = 1e-5f;
constexpr float trajectoryShare = 0.1f;

// Without force an offset shrinks by a fifth per pass; under a steady force f it settles at 4f,
// where (f + 4f) * 0.8 = 4f.
void relax(MapItem& item) { item.offset = (item.force + item.offset) * damping; }

}  // namespace

void powerIterationStep(Eigen::Vector4f& axis, const Eigen::Matrix4f& c, int fallbackIndex,
                        const Eigen::Vector4f* against) {
  // The blend scales a direction of variance v by (v + 1) / 2: with variances 4 and 1 the axis
  // parts grow by 2.5 and 1, so the axis leans towards the larger variance a little in each call.
  const Eigen::Vector4f stepped = 0.5f * (c * axis) + 0.5f * axis;
  const float norm = stepped.norm();
  if (std::isfinite(norm) && norm > vanishingNorm) {
    axis = stepped / norm;
    return;
  }
  // Start again from a basis vector, the requested one first, made
  // orthogonal to the other axis.
  for (int k = 0; k < 4; ++k) {
    Eigen::Vector4f candidate = Eigen::Vector4f::Unit((fallbackIndex + k) % 4);
    // `against` must have unit length for this to leave a perpendicular rest. If it is the y axis
    // and fallbackIndex is 1, the first candidate shrinks to nothing, fails the length test below,
    // and the z axis is taken.
    if (against != nullptr && against->allFinite()) candidate -= candidate.dot(*against) * *against;
    const float candidateNorm = candidate.norm();
    if (candidateNorm > 1e-3f) {
      axis = candidate / candidateNorm;
      return;
    }
  }
}

double LayoutSolver::runPass(std::span<const std::unique_ptr<MapItem>> items, std::span<const MapEntry> entries,
                             MapTransform& transform) {
  // Leaves before anything is changed, so offsets and positions keep their last state.
  if (entries.size() < 2) return 0.0;
  startOffsets_.clear();
  // Indexed like `items`; the movement at the end is measured against these.
  for (const auto& item : items) startOffsets_.push_back(item->offset);

  projectEntries(entries, transform);
  // Follows the projection, which rewrites the positions, and precedes the forces, which depend on
  // the spacing.
  for (const auto& item : items)
    if (TrajectoryItem* trajectory = item->asTrajectory()) resampleTrajectory(trajectory->children());
  for (const auto& item : items) {
    item->updateSpread();
    // Clears the items' own forces; those of the entries' points were cleared in projectEntries.
    item->force.setZero();
  }
  smoothTrajectories(items);
  repelTrajectories(items);
  repelPoints(entries);

  // Done before the loop below, which takes the shared part out of the frames' updated offsets.
  for (const MapEntry& entry : entries) relax(*entry.point);
  double movement = 0.0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    MapItem& item = *items[i];
    if (TrajectoryItem* trajectory = item.asTrajectory(); trajectory != nullptr && trajectory->hasPlace()) {
      // The shared part of the frames' offsets moves the whole polyline.
      Eigen::Vector2f shared = Eigen::Vector2f::Zero();
      for (const auto& child : trajectory->children()) shared += child.offset;
      shared /= static_cast<float>(trajectory->children().size());
      // Frame offsets (1, 0) and (3, 0) share (2, 0): they become (-1, 0) and (1, 0), and the
      // trajectory gains (2, 0), so each sum of frame and trajectory offset is unchanged.
      for (auto& child : trajectory->children()) child.offset -= shared;
      item.offset += shared;
    }
    relax(item);
    // Only the items' offsets count; a frame's shift within its trajectory enters just through the
    // shared part.
    movement += static_cast<double>((item.offset - startOffsets_[i]).norm());
  }
  return movement;
}

void LayoutSolver::projectEntries(std::span<const MapEntry> entries, MapTransform& transform) {
  using namespace transformview;
  const auto n = static_cast<Eigen::Index>(entries.size());
  points_.resize(n, 4);
  for (Eigen::Index i = 0; i < n; ++i) points_.row(i) = entries[static_cast<std::size_t>(i)].point->point().transpose();
  // The shift is added before scaling, so it is in the points' own units: with shift -2 and scale
  // 0.5, a coordinate of 6 becomes 2.
  points_.rowwise() += mean(transform).transpose();
  points_ *= scale(transform).asDiagonal();

  // A copy, so the deflation below leaves the transform's covariance as it was.
  Eigen::Matrix4f c = covariance(transform);
  Eigen::Vector4f a1 = axis1(transform);
  Eigen::Vector4f a2 = axis2(transform);
  if (!a1.allFinite()) a1 = Eigen::Vector4f::UnitX();
  if (!a2.allFinite()) a2 = Eigen::Vector4f::UnitY();
  powerIterationStep(a1, c, 0, nullptr);
  // With variances 4 and 1 along x and y and a1 on x, only the 1 along y is left, so the second
  // axis is drawn there and not to x again.
  c -= (a1.dot(c * a1)) * (a1 * a1.transpose());  // deflate by the first axis
  powerIterationStep(a2, c, 1, &a1);
  // Written back so that the next pass continues from these axes; the projection holds the same
  // two as its columns.
  axis1(transform) = a1;
  axis2(transform) = a2;
  projection(transform).col(0) = a1;
  projection(transform).col(1) = a2;

  const Eigen::MatrixX2f projected = points_ * projection(transform);
  for (Eigen::Index i = 0; i < n; ++i) {
    PointItem& point = *entries[static_cast<std::size_t>(i)].point;
    point.position = projectionScale * projected.row(i).transpose();
    point.force.setZero();
  }
}

void LayoutSolver::smoothTrajectories(std::span<const std::unique_ptr<MapItem>> items) const {
  for (const auto& item : items) {
    TrajectoryItem* trajectory = item->asTrajectory();
    if (trajectory == nullptr) continue;
    auto& frames = trajectory->children();
    // The end frames have one neighbour and are not smoothed. Writing i + 1 < size, not i < size -
    // 1, also holds for an empty list, where the subtraction would wrap.
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
      const Eigen::Vector2f before = frames[i - 1].displayCentre();
      const Eigen::Vector2f after = frames[i + 1].displayCentre();
      const Eigen::Vector2f line = after - before;
      const float length = line.norm();
      // Neighbours at the same place give no direction; the negated test skips NaN as well.
      if (!(length > 0.0f)) continue;
      const Eigen::Vector2f direction = line / length;
      const Eigen::Vector2f towardsMiddle = 0.5f * (before + after) - frames[i].displayCentre();
      // Only the part across the line: the spacing along it is the
      // resampling's business.
      frames[i].force += smoothingStrength * (towardsMiddle - towardsMiddle.dot(direction) * direction);
    }
  }
}

void LayoutSolver::repelTrajectories(std::span<const std::unique_ptr<MapItem>> items) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    TrajectoryItem* first = items[i]->asTrajectory();
    if (first == nullptr || !first->hasPlace()) continue;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      TrajectoryItem* second = items[j]->asTrajectory();
      if (second == nullptr || !second->hasPlace()) continue;
      const Eigen::Vector2f d = first->displayCentre() - second->displayCentre();
      const Eigen::Matrix2f s = first->spread + second->spread + spreadRegularisation * Eigen::Matrix2f::Identity();
      const Eigen::Vector2f sd = s.inverse() * d;
      const float m = d.dot(sd);
      // The push fades with distance measured in spreads: for a summed spread near the identity it
      // is about 0.61 at distance 1 and 0.03 at distance 3.
      const Eigen::Vector2f push = sd * std::exp(-0.5f * m);
      // A non-finite push would stay in both offsets, since relax carries them from pass to pass.
      if (!push.allFinite()) continue;
      first->force += push;
      second->force -= push;
    }
  }
}

void LayoutSolver::repelPoints(std::span<const MapEntry> entries) {
  const std::size_t n = entries.size();
  placeX_.resize(n);
  placeY_.resize(n);
  trajectoryOf_.resize(n);
  trajectories_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const Eigen::Vector2f place = entries[i].displayPlace();
    placeX_[i] = place.x();
    placeY_[i] = place.y();
    // -1 marks an entry on no trajectory; the others get an index into trajectories_, which also
    // indexes the trajectory force sums below.
    trajectoryOf_[i] = -1;
    if (TrajectoryItem* trajectory = entries[i].trajectory) {
      auto known = std::find(trajectories_.begin(), trajectories_.end(), trajectory);
      if (known == trajectories_.end()) known = trajectories_.insert(trajectories_.end(), trajectory);
      trajectoryOf_[i] = static_cast<int>(known - trajectories_.begin());
    }
  }
  // Per entry: the weighted push (its force), and the unweighted pushes from
  // all others and from its own trajectory's frames. A trajectory receives
  // the share of its frames' pushes that come from outside it.
  forceX_.assign(n, 0.0f);
  forceY_.assign(n, 0.0f);
  allX_.assign(n, 0.0f);
  allY_.assign(n, 0.0f);
  ownX_.assign(n, 0.0f);
  ownY_.assign(n, 0.0f);
  float* const fx = forceX_.data();
  float* const fy = forceY_.data();
  float* const ax = allX_.data();
  float* const ay = allY_.data();
  float* const sx = ownX_.data();
  float* const sy = ownY_.data();
  const float* const px = placeX_.data();
  const float* const py = placeY_.data();
  const int* const of = trajectoryOf_.data();
  onTrajectory_.resize(n);
  // As 0 or 1 in float form the flag can be multiplied into the weights without a branch.
  for (std::size_t i = 0; i < n; ++i) onTrajectory_[i] = of[i] < 0 ? 0.0f : 1.0f;
  const float* const onTrajectory = onTrajectory_.data();
  const __m128 strength = _mm_set1_ps(repulsionStrength), softening = _mm_set1_ps(repulsionSoftening);
  const __m128 one = _mm_set1_ps(1.0f), sameWeight = _mm_set1_ps(sameTrajectoryWeight);
  const __m128 otherWeight = _mm_set1_ps(otherTrajectoryWeight);
  const auto sum = [](__m128 v) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const float xi = px[i], yi = py[i];
    const int ti = of[i];
    const __m128 vxi = _mm_set1_ps(xi), vyi = _mm_set1_ps(yi);
    const __m128i vti = _mm_set1_epi32(ti);
    __m128 fxi = _mm_setzero_ps(), fyi = fxi, axi = fxi, ayi = fxi, sxi = fxi, syi = fxi;
    std::size_t j = i + 1;
    // Visits each pair once, four partners at a time. With n = 10 and i = 2 this loop takes j = 3
    // to 6 and leaves 7 to 9 to the scalar loop.
    for (; j + 4 <= n; j += 4) {
      const __m128 dx = _mm_sub_ps(vxi, _mm_loadu_ps(px + j)), dy = _mm_sub_ps(vyi, _mm_loadu_ps(py + j));
      // The push is the difference times k, so it falls with distance: about 0.001 at distance 1
      // and 0.0005 at distance 2.
      const __m128 k = _mm_div_ps(strength, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), softening));
      const __m128 ex = _mm_mul_ps(dx, k), ey = _mm_mul_ps(dy, k);
      // `on` is 1 for a frame of a trajectory, `same` for a frame of i's own.
      const __m128 on = _mm_loadu_ps(onTrajectory + j);
      const __m128i tj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(of + j));
      // Two entries on no trajectory both hold -1 and compare equal; masking `on`, which is 0
      // there, keeps them from counting as the same trajectory.
      const __m128 same = _mm_and_ps(on, _mm_castsi128_ps(_mm_cmpeq_epi32(tj, vti)));
      // Entry j decides the weight: 1 off a trajectory, sameTrajectoryWeight on i's own,
      // otherTrajectoryWeight on another.
      const __m128 w = _mm_add_ps(_mm_add_ps(_mm_sub_ps(one, on), _mm_mul_ps(same, sameWeight)),
                                  _mm_mul_ps(_mm_sub_ps(on, same), otherWeight));
      const __m128 wx = _mm_mul_ps(w, ex), wy = _mm_mul_ps(w, ey);
      const __m128 sx4 = _mm_mul_ps(same, ex), sy4 = _mm_mul_ps(same, ey);
      fxi = _mm_add_ps(fxi, wx);
      fyi = _mm_add_ps(fyi, wy);
      axi = _mm_add_ps(axi, ex);
      ayi = _mm_add_ps(ayi, ey);
      sxi = _mm_add_ps(sxi, sx4);
      syi = _mm_add_ps(syi, sy4);
      // Entry j gets the opposite push at once, while i's sums stay in registers until its row
      // ends.
      _mm_storeu_ps(fx + j, _mm_sub_ps(_mm_loadu_ps(fx + j), wx));
      _mm_storeu_ps(fy + j, _mm_sub_ps(_mm_loadu_ps(fy + j), wy));
      _mm_storeu_ps(ax + j, _mm_sub_ps(_mm_loadu_ps(ax + j), ex));
      _mm_storeu_ps(ay + j, _mm_sub_ps(_mm_loadu_ps(ay + j), ey));
      _mm_storeu_ps(sx + j, _mm_sub_ps(_mm_loadu_ps(sx + j), sx4));
      _mm_storeu_ps(sy + j, _mm_sub_ps(_mm_loadu_ps(sy + j), sy4));
    }
    float fxs = sum(fxi), fys = sum(fyi), axs = sum(axi), ays = sum(ayi), sxs = sum(sxi), sys = sum(syi);
    // Repeats the arithmetic of the vector loop for the last one to three partners, so a change to
    // the weights or the push belongs in both.
    for (; j < n; ++j) {
      const float dx = xi - px[j], dy = yi - py[j];
      const float k = repulsionStrength / (dx * dx + dy * dy + repulsionSoftening);
      const float ex = dx * k, ey = dy * k;
      const float on = onTrajectory[j];
      const float same = of[j] == ti ? on : 0.0f;
      const float w = 1.0f - on + same * sameTrajectoryWeight + (on - same) * otherTrajectoryWeight;
      fxs += w * ex;
      fys += w * ey;
      fx[j] -= w * ex;
      fy[j] -= w * ey;
      axs += ex;
      ays += ey;
      ax[j] -= ex;
      ay[j] -= ey;
      sxs += same * ex;
      sys += same * ey;
      sx[j] -= same * ex;
      sy[j] -= same * ey;
    }
    // Added, not assigned, because earlier rows have already taken their opposite pushes from
    // entry i.
    fx[i] += fxs;
    fy[i] += fys;
    ax[i] += axs;
    ay[i] += ays;
    sx[i] += sxs;
    sy[i] += sys;
  }
  trajectoryForceX_.assign(trajectories_.size(), 0.0f);
  trajectoryForceY_.assign(trajectories_.size(), 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    // Added to the force that smoothing has already put on the frames.
    entries[i].point->force += Eigen::Vector2f(fx[i], fy[i]);
    if (of[i] < 0) continue;
    // All pushes less those from its own frames leave the pushes from outside: 0.5 in all and 0.2
    // from its own give 0.3, of which the trajectory receives a tenth, 0.03.
    trajectoryForceX_[static_cast<std::size_t>(of[i])] += ax[i] - sx[i];
    trajectoryForceY_[static_cast<std::size_t>(of[i])] += ay[i] - sy[i];
  }
  for (std::size_t t = 0; t < trajectories_.size(); ++t)
    trajectories_[t]->force += trajectoryShare * Eigen::Vector2f(trajectoryForceX_[t], trajectoryForceY_[t]);
}

}  // namespace morvanta
