/*
 * Hands out generated routines by table and key, generating one when a lookup misses.
 * lookupOrGenerate searches the key's bucket under a shared lock; on a miss it takes a generator
 * lock that covers the whole cache, searches again, runs the table's generator and inserts the
 * result. Buckets have their own locks, so a lookup of a cached routine does not wait for a
 * generation in progress, only for a short insert into its own bucket. Constant tables, listings
 * and size statistics are kept beside the routines under separate mutexes or atomics.
 */
#include "engine/tensor/jit/JitKernelCache.h"

#include <algorithm>
#include <shared_mutex>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/KernelGenerators.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"

namespace morvanta {
namespace {

// The generator of each table, in table order.
constexpr JitKernelCache::Generator kDefaultGenerators[kKernelTableCount] = {
    [](JitKernelCache& c, const KernelKey& k) { return generateSmoothActivationKernel(c, k.a, kSigmoidVariant); },
    [](JitKernelCache& c, const KernelKey& k) { return generateSmoothActivationKernel(c, k.a, kTanhVariant); },
    [](JitKernelCache& c, const KernelKey& k) { return generateReluKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateLeakyReluKernel(c, k.a); },
    [](JitKernelCache& c, const KernelKey& k) { return generateSoftmaxKernel(c, k.a, 0); },
    [](JitKernelCache& c, const KernelKey& k) { return generateSoftmaxKernel(c, k.a, 1); },
    [](JitKernelCache& c, const KernelKey& k) { return generateMatrixKernel(c, k.a, k.b, k.flag != 0, 1); },
    [](JitKernelCache& c, const KernelKey& k) { return generateMatrixKernel(c, k.a, k.b, k.flag != 0, 0); },
    [](JitKernelCache& c, const KernelKey& k) { return generateMatrixKernel(c, k.a, k.b, k.flag != 0, 2); },
    [](JitKernelCache& c, const KernelKey& k) { return generateMatrixKernel(c, k.a, k.b, k.flag != 0, 3); },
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

// The names stand in the same order as kDefaultGenerators, and both are indexed by the table's
// value: index 7 is "float product" here and the matrix generator with last argument 0 there. A
// new table needs its entry at the same place in both. An unknown value gives "?" rather than
// ending the process.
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
  // Lookups index the buckets without a lock on the table, which relies on the bucket arrays
  // keeping this size from here on.
  for (Table& table : tables_) table.resize(kBucketCount);
}

JitKernelCache::~JitKernelCache() = default;

int JitKernelCache::bucketIndex(const KernelKey& key) {
  const std::uint32_t h = key.hash();
  // Both branches give the hash modulo the bucket count; the comparison only spares the division
  // for small hashes. Different keys may share a bucket, so the full key is compared there.
  return static_cast<int>(h < static_cast<std::uint32_t>(kBucketCount) ? h : h % kBucketCount);
}

JitKernelCache::Bucket& JitKernelCache::bucketFor(KernelTable table, const KernelKey& key) {
  const int index = static_cast<int>(table);
  ENGINE_CHECK(index >= 0 && index < kKernelTableCount, "kernel table out of range");
  return tables_[static_cast<std::size_t>(index)][static_cast<std::size_t>(bucketIndex(key))];
}

const JitKernelCache::Bucket& JitKernelCache::bucketFor(KernelTable table, const KernelKey& key) const {
  // The cast only reuses the range check and indexing of the other overload; nothing is modified.
  return const_cast<JitKernelCache*>(this)->bucketFor(table, key);
}

// Scans the bucket linearly; keys[i] belongs to routines[i]. Null means a miss, which is why
// lookupOrGenerate refuses to store a null routine.
void* JitKernelCache::find(KernelTable table, const KernelKey& key) const {
  const Bucket& bucket = bucketFor(table, key);
  std::shared_lock<SharedSpinLock> reading(bucket.lock->lock);
  const std::size_t count = bucket.keys.size();
  for (std::size_t i = 0; i < count; ++i)
    if (bucket.keys[i] == key) return bucket.routines[i];
  return nullptr;
}

// Locks one bucket at a time, so with inserts running the sum need not match the table at any
// single moment.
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
      // A key occurs at most once per bucket: a second insert swaps the routine in place. The
      // earlier pointer is not released here, and callers that already fetched it go on using it.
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
  // The usual path: a cached routine costs one shared lock and never touches generatorLock_.
  if (void* routine = find(table, key)) return routine;
  std::lock_guard<SpinLock> generating(generatorLock_);
  // Another thread may have generated this key while this one waited for the lock. Without the
  // second search the same routine would be generated twice.
  if (void* routine = find(table, key)) return routine;
  // A null generator is accepted as long as the routine is already cached; only a miss ends the
  // process.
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

MatrixKernel JitKernelCache::matrixProduct(KernelTable table, int rows, int columns, bool accumulate) {
  // The routine is returned with the MatrixKernel signature, so a table whose routines take other
  // arguments has to be refused before the cast.
  ENGINE_CHECK(table == KernelTable::kHalfProduct || table == KernelTable::kFloatProduct ||
                   table == KernelTable::kInt16Product || table == KernelTable::kInt8Product,
               "not a matrix table");
  return typed<MatrixKernel>(table, KernelKey::shape(rows, columns, accumulate));
}

const std::int32_t* JitKernelCache::keepTable(const std::int32_t* values, std::size_t count) {
  // The array has its own heap block, so the returned address stays valid when later calls add
  // more tables and the owning pointers move. An empty table still gets one element.
  auto copy = std::make_unique<std::int32_t[]>(count == 0 ? 1 : count);
  std::copy(values, values + count, copy.get());
  std::lock_guard<std::mutex> guard(tablesMutex_);
  keptTables_.push_back(std::move(copy));
  return keptTables_.back().get();
}

std::vector<std::string> JitKernelCache::takeListings() {
  std::lock_guard<std::mutex> guard(listingsMutex_);
  std::vector<std::string> taken;
  // Swapping empties the stored list under the lock, so each listing is handed out once.
  taken.swap(listings_);
  return taken;
}

void JitKernelCache::recordGeneration(std::size_t codeBytes, std::string listing) {
  kernelsGenerated_.fetch_add(1, std::memory_order_relaxed);
  codeBytes_.fetch_add(static_cast<std::int64_t>(codeBytes), std::memory_order_relaxed);
  std::int64_t largest = largestRoutine_.load(std::memory_order_relaxed);
  const auto bytes = static_cast<std::int64_t>(codeBytes);
  // Raises the maximum without a lock. A failed exchange reloads largest: if 200 is stored and one
  // thread brings 300 while another has just stored 500, the first reads 500 and stops, leaving
  // the larger value.
  while (bytes > largest && !largestRoutine_.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) {
  }
  // A routine without a listing still counts in the statistics above.
  if (listing.empty()) return;
  std::lock_guard<std::mutex> guard(listingsMutex_);
  listings_.push_back(std::move(listing));
}

}  // namespace morvanta
