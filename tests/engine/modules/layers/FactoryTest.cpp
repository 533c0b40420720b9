// The factory functions: which parameter blocks they accept, what they fill
// in, and that a rejection is a null answer (never an abort).

#include <gtest/gtest.h>

#include <typeinfo>

#include "engine/modules/ActivationNodes.h"
#include "engine/modules/BidirectionalGruNode.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/DepthwiseFrameConvNode.h"
#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/FilterBankAnalysisNode.h"
#include "engine/modules/FilterBankSynthesisNode.h"
#include "engine/modules/GluNode.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/NormalizerRefNode.h"
#include "engine/modules/ScaleShiftNode.h"
#include "engine/modules/StandardNormalizer.h"
#include "engine/modules/TransposedConvNode.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta {
namespace {

using Factory = std::unique_ptr<GraphNode> (*)(ComputeBackend*, const std::uint32_t*, int, std::vector<std::uint8_t>);

// long long lets the tables write negative numbers and large ones alike. The cast wraps a negative
// value, so -2 becomes 4294967294, the same bits as a 32-bit -2.
std::vector<std::uint32_t> words(std::initializer_list<long long> values) {
  std::vector<std::uint32_t> w;
  for (long long v : values) w.push_back(static_cast<std::uint32_t>(v));
  return w;
}

// A negative bytes stands for the full size of w, so this helper cannot pass a negative size on,
// and the test for that calls the factory directly. The backend is static because the returned
// node keeps a pointer to it and outlives this call.
std::unique_ptr<GraphNode> call(Factory make, const std::vector<std::uint32_t>& w, int bytes = -1) {
  static PortableBackend backend;
  return make(&backend, w.data(), bytes < 0 ? static_cast<int>(4 * w.size()) : bytes, {1, 2, 3});
}

TEST(Factories, ConvolutionWords) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> words;
    int bytes;  // -1: all the words
    // Which of the three convolution factories should accept the words.
    bool matrix, perChannel, transposed;
  };
  // The factories part ways on a few rows: the matrix form needs a fifth word of 1, the
  // per-channel form also takes 6, and the transposed form needs padding 0 but accepts 24 bytes.
  // The other rows sit on the limits. With a span of (k - 1) d + 1, k 256 and d 256 give 65281 and
  // pass, while k 257 gives 65537 and fails. 65536 x 65536 is 2^32, which would wrap to 0 in 32
  // bits and look small.
  const std::vector<Case> table = {
      {"k 3 s 2 p 1 d 2, fifth 1", words({3, 2, 1, 2, 1}), -1, true, true, false},
      {"padding 0, fifth 1", words({3, 2, 0, 2, 1}), -1, true, true, true},
      {"fifth word 6", words({3, 1, 0, 1, 6}), -1, false, true, false},
      {"24 bytes", words({3, 1, 0, 1, 1, 0}), -1, false, false, true},
      {"16 bytes", words({3, 1, 0, 1}), -1, false, false, false},
      {"19 bytes", words({3, 1, 0, 1, 1}), 19, false, false, false},
      {"kernel length 0", words({0, 1, 0, 1, 1}), -1, false, false, false},
      {"stride 0", words({3, 0, 0, 1, 1}), -1, false, false, false},
      {"negative stride", words({3, -2, 0, 1, 1}), -1, false, false, false},
      {"dilation 0", words({3, 1, 0, 0, 1}), -1, false, false, false},
      {"negative padding", words({3, 1, -1, 1, 1}), -1, false, false, false},
      {"channels 0", words({3, 1, 0, 1, 0}), -1, false, false, false},
      {"padding 4096", words({1, 1, 4096, 1, 1}), -1, true, true, false},
      {"padding 4097", words({1, 1, 4097, 1, 1}), -1, false, false, false},
      {"channels 2^20 + 1", words({1, 1, 0, 1, (1 << 20) + 1}), -1, false, false, false},
      {"span 2^16", words({256, 1, 0, 256, 1}), -1, true, true, true},
      {"span above 2^16", words({257, 1, 0, 256, 1}), -1, false, false, false},
      {"stride 4097", words({1, 4097, 0, 1, 1}), -1, false, false, false},
      {"k x d overflowing 32 bits", words({65536, 1, 0, 65536, 1}), -1, false, false, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(&makeConvNodeMatrixForm, c.words, c.bytes) != nullptr, c.matrix);
    EXPECT_EQ(call(&makeConvNodePerChannelForm, c.words, c.bytes) != nullptr, c.perChannel);
    EXPECT_EQ(call(&makeTransposedConvNode, c.words, c.bytes) != nullptr, c.transposed);
  }
  // The words are read in the order kernel length, stride, padding, dilation, channels, and the
  // per-channel form is the one that sets vector taps.
  auto node = call(&makeConvNodePerChannelForm, words({3, 2, 1, 2, 6}));
  const auto& conv = dynamic_cast<ConvNode&>(*node);
  EXPECT_EQ(conv.tapMode(), ConvNode::kVectorTaps);
  EXPECT_EQ(conv.config().kernelLength, 3);
  EXPECT_EQ(conv.config().stride, 2);
  EXPECT_EQ(conv.config().padding, 1);
  EXPECT_EQ(conv.config().dilation, 2);
  EXPECT_EQ(conv.config().channels, 6);
  EXPECT_EQ(dynamic_cast<ConvNode&>(*call(&makeConvNodeMatrixForm, words({3, 2, 1, 2, 1}))).tapMode(),
            ConvNode::kMatrixTaps);
  EXPECT_EQ(call(&makeConvNodeMatrixForm, {}, 0), nullptr);
  std::vector<std::uint32_t> none;
  PortableBackend backend;
  // The size claims five words but the pointer is null, so the pointer has to be checked before
  // any word is read.
  EXPECT_EQ(makeConvNodeMatrixForm(&backend, nullptr, 20, {}), nullptr);
  EXPECT_EQ(makeConvNodeMatrixForm(&backend, none.data(), -4, {}), nullptr);
}

TEST(Factories, ParameterlessFactoriesIgnoreTheirWords) {
  struct Case {
    Factory make;
    // A reference is enough, since type_info objects live until the program ends.
    const std::type_info& type;
  };
  const std::vector<Case> table = {
      {&makeLinearNode, typeid(LinearNode)},
      {&makeScaleShiftNode, typeid(ScaleShiftNode)},
      {&makeEmbeddingNode, typeid(EmbeddingNode)},
      {&makeGluNode, typeid(GluNode)},
      {&makeGruNode, typeid(GruNode)},
      {&makeBidirectionalGruNode, typeid(BidirectionalGruNode)},
      {&makeReluNode, typeid(ReluNode)},
      {&makeTanhNode, typeid(TanhNode)},
      {&makeSigmoidNode, typeid(SigmoidNode)},
      {&makeIdentityNode, typeid(IdentityNode)},
      {&makeSiluNode, typeid(SiluNode)},
      {&makeGeluNode, typeid(GeluNode)},
      {&makeLogSoftmaxNode, typeid(LogSoftmaxNode)},
      {&makeDepthwiseFrameConvNode, typeid(DepthwiseFrameConvNode)},
      {&makeFilterBankAnalysisNode, typeid(FilterBankAnalysisNode)},
      {&makeFilterBankSynthesisNode, typeid(FilterBankSynthesisNode)},
      {&makeStandardNormalizer, typeid(StandardNormalizer)},
      {&makeNormalizerRefNode, typeid(NormalizerRefNode)},
  };
  PortableBackend backend;
  const std::vector<std::uint32_t> some = words({7, 8, 9});
  for (const Case& c : table) {
    SCOPED_TRACE(c.type.name());
    // No words at all, a size that is not a whole number of words, and three full words: none of
    // them may change the outcome.
    for (int bytes : {0, 5, 12}) {
      // Built anew for each call, because the call moves it away.
      std::vector<std::uint8_t> blob(64, 1);
      auto node = c.make(&backend, bytes == 0 ? nullptr : some.data(), bytes, std::move(blob));
      ASSERT_NE(node, nullptr);
      // typeid compares the exact dynamic type, so a subclass would fail here where a dynamic_cast
      // would pass.
      EXPECT_EQ(typeid(*node), c.type);
      EXPECT_EQ(node->context(), &backend);
      // A factory leaves the node without children. They have to be added and bound before a node
      // with weights can run.
      EXPECT_TRUE(node->children.empty());
    }
  }
}

TEST(Factories, TheBlobIsTakenOver) {
  PortableBackend backend;
  std::vector<std::uint8_t> blob(100, 7);
  const std::vector<std::uint32_t> w = words({3, 1, 0, 1, 1});
  // The blob is a by-value parameter, so the move empties the caller's vector as the call is made,
  // before the factory looks at any word.
  auto node = makeConvNodeMatrixForm(&backend, w.data(), 20, std::move(blob));
  EXPECT_NE(node, nullptr);
  EXPECT_TRUE(blob.empty());  // NOLINT(bugprone-use-after-move): a moved-from vector is empty
  std::vector<std::uint8_t> rejected(100, 7);
  // 16 bytes are one word short, so the factory answers null. The blob is gone all the same, and a
  // caller cannot use it for a second try.
  EXPECT_EQ(makeConvNodeMatrixForm(&backend, w.data(), 16, std::move(rejected)), nullptr);
  EXPECT_TRUE(rejected.empty());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace morvanta
