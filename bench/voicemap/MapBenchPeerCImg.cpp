// CImg's box blur beside our StackBlur (the only unit of map_bench that sees
// CImg): a 215 x 140 four-channel image, a box of 2r + 1, three passes.

#include <CImg.h>
#include <benchmark/benchmark.h>

#include <random>

namespace {

void BM_StackBlur_PeerCImg(benchmark::State& state) {
  cimg_library::CImg<unsigned char> image(215, 140, 1, 4);
  std::mt19937 random(7);
  cimg_for(image, p, unsigned char)* p = static_cast<unsigned char>(random());
  const float box = 2.0f * static_cast<float>(state.range(0)) + 1.0f;
  for (auto _ : state) {
    image.blur_box(box, box, 0.0f, 1, 3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StackBlur_PeerCImg)->Arg(37)->Unit(benchmark::kMicrosecond);

}  // namespace
