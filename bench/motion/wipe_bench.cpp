// One step of a screen transition over a 1280 x 720 screen (32 bits, and 16 where it is cheap to
// add), against a copy of one frame of that size and, for the mask kinds' composition, against a
// bound of four frame streams (three read, one written).
//
// Every kind is made through CreateWipe. A kind whose family is not built yet (its maker answers
// nothing) reports an error for its benchmark and the others still run. The position moves on
// each iteration, so the mask kinds rebuild their mask and compose again every step (their length
// is their number of steps) and the others draw a new picture each time.
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"
#include "motion/transitions/wipe_factory.h"

namespace kova {
namespace {

constexpr int32_t kW = 1280, kH = 720;

// The screen at k times the pixels of 1280 x 720 (the second argument), of the same shape.
struct TScreenSize {
  int32_t w, h;
};
TScreenSize ScreenOf(int64_t k) {
  const double f = std::sqrt(double(k));
  return {int32_t(std::lround(kW * f)), int32_t(std::lround(kH * f))};
}
// The arguments of every frame-sized benchmark: 32 bits at 1, 2 and 10 times the work, 16 bits at 1.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bits", "k"});
  for (int64_t k : {1, 2, 10}) b->Args({32, k});
  b->Args({16, 1});
  b->Unit(benchmark::kMicrosecond);
}

void BM_FrameMemcpy(benchmark::State& state) {
  const TScreenSize sz = ScreenOf(state.range(1));
  const size_t bytes = size_t(sz.w) * size_t(sz.h) * size_t(state.range(0) / 8);
  std::vector<uint8_t> from(bytes, 0x30), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_FrameMemcpy)->Apply(Sizes);

// The memory bound of the mask composition: per pixel three 32-bit frames read (old, new and a
// selector of the same size) and one written, by a plain loop the compiler vectorises.
void BM_FourStreamBound(benchmark::State& state) {
  const TScreenSize sz = ScreenOf(state.range(1));
  const size_t n = size_t(sz.w) * size_t(sz.h);
  std::vector<uint32_t> old_frame(n, 0x102030), new_frame(n, 0x405060), select(n), out(n);
  for (size_t i = 0; i < n; ++i) select[i] = (i / 7) % 2 ? 0xFFFFFFFFu : 0u;
  for (auto _ : state) {
    const uint32_t* o = old_frame.data();
    const uint32_t* nw = new_frame.data();
    const uint32_t* m = select.data();
    uint32_t* d = out.data();
    for (size_t i = 0; i < n; ++i) d[i] = (nw[i] & m[i]) | (o[i] & ~m[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(n * 4));
}
BENCHMARK(BM_FourStreamBound)->Args({32, 1})->Args({32, 2})->Args({32, 10})->ArgNames({"bits", "k"})->Unit(benchmark::kMicrosecond);

// The fade's memory bound: per pixel two frames read (old and new) and one written, by a plain
// loop the compiler vectorises (the mean of the two; at 16 bits of each 5-6-5 channel).
template <class P>
void ThreeStreams(benchmark::State& state, P low_bits) {
  const TScreenSize sz = ScreenOf(state.range(1));
  const size_t n = size_t(sz.w) * size_t(sz.h);
  std::vector<P> old_frame(n, P(0x102030)), new_frame(n, P(0x405060)), out(n);
  for (auto _ : state) {
    const P* o = old_frame.data();
    const P* nw = new_frame.data();
    P* d = out.data();
    for (size_t i = 0; i < n; ++i) d[i] = P(((o[i] >> 1) & low_bits) + ((nw[i] >> 1) & low_bits));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(n * sizeof(P)));
}
void BM_ThreeStreamBound(benchmark::State& state) {
  if (state.range(0) == 16) {
    ThreeStreams<uint16_t>(state, 0x7BEF);
  } else {
    ThreeStreams<uint32_t>(state, 0x7F7F7F);
  }
}
BENCHMARK(BM_ThreeStreamBound)->Apply(Sizes);

// The two layers: horizontal bands of colours (the old picture) and vertical ones (the new), so
// no pixel of one equals the other's.
void PaintLayers(TDIBX& from, TDIBX& to) {
  const int32_t w = from.Width(), h = from.Height();
  for (int32_t y = 0; y < h; y += 8) {
    from.FillRect(TRect{0, y, w, y + 8}, uint32_t(from.ColorToPixel(0x102040 + (y & 0xF8))));
  }
  for (int32_t x = 0; x < w; x += 8) {
    to.FillRect(TRect{x, 0, x + 8, h}, uint32_t(to.ColorToPixel(0xE0C000 + ((x >> 3) & 0x7F))));
  }
}

struct TWipeCase {
  int32_t kind = WP_NONE;
  int32_t length = 1000;
  std::optional<int32_t> p0, p1;
  // Positions from one step to the next.
  int32_t stride = 1;
  // The layers said changed before every step, as where something moves on them.
  bool layers_changed = false;
};

TWipeCase Plain(int32_t kind) {
  TWipeCase c;
  c.kind = kind;
  return c;
}

TWipeCase Strided(int32_t kind, int32_t stride) {
  TWipeCase c = Plain(kind);
  c.stride = stride;
  return c;
}

TWipeCase Redrawn(int32_t kind) {
  TWipeCase c = Plain(kind);
  c.layers_changed = true;
  return c;
}

void RunWipeStep(benchmark::State& state, TWipeCase c) {
  const int32_t bits = int32_t(state.range(0));
  const TScreenSize sz = ScreenOf(state.range(1));
  TDIBX dest, from, to;
  dest.SetSize(sz.w, sz.h, bits);
  from.SetSize(sz.w, sz.h, bits);
  to.SetSize(sz.w, sz.h, bits);
  PaintLayers(from, to);
  dest.Assign(from);
  const auto wipe = CreateWipe(c.kind, TWipeEnv{}, dest, from, to);
  if (!wipe) {
    state.SkipWithError("this kind of transition is not built yet");
    return;
  }
  const auto configure = [&] {
    if (c.p0) wipe->SetParam(0, *c.p0);
    if (c.p1) wipe->SetParam(1, *c.p1);
  };
  wipe->SetLength(c.length);
  configure();
  wipe->Prepare();
  int32_t pos = 0;
  for (auto _ : state) {
    // 1 .. length - 1 by the stride, and round again.
    pos = pos + c.stride < c.length ? pos + c.stride : 1;
    if (pos == 1 && c.kind == WP_CRACK) {
      // The chips fall off for good: a new round starts with new ones.
      state.PauseTiming();
      wipe->SetParam(0, wipe->GetParam(0));
      configure();
      state.ResumeTiming();
    }
    wipe->SetPosition(pos);
    if (c.layers_changed) wipe->LayersChanged();
    benchmark::DoNotOptimize(wipe->Step());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(sz.w) * sz.h * (bits / 8));
}

BENCHMARK_CAPTURE(RunWipeStep, fade, Plain(WP_FADE))->Apply(Sizes);
// Blinds of 20 columns: hard edges (p1 = 1, 39 steps) and soft ones over 64 steps (102 steps).
BENCHMARK_CAPTURE(RunWipeStep, blind_hard, TWipeCase{WP_BLINDH, 39, 20, 1})->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, blind_soft, TWipeCase{WP_BLINDH, 102, 20, 64})->Apply(Sizes);
// Soft bands of 20 rows: each mask row one weight.
BENCHMARK_CAPTURE(RunWipeStep, blind_v_soft, TWipeCase{WP_BLINDV, 102, 20, 64})->Apply(Sizes);
// A hard curtain of 30-column segments: large areas of one picture beside the sweep (a step a
// frame over 1000 frames).
BENCHMARK_CAPTURE(RunWipeStep, curtain, TWipeCase{WP_CURTAINH, 1000, 30, 1})->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, scroll, Plain(WP_SCROLLH))->Apply(Sizes);
// Zooming into the screen's centre.
BENCHMARK_CAPTURE(RunWipeStep, zoomin, TWipeCase{WP_ZOOMIN, 1000, 640, 360})->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, mosaic, Plain(WP_MOSAIC))->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, spot, Plain(WP_SPOT))->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, ripple, Plain(WP_RIPPLE))->Apply(Sizes);
// A one-second ripple at 60 frames a second, and one whose layers change every step (each step
// draws the whole picture).
BENCHMARK_CAPTURE(RunWipeStep, ripple_frames, Strided(WP_RIPPLE, 16))->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, ripple_redrawn, Redrawn(WP_RIPPLE))->Apply(Sizes);
BENCHMARK_CAPTURE(RunWipeStep, crack, Plain(WP_CRACK))->Apply(Sizes);

}  // namespace
}  // namespace kova
