// The blocked GEMM and time convolution against a naive double-precision
// loop, with both kernel pairs and both weight precisions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/cpu/Gemm.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PanelLayout.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/GemmKernelPairs.h"

namespace morvanta {
namespace {

using test::KernelPair;

struct GemmCase {
  int outputs;  // N
  int inputs;   // K
  int batch;    // output items
  int taps;
  int stride;
  int dilation;
  bool overwrite;
};

// Every listed value of N, K, batch, taps, stride, dilation and overwrite
// appears at least once; the other fields come from a fixed seed.
std::vector<GemmCase> caseTable() {
  const int sizes[] = {1, 15, 16, 17, 63, 64, 65, 127, 128, 130, 200};
  std::mt19937 random(20240611);
  std::vector<GemmCase> cases;
  // Stepping the input index by 7 still visits all 11 sizes, since 7 and 11 share no factor, but
  // pairs them differently: case 0 has 1 output and 17 inputs. Batches run from 1 to 13 twice.
  for (int i = 0; i < 26; ++i) {
    GemmCase c;
    c.outputs = sizes[i % 11];
    c.inputs = sizes[(i * 7 + 3) % 11];
    c.batch = 1 + i % 13;
    c.taps = 1 + static_cast<int>(random() % 4);
    c.stride = 1 + static_cast<int>(random() % 3);
    c.dilation = 1 + static_cast<int>(random() % 3);
    c.overwrite = i % 2 == 0;
    // The first cases override the random draws so that taps 1 to 4 and strides and dilations 1 to
    // 3 are certain to occur. Overriding after drawing leaves the random sequence for later cases
    // unchanged.
    if (i < 4) c.taps = 1 + i;
    if (i < 3) c.stride = 1 + i, c.dilation = 3 - i;
    cases.push_back(c);
  }
  return cases;
}

// Weights, inputs and outputs of one case, with the inputs sized so that
// exactly `batch` outputs come out.
class GemmFixture {
 public:
  GemmFixture(const GemmCase& c, bool half) : c_(c), half_(half), layout_(c.outputs, c.inputs, c.taps) {
    std::mt19937 random(static_cast<unsigned>(c.outputs * 1000 + c.inputs));
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    weights_.resize(static_cast<std::size_t>(c.taps) * c.inputs * c.outputs);
    for (float& w : weights_) w = value(random);
    // Passing the weights through half precision and back makes the reference use the very values
    // the kernels will read. Otherwise the rounding of the weights would count as an error and
    // exceed the bound.
    if (half)
      for (float& w : weights_) w = halfToFloat(floatToHalf(w));
    // This inverts the output length formula. With batch 3, taps 3, stride 2 and dilation 2 it
    // gives 2 * 2 + 2 * 2 + 1 = 9 items, and the last output then ends on the last item.
    itemCount_ = (c.batch - 1) * c.stride + c.dilation * (c.taps - 1) + 1;
    inputs_.assign(static_cast<std::size_t>(itemCount_), std::vector<float>(static_cast<std::size_t>(c.inputs)));
    for (auto& row : inputs_)
      for (float& x : row) x = value(random);
    outputs_.assign(static_cast<std::size_t>(c.batch), std::vector<float>(static_cast<std::size_t>(c.outputs)));
    for (auto& row : outputs_)
      for (float& y : row) y = value(random);
    // The run changes outputs_ in place, so the starting values are saved for the accumulating
    // cases.
    initial_ = outputs_;

    const std::size_t elementSize = half ? 2 : 4;
    packed_ = alignedAlloc(32, layout_.storageSize() * elementSize);
    std::vector<std::uint16_t> halves(weights_.size());
    floatToHalf(halves.data(), weights_.data(), halves.size());
    // The source is either the half or the float array, and elementSize must agree with that
    // choice. The halves vector ends with the constructor; later runs read only packed_, which the
    // destructor frees.
    packPanels(packed_, half ? static_cast<const void*>(halves.data()) : weights_.data(), 16, c.taps, 64, 4, c.inputs,
               layout_.panels, c.outputs, static_cast<int>(elementSize), 0);
  }
  ~GemmFixture() { alignedFree(packed_); }

  void run(const GemmKernels& kernels) {
    std::vector<float*> outputRows;
    for (auto& row : outputs_) outputRows.push_back(row.data());
    std::vector<const float*> inputRows;
    for (auto& row : inputs_) inputRows.push_back(row.data());
    // The descriptor merely points at the row tables, the packed weights and the fixture's rows,
    // so runGemm has to be called while the local tables are still alive.
    GemmDescriptor gemm;
    gemm.kernels = kernels;
    gemm.outputRows = outputRows.data();
    gemm.weights = packed_;
    gemm.inputRows = inputRows.data();
    gemm.itemCount = itemCount_;
    gemm.inputLength = c_.inputs;
    gemm.outputLength = c_.outputs;
    gemm.taps = c_.taps;
    gemm.stride = c_.stride;
    gemm.dilation = c_.dilation;
    gemm.overwrite = c_.overwrite;
    gemm.halfWeights = half_;
    runGemm(gemm);
  }

  // Each output against the double-precision sum, within the worst-case
  // float summation bound K * taps * 2^-23 * sum |w * x| (plus the start
  // value when accumulating).
  void expectMatchesReference() const {
    // Confirms the item count before any values are compared, since a wrong count would make every
    // later index meaningless.
    ASSERT_EQ(convOutputLength(itemCount_, c_.taps, c_.stride, c_.dilation), c_.batch);
    for (int o = 0; o < c_.batch; ++o) {
      for (int r = 0; r < c_.outputs; ++r) {
        double sum = c_.overwrite ? 0.0 : initial_[o][r];
        double magnitude = c_.overwrite ? 0.0 : std::fabs(initial_[o][r]);
        for (int t = 0; t < c_.taps; ++t) {
          // Output o starts at item o * stride and its taps lie dilation apart: with stride 2 and
          // dilation 3, tap 1 of output 2 reads item 7.
          const auto& x = inputs_[static_cast<std::size_t>(o * c_.stride + t * c_.dilation)];
          for (int k = 0; k < c_.inputs; ++k) {
            // In the unpacked weights the output row varies fastest, then the input, then the tap,
            // so one column of N values belongs to each pair of tap and input.
            const double term =
                static_cast<double>(weights_[(static_cast<std::size_t>(t) * c_.inputs + k) * c_.outputs + r]) * x[k];
            sum += term;
            magnitude += std::fabs(term);
          }
        }
        // The extra 1 allows for adding the start value, and 1e-30 keeps the tolerance above zero
        // when every term is zero.
        const double bound = (c_.inputs * c_.taps + 1) * std::ldexp(1.0, -23) * magnitude + 1e-30;
        ASSERT_NEAR(outputs_[o][r], sum, bound) << "item " << o << " row " << r;
      }
    }
  }

 private:
  GemmCase c_;
  bool half_;
  PanelLayout layout_;
  std::vector<float> weights_;
  int itemCount_ = 0;
  std::vector<std::vector<float>> inputs_, outputs_, initial_;
  void* packed_ = nullptr;
};

class GemmKernelsTest : public test::KernelPairTest {};

TEST_P(GemmKernelsTest, CaseTableMatchesNaiveLoop) {
  for (const bool half : {false, true}) {
    for (const GemmCase& c : caseTable()) {
      SCOPED_TRACE(testing::Message() << (half ? "half" : "float") << " N=" << c.outputs << " K=" << c.inputs
                                      << " batch=" << c.batch << " taps=" << c.taps << " stride=" << c.stride
                                      << " dilation=" << c.dilation << " overwrite=" << c.overwrite);
      GemmFixture fixture(c, half);
      fixture.run(kernels());
      fixture.expectMatchesReference();
    }
  }
}

// Batches that are not multiples of six run the general kernel for the rest.
TEST_P(GemmKernelsTest, EveryTileRemainder) {
  for (int batch = 1; batch <= 13; ++batch) {
    SCOPED_TRACE(batch);
    // 33 and 70 are not multiples of the 16 and 64 passed to packPanels, so partial blocks occur
    // in both directions. Batches 1 to 13 cover every remainder modulo six, and overwrite
    // alternates with the batch.
    GemmFixture fixture({33, 70, batch, 1, 1, 1, batch % 2 == 1}, false);
    fixture.run(kernels());
    fixture.expectMatchesReference();
  }
}

TEST_P(GemmKernelsTest, NoOutputsTouchesNothing) {
  const float canary = 12345.0f;
  std::vector<float> input(8, 1.0f), output(16, canary);
  std::vector<float> weights(16 * 8, 1.0f);
  const float* inputRows[2] = {input.data(), input.data()};
  float* outputRows[1] = {output.data()};
  GemmDescriptor gemm;
  gemm.kernels = kernels();
  gemm.outputRows = outputRows;
  gemm.weights = weights.data();
  gemm.inputRows = inputRows;
  gemm.inputLength = 8;
  gemm.outputLength = 16;
  gemm.itemCount = 2;
  // Three taps span at least three items, so two items cannot fill the window. The second run
  // reaches zero outputs the other way, with a single tap and no items.
  gemm.taps = 3;  // two frames give no output
  runGemm(gemm);
  gemm.itemCount = 0;
  gemm.taps = 1;
  runGemm(gemm);
  for (const float y : output) EXPECT_EQ(y, canary);
}

// Runs each TEST_P above once for every kernel pair, with kernelPairName supplying the name shown
// for it.
INSTANTIATE_TEST_SUITE_P(Kernels, GemmKernelsTest, MORVANTA_KERNEL_PAIRS, test::kernelPairName);

TEST(ConvOutputLength, Cases) {
  EXPECT_EQ(convOutputLength(10, 3, 1, 1), 8);
  // Three taps at dilation 2 span 5 items, which leaves (10 - 5) / 2 = 2 whole steps after the
  // first output. The odd item at the end is unused.
  EXPECT_EQ(convOutputLength(10, 3, 2, 2), 3);
  EXPECT_EQ(convOutputLength(2, 5, 1, 1), 0);
  EXPECT_EQ(convOutputLength(0, 1, 1, 1), 0);
  EXPECT_EQ(convOutputLength(7, 1, 1, 1), 7);
  EXPECT_EQ(convOutputLength(7, 1, 3, 1), 3);
  // Zero taps means no output at all, not one output per item.
  EXPECT_EQ(convOutputLength(7, 0, 1, 1), 0);
}

TEST(GemmDeathTest, NegativeCountsAndSizesEndTheProcess) {
  EXPECT_DEATH(convOutputLength(-1, 1, 1, 1), "must not be negative");
  EXPECT_DEATH(convOutputLength(4, 1, 0, 1), "at least 1");
  GemmDescriptor gemm;
  gemm.itemCount = -1;
  EXPECT_DEATH(runGemm(gemm), "must not be negative");
  // The item count is made valid again so that the negative input length is what ends the process.
  // The row pointers are never set, so both checks must come before any row is read.
  gemm.itemCount = 1;
  gemm.inputLength = -3;
  EXPECT_DEATH(runGemm(gemm), "must not be negative");
  PortableBackend backend(PortableBackend::Options{true});
  EXPECT_DEATH(backend.createMatrix(-1, 4, true, false), "must not be negative");
  // The weights pointer is null, so the sizes have to be checked before any weight is read.
  EXPECT_DEATH(backend.createPackedWeights(nullptr, 2, -5, 3), "must not be negative");
}

}  // namespace
}  // namespace morvanta
