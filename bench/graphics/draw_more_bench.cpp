// Drawing paths without vector rows of their own, at 1280 x 720: 16-bit (5-6-5) blends and fills,
// masked stretching and rotation, scaled pattern fills, code tables and reduced glyphs; 32 bits
// unless named. Each runs at the active instruction set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// Every full-screen case uses kW x kH surfaces, so one iteration covers 1280 * 720 = 921,600
// pixels.
constexpr int32_t kW = 1280, kH = 720;

// Sizes s to w x h at the given depth and then sets each pixel. 8-bit surfaces get the diagonal
// ramp (x + y) % 254 + 1, which stays in 1..254 and ignores seed.
void Noise(TDIBX& s, int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  s.SetSize(w, h, bits);
  uint32_t v = seed;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Linear congruential step, run once per pixel whatever the depth.
      v = v * 1664525u + 1013904223u;
      // Keeps bits 8 and up of the step, masked to 16 bits for 5-6-5 surfaces and to 24 bits
      // otherwise, so 32-bit pixels always have a zero top byte.
      s.SetPixel(x, y, bits == 8 ? (x + y) % 254 + 1 : (v >> 8) & (bits == 16 ? 0xFFFF : 0xFFFFFF));
    }
}

// Reports items as state.iterations() times the pixels one iteration draws, so each benchmark's
// rate reads as pixels per second.
void Pixels(benchmark::State& state, int64_t per_iteration) {
  state.SetItemsProcessed(int64_t(state.iterations()) * per_iteration);
}

void BM_DrawAlpha16(benchmark::State& state) {
  TDIBX src, dst;
  Noise(src, kW, kH, 16, 1);
  Noise(dst, kW, kH, 16, 2);
  for (auto _ : state) {
    dst.DrawAlpha(0, 0, src, src.BoundsRect(), false, false, false, 128);
    benchmark::ClobberMemory();
  }
  Pixels(state, kW * kH);
}
BENCHMARK(BM_DrawAlpha16)->Unit(benchmark::kMicrosecond);

void BM_DrawMask16(benchmark::State& state) {
  TDIBX src, dst, mask;
  Noise(src, kW, kH, 16, 1);
  Noise(dst, kW, kH, 16, 2);
  // The mask comes from Noise's 8-bit ramp, so its values lie in 1..254.
  Noise(mask, kW, kH, 8, 3);
  for (auto _ : state) {
    dst.DrawMask(0, 0, src, src.BoundsRect(), true, false, mask);
    benchmark::ClobberMemory();
  }
  Pixels(state, kW * kH);
}
BENCHMARK(BM_DrawMask16)->Unit(benchmark::kMicrosecond);

void BM_FillRectAlpha16(benchmark::State& state) {
  TDIBX dst;
  Noise(dst, kW, kH, 16, 2);
  for (auto _ : state) {
    dst.FillRectAlpha(dst.BoundsRect(), 0x1234, 100);
    benchmark::ClobberMemory();
  }
  Pixels(state, kW * kH);
}
BENCHMARK(BM_FillRectAlpha16)->Unit(benchmark::kMicrosecond);

void BM_StretchDrawMask(benchmark::State& state) {
  TDIBX src, dst, mask;
  // A 640 x 360 source and mask are stretched over the whole 1280 x 720 destination, exactly twice
  // each way, and the rate counts destination pixels.
  Noise(src, 640, 360, 32, 1);
  Noise(mask, 640, 360, 8, 3);
  Noise(dst, kW, kH, 32, 2);
  const int32_t alpha = int32_t(state.range(0));
  for (auto _ : state) {
    dst.StretchDrawMask(dst.BoundsRect(), src, src.BoundsRect(), false, false, mask, alpha);
    benchmark::ClobberMemory();
  }
  Pixels(state, kW * kH);
}
BENCHMARK(BM_StretchDrawMask)->Arg(255)->Arg(128)->ArgName("alpha")->Unit(benchmark::kMicrosecond);

void BM_DrawRotateMask(benchmark::State& state) {
  TDIBX src, dst, mask;
  Noise(src, 256, 256, 32, 1);
  Noise(mask, 256, 256, 8, 3);
  Noise(dst, 800, 600, 32, 2);
  for (auto _ : state) {
    dst.DrawRotateMask(400, 300, 384, 384, src, src.BoundsRect(), 128, 128, 37, false, false, mask, 200);
    benchmark::ClobberMemory();
  }
  // The count is a fixed 384 x 384, matching the two 384 arguments to DrawRotateMask, whatever
  // area the rotated copy actually covers.
  Pixels(state, 384 * 384);
}
BENCHMARK(BM_DrawRotateMask)->Unit(benchmark::kMicrosecond);

void BM_DrawPatternTable(benchmark::State& state) {
  TDIBX pattern, dst;
  Noise(pattern, 64, 64, 32, 1);
  Noise(dst, kW, kH, 32, 2);
  const int32_t level = int32_t(state.range(0));
  for (auto _ : state) {
    dst.DrawPatternTable(dst.BoundsRect(), 384, 384, pattern, 5, 7, false, false, false, level);
    benchmark::ClobberMemory();
  }
  Pixels(state, kW * kH);
}
BENCHMARK(BM_DrawPatternTable)->Arg(255)->Arg(128)->ArgName("level")->Unit(benchmark::kMicrosecond);

// A screen of 8-bit codes added through a table (the glyph-plane form).
void BM_DrawTableAdd(benchmark::State& state) {
  TDIBX codes, dst;
  Noise(codes, kW, kH, 8, 1);
  Noise(dst, kW, kH, 32, 2);
  std::vector<uint32_t> table(256);
  // Each entry repeats its index in the low three bytes, e.g. table[0x40] = 0x404040. The codes
  // that Noise writes lie in 1..254.
  for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010101;
  for (auto _ : state) {
    dst.DrawTableAdd(0, 0, codes, codes.BoundsRect(), 16, false, false, 200, table);
    benchmark::ClobberMemory();
  }
  Pixels(state, kW * kH);
}
BENCHMARK(BM_DrawTableAdd)->Unit(benchmark::kMicrosecond);

// 4 x 4 supersampled 1-bit glyphs of 24 x 24 pixels, a page of them.
void BM_DrawMonoReduced(benchmark::State& state) {
  TDIBX mono, dst;
  // The factor 4 passed below reduces 96 x 96 one-bit pixels to a 24 x 24 glyph. The stripes from
  // x / 3 + y / 5 give it edges in both directions.
  mono.SetSize(96, 96, 1);
  for (int32_t y = 0; y < 96; ++y)
    for (int32_t x = 0; x < 96; ++x) mono.SetPixel(x, y, ((x / 3 + y / 5) & 1) != 0);
  Noise(dst, kW, kH, 32, 2);
  for (auto _ : state) {
    // Places 200 glyphs on a 30-pixel grid of 40 columns and 5 rows. The last one lands at (1170,
    // 120), so every 24 x 24 glyph fits inside 1280 x 720.
    for (int32_t i = 0; i < 200; ++i)
      dst.DrawMonoReduced((i % 40) * 30, (i / 40) * 30, mono, mono.BoundsRect(), 0xFFFFFF, false, false, 255, 4);
    benchmark::ClobberMemory();
  }
  // The rate counts reduced output pixels, 200 * 24 * 24 = 115,200, not the 16 source pixels
  // behind each one.
  Pixels(state, 200 * 24 * 24);
}
BENCHMARK(BM_DrawMonoReduced)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova
