/*
 * Lends preallocated tensors by tracking free slots in a bit mask, and falls back to a separately
 * allocated tensor when every slot is out.
 */
#include "engine/voice/TensorPool.h"

#include <bit>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

TensorPool::TensorPool(Factory factory) : factory_(std::move(factory)) {
  freeMask_.fill(~std::uint64_t{0});
  for (auto& slot : slots_) slot = factory_();
}

TensorPool::~TensorPool() {
  for (std::size_t i = slots_.size(); i > 0; --i) slots_[i - 1].reset();
}

int TensorPool::slotIndex(const std::unique_ptr<VectorTensor>* slot) const {
  const std::unique_ptr<VectorTensor>* first = slots_.data();
  if (slot < first || slot >= first + kSlotCount) return -1;
  return static_cast<int>(slot - first);
}

PooledTensor TensorPool::acquire() {
  for (std::size_t w = 0; w < freeMask_.size(); ++w) {
    if (freeMask_[w] == 0) continue;
    // The first non-zero word and its lowest set bit give the lowest free slot: word 2, bit 5 is
    // slot 2 x 64 + 5 = 133.
    const int b = std::countr_zero(freeMask_[w]);
    freeMask_[w] &= ~(std::uint64_t{1} << b);
    return PooledTensor(&slots_[64 * w + static_cast<std::size_t>(b)], this);
  }
  ++overflows_;
  // The null pool marks a holder outside the slots; giveBack() would refuse it, since slotIndex()
  // finds no slot for it.
  return PooledTensor(new std::unique_ptr<VectorTensor>(factory_()), nullptr);
}

void TensorPool::giveBack(std::unique_ptr<VectorTensor>* slot) {
  const int i = slotIndex(slot);
  ENGINE_CHECK(i >= 0, "a tensor handed back to a pool that did not lend it");
  freeMask_[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
}

std::shared_ptr<TensorPool> makeTensorPool(ComputeBackend* backend, int size) {
  ENGINE_CHECK(backend != nullptr && size >= 0, "a tensor pool needs a back end and a size");
  // The factory keeps the bare back end pointer and uses it again on overflow, not just while the
  // slots are filled.
  return std::make_shared<TensorPool>([backend, size] { return backend->createVector(size, false); });
}

}  // namespace morvanta
