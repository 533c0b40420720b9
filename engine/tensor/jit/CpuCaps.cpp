#include "engine/tensor/jit/CpuCaps.h"

#include "engine/tensor/jit/AsmjitWrapper.h"

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

namespace morvanta {

std::uint64_t CpuCaps::optionWord() const {
  std::uint64_t word = 0;
  for (int i = 0; i < kFlagCount; ++i) word |= static_cast<std::uint64_t>(flags[i]) << (8 * i);
  return word;
}

std::uint64_t CpuCaps::secondWord() const {
  return static_cast<std::uint32_t>(cacheWordLow) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cacheWordHigh)) << 32);
}

CpuCaps CpuCaps::fromOptionWord(std::uint64_t options) {
  CpuCaps caps;
  for (int i = 0; i < kFlagCount; ++i) caps.flags[i] = static_cast<std::uint8_t>(options >> (8 * i));
  return caps;
}

bool processRunsTranslated() {
#if defined(__APPLE__)
  int translated = 0;
  size_t length = sizeof(translated);
  if (sysctlbyname("sysctl.proc_translated", &translated, &length, nullptr, 0) != 0) return false;
  return translated != 0;
#else
  return false;
#endif
}

void detectCpuCaps(CpuCaps& caps, bool enable) {
  caps = CpuCaps{};
  if (!enable) return;
  const bool translated = processRunsTranslated();
  const HostCpuFeatures host = readHostCpuFeatures();
  caps.set(CpuCaps::kTranslated, translated);
  caps.set(CpuCaps::kF16C, host.f16c);
  caps.set(CpuCaps::kSSSE3, host.ssse3 && !translated);
  caps.set(CpuCaps::kAVX, host.avx);
  caps.set(CpuCaps::kAVX2, host.avx2);
  caps.set(CpuCaps::kFMA, host.fma);
  caps.set(CpuCaps::kSSE41, host.sse41);
  caps.set(CpuCaps::kAvxAndFma, host.avx && host.fma);
}

const CpuCaps& hostCpuCaps() {
  static const CpuCaps caps = [] {
    CpuCaps detected;
    detectCpuCaps(detected, true);
    return detected;
  }();
  return caps;
}

const char* cpuTierName(CpuTier tier) {
  switch (tier) {
    case CpuTier::kSse4:
      return "sse4";
    case CpuTier::kAvx:
      return "avx";
    case CpuTier::kAvx2:
      return "avx2";
  }
  return "?";
}

std::optional<CpuTier> parseCpuTier(std::string_view name) {
  for (CpuTier tier : {CpuTier::kSse4, CpuTier::kAvx, CpuTier::kAvx2})
    if (name == cpuTierName(tier)) return tier;
  return std::nullopt;
}

std::optional<CpuCaps> maskCaps(const CpuCaps& detected, CpuTier tier) {
  using F = CpuCaps;
  const bool base = detected.has(F::kSSSE3) && detected.has(F::kSSE41);
  CpuCaps masked = detected;
  switch (tier) {
    case CpuTier::kSse4:
      if (!base) return std::nullopt;
      for (F::Flag flag : {F::kF16C, F::kAVX, F::kAVX2, F::kFMA, F::kAvxAndFma}) masked.set(flag, false);
      break;
    case CpuTier::kAvx:
      if (!base || !detected.has(F::kAVX) || !detected.has(F::kF16C)) return std::nullopt;
      for (F::Flag flag : {F::kAVX2, F::kFMA, F::kAvxAndFma}) masked.set(flag, false);
      break;
    case CpuTier::kAvx2:
      if (!base || !detected.has(F::kAVX) || !detected.has(F::kAVX2) || !detected.has(F::kFMA) ||
          !detected.has(F::kF16C))
        return std::nullopt;
      break;
  }
  return masked;
}

std::optional<CpuTier> highestCpuTier(const CpuCaps& caps) {
  for (CpuTier tier : {CpuTier::kAvx2, CpuTier::kAvx, CpuTier::kSse4})
    if (maskCaps(caps, tier)) return tier;
  return std::nullopt;
}

std::string describeCpuFlags(const CpuCaps& caps) {
  static constexpr const char* kNames[CpuCaps::kFlagCount] = {"f16c", "ssse3",  "avx",     "avx2",
                                                              "fma",  "sse4.1", "avx+fma", "translated"};
  std::string text;
  for (int i = 0; i < CpuCaps::kFlagCount; ++i) {
    if (caps.flags[i] == 0) continue;
    if (!text.empty()) text += ' ';
    text += kNames[i];
  }
  return text.empty() ? "none" : text;
}

CpuTierSelection selectCpuTier(const CpuCaps& detected, const char* requestedTier) {
  CpuTierSelection selection{detected, "", ""};
  const auto hostTier = highestCpuTier(detected);
  selection.tierLabel = hostTier ? cpuTierName(*hostTier) : "base";
  if (requestedTier == nullptr || *requestedTier == '\0') return selection;
  const auto tier = parseCpuTier(requestedTier);
  if (!tier) {
    selection.message = std::string("unknown tier \"") + requestedTier + "\" (sse4, avx or avx2); using the host's";
    return selection;
  }
  const auto masked = maskCaps(detected, *tier);
  if (!masked) {
    selection.message = std::string("this processor lacks tier ") + cpuTierName(*tier) + "; using the host's";
    return selection;
  }
  selection.caps = *masked;
  selection.tierLabel = cpuTierName(*tier);
  return selection;
}

}  // namespace morvanta
