#include "engine/tensor/jit/JitKernelCache.h"

#include <shared_mutex>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/KernelGenerators.h"

namespace morvanta {
namespace {

// The generator of each table, in table order; the matrix tables are given
// their generators by the matrices that use them.
constexpr JitKernelCache::Generator kDefaultGenerators[kKernelTableCount] = {
    [](JitKernelCache& c, const KernelKey& k) { return generateSmoothActivationKernel(c, k.a, kSigmoidVariant); },
    [](JitKernelCache& c, const KernelKey& k) { return generateSmoothActivationKernel(c, k.a, kTanhVariant); },
    [](JitKernelCache& c, const KernelKey& k) { return generateReluKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateLeakyReluKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateSoftmaxKernel(c, k.a, 0); },
    [](JitKernelCache& c, const KernelKey& k) { return generateSoftmaxKernel(c, k.a, 1); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](JitKernelCache& c, const KernelKey& k) { return generateHalfLineKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateQuantizeKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateScaleOutputKernel(c, k.a, k.flag != 0); },
    [](JitKernelCache& c, const KernelKey& k) { return generateAddIntoKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateAddKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateMulIntoKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateScaleKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateMulKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateScaleAddKernel(c, k.a); },
};

}  // namespace

const char* kernelTableName(KernelTable table) {
  static constexpr const char* kNames[kKernelTableCount] = {
      "sigmoid",        "tanh",           "relu",          "leaky relu",    "softmax",
      "softmax cutoff", "half product",   "float product", "int16 product", "int8 product",
      "half line",      "quantize input", "scale output",  "add into",      "add",
      "multiply into",  "scale",          "multiply",      "scale and add"};
  const int index = static_cast<int>(table);
  return index >= 0 && index < kKernelTableCount ? kNames[index] : "?";
}

JitKernelCache::JitKernelCache(std::uint64_t options, std::uint64_t second) : options_(options), second_(second) {
  for (Table& table : tables_) table.resize(kBucketCount);
}

JitKernelCache::~JitKernelCache() = default;

int JitKernelCache::bucketIndex(const KernelKey& key) {
  const std::uint32_t h = key.hash();
  return static_cast<int>(h < static_cast<std::uint32_t>(kBucketCount) ? h : h % kBucketCount);
}

JitKernelCache::Bucket& JitKernelCache::bucketFor(KernelTable table, const KernelKey& key) {
  const int index = static_cast<int>(table);
  ENGINE_CHECK(index >= 0 && index < kKernelTableCount, "kernel table out of range");
  return tables_[static_cast<std::size_t>(index)][static_cast<std::size_t>(bucketIndex(key))];
}

const JitKernelCache::Bucket& JitKernelCache::bucketFor(KernelTable table, const KernelKey& key) const {
  return const_cast<JitKernelCache*>(this)->bucketFor(table, key);
}

void* JitKernelCache::find(KernelTable table, const KernelKey& key) const {
  const Bucket& bucket = bucketFor(table, key);
  std::shared_lock<SharedSpinLock> reading(bucket.lock->lock);
  const std::size_t count = bucket.keys.size();
  for (std::size_t i = 0; i < count; ++i)
    if (bucket.keys[i] == key) return bucket.routines[i];
  return nullptr;
}

std::size_t JitKernelCache::entryCount(KernelTable table) const {
  std::size_t count = 0;
  for (const Bucket& bucket : tables_[static_cast<std::size_t>(table)]) {
    std::shared_lock<SharedSpinLock> reading(bucket.lock->lock);
    count += bucket.keys.size();
  }
  return count;
}

void JitKernelCache::insert(KernelTable table, void* routine, const KernelKey& key) {
  Bucket& bucket = bucketFor(table, key);
  std::lock_guard<SharedSpinLock> writing(bucket.lock->lock);
  const std::size_t count = bucket.keys.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (bucket.keys[i] == key) {
      bucket.routines[i] = routine;
      return;
    }
  }
  bucket.routines.push_back(routine);
  bucket.keys.push_back(key);
}

void* JitKernelCache::lookupOrGenerate(KernelTable table, const KernelKey& key) {
  const int index = static_cast<int>(table);
  ENGINE_CHECK(index >= 0 && index < kKernelTableCount, "kernel table out of range");
  return lookupOrGenerate(table, key, kDefaultGenerators[index]);
}

void* JitKernelCache::lookupOrGenerate(KernelTable table, const KernelKey& key, Generator generator) {
  if (void* routine = find(table, key)) return routine;
  std::lock_guard<SpinLock> generating(generatorLock_);
  if (void* routine = find(table, key)) return routine;
  if (generator == nullptr) {
    const std::string message = std::string("no generator for kernel ") + kernelTableName(table) + " " + key.describe();
    engineFatal(__FILE__, __LINE__, "generator != nullptr", message.c_str());
  }
  void* routine = generator(*this, key);
  if (routine == nullptr) {
    const std::string message =
        std::string("generating kernel ") + kernelTableName(table) + " " + key.describe() + " gave no routine";
    engineFatal(__FILE__, __LINE__, "routine != nullptr", message.c_str());
  }
  insert(table, routine, key);
  return routine;
}

std::vector<std::string> JitKernelCache::takeListings() {
  std::lock_guard<std::mutex> guard(listingsMutex_);
  std::vector<std::string> taken;
  taken.swap(listings_);
  return taken;
}

void JitKernelCache::recordGeneration(std::size_t codeBytes, std::string listing) {
  kernelsGenerated_.fetch_add(1, std::memory_order_relaxed);
  codeBytes_.fetch_add(static_cast<std::int64_t>(codeBytes), std::memory_order_relaxed);
  if (listing.empty()) return;
  std::lock_guard<std::mutex> guard(listingsMutex_);
  listings_.push_back(std::move(listing));
}

}  // namespace morvanta
