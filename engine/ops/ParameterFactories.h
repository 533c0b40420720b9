#pragma once

// The factories of the parameter nodes: weight vectors and matrices given
// as parameter words, and the MatrixRecord (a dense matrix of floats or of
// scaled half values with outliers). They hold the registry and create the
// tensors in its store. Every check comes first, in 64-bit arithmetic, so a
// rejected block creates nothing.

#include "engine/ops/NodeRegistry.h"

namespace morvanta {

// n, then n floats: a VectorParamNode on a new store vector of n values (n
// 0 or more; the block must hold 4 + 4n bytes).
NodeFactory vectorParameterFactory(NodeRegistry& registry);
// rows n, columns m (1 .. 65535 each), then n x m floats row by row: a
// MatrixParamNode on a new store matrix (the block must hold 8 + 4nm bytes).
NodeFactory matrixParameterFactory(NodeRegistry& registry);
// As matrixParameterFactory, but an OwnedMatrixNode owning a single-precision
// matrix made by the back end outside the store.
NodeFactory ownedMatrixFactory(NodeRegistry& registry);
// A MatrixRecord: a MatrixParamNode on a matrix the store adopts.
NodeFactory matrixRecordFactory(NodeRegistry& registry);

}  // namespace morvanta
