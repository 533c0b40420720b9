/*
 * Hashes and describes kernel keys. Only the fields that the key's kind uses take part, mixed one
 * 32-bit word at a time.
 */
#include "engine/tensor/jit/KernelKey.h"

namespace morvanta {
namespace {

constexpr std::uint32_t kOffsetBasis = 0x811c9dc5u;
constexpr std::uint32_t kPrime = 16777619u;

std::uint32_t mixWord(std::uint32_t h, std::uint32_t word) {
  std::uint32_t x = h ^ word;
  // A zero here would make the product zero and lose everything mixed so far. It arises when word
  // equals h; word + 1 then differs from h, so the second xor cannot be zero.
  if (x == 0) x = h ^ (word + 1u);
  return x * kPrime;
}

}  // namespace

std::uint32_t KernelKey::hash() const {
  std::uint32_t h = kOffsetBasis;
  switch (kind) {
    case Kind::kSize:
      h = mixWord(h, static_cast<std::uint32_t>(a));
      break;
    case Kind::kSizeFlag:
      h = mixWord(h, flag);
      h = mixWord(h, static_cast<std::uint32_t>(a));
      break;
    case Kind::kShape:
      // The order matters: mixing columns and rows in turn lets 4 x 8 and 8 x 4 hash differently.
      h = mixWord(h, flag);
      h = mixWord(h, static_cast<std::uint32_t>(b));
      h = mixWord(h, static_cast<std::uint32_t>(a));
      break;
  }
  return h;
}

std::string KernelKey::describe() const {
  switch (kind) {
    case Kind::kSize:
      return "n=" + std::to_string(a);
    case Kind::kSizeFlag:
      return "n=" + std::to_string(a) + " flag=" + std::to_string(flag);
    case Kind::kShape:
      return "rows=" + std::to_string(a) + " columns=" + std::to_string(b) + " flag=" + std::to_string(flag);
  }
  return "?";
}

}  // namespace morvanta
