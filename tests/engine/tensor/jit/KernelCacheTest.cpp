// The kernel cache: key hashing, lookups, inserts, and its locking under
// concurrent lookups and generation.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/tensor/jit/AsmjitWrapper.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitKernelCache.h"

namespace morvanta {
namespace {

// A routine address that is stored but never called.
void* fakeRoutine(std::uintptr_t tag) { return reinterpret_cast<void*>(0x10000 + 16 * tag); }

// An independent copy of the key hash, taking the words in the order given. If a word equals the
// running hash, the XOR is 0 and the product would be 0 whatever came before; using w + 1 avoids
// this, since h ^ (h + 1) is never 0.
std::uint32_t referenceHash(std::initializer_list<std::uint32_t> words) {
  std::uint32_t h = 2166136261u;
  for (std::uint32_t w : words) {
    std::uint32_t x = h ^ w;
    if (x == 0) x = h ^ (w + 1);
    h = x * 16777619u;
  }
  return h;
}

// Generators that count their calls and give each key its own fake address.
std::atomic<int> generatorCalls{0};
// The sum is distinct for the keys used here, such as 22, 23, 26 and 27 for the shapes of 3 and 5,
// but not for all possible keys, so check it when adding new ones. The counter is shared by all
// tests: reset it before asserting a total.
void* countingGenerator(JitKernelCache&, const KernelKey& key) {
  ++generatorCalls;
  return fakeRoutine(static_cast<std::uintptr_t>(key.a) * 4 + static_cast<std::uintptr_t>(key.b) * 2 + key.flag);
}
// The pause keeps one generation open long enough for the other threads to ask for the same key
// while it runs.
void* slowCountingGenerator(JitKernelCache& cache, const KernelKey& key) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return countingGenerator(cache, key);
}

// Builds a cache for the host's capabilities without a back end. The result is returned as a
// temporary, so C++17 constructs it directly in the caller's variable without a copy or move.
JitKernelCache makeCache() { return JitKernelCache(hostCpuCaps().optionWord(), hostCpuCaps().secondWord()); }

TEST(KernelKey, HashFollowsTheWordOrderAndTheZeroRule) {
  EXPECT_EQ(KernelKey::size(77).hash(), referenceHash({77}));
  // The flag is hashed before the size, and a shape is hashed as flag, second dimension, first
  // dimension. Changing that order would move keys to other buckets.
  EXPECT_EQ(KernelKey::sizeFlag(77, true).hash(), referenceHash({1, 77}));
  EXPECT_EQ(KernelKey::shape(16, 40, true).hash(), referenceHash({1, 40, 16}));

  // A word equal to the running hash would XOR to 0: the word plus one is used.
  const std::int32_t hitsZero = static_cast<std::int32_t>(2166136261u);
  // The constant ends in binary 101 and its successor in 110, so the XOR is 3 and the hash is 3 *
  // 16777619 = 50332857.
  EXPECT_EQ(KernelKey::size(hitsZero).hash(), (2166136261u ^ 2166136262u) * 16777619u);
  // This is the running hash after a false flag. Using it as the size triggers the zero rule on
  // the second word instead of the first.
  const std::uint32_t afterFlag = referenceHash({0});
  const KernelKey second = KernelKey::sizeFlag(static_cast<std::int32_t>(afterFlag), false);
  EXPECT_EQ(second.hash(), (afterFlag ^ (afterFlag + 1)) * 16777619u);
  EXPECT_EQ(JitKernelCache::bucketIndex(second), static_cast<int>(second.hash() % 256));

  // Lookup and insert agree on such keys.
  JitKernelCache cache = makeCache();
  cache.insert(KernelTable::kAdd, fakeRoutine(1), KernelKey::size(hitsZero));
  cache.insert(KernelTable::kScaleOutput, fakeRoutine(2), second);
  EXPECT_EQ(cache.find(KernelTable::kAdd, KernelKey::size(hitsZero)), fakeRoutine(1));
  EXPECT_EQ(cache.find(KernelTable::kScaleOutput, second), fakeRoutine(2));
}

TEST(JitKernelCache, RepeatedLookupsReturnOneRoutine) {
  JitBackend backend;
  JitKernelCache& cache = backend.kernelCache();
  // The counter is read first and only the difference is tested, so routines made earlier by the
  // back end would not matter.
  const auto before = cache.kernelsGenerated();
  const UnaryKernel first = cache.addInto(33);
  EXPECT_EQ(cache.addInto(33), first);
  // The typed accessor and the general lookup must lead to the same entry; otherwise the routine
  // would be generated twice.
  EXPECT_EQ(cache.lookupOrGenerate(KernelTable::kAddInto, KernelKey::size(33)), reinterpret_cast<void*>(first));
  EXPECT_NE(cache.addInto(34), first);
  EXPECT_NE(reinterpret_cast<void*>(cache.scale(33)), reinterpret_cast<void*>(first));
  // The three are addInto for 33, addInto for 34 and scale for 33. The repeated requests add
  // nothing.
  EXPECT_EQ(cache.kernelsGenerated() - before, 3);
  EXPECT_GT(cache.generatedCodeBytes(), 0);
}

TEST(JitKernelCache, FlagAndDimensionOrderMakeDistinctKeys) {
  JitKernelCache cache = makeCache();
  generatorCalls = 0;
  // The same two numbers in both orders and with both flags: a comparison that ignored either
  // would merge some of these four keys.
  const KernelKey keys[] = {KernelKey::shape(3, 5, false), KernelKey::shape(3, 5, true), KernelKey::shape(5, 3, false),
                            KernelKey::shape(5, 3, true)};
  std::vector<void*> routines;
  for (const KernelKey& key : keys)
    routines.push_back(cache.lookupOrGenerate(KernelTable::kFloatProduct, key, countingGenerator));
  EXPECT_EQ(generatorCalls.load(), 4);
  for (std::size_t i = 0; i < routines.size(); ++i)
    for (std::size_t j = i + 1; j < routines.size(); ++j) EXPECT_NE(routines[i], routines[j]);
  // The second pass must be answered from the table, which the unchanged call count below
  // confirms.
  for (std::size_t i = 0; i < routines.size(); ++i)
    EXPECT_EQ(cache.lookupOrGenerate(KernelTable::kFloatProduct, keys[i], countingGenerator), routines[i]);
  EXPECT_EQ(generatorCalls.load(), 4);
  EXPECT_EQ(cache.entryCount(KernelTable::kFloatProduct), 4u);
  // Tables are separate: the same key elsewhere is a miss.
  EXPECT_EQ(cache.find(KernelTable::kHalfProduct, keys[0]), nullptr);
}

TEST(JitKernelCache, ManyKeysInOneBucketAreAllFound) {
  JitKernelCache cache = makeCache();
  std::vector<KernelKey> keys;
  const int bucket = JitKernelCache::bucketIndex(KernelKey::size(1));
  // The low byte of a size key's hash depends only on the low byte of the size, so the sizes that
  // share a bucket are 256 apart: 1, 257, 513 and so on up to 4865 for the twentieth.
  for (std::int32_t n = 1; keys.size() < 20; ++n)
    if (JitKernelCache::bucketIndex(KernelKey::size(n)) == bucket) keys.push_back(KernelKey::size(n));
  generatorCalls = 0;
  for (const KernelKey& key : keys) cache.lookupOrGenerate(KernelTable::kMul, key, countingGenerator);
  // The generator is called again here only to recompute the expected address. That raises the
  // counter, so no total is asserted after this loop.
  for (const KernelKey& key : keys) EXPECT_EQ(cache.find(KernelTable::kMul, key), countingGenerator(cache, key));
  EXPECT_EQ(cache.entryCount(KernelTable::kMul), 20u);
}

TEST(JitKernelCache, StoredNullIsAMissAndIsOverwritten) {
  JitKernelCache cache = makeCache();
  const KernelKey key = KernelKey::size(12);
  // A direct insert accepts null and creates an entry, but a lookup cannot tell that entry from a
  // missing one.
  cache.insert(KernelTable::kRelu, nullptr, key);
  EXPECT_EQ(cache.entryCount(KernelTable::kRelu), 1u);
  generatorCalls = 0;
  void* routine = cache.lookupOrGenerate(KernelTable::kRelu, key, countingGenerator);
  EXPECT_NE(routine, nullptr);
  EXPECT_EQ(generatorCalls.load(), 1);
  EXPECT_EQ(cache.find(KernelTable::kRelu, key), routine);
  // The new routine replaced the null in its existing entry; a second entry for the same key would
  // make the count 2.
  EXPECT_EQ(cache.entryCount(KernelTable::kRelu), 1u);
}

TEST(JitKernelCache, ConcurrentMissesOnOneKeyGenerateOnce) {
  JitKernelCache cache = makeCache();
  generatorCalls = 0;
  std::atomic<int> ready{0};
  // All eight slots exist before the threads start, so each thread writes its own element and the
  // vector never reallocates under them.
  std::vector<void*> results(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value because the loop changes t while the threads are already
    // running.
    threads.emplace_back([&, t] {
      // Each thread reports in and then waits for the other seven, so that the lookups start close
      // together.
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      results[static_cast<std::size_t>(t)] =
          cache.lookupOrGenerate(KernelTable::kSoftmax, KernelKey::size(300), slowCountingGenerator);
    });
  }
  for (auto& thread : threads) thread.join();
  // Threads that find the key missing while another one generates it must wait and take its result
  // instead of generating their own.
  EXPECT_EQ(generatorCalls.load(), 1);
  for (void* result : results) EXPECT_EQ(result, results[0]);
  EXPECT_NE(results[0], nullptr);
}

TEST(JitKernelCache, HitsOnEveryBucketDuringGenerationDoNotDeadlock) {
  JitKernelCache cache = makeCache();
  // One stored key in every bucket of the table.
  std::vector<KernelKey> stored(JitKernelCache::kBucketCount, KernelKey::size(0));
  std::vector<bool> filled(JitKernelCache::kBucketCount, false);
  int remaining = JitKernelCache::kBucketCount;
  // With 256 buckets, sizes 1 to 256 differ in their low byte and so each land in a different
  // bucket, and the search ends after one pass. The keys stay far below the 100000 where the new
  // ones begin.
  for (std::int32_t n = 1; remaining > 0; ++n) {
    const int b = JitKernelCache::bucketIndex(KernelKey::size(n));
    if (filled[static_cast<std::size_t>(b)]) continue;
    filled[static_cast<std::size_t>(b)] = true;
    stored[static_cast<std::size_t>(b)] = KernelKey::size(n);
    cache.lookupOrGenerate(KernelTable::kScale, KernelKey::size(n), countingGenerator);
    --remaining;
  }
  std::atomic<bool> done{false};
  std::atomic<long> hits{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // At least one whole pass each, even when the generator finishes first.
    readers.emplace_back([&] {
      do {
        for (const KernelKey& key : stored) {
          // These keys are all stored, so the call should end as a hit while the other thread
          // holds whatever locks generation needs. A lock order conflict would show as a hang.
          if (cache.lookupOrGenerate(KernelTable::kScale, key, countingGenerator) != nullptr) ++hits;
        }
      } while (!done.load());
    });
  }
  // New keys are generated (and inserted into the same buckets) meanwhile.
  std::thread generator([&] {
    // 400 consecutive sizes reach each of the 256 buckets at least once, so inserts meet readers
    // in all of them.
    for (std::int32_t n = 100000; n < 100400; ++n)
      cache.lookupOrGenerate(KernelTable::kScale, KernelKey::size(n), countingGenerator);
    // Set only after the last insert, so the readers keep looking up for as long as new keys
    // arrive.
    done = true;
  });
  generator.join();
  for (auto& reader : readers) reader.join();
  // 256 stored keys and 400 new ones make 656. The two ranges do not overlap, so a duplicate or a
  // lost insert would change the count.
  EXPECT_EQ(cache.entryCount(KernelTable::kScale), static_cast<std::size_t>(JitKernelCache::kBucketCount) + 400u);
  EXPECT_GT(hits.load(), 0);
}

TEST(JitKernelCache, RealRoutinesFromManyThreadsAgree) {
  JitBackend backend;
  JitKernelCache& cache = backend.kernelCache();
  std::vector<std::thread> threads;
  // Each thread appends to its own list, so recording needs no lock; the lists are compared only
  // after the joins.
  std::vector<std::vector<void*>> seen(6);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 1; n <= 40; ++n) {
        seen[static_cast<std::size_t>(t)].push_back(reinterpret_cast<void*>(cache.softmax(n)));
        // One table is asked with rising sizes and the other with falling ones, so generation for
        // two tables is interleaved. The order is the same in each thread, which lets whole lists
        // be compared.
        seen[static_cast<std::size_t>(t)].push_back(reinterpret_cast<void*>(cache.scaleAdd(41 - n)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < 6; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)], seen[0]);
  // Six threads asked for each size, yet there is only one entry for each of the 40.
  EXPECT_EQ(cache.entryCount(KernelTable::kSoftmax), 40u);
}

// Emits an instruction asmjit cannot encode.
void* brokenGenerator(JitKernelCache& cache, const KernelKey& key) {
  KernelAssembler assembler(cache, "broken", key);
  KernelArguments args = assembler.beginFunction(KernelSignature::kTwoPointers, {"vdst", "vsrc"}, nullptr, false);
  // ADDPS works on vector registers, but both operands here are general registers holding
  // pointers, so no encoding exists.
  assembler.cc().emit(asmjit::x86::Inst::kIdAddps, args.pointers[0], args.pointers[1]);
  return assembler.finish();
}

// Unlike a null that was inserted directly, a null returned by a generator ends the process, as
// the test below expects.
void* nullGenerator(JitKernelCache&, const KernelKey&) { return nullptr; }

TEST(JitKernelCacheDeathTest, FailedGenerationEndsTheProcessNamingTheKernel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each cache is created inside the death statement, so the failing generation happens only in
  // the child process. The expected text is a regular expression, hence the escaped brackets.
  EXPECT_DEATH(
      {
        JitKernelCache cache = makeCache();
        cache.lookupOrGenerate(KernelTable::kAdd, KernelKey::size(7), brokenGenerator);
      },
      "cannot generate kernel broken \\(n=7\\): asmjit");
  // This message is built from the table's name and the key, since a generator that returns null
  // has given no name of its own.
  EXPECT_DEATH(
      {
        JitKernelCache cache = makeCache();
        cache.lookupOrGenerate(KernelTable::kMul, KernelKey::size(5), nullGenerator);
      },
      "kernel multiply n=5 gave no routine");
  // A null generator is refused when the key is missing, because there is then nothing to call.
  EXPECT_DEATH(
      {
        JitKernelCache cache = makeCache();
        cache.lookupOrGenerate(KernelTable::kHalfProduct, KernelKey::shape(4, 4, false), nullptr);
      },
      "no generator for kernel half product");
}

}  // namespace
}  // namespace morvanta
