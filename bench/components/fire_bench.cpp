// One heat step of a fire of 320 x 240 cells, and of twice and ten times that area: the
// component's step (the rise through the cooling table, the noise and the floor) beside a plain
// sum-of-four-neighbours loop over a copy of the same field, the least any such step can cost.
// Both should grow with the area and no faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "components/effects/kova_fire.h"
#include "components/host/scene_host.h"
#include "components/scene/kova_base_list.h"

namespace kova {
namespace {

// The field's size at 1x, 2x and 10x the area of 320 x 240.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({320, 240})->Args({640, 240})->Args({1600, 480});
}

struct FireScene {
  FireScene(int32_t w, int32_t h) : host(kDisplay8888), root(&host) {
    host.SetScreenSize(640, 480);
    root.SetWidth(640);
    root.SetHeight(480);
    fire = new TKovaFire(&root);
    fire->SetParent(root.ActiveBase());
    fire->SetPower(200);
    fire->SetOrigWidth(w);
    fire->SetOrigHeight(h);
    fire->Update();  // the field is made
    // Into a burning state.
    for (int i = 0; i < 60; ++i) fire->Step();
  }
  THeadlessSceneHost host;
  TKovaBaseList root;
  TKovaFire* fire;
};

void BM_FireStep(benchmark::State& state) {
  const auto w = int32_t(state.range(0)), h = int32_t(state.range(1));
  FireScene scene(w, h);
  for (auto _ : state) {
    scene.fire->Step();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_FireStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_FirePlainNeighbourSum(benchmark::State& state) {
  const auto w = int32_t(state.range(0)), h = int32_t(state.range(1));
  FireScene scene(w, h);
  TDIBX& f = scene.fire->Field();
  std::vector<uint8_t> field(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) std::copy_n(f.PixelAddress(0, y), w, field.data() + size_t(y) * w);
  for (auto _ : state) {
    for (int32_t y = 0; y <= h - 3; ++y) {
      uint8_t* row = field.data() + size_t(y) * w;
      const uint8_t* below = row + w;
      const uint8_t* below2 = below + w;
      for (int32_t x = 1; x <= w - 2; ++x) {
        const int32_t sum = below[x - 1] + below[x + 1] + row[x] + below2[x];
        row[x] = uint8_t(std::max(sum / 4 - 1, 16));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_FirePlainNeighbourSum)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova
