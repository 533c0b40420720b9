// The JIT vector's own behaviour: storage, copies, clones, fills, the
// directly computed operations and its checks.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/cpu/PortableVector.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitVector.h"
#include "support/KernelOracle.h"

namespace morvanta {
namespace {

// Exercises JIT vectors through the general VectorTensor interface and uses a checked cast to
// reach what only the JIT type offers, such as its capacity; a vector of another type would make
// the cast throw. Size and capacity are followed separately through resizes, copies and clones.
// Fills are compared with a portable back end or a reference generator started from the same seed,
// so they must match in values and in number of draws. The remaining tests pin down short, long,
// empty and foreign operands.
JitVector& jit(std::unique_ptr<VectorTensor>& v) { return dynamic_cast<JitVector&>(*v); }

TEST(JitVector, CapacityIsRoundedToWhole64ByteLines) {
  JitBackend backend;
  // The capacity is size * 4 bytes rounded up to 64: 17 floats are 68 bytes and give 128, 100
  // floats are 400 bytes and give 448.
  for (auto [size, capacity] : {std::pair{0, 0}, {1, 64}, {16, 64}, {17, 128}, {100, 448}}) {
    auto v = backend.createVector(size, true);
    EXPECT_EQ(jit(v).capacityBytes(), capacity) << size;
    EXPECT_EQ(v->size(), size);
    // An empty vector has a capacity of 0, so there is no storage whose alignment could be
    // checked.
    if (size > 0) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->readData()) % 64, 0u);
    }
  }
}

TEST(JitVector, CopyToKeepsLongerStorageAndReallocatesShorter) {
  JitBackend backend;
  auto small = backend.createVector(5, false), large = backend.createVector(40, true);
  test::setValues(*small, {1, 2, 3, 4, 5});
  const float* largeStorage = large->readData();
  small->copyTo(*large);
  EXPECT_EQ(large->size(), 5);
  // The five elements fit into the storage made for forty, so the pointer must not change.
  EXPECT_EQ(large->readData(), largeStorage);
  EXPECT_EQ(large->toVector(), small->toVector());
  // The destination reports the capacity for five elements, though the storage it keeps was made
  // with 192 bytes for forty.
  EXPECT_EQ(jit(large).capacityBytes(), 64);

  auto big = backend.createVector(40, false);
  test::setValues(*big, test::testValues(40, 1, -1, 1));
  auto tiny = backend.createVector(3, false);
  big->copyTo(*tiny);
  EXPECT_EQ(tiny->size(), 40);
  // Forty floats are 160 bytes, or 192 after rounding, far more than the 64 bytes the
  // three-element vector had.
  EXPECT_EQ(jit(tiny).capacityBytes(), 192);
  EXPECT_EQ(tiny->toVector(), big->toVector());

  // A shrunken vector never claims more storage than it has.
  big->resize(2);
  // Shrinking changes the size only, so a vector of two elements still reports 192 bytes.
  EXPECT_EQ(jit(big).capacityBytes(), 192);
  auto middle = backend.createVector(3, false);
  big->copyTo(*middle);
  // The two elements fit into the 64 bytes that middle already has. Taking over the source's 192
  // would promise memory that was not allocated here.
  EXPECT_EQ(jit(middle).capacityBytes(), 64);

  // Into another back end's vector: resized and copied.
  PortableBackend portable;
  auto other = portable.createVector(1, false);
  small->copyTo(*other);
  EXPECT_EQ(other->toVector(), small->toVector());
}

TEST(JitVector, ClonesStayOnTheirBackEndOrTakeTheGenericCopy) {
  JitBackend backend, second;
  PortableBackend portable;
  auto v = backend.createVector(20, false);
  test::setValues(*v, test::testValues(20, 2, -1, 1));
  // Now 10 elements sit in a capacity of 128 bytes, made for 20. That makes the two kinds of clone
  // below tell themselves apart.
  v->resize(10);

  auto same = v->clone(&backend, 0);
  ASSERT_NE(dynamic_cast<JitVector*>(same.get()), nullptr);
  // A clone on the same back end takes over the capacity of 128 bytes, not only the ten elements.
  EXPECT_EQ(jit(same).capacityBytes(), jit(v).capacityBytes());
  EXPECT_EQ(same->toVector(), v->toVector());
  EXPECT_NE(same->readData(), v->readData());

  auto toPortable = v->clone(&portable, VectorTensor::kFullPrecision);
  ASSERT_NE(dynamic_cast<PortableVector*>(toPortable.get()), nullptr);
  EXPECT_EQ(toPortable->toVector(), v->toVector());
  auto toSecond = v->clone(&second, 0);
  EXPECT_EQ(toSecond->backend(), &second);
  // The generic copy makes a new vector for the ten elements, 40 bytes rounded up to 64, even
  // though the target is a JIT back end as well.
  EXPECT_EQ(jit(toSecond).capacityBytes(), 64);
  EXPECT_EQ(toSecond->toVector(), v->toVector());
}

TEST(JitVector, FillsDrawFromTheBackEndsGenerator) {
  JitBackend backend;
  PortableBackend portable;
  backend.seedRandom(99);
  portable.seedRandom(99);
  auto j = backend.createVector(33, false);
  auto p = portable.createVector(33, false);
  j->fillUniform(-2, 3);
  p->fillUniform(-2, 3);
  // Exact equality requires the same draws in the same order and the same arithmetic to map them
  // onto the range.
  EXPECT_EQ(j->toVector(), p->toVector());
  // Equal states show that neither fill drew more often than the other, so code that uses the
  // generator afterwards also agrees.
  EXPECT_EQ(backend.random().state(), portable.random().state());

  // A spare normal value is dropped at the end of each fill.
  backend.seedRandom(5);
  auto one = backend.createVector(1, false), other = backend.createVector(1, false);
  one->fillNormal(1.0f, 2.0f);
  other->fillNormal(1.0f, 2.0f);
  ParkMillerRandom reference(5);
  EXPECT_FLOAT_EQ(one->get(0), 1.0f + 2.0f * reference.normal());
  // normal() produces values in pairs. Without this call the reference would return the second
  // value of the first pair, whereas the second fill starts with a new pair.
  reference.discardSpare();
  EXPECT_FLOAT_EQ(other->get(0), 1.0f + 2.0f * reference.normal());
}

TEST(JitVector, EluComplementAndSplit) {
  JitBackend backend;
  auto v = backend.createVector(5, false), d = backend.createVector(5, false);
  test::setValues(*v, {0.0f, -80.0f, 2.0f, -1.0f, 0.5f});
  // Values above zero pass unchanged and negative ones become 1.5 * (e^x - 1): about -0.948 for
  // -1, and -1.5 within float precision for -80.
  v->elu(*d, 1.5f);
  EXPECT_EQ(d->get(0), 0.0f);
  EXPECT_NEAR(d->get(1), -1.5f, 1e-6f);
  EXPECT_EQ(d->get(2), 2.0f);
  EXPECT_NEAR(d->get(3), 1.5f * (std::exp(-1.0f) - 1.0f), 1e-6f);
  v->complementTo(*d);
  // Each element is 1 - x, so -80 gives 81. These inputs and results are exact in float, which
  // allows a plain comparison.
  EXPECT_EQ(d->toVector(), (std::vector<float>{1.0f, 81.0f, -1.0f, 2.0f, 0.5f}));

  auto first = backend.createVector(3, false), second = backend.createVector(2, false);
  // The parts are filled in order, three elements and then two, and together they take up the
  // whole source.
  v->splitInto({first.get(), second.get()});
  EXPECT_EQ(first->toVector(), (std::vector<float>{0.0f, -80.0f, 2.0f}));
  EXPECT_EQ(second->toVector(), (std::vector<float>{-1.0f, 0.5f}));
}

TEST(JitVector, SizesGetTheirOwnRoutinesAndLongerDestinationsKeepTheirTail) {
  JitBackend backend;
  // The length is part of the key, so neighbouring sizes have separate routines even though both
  // need a partial last register.
  EXPECT_NE(backend.kernelCache().add(9), backend.kernelCache().add(10));
  auto src = backend.createVector(9, false), dst = backend.createVector(13, false);
  test::setValues(*src, test::testValues(9, 3, -1, 1));
  const auto before = test::testValues(13, 4, -1, 1);
  test::setValues(*dst, before);
  src->scaleTo(*dst, 2.0f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dst->get(i), 2.0f * src->get(i));
  for (int i = 9; i < 13; ++i) EXPECT_EQ(dst->get(i), before[static_cast<std::size_t>(i)]) << i;
  src->softmax(*dst);
  // Softmax clears the padding of a destination of its own length, but here lanes 9 to 12 are real
  // elements of the longer vector and must stay.
  for (int i = 9; i < 13; ++i) EXPECT_EQ(dst->get(i), before[static_cast<std::size_t>(i)]) << i;
  // Empty vectors generate nothing.
  auto empty = backend.createVector(0, false);
  // The count is taken after all the earlier calls, so an unchanged value proves that the empty
  // operations return before they ask for a routine.
  const auto generated = backend.kernelCache().kernelsGenerated();
  empty->softmax(*dst);
  empty->combineInto(*dst);
  EXPECT_EQ(empty->softmaxWithCutoff(*dst, 0.5f), 0.0f);
  EXPECT_EQ(backend.kernelCache().kernelsGenerated(), generated);
}

TEST(JitVectorDeathTest, OutOfRangeAccessAndShortOperandsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  JitBackend backend;
  PortableBackend portable;
  auto v = backend.createVector(4, true), shorter = backend.createVector(3, true);
  auto foreign = portable.createVector(4, true);
  EXPECT_DEATH(v->get(4), "vector index out of range");
  // Indexes are signed, so a check against the size alone would let -1 through.
  EXPECT_DEATH(v->get(-1), "vector index out of range");
  EXPECT_DEATH(v->set(4, 1.0f), "vector index out of range");
  EXPECT_DEATH(v->combineInto(*shorter), "destination vector is shorter than the source");
  EXPECT_DEATH(v->softmax(*shorter), "destination vector is shorter than the source");
  EXPECT_DEATH(v->elu(*shorter, 1.0f), "destination vector is shorter than the source");
  EXPECT_DEATH(v->combine(*v, *shorter), "operand vector is shorter than the source");
  // The foreign vector has the right length, which leaves its type as the only ground for refusal.
  EXPECT_DEATH(v->relu(*foreign), "needs a JIT vector destination");
  // The parts hold 4 + 3 = 7 elements and the source only 4.
  EXPECT_DEATH(v->splitInto({v.get(), shorter.get()}), "parts hold more elements");
}

}  // namespace
}  // namespace morvanta
