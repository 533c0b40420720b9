#pragma once

namespace morvanta {

class NodeRegistry;

// Registers the core node types: the plain GraphNode and LayerNode, GroupNode
// and EmptyNode, SequentialNode, the dense, convolution, recurrent,
// embedding, normalisation and activation layers, the parameter nodes
// (vectors and matrices from words, the MatrixRecord, owned matrices) and
// the three tensor-record factories (block-sparse, quantized dense and
// quantized block-sparse matrices). Keys: NodeKeys.h.
void registerCoreNodeFactories(NodeRegistry& registry);

}  // namespace morvanta
