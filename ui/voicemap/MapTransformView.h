#pragma once

// Eigen views of the document's map transform, named as the layout uses
// them: the mean (stored negated) and scale that normalise the voices' points,
// their covariance, the two running principal-axis estimates and the
// projection onto them (one axis per column).

#include <Eigen/Dense>

#include "processor/MapTransform.h"

namespace morvanta::transformview {

using RowMajor4x2 = Eigen::Matrix<float, 4, 2, Eigen::RowMajor>;
using RowMajor4x4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

inline Eigen::Map<Eigen::Vector4f> mean(MapTransform& t) { return Eigen::Map<Eigen::Vector4f>(t.firstScale.data()); }
inline Eigen::Map<Eigen::Vector4f> scale(MapTransform& t) { return Eigen::Map<Eigen::Vector4f>(t.secondScale.data()); }
inline Eigen::Map<Eigen::Vector4f> axis1(MapTransform& t) { return Eigen::Map<Eigen::Vector4f>(t.firstVector.data()); }
inline Eigen::Map<Eigen::Vector4f> axis2(MapTransform& t) { return Eigen::Map<Eigen::Vector4f>(t.secondVector.data()); }
inline Eigen::Map<RowMajor4x2> projection(MapTransform& t) { return Eigen::Map<RowMajor4x2>(t.matrix[0].data()); }
inline Eigen::Map<RowMajor4x4> covariance(MapTransform& t) { return Eigen::Map<RowMajor4x4>(t.squareMatrix[0].data()); }

}  // namespace morvanta::transformview
