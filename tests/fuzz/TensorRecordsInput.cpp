// One input of the tensor-record fuzzer (and of its corpus replay). The
// first byte picks the factory, the rest is the record. A record must be accepted or refused
// alike by the portable back end, the host's JIT back end and a JIT back end
// without integer products; an accepted one is multiplied by a vector of
// ones on each (so generated code runs on fuzzed patterns) and the results
// are compared: integer products exactly with the scalar fixed-point model,
// float products with the oracle within their rounding. Any disagreement
// aborts, which the fuzzer reports.

#include "fuzz/TensorRecordsInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/TensorRecordFactories.h"
#include "engine/modules/TensorRecords.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"
#include "engine/tensor/jit/QuantizedBlockSparseMatrix.h"
#include "support/FixedPointModel.h"

namespace morvanta {
namespace {

[[noreturn]] void disagree(const char* what, int row, double a, double b) {
  std::fprintf(stderr, "tensor records: %s at output %d: %.9g against %.9g\n", what, row, a, b);
  std::abort();
}

std::unique_ptr<GraphNode> build(int functor, ParameterStore& store, const std::uint8_t* bytes, std::size_t n) {
  switch (functor) {
    case 0:
      return BlockSparseRecordFactory(store)(bytes, n, {});
    case 1:
      return QuantizedMatrixRecordFactory(store)(bytes, n, {});
    default:
      return QuantizedBlockSparseRecordFactory(store)(bytes, n, {});
  }
}

struct Built {
  std::unique_ptr<ParameterStore> store;
  std::unique_ptr<GraphNode> node;
  const WeightMatrix* matrix() const { return node ? static_cast<MatrixParamNode&>(*node).matrix() : nullptr; }
};

Built buildOn(ComputeBackend& backend, int functor, const std::uint8_t* bytes, std::size_t n) {
  Built b{std::make_unique<ParameterStore>(&backend), nullptr};
  b.node = build(functor, *b.store, bytes, n);
  if (!b.node && b.store->tensorCount() != 0) disagree("a refused record left a tensor", 0, 0, 0);
  return b;
}

// W x 1 (with the extra matrix) on `backend`, or W x 1 alone.
std::vector<float> productOfOnes(const WeightMatrix& w, ComputeBackend& backend, bool withExtra) {
  auto in = backend.createVector(w.columns(), false), out = backend.createVector(w.rows(), true);
  for (int i = 0; i < w.columns(); ++i) in->set(i, 1.0f);
  if (withExtra) {
    VectorTensor* outs[] = {out.get()};
    const VectorTensor* ins[] = {in.get()};
    w.applyBatch(outs, ins, 1, WeightMatrix::kOverwrite);
  } else {
    w.multiply(*out, *in);
  }
  return out->toVector();
}

// Per output, the sum of the magnitudes of the oracle's weights (the extra
// matrix's included), which bounds the rounding of any float product.
std::vector<double> weightMagnitudes(const WeightMatrix& oracle, double& largest) {
  std::vector<double> m(static_cast<std::size_t>(oracle.rows()), 0.0);
  largest = 0.0;
  auto addEntries = [&](const WeightMatrix* w) {
    if (const auto* sparse = dynamic_cast<const BlockSparseLayout*>(w)) {
      for (const BlockEntry& e : sparse->entries()) {
        m[static_cast<std::size_t>(e.row)] += std::fabs(e.value);
        largest = std::max(largest, static_cast<double>(std::fabs(e.value)));
      }
    } else if (const auto* dense = dynamic_cast<const DenseMatrix*>(w)) {
      for (int c = 0; c < dense->columns(); ++c)
        for (int r = 0; r < dense->rows(); ++r) {
          const double v = std::fabs(dense->get(r, c));
          m[static_cast<std::size_t>(r)] += v;
          largest = std::max(largest, v);
        }
    }
  };
  addEntries(&oracle);
  if (oracle.bias() != nullptr) addEntries(oracle.bias());
  return m;
}

bool storesHalves(const WeightMatrix* w) {
  if (w == nullptr) return false;
  return dynamic_cast<const HalfMatrix*>(w) != nullptr || dynamic_cast<const HalfBlockSparseMatrix*>(w) != nullptr;
}

void compareFloat(const char* what, const std::vector<float>& got, const std::vector<float>& want,
                  const std::vector<double>& magnitude, int terms, bool halves) {
  for (std::size_t r = 0; r < want.size(); ++r) {
    // Sums that may overflow depend on their order: nothing to compare.
    if (!(magnitude[r] < 0x1p120)) continue;
    // Halves round by 2^-11 relative, and below 2^-14 by half a subnormal step.
    const double bound = magnitude[r] * ((halves ? 0x1p-10 : 0.0) + (terms + 2) * 0x1p-22) +
                         (halves ? (terms + 1) * 0x1p-24 : 0.0) + 1e-30;
    if (!(std::fabs(static_cast<double>(got[r]) - want[r]) <= bound))
      disagree(what, static_cast<int>(r), got[r], want[r]);
  }
}

// The integer sums of the fast JIT matrices, exactly as the model has them.
void compareFixedPoint(const WeightMatrix& w, JitBackend& jit, int functor, const std::uint8_t* bytes, std::size_t n) {
  const std::vector<float> ones(static_cast<std::size_t>(w.columns()), 1.0f);
  std::vector<float> model;
  if (functor == 1) {
    const auto record = parseQuantizedDenseRecord(bytes, n);
    std::vector<std::int16_t> codes(record->codesBytes / 2 + 1);
    std::memcpy(codes.data(), bytes + record->codesOffset, record->codesBytes);
    model = test::quantizedDenseModel(codes.data(), record->head.elementCode, record->head.option, record->head.scales,
                                      record->outputs, ones);
  } else {
    const auto record = parseQuantizedBlockSparseRecord(bytes, n);
    std::vector<std::int16_t> codes(record->codes.dataBytes / 2 + 1);
    std::memcpy(codes.data(), bytes + record->codes.dataOffset, record->codes.dataBytes);
    model = test::quantizedBlockSparseModel(codes.data(), record->head.elementCode, record->head.option,
                                            record->head.scales, record->codes.pattern, ones);
  }
  const auto got = productOfOnes(w, jit, false);
  for (std::size_t r = 0; r < model.size(); ++r)
    if (got[r] != model[r]) disagree("integer product", static_cast<int>(r), got[r], model[r]);
}

// The extra matrix of a fast JIT matrix against its record's weights.
void compareExtra(const WeightMatrix& w, JitBackend& jit, int functor, const std::uint8_t* bytes, std::size_t n) {
  if (w.bias() == nullptr) return;
  const std::optional<BlockSparseRecord> extra =
      functor == 1 ? parseQuantizedDenseRecord(bytes, n)->extra : parseQuantizedBlockSparseRecord(bytes, n)->extra;
  const BlockSparsePattern& p = extra->pattern;
  const std::vector<float> values = recordFloats(bytes, *extra);
  std::vector<float> want(static_cast<std::size_t>(p.rows()), 0.0f);
  std::vector<double> magnitude(want.size(), 0.0);
  double largest = 0.0;
  const std::size_t b = static_cast<std::size_t>(p.blockRows), c = static_cast<std::size_t>(p.blockColumns);
  for (int i = 0; i < p.gridRows; ++i)
    for (int j = p.rowPointers[static_cast<std::size_t>(i)]; j < p.rowPointers[static_cast<std::size_t>(i) + 1]; ++j)
      for (std::size_t l = 0; l < c; ++l)
        for (std::size_t k = 0; k < b; ++k) {
          const float v = values[(static_cast<std::size_t>(j) * c + l) * b + k];
          want[static_cast<std::size_t>(i) * b + k] += v;
          magnitude[static_cast<std::size_t>(i) * b + k] += std::fabs(v);
          largest = std::max(largest, static_cast<double>(std::fabs(v)));
        }
  const bool halves = storesHalves(w.bias());
  if (halves && largest >= 65504.0) return;
  compareFloat("extra matrix", productOfOnes(*w.bias(), jit, false), want, magnitude, p.columns(), halves);
}

}  // namespace

void test::checkTensorRecordsInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const int functor = data[0] % 3;
  const std::uint8_t* bytes = data + 1;
  const std::size_t n = size - 1;

  PortableBackend oracle;
  JitBackend jit;
  CpuCaps withoutIntegers = jit.options();
  withoutIntegers.set(CpuCaps::kSSSE3, false);
  JitBackend fallback(withoutIntegers);
  const Built o = buildOn(oracle, functor, bytes, n);
  const Built j = buildOn(jit, functor, bytes, n);
  const Built f = buildOn(fallback, functor, bytes, n);
  if ((o.node != nullptr) != (j.node != nullptr) || (o.node != nullptr) != (f.node != nullptr))
    disagree("back ends disagree on accepting the record", 0, o.node != nullptr, j.node != nullptr);
  if (std::getenv("TENSOR_RECORDS_VERBOSE") != nullptr)
    std::fprintf(stderr, "factory %d, %zu bytes: %s\n", functor, n, o.node ? "accepted" : "refused");
  if (!o.node) return;

  const WeightMatrix& ow = *o.matrix();
  double largest = 0.0;
  const auto magnitude = weightMagnitudes(ow, largest);
  const auto want = productOfOnes(ow, oracle, true);
  const int terms = ow.columns();
  for (const Built* b : {&j, &f}) {
    const WeightMatrix& w = *b->matrix();
    if (w.rows() != ow.rows() || w.columns() != ow.columns()) disagree("shapes differ", 0, w.rows(), ow.rows());
    JitBackend& backend = b == &j ? jit : fallback;
    const bool fast = dynamic_cast<const PaddedWeightMatrix*>(&w) != nullptr ||
                      dynamic_cast<const QuantizedBlockSparseMatrix*>(&w) != nullptr;
    if (fast) {
      compareFixedPoint(w, backend, functor, bytes, n);
      compareExtra(w, backend, functor, bytes, n);
      continue;
    }
    // A dense fallback folds in its extra matrix as the back end stored it,
    // in halves where it has F16C.
    const bool foldedHalves =
        functor == 1 && backend.options().has(CpuCaps::kF16C) && parseQuantizedDenseRecord(bytes, n)->extra.has_value();
    // Half storage turns weights from 65520 up into infinities: nothing to compare.
    const bool halves = storesHalves(&w) || storesHalves(w.bias()) || foldedHalves;
    if (halves && largest >= 65504.0) continue;
    compareFloat(b == &j ? "float product" : "fallback product", productOfOnes(w, backend, true), want, magnitude,
                 terms, halves);
  }
}

}  // namespace morvanta
