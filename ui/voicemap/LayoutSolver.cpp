#include "ui/voicemap/LayoutSolver.h"

#include <algorithm>
#include <cmath>

#include "ui/voicemap/MapTransformView.h"
#include "ui/voicemap/TrajectoryResampler.h"

namespace morvanta {
namespace {

constexpr float vanishingNorm = 1e-20f;
constexpr float spreadRegularisation = 1e-6f;
constexpr float damping = 0.8f;
constexpr float repulsionStrength = 0.001f;
constexpr float repulsionSoftening = 1e-5f;
constexpr float trajectoryShare = 0.1f;

void relax(MapItem& item) { item.offset = (item.force + item.offset) * damping; }

}  // namespace

void powerIterationStep(Eigen::Vector4f& axis, const Eigen::Matrix4f& c, int fallbackIndex,
                        const Eigen::Vector4f* against) {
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
  if (entries.size() < 2) return 0.0;
  startOffsets_.clear();
  for (const auto& item : items) startOffsets_.push_back(item->offset);

  projectEntries(entries, transform);
  for (const auto& item : items)
    if (TrajectoryItem* trajectory = item->asTrajectory()) resampleTrajectory(trajectory->children());
  for (const auto& item : items) {
    item->updateSpread();
    item->force.setZero();
  }
  smoothTrajectories(items);
  repelTrajectories(items);
  repelPoints(entries);

  for (const MapEntry& entry : entries) relax(*entry.point);
  double movement = 0.0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    MapItem& item = *items[i];
    if (TrajectoryItem* trajectory = item.asTrajectory(); trajectory != nullptr && trajectory->hasPlace()) {
      // The shared part of the frames' offsets moves the whole polyline.
      Eigen::Vector2f shared = Eigen::Vector2f::Zero();
      for (const auto& child : trajectory->children()) shared += child.offset;
      shared /= static_cast<float>(trajectory->children().size());
      for (auto& child : trajectory->children()) child.offset -= shared;
      item.offset += shared;
    }
    relax(item);
    movement += static_cast<double>((item.offset - startOffsets_[i]).norm());
  }
  return movement;
}

void LayoutSolver::projectEntries(std::span<const MapEntry> entries, MapTransform& transform) {
  using namespace transformview;
  const auto n = static_cast<Eigen::Index>(entries.size());
  points_.resize(n, 4);
  for (Eigen::Index i = 0; i < n; ++i) points_.row(i) = entries[static_cast<std::size_t>(i)].point->point().transpose();
  points_.rowwise() += mean(transform).transpose();
  points_ *= scale(transform).asDiagonal();

  Eigen::Matrix4f c = covariance(transform);
  Eigen::Vector4f a1 = axis1(transform);
  Eigen::Vector4f a2 = axis2(transform);
  if (!a1.allFinite()) a1 = Eigen::Vector4f::UnitX();
  if (!a2.allFinite()) a2 = Eigen::Vector4f::UnitY();
  powerIterationStep(a1, c, 0, nullptr);
  c -= (a1.dot(c * a1)) * (a1 * a1.transpose());  // deflate by the first axis
  powerIterationStep(a2, c, 1, &a1);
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
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
      const Eigen::Vector2f before = frames[i - 1].displayCentre();
      const Eigen::Vector2f after = frames[i + 1].displayCentre();
      const Eigen::Vector2f line = after - before;
      const float length = line.norm();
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
      const Eigen::Vector2f push = sd * std::exp(-0.5f * m);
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
  forceX_.assign(n, 0.0f);
  forceY_.assign(n, 0.0f);
  trajectoryOf_.resize(n);
  trajectories_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const Eigen::Vector2f place = entries[i].displayPlace();
    placeX_[i] = place.x();
    placeY_[i] = place.y();
    trajectoryOf_[i] = -1;
    if (TrajectoryItem* trajectory = entries[i].trajectory) {
      auto known = std::find(trajectories_.begin(), trajectories_.end(), trajectory);
      if (known == trajectories_.end()) known = trajectories_.insert(trajectories_.end(), trajectory);
      trajectoryOf_[i] = static_cast<int>(known - trajectories_.begin());
    }
  }
  trajectoryForceX_.assign(trajectories_.size(), 0.0f);
  trajectoryForceY_.assign(trajectories_.size(), 0.0f);

  for (std::size_t i = 0; i < n; ++i) {
    const float xi = placeX_[i], yi = placeY_[i];
    const int ti = trajectoryOf_[i];
    float fxi = 0.0f, fyi = 0.0f, txi = 0.0f, tyi = 0.0f;
    for (std::size_t j = i + 1; j < n; ++j) {
      const float dx = xi - placeX_[j], dy = yi - placeY_[j];
      const float k = repulsionStrength / (dx * dx + dy * dy + repulsionSoftening);
      const float ex = dx * k, ey = dy * k;
      const int tj = trajectoryOf_[j];
      const float w = tj < 0 ? 1.0f : (tj == ti ? sameTrajectoryWeight : otherTrajectoryWeight);
      fxi += w * ex;
      fyi += w * ey;
      forceX_[j] -= w * ex;
      forceY_[j] -= w * ey;
      if (ti != tj) {  // on one trajectory the two shares cancel
        txi += ex;
        tyi += ey;
        if (tj >= 0) {
          trajectoryForceX_[static_cast<std::size_t>(tj)] -= ex;
          trajectoryForceY_[static_cast<std::size_t>(tj)] -= ey;
        }
      }
    }
    forceX_[i] += fxi;
    forceY_[i] += fyi;
    if (ti >= 0) {
      trajectoryForceX_[static_cast<std::size_t>(ti)] += txi;
      trajectoryForceY_[static_cast<std::size_t>(ti)] += tyi;
    }
  }
  for (std::size_t i = 0; i < n; ++i) entries[i].point->force += Eigen::Vector2f(forceX_[i], forceY_[i]);
  for (std::size_t t = 0; t < trajectories_.size(); ++t)
    trajectories_[t]->force += trajectoryShare * Eigen::Vector2f(trajectoryForceX_[t], trajectoryForceY_[t]);
}

}  // namespace morvanta
