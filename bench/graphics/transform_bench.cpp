// Scaled and rotated drawing of 32-bit surfaces against pixman: StretchDraw of 640 x 480 onto
// 1920 x 1080 against pixman's nearest scaling, and DrawRotate of 256 x 256 (angle 37, scale 384)
// against pixman's nearest affine transform.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// Writes pseudo-random 24-bit colours with a zero top byte straight into each row through
// PixelAddress, and calls Unlock after each row is written.
void FillNoise(TDIBX& s, uint32_t seed) {
  uint32_t v = seed;
  for (int32_t y = 0; y < s.Height(); ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(s.PixelAddress(0, y));
    for (int32_t x = 0; x < s.Width(); ++x) {
      v = v * 1664525u + 1013904223u;
      row[x] = v & 0xFFFFFF;
    }
    s.Unlock();
  }
}

// Builds a heap-owned 32-bit w x h surface already filled by FillNoise.
std::unique_ptr<TDIBX> Surface(int32_t w, int32_t h, uint32_t seed) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(w, h, 32);
  FillNoise(*s, seed);
  return s;
}

// pixman images over our own pixel memory (top row and a signed pitch are what pixman wants too,
// but it needs a positive stride, so it gets its own buffers of the same pixels).
struct PixmanImage {
  // Owns the memory that pixman reads and writes. The image is created over it with a stride of w
  // * 4 bytes.
  std::vector<uint32_t> pixels;
  pixman_image_t* image = nullptr;
  PixmanImage(int32_t w, int32_t h, pixman_format_code_t format, uint32_t seed) : pixels(size_t(w) * size_t(h)) {
    uint32_t v = seed;
    for (uint32_t& p : pixels) {
      v = v * 1664525u + 1013904223u;
      // Alpha is forced to 0xFF, so a8r8g8b8 sources are opaque and OVER without a mask copies
      // them.
      p = (v & 0xFFFFFF) | 0xFF000000u;
    }
    image = pixman_image_create_bits(format, w, h, pixels.data(), w * 4);
  }
  // Runs before pixels is destroyed, because members are destroyed after the destructor body, so
  // the image is released while its memory still exists.
  ~PixmanImage() { pixman_image_unref(image); }
};

constexpr int32_t kSrcW = 640, kSrcH = 480, kDstW = 1920, kDstH = 1080;

// The stretch at k times the work (the second argument): both sizes by the square root of k.
struct TStretchSizes {
  int32_t sw, sh, dw, dh;
};
// Scales all four sizes by sqrt(k), rounded, which keeps the 3x and 2.25x stretch ratios. For
// example, k = 10 gives 2024 x 1518 onto 6072 x 3415, about ten times the 1920 x 1080 area, and k
// = 1 leaves the base sizes.
TStretchSizes StretchSizes(int64_t k) {
  const double f = std::sqrt(double(k));
  const auto of = [f](int32_t v) { return int32_t(std::lround(v * f)); };
  return {of(kSrcW), of(kSrcH), of(kDstW), of(kDstH)};
}

void BM_StretchDraw(benchmark::State& state) {
  const TStretchSizes z = StretchSizes(state.range(1));
  TDIBX src, dst;
  src.SetSize(z.sw, z.sh, 32);
  dst.SetSize(z.dw, z.dh, 32);
  FillNoise(src, 1);
  FillNoise(dst, 2);
  const int32_t mode = int32_t(state.range(0));  // 0 copy, 1 keyed copy, 2 blend 128
  // Mode 1 keys out the colour found at (3, 3); every other mode sets -1.
  src.TransparentColor = mode == 1 ? int32_t(src.GetPixel(3, 3)) : -1;
  for (auto _ : state) {
    // The fourth argument turns keying on only in mode 1, and the last passes 128 in mode 2 and
    // 255 otherwise.
    dst.StretchDraw(dst.BoundsRect(), src, src.BoundsRect(), mode == 1, false, false, mode == 2 ? 128 : 255);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * z.dw * z.dh);
}
// Registers all three modes at k = 1, plus plain copies at k = 2 and k = 10.
BENCHMARK(BM_StretchDraw)
    ->ArgsProduct({{0, 1, 2}, {1}})
    ->Args({0, 2})
    ->Args({0, 10})
    ->ArgNames({"mode", "k"})
    ->Unit(benchmark::kMicrosecond);

void BM_PixmanNearestScale(benchmark::State& state) {
  const TStretchSizes z = StretchSizes(state.range(1));
  PixmanImage src(z.sw, z.sh, PIXMAN_x8r8g8b8, 1), dst(z.dw, z.dh, PIXMAN_x8r8g8b8, 2);
  pixman_transform_t t;
  // pixman's transform maps destination to source, so the factors are source over destination: 640
  // / 1920 = 1/3 and 480 / 1080 at k = 1.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(z.sw) / z.dw),
                              pixman_double_to_fixed(double(z.sh) / z.dh));
  pixman_image_set_transform(src.image, &t);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  // Mode 2 composites OVER through a solid mask whose alpha is 0x8080, and any other mode uses
  // SRC. With x8r8g8b8 the source alpha is ignored, so the mask alone sets the blend.
  const bool blend = state.range(0) == 2;
  pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* mask = blend ? pixman_image_create_solid_fill(&half) : nullptr;
  for (auto _ : state) {
    pixman_image_composite32(blend ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, src.image, mask, dst.image, 0, 0, 0, 0, 0, 0,
                             z.dw, z.dh);
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  state.SetItemsProcessed(int64_t(state.iterations()) * z.dw * z.dh);
}
BENCHMARK(BM_PixmanNearestScale)
    ->ArgsProduct({{0, 2}, {1}})
    ->Args({0, 2})
    ->Args({0, 10})
    ->ArgNames({"mode", "k"})
    ->Unit(benchmark::kMicrosecond);

constexpr int32_t kRotSize = 256, kRotDstW = 800, kRotDstH = 600, kAngle = 37, kScale = 384;
constexpr int32_t kX = 400, kY = 300, kPivot = 128;

void BM_DrawRotate(benchmark::State& state) {
  const std::unique_ptr<TDIBX> src_surface = Surface(kRotSize, kRotSize, 3), dst_surface = Surface(kRotDstW, kRotDstH, 4);
  TDIBX& src = *src_surface;
  TDIBX& dst = *dst_surface;
  // Any nonzero argument gives level 128, and zero gives 255.
  const int32_t level = state.range(0) ? 128 : 255;
  for (auto _ : state) {
    dst.DrawRotate(kX, kY, kScale, kScale, src, src.BoundsRect(), kPivot, kPivot, kAngle, false, false, false, level);
    benchmark::ClobberMemory();
  }
  // Counts the rotated bounding box that CalcRotatedBounds gives for the same placement, as
  // BM_PixmanAffineNearest does, so both report the same pixels per iteration.
  const TRect box = CalcRotatedBounds(kX, kY, kPivot, kPivot, kAngle, src.BoundsRect(), kScale, kScale, 0, 0, false,
                                      false);
  state.SetItemsProcessed(int64_t(state.iterations()) * box.Width() * box.Height());
}
BENCHMARK(BM_DrawRotate)->Arg(0)->Arg(1)->ArgName("blend")->Unit(benchmark::kMicrosecond);

void BM_PixmanAffineNearest(benchmark::State& state) {
  PixmanImage src(kRotSize, kRotSize, PIXMAN_a8r8g8b8, 3), dst(kRotDstW, kRotDstH, PIXMAN_x8r8g8b8, 4);
  // Destination to source: the inverse rotation and scale about the pivot.
  const double a = kAngle * 2.0 * M_PI / 256.0, s = kScale / 256.0, c = std::cos(a) / s, n = std::sin(a) / s;
  // With a = 37/256 of a turn and s = 384/256 = 1.5, row 0 gives source x = 128 + c(x - 400) + n(y
  // - 300) and row 1 the matching y. So destination (400, 300) samples the pivot (128, 128).
  pixman_f_transform ft{};
  ft.m[0][0] = c;
  ft.m[0][1] = n;
  ft.m[0][2] = kPivot - (c * kX + n * kY);
  ft.m[1][0] = -n;
  ft.m[1][1] = c;
  ft.m[1][2] = kPivot - (-n * kX + c * kY);
  // The value-initialised matrix leaves the bottom row at 0, 0, so this 1 makes the transform
  // affine.
  ft.m[2][2] = 1;
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &ft);
  pixman_image_set_transform(src.image, &t);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  const TRect box = CalcRotatedBounds(kX, kY, kPivot, kPivot, kAngle, TRect{0, 0, kRotSize, kRotSize}, kScale, kScale,
                                      0, 0, false, false);
  // Clipping the box to the 800 x 600 destination bounds the composite.
  const TRect area{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, kRotDstW),
                   std::min(box.Bottom, kRotDstH)};
  const bool blend = state.range(0) != 0;
  pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* mask = blend ? pixman_image_create_solid_fill(&half) : nullptr;
  for (auto _ : state) {
    // Equal source and destination origins cancel, so the transform receives destination
    // coordinates. Points that map outside the source stay unchanged under pixman's default
    // no-repeat.
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, mask, dst.image, area.Left, area.Top, 0, 0, area.Left,
                             area.Top, area.Width(), area.Height());
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  // Counts the unclipped box, as BM_DrawRotate does.
  state.SetItemsProcessed(int64_t(state.iterations()) * box.Width() * box.Height());
}
BENCHMARK(BM_PixmanAffineNearest)->Arg(0)->Arg(1)->ArgName("blend")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova
