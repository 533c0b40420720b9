#pragma once

// Processor capabilities
// ----------------------
// Generated kernels are chosen at run time for what the processor offers,
// never at compile time. detectCpuCaps reads the host's features once into a
// CpuCaps record; JitBackend is built from such a record, so a record with
// features masked away (maskCaps) makes a back end whose kernels use only the
// remaining instructions. That is how the lower instruction-set tiers are run
// and tested on a machine that offers more.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvanta {

struct CpuCaps {
  enum Flag : int {
    kF16C = 0,   // half-precision conversion instructions
    kSSSE3 = 1,  // cleared when the process runs translated
    kAVX = 2,
    kAVX2 = 3,
    kFMA = 4,
    kSSE41 = 5,
    kAvxAndFma = 6,   // AVX and FMA both present
    kTranslated = 7,  // the process runs under binary translation
  };
  static constexpr int kFlagCount = 8;

  std::array<std::uint8_t, kFlagCount> flags{};
  // The kernel cache's second word (low and high halves). Nothing reads it.
  std::int32_t cacheWordLow = 4;
  std::int32_t cacheWordHigh = 1;

  bool has(Flag flag) const { return flags[flag] != 0; }
  void set(Flag flag, bool on) { flags[flag] = on ? 1 : 0; }

  // Flag i in byte i: the option word the kernel cache is given.
  std::uint64_t optionWord() const;
  std::uint64_t secondWord() const;
  static CpuCaps fromOptionWord(std::uint64_t options);

  bool operator==(const CpuCaps&) const = default;
};

// Clears the record (integers 4 and 1); when enable is true, fills flags 0-7
// from the host processor.
void detectCpuCaps(CpuCaps& caps, bool enable);
// The host's record, detected on first use.
const CpuCaps& hostCpuCaps();

// Whether the process runs under binary translation of another instruction
// set. Only macOS can tell; everywhere else the answer is false.
bool processRunsTranslated();

// Instruction-set tiers that generated code is written for.
enum class CpuTier {
  kSse4,  // SSSE3 and SSE4.1 only
  kAvx,   // AVX and F16C, without AVX2 and FMA
  kAvx2,  // AVX2, FMA and F16C
};
const char* cpuTierName(CpuTier tier);
std::optional<CpuTier> parseCpuTier(std::string_view name);

// `detected` limited to `tier`'s features; masking only removes features.
// nullopt when `detected` lacks a feature the tier needs.
std::optional<CpuCaps> maskCaps(const CpuCaps& detected, CpuTier tier);
// The highest tier whose features `caps` has, nullopt below the lowest.
std::optional<CpuTier> highestCpuTier(const CpuCaps& caps);
// Flag names separated by spaces, e.g. "f16c ssse3 avx avx2 fma sse4.1 avx+fma".
std::string describeCpuFlags(const CpuCaps& caps);

// For the programs that let a tier be picked by name (ENGINE_CPU_TIER):
// the record to build the back end from, the tier it represents and, when
// the request could not be honoured, why.
struct CpuTierSelection {
  CpuCaps caps;
  std::string tierLabel;
  std::string message;
};
CpuTierSelection selectCpuTier(const CpuCaps& detected, const char* requestedTier);

}  // namespace morvanta
