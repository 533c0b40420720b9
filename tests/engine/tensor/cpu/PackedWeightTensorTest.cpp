// Packed convolution weights: process equals the sum of the tap products.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PackedWeightTensor.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/GemmKernelPairs.h"
#include "support/NamedBackend.h"

namespace morvanta {
namespace {

using Storage = PackedWeightTensor::Storage;
using test::KernelPair;

// Runs packed convolutions and compares each output with a plain double-precision sum over taps
// and input channels. The reference weights are rounded the way half storage rounds them, and the
// outputs are saved before the call, so accumulation and untouched frames can both be checked. The
// fixture supplies the kernel pair, and every parameterised case runs in both storage kinds. A
// separate test copies a half tensor to other back ends and compares the bytes.
class PackedWeightTensorTest : public test::KernelPairTest {
 protected:
  PortableBackend backend_;
};

// The frames count sizes both the input and the output table. Output o reads inputs o * stride + t
// * dilation, so 4 taps with dilation 3 span 10 frames, and at stride 2 six such windows fit into
// 20 frames.
struct ConvCase {
  int taps, inputChannels, outputChannels, frames, stride, dilation, flags;
};

TEST_P(PackedWeightTensorTest, ProcessEqualsTheSumOfTapProducts) {
  const ConvCase cases[] = {
      {3, 20, 33, 12, 1, 1, WeightTensor::kOverwrite},  {1, 65, 16, 7, 1, 1, 0},
      {4, 130, 17, 20, 2, 3, WeightTensor::kOverwrite}, {2, 7, 90, 9, 3, 2, 0},
      {5, 64, 64, 4, 1, 1, WeightTensor::kOverwrite},  // fewer frames than the window: no output
  };
  for (const Storage storage : {Storage::kFloat, Storage::kHalf}) {
    for (const ConvCase& c : cases) {
      SCOPED_TRACE(testing::Message() << (storage == Storage::kHalf ? "half" : "float") << " taps " << c.taps << " "
                                      << c.inputChannels << "->" << c.outputChannels << " frames " << c.frames);
      std::vector<float> weights(static_cast<std::size_t>(c.taps) * c.inputChannels * c.outputChannels);
      backend_.seedRandom(5);
      for (float& w : weights) w = backend_.random().uniform() - 0.5f;
      PackedWeightTensor tensor(&backend_, c.taps, c.inputChannels, c.outputChannels, storage);
      // The upload receives the unrounded floats, so the tensor does its own rounding; the
      // reference copy is rounded only afterwards.
      tensor.upload(weights.data());
      tensor.setGemmKernels(kernels());
      if (storage == Storage::kHalf)
        for (float& w : weights) w = halfToFloat(floatToHalf(w));

      std::vector<std::unique_ptr<VectorTensor>> inputs, outputs;
      std::vector<const VectorTensor*> inputTable;
      std::vector<VectorTensor*> outputTable;
      for (int i = 0; i < c.frames; ++i) {
        inputs.push_back(backend_.createVector(c.inputChannels, false));
        inputs.back()->fillUniform(-1.0f, 1.0f);
        inputTable.push_back(inputs.back().get());
        // There is one output per input frame, more than a window longer than one tap can fill, so
        // the surplus shows whether process writes too far.
        outputs.push_back(backend_.createVector(c.outputChannels, false));
        outputs.back()->fillUniform(-1.0f, 1.0f);
        outputTable.push_back(outputs.back().get());
      }
      // This snapshot has to precede process: it is the starting sum when accumulating and the
      // expected content of frames beyond the produced ones.
      std::vector<std::vector<float>> before;
      for (auto& out : outputs) before.push_back(out->toVector());

      tensor.process(outputTable.data(), inputTable.data(), c.frames, c.stride, c.dilation, c.flags);

      const int produced = convOutputLength(c.frames, c.taps, c.stride, c.dilation);
      for (int o = 0; o < c.frames; ++o) {
        for (int r = 0; r < c.outputChannels; ++r) {
          if (o >= produced) {
            ASSERT_EQ(outputs[o]->get(r), before[o][r]) << "frame " << o << " beyond the outputs was touched";
            continue;
          }
          // Without the overwrite flag the old output is one more term, which is why the tolerance
          // below counts one above taps times input channels.
          double sum = (c.flags & WeightTensor::kOverwrite) != 0 ? 0.0 : before[o][r];
          double magnitude = std::fabs(sum);
          for (int t = 0; t < c.taps; ++t)
            for (int k = 0; k < c.inputChannels; ++k) {
              // Taps are outermost and output channels innermost in the uploaded order. With 20
              // inputs and 33 outputs, tap 1, input 2, output 4 is at (1 * 20 + 2) * 33 + 4 = 730.
              const double term =
                  static_cast<double>(
                      weights[(static_cast<std::size_t>(t) * c.inputChannels + k) * c.outputChannels + r]) *
                  inputs[o * c.stride + t * c.dilation]->get(k);
              sum += term;
              magnitude += std::fabs(term);
            }
          // The bound scales with the sum of absolute terms, not with the result, because terms of
          // opposite sign can cancel to almost nothing while their rounding errors remain. For 4
          // taps of 130 inputs it is 521 * 2^-23 times that sum.
          ASSERT_NEAR(outputs[o]->get(r), sum, (c.taps * c.inputChannels + 1) * std::ldexp(1.0, -23) * magnitude)
              << "frame " << o << " channel " << r;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PackedWeightTensorTest, MORVANTA_KERNEL_PAIRS, test::kernelPairName);

TEST(PackedWeightTensor, ClonesOnlyOntoPackedBackEnds) {
  PortableBackend source;
  test::NamedBackend generated("asmjit"), other("cuda");
  std::vector<float> weights(3 * 5 * 18);
  // The 270 values are the integers 0 to 269, all exact in half precision, so each weight stays
  // distinct after rounding.
  for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>(i);
  PackedWeightTensor tensor(&source, 3, 5, 18, Storage::kHalf);
  tensor.upload(weights.data());
  EXPECT_TRUE(tensor.ownedByPortableBackend());
  auto copy = tensor.clone(&generated, 0);
  // A null copy would make the cast yield null as well, so the assertion below covers both a
  // refused clone and a wrong class.
  auto* packed = dynamic_cast<PackedWeightTensor*>(copy.get());
  ASSERT_NE(packed, nullptr);
  EXPECT_FALSE(packed->ownedByPortableBackend());
  EXPECT_EQ(packed->storage(), Storage::kHalf);
  ASSERT_EQ(packed->storageBytes(), tensor.storageBytes());
  EXPECT_EQ(std::memcmp(packed->storageData(), tensor.storageData(), tensor.storageBytes()), 0);
  EXPECT_EQ(tensor.clone(&other, 0), nullptr);
}

}  // namespace
}  // namespace morvanta
