#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace morvanta {

// Binds the mode argument of a three-argument callable (a pointer-sized
// value, a count, a mode), so that it can be handed out as a two-argument
// one. The engine host's set-up makes one of each kind and gives them the
// callables; what those compute is theirs. Calling an adapter whose wrapped
// callable is empty raises std::bad_function_call.
template <typename Result, std::int32_t Mode>
class ModeBindingAdapter {
 public:
  using Wrapped = std::function<Result(std::intptr_t value, std::int32_t count, std::int32_t mode)>;

  ModeBindingAdapter() = default;
  explicit ModeBindingAdapter(Wrapped wrapped) : wrapped_(std::move(wrapped)) {}

  Result operator()(std::intptr_t value, std::int32_t count) const { return wrapped_(value, count, Mode); }

  static constexpr std::int32_t mode() { return Mode; }

 private:
  Wrapped wrapped_;
};

// The three kinds, by the mode they pass.
template <typename Result = void>
using FirstModeAdapter = ModeBindingAdapter<Result, 2>;
template <typename Result = void>
using SecondModeAdapter = ModeBindingAdapter<Result, 0>;
template <typename Result = void>
using ThirdModeAdapter = ModeBindingAdapter<Result, 1>;

}  // namespace morvanta
