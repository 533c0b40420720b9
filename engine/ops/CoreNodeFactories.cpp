/*
 * Fills a registry with the core node factories, which reach it by two routes. Make functions that
 * want a compute context go through contextFactory, including a template that serves the classes
 * without parameters. Parameter and record nodes use factories built from the registry itself, and
 * the tensor-record ones are constructed from its store. Keys and factories are paired by hand, so
 * a changed key needs its factory checked too.
 */
#include "engine/ops/CoreNodeFactories.h"

#include "engine/modules/ActivationNodes.h"
#include "engine/modules/AdaptiveLogSoftmaxNode.h"
#include "engine/modules/BidirectionalGruNode.h"
#include "engine/modules/BlockNormNode.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/EmptyNode.h"
#include "engine/modules/GluNode.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/LayerNormNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/ScaleShiftNode.h"
#include "engine/modules/SequentialNode.h"
#include "engine/modules/TensorRecordFactories.h"
#include "engine/modules/TransposedConvNode.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/ops/ParameterFactories.h"

namespace morvanta {
namespace {

// The parameterless node classes of this registration: any words, no fields.
template <typename Node>
std::unique_ptr<GraphNode> makePlain(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  // Node must be constructible from the context alone; a class that needs parameters requires a
  // make function of its own.
  return std::make_unique<Node>(context);
}

// A tensor-record factory as a NodeFactory: the parameter block is the record.
template <typename RecordFactory>
NodeFactory recordFactory(NodeRegistry& registry) {
  // The record factory is built once, at registration, and copied into the returned function, so
  // nothing refers to this local afterwards. As the lambda is not mutable, the factory's call
  // operator must be const.
  const RecordFactory make(registry.store());
  return [make](const std::uint32_t* words, int length, std::vector<std::uint8_t> blob) -> std::unique_ptr<GraphNode> {
    // A negative length has to be refused here, because the cast below would turn it into a huge
    // size. Null words are refused even when the length is 0.
    if (words == nullptr || length < 0) return nullptr;
    // The length is passed on as a count of bytes, to match the byte pointer, and the blob is
    // moved rather than copied.
    return make(reinterpret_cast<const std::uint8_t*>(words), static_cast<std::size_t>(length), std::move(blob));
  };
}

}  // namespace

void registerCoreNodeFactories(NodeRegistry& registry) {
  // This helper fits only functions of the ContextNodeFactory form; the last seven registrations
  // already have a finished factory and bypass it.
  const auto add = [&registry](std::string_view key, ContextNodeFactory make) {
    registerNodeFactory(registry, key, contextFactory(registry, make));
  };
  add(keys::kGraphNode, makePlain<GraphNode>);
  add(keys::kGroupNode, makePlain<GroupNode>);
  add(keys::kEmptyNode, makePlain<EmptyNode>);
  add(keys::kLayerNode, makePlain<LayerNode>);
  add(keys::kSequentialNode, makePlain<SequentialNode>);
  add(keys::kLinearNode, makeLinearNode);
  // The matrix and per-channel forms have separate keys, so the key selects the make function and
  // the words need not tell the forms apart.
  add(keys::kConvNodeMatrix, makeConvNodeMatrixForm);
  add(keys::kConvNodePerChannel, makeConvNodePerChannelForm);
  add(keys::kTransposedConvNode, makeTransposedConvNode);
  add(keys::kGruNode, makeGruNode);
  add(keys::kEmbeddingNode, makeEmbeddingNode);
  add(keys::kScaleShiftNode, makeScaleShiftNode);
  add(keys::kBidirectionalGruNode, makeBidirectionalGruNode);
  add(keys::kLayerNormNode, makeLayerNormNode);
  add(keys::kBlockNormNode, makeBlockNormNode);
  add(keys::kReluNode, makeReluNode);
  add(keys::kTanhNode, makeTanhNode);
  add(keys::kSigmoidNode, makeSigmoidNode);
  add(keys::kLeakyReluNode, makeLeakyReluNode);
  add(keys::kEluNode, makeEluNode);
  add(keys::kIdentityNode, makeIdentityNode);
  add(keys::kAdaptiveLogSoftmaxNode, makeAdaptiveLogSoftmaxNode);
  add(keys::kSiluNode, makeSiluNode);
  add(keys::kGeluNode, makeGeluNode);
  add(keys::kGluNode, makeGluNode);
  add(keys::kLogSoftmaxNode, makeLogSoftmaxNode);
  // From here on the factories are made from the registry instead of receiving a context through
  // the helper.
  registerNodeFactory(registry, keys::kVectorParamNode, vectorParameterFactory(registry));
  registerNodeFactory(registry, keys::kMatrixParamNode, matrixParameterFactory(registry));
  registerNodeFactory(registry, keys::kMatrixRecord, matrixRecordFactory(registry));
  registerNodeFactory(registry, keys::kOwnedMatrixNode, ownedMatrixFactory(registry));
  registerNodeFactory(registry, keys::kBlockSparseRecord, recordFactory<BlockSparseRecordFactory>(registry));
  // The template argument alone decides which record type is read, and its name differs from the
  // key's here: the dense record pairs with QuantizedMatrixRecordFactory.
  registerNodeFactory(registry, keys::kQuantizedDenseRecord, recordFactory<QuantizedMatrixRecordFactory>(registry));
  registerNodeFactory(registry, keys::kQuantizedBlockSparseRecord,
                      recordFactory<QuantizedBlockSparseRecordFactory>(registry));
}

}  // namespace morvanta
