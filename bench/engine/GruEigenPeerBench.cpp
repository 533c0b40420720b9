// The GRU cell of BM_GruStep with Eigen matrix-vector products and Eigen's
// vectorised exponentials, as its peer. Compiled with -O3 -mavx2 -mfma,
// linked last and registered only on processors with those features.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <vector>

namespace morvanta::bench {
namespace {

float weightAt(int r, int c, int salt) {
  return static_cast<float>(((r * 131 + c * 71 + salt * 17) % 97) - 48) / 800.0f;
}

Eigen::ArrayXf sigmoid(const Eigen::ArrayXf& x) { return (1.0f + (-x).exp()).inverse(); }

void BM_GruStep_PeerEigen(benchmark::State& state) {
  const auto h = static_cast<Eigen::Index>(state.range(0));
  Eigen::setNbThreads(1);
  // Rows 0 .. h-1 reset, h .. 2h-1 update, 2h .. 3h-1 candidate.
  Eigen::MatrixXf input(3 * h, h), hidden(3 * h, h);
  Eigen::VectorXf inputBias(3 * h), hiddenBias(3 * h);
  for (int g = 0; g < 3; ++g)
    for (Eigen::Index r = 0; r < h; ++r) {
      for (Eigen::Index c = 0; c < h; ++c) {
        input(g * h + r, c) = weightAt(static_cast<int>(r), static_cast<int>(c), g);
        hidden(g * h + r, c) = weightAt(static_cast<int>(r), static_cast<int>(c), g + 3);
      }
      inputBias(g * h + r) = weightAt(static_cast<int>(r), 0, g + 7);
      hiddenBias(g * h + r) = weightAt(static_cast<int>(r), 0, g + 10);
    }
  Eigen::VectorXf x(h), state_(h), gi(3 * h), gh(3 * h);
  for (Eigen::Index i = 0; i < h; ++i) x(i) = std::sin(0.1f * static_cast<float>(i));
  state_.setZero();
  for (auto _ : state) {
    gi.noalias() = input * x;
    gi += inputBias;
    gh.noalias() = hidden * state_;
    gh += hiddenBias;
    const Eigen::ArrayXf r = sigmoid(gi.head(h).array() + gh.head(h).array());
    const Eigen::ArrayXf z = sigmoid(gi.segment(h, h).array() + gh.segment(h, h).array());
    const Eigen::ArrayXf n = (gi.tail(h).array() + r * gh.tail(h).array()).tanh();
    state_ = ((1.0f - z) * n + z * state_.array()).matrix();
    benchmark::DoNotOptimize(state_.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

void registerEigenGruPeer(const std::vector<int>& sizes) {
  auto* b = benchmark::RegisterBenchmark("BM_GruStep_PeerEigen", BM_GruStep_PeerEigen);
  for (int h : sizes) b->Arg(h);
}

}  // namespace morvanta::bench
