/*
 * Procedural mask rules for the wipe-mask base. Each UpdateMask turns Position into a step value
 * through Scaled (the clock hand into an angle), returns false when it equals the last rebuild's,
 * and otherwise rewrites its mask rows and HardMask. Blinds, curtains and grids give each column,
 * row or cell a delay and let Level raise it over p1 steps. The dither turns 64 x 64 cells in a
 * seeded order; the clock hand fills the quadrants it has passed and a triangle for the current
 * one. MakeMaskWipe builds one kind by its number.
 */
#include "motion/transitions/wipe_masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/vocabulary.h"
#include "core/xr_random.h"
#include "motion/transitions/wipe_kinds.h"

namespace kova {

namespace {

constexpr double kPi = std::numbers::pi;

// Sets columns x0 .. x1 - 1 of rows y0 .. y1 - 1 of the mask to `value`, cut to the mask.
void FillMaskRect(TDIBX& mask, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t value) {
  // Coordinates may lie outside the mask (cells past the right or bottom edge, the dither block on
  // a narrow mask), so all four are cut first; an empty row range just skips the loop.
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, mask.Width());
  y1 = std::min<int64_t>(y1, mask.Height());
  if (x0 >= x1) return;
  for (int64_t y = y0; y < y1; ++y) std::memset(mask.Surface().RowAddress(int32_t(y)) + x0, value, size_t(x1 - x0));
}

}  // namespace

// ---- Blinds ----

bool TWipeBlindH::UpdateMask() {
  const int64_t p0 = P0(), p1 = P1();
  // The step count runs to the last column's delay (p0 - 1) x 2 plus the p1 steps it needs to
  // reach 255: p0 = 8, p1 = 1 gives 15.
  const int64_t s = Scaled((p0 - 1) * 2 + p1);
  if (s == LastStep) return false;
  LastStep = s;
  // With p1 = 1, Level gives 0 at s = d and at least 255 after, so only 0 and 255 occur.
  HardMask = p1 < 2;
  uint8_t* row = MaskRow(0);
  const int32_t w = Mask.Width();
  // One stripe, then the row repeats it (each copy twice as long as the one before).
  const int32_t stripe = int32_t(std::min<int64_t>(p0, w));
  for (int32_t x = 0; x < stripe; ++x) row[x] = Level(s, (Reverse ? p0 - 1 - x : x) * 2, p1);
  // Each pass copies the already periodic prefix after itself: w = 20, stripe = 8 copies 8 bytes
  // to 8 .. 15, then 4 to 16 .. 19. P0 is at least 2, so stripe is at least 1 on a non-empty row
  // and x grows.
  for (int32_t x = stripe; x < w; x *= 2) std::memcpy(row + x, row, size_t(std::min(x, w - x)));
  return true;
}

int32_t TWipeBlindV::MaskHeight() { return int32_t(std::min<int64_t>(P0(), Dest.Height())); }

bool TWipeBlindV::UpdateMask() {
  const int64_t p0 = P0(), p1 = P1();
  const int64_t s = Scaled((p0 - 1) * 2 + p1);
  if (s == LastStep) return false;
  LastStep = s;
  HardMask = p1 < 2;
  const int32_t w = Mask.Width(), h = Mask.Height();
  for (int32_t y = 0; y < h; ++y) {
    // Row y waits 2y steps, or 2 (p0 - 1 - y) when reversed, so the band opens from its bottom.
    const uint8_t v = Level(s, (Reverse ? p0 - 1 - y : y) * 2, p1);
    if (v != 0 && v != 255) HardMask = false;
    std::memset(MaskRow(y), v, size_t(w));
  }
  return true;
}

// ---- Curtains ----

void TWipeOrderHMask::SetParam(int32_t index, int32_t value) {
  // Period and Softness allow 1, unlike P0 and P1; other indices are ignored, not passed to the
  // base.
  if (index == 0 || index == 1) Params[size_t(index)] = std::max(value, 1);
}

bool TWipeOrderHMask::UpdateOrder(int32_t count, uint8_t* levels) {
  const int64_t p0 = Period(), p1 = Softness();
  const int64_t n = (count + p0 - 1) / p0;
  // The largest delay index is (n - 1) + (p0 - 1), last segment and last column, times 16, plus p1
  // steps to reach 255.
  const int64_t total = ((n - 1) + (p0 - 1)) * 16 + p1;
  const int64_t s = Scaled(total);
  if (s == LastStep) return false;
  LastStep = s;
  HardMask = p1 <= 1;
  for (int32_t t = 0; t < count; ++t) {
    const int64_t i = Reverse ? count - 1 - t : t;
    // Delay index is segment plus column within it: p0 = 4, i = 6 is segment 1, column 2, delay
    // 48.
    levels[t] = Level(s, (i / p0 + i % p0) * 16, p1);
  }
  return true;
}

bool TWipeCurtainH::UpdateMask() { return UpdateOrder(Mask.Width(), MaskRow(0)); }

bool TWipeCurtainV::UpdateMask() {
  const int32_t w = Mask.Width(), h = Mask.Height();
  levels_.resize(size_t(h));
  // An unchanged step leaves the previous rows; otherwise each row is set wholly to its level.
  if (!UpdateOrder(h, levels_.data())) return false;
  for (int32_t y = 0; y < h; ++y) std::memset(MaskRow(y), levels_[size_t(y)], size_t(w));
  return true;
}

// ---- Grids ----

int64_t TWipeGrid::OrderCount(int64_t cx, int64_t cy) const {
  return int64_t(std::nearbyint(std::hypot(double(cy - 1), double(cx - 1))));
}

int64_t TWipeGrid::DelayIndex(int64_t j, int64_t k, int64_t cx, int64_t cy) const {
  return Reverse ? int64_t(std::nearbyint(std::hypot(double(cy - 1 - k), double(cx - 1 - j))))
                 : int64_t(std::nearbyint(std::hypot(double(k), double(j))));
}

bool TWipeGrid::UpdateMask() {
  const int64_t p0 = P0(), p1 = P1();
  const int64_t w = Mask.Width(), h = Mask.Height();
  const int64_t cx = (w + p0 - 1) / p0, cy = (h + p0 - 1) / p0;
  const int64_t n = OrderCount(cx, cy);
  // The step count runs to (n - 1) x 4 plus p1, n from OrderCount.
  const int64_t s = Scaled((n - 1) * 4 + p1);
  if (s == LastStep) return false;
  LastStep = s;
  HardMask = p1 < 2;
  // Cleared first: the squares cover only part of each cell.
  FillMaskRect(Mask, 0, 0, w, h, 0);
  for (int64_t k = 0; k * p0 < h; ++k) {
    for (int64_t j = 0; j * p0 < w; ++j) {
      const int64_t d = DelayIndex(j, k, cx, cy) * 4;
      if (d > s) continue;
      const uint8_t lvl = Level(s, d, p1);
      // The square's side grows with the same fraction as the level: p0 = 10, p1 = 8, s - d = 4
      // gives level 127 and side 5.
      const int64_t size = std::min(p0, (s - d) * p0 / p1);
      if (lvl == 0 || size <= 0) continue;
      // Centring offset, (10 - 5) / 2 = 2 there, so the square covers cell columns 2 .. 6.
      const int64_t off = (p0 - size) / 2;
      const int64_t x = j * p0 + off, y = k * p0 + off;
      FillMaskRect(Mask, x, y, x + size, y + size, lvl);
    }
  }
  return true;
}

int32_t TWipeGridH::MaskHeight() { return int32_t(std::min<int64_t>(P0(), Dest.Height())); }

int64_t TWipeGridH::OrderCount(int64_t cx, int64_t) const { return cx; }

int64_t TWipeGridH::DelayIndex(int64_t j, int64_t, int64_t cx, int64_t) const { return Reverse ? cx - 1 - j : j; }

int64_t TWipeGridV::OrderCount(int64_t, int64_t cy) const { return cy; }

int64_t TWipeGridV::DelayIndex(int64_t, int64_t k, int64_t, int64_t cy) const { return Reverse ? cy - 1 - k : k; }

// ---- Dither ----

void TWipeDither::Prepare() {
  TWipeMask::Prepare();
  // The fixed seed gives the same cell order on every Prepare.
  constexpr int32_t cells = kBlock * kBlock;
  TXrRandom random(kSeed);
  random.SetRange(cells);
  CellOrder.resize(size_t(cells));
  for (int32_t& cell : CellOrder) cell = random.Next();
}

bool TWipeDither::UpdateMask() {
  constexpr int32_t cells = kBlock * kBlock;
  if (CellOrder.size() != size_t(cells)) return false;
  // The number of cells, 0 .. 4096, showing the new picture: those at order places 0 .. level - 1.
  const int64_t level = Scaled(cells);
  if (level == LastStep) return false;
  LastStep = level;
  const int32_t w = Mask.Width();
  const int32_t block_w = std::min(w, kBlock);
  // A destination narrower than the block keeps only the block's first columns.
  const auto set = [&](int32_t cell, uint8_t v) {
    // Cell 130 is row 2, column 2 of the block.
    const int32_t col = cell & (kBlock - 1);
    if (col < block_w) MaskRow(cell / kBlock)[col] = v;
  };
  // From half on, fewer writes: start all new and turn back the cells from the end of the order
  // down to level.
  if (level >= cells / 2) {
    FillMaskRect(Mask, 0, 0, kBlock, kBlock, 255);
    for (int64_t i = cells - 1; i >= level; --i) set(CellOrder[size_t(i)], 0);
  } else {
    FillMaskRect(Mask, 0, 0, kBlock, kBlock, 0);
    for (int64_t i = 0; i < level; ++i) set(CellOrder[size_t(i)], 255);
  }
  HardMask = true;
  for (int32_t y = 0; y < kBlock; ++y) {
    uint8_t* row = MaskRow(y);
    // Each row's first 64 columns are copied across, the last copy cut: w = 150 copies 64 bytes to
    // 64, then 22 to 128.
    for (int32_t x = kBlock; x < w; x += kBlock) std::memcpy(row + x, row, size_t(std::min(kBlock, w - x)));
  }
  return true;
}

// ---- Clock hand ----

TWipeClockhand::TWipeClockhand(const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer,
                               TCustomDIBX& new_layer)
    : TWipeMask(env, dest, old_layer, new_layer), Radius(std::hypot(double(dest.Height()), double(dest.Width()))) {}

bool TWipeClockhand::UpdateMask() {
  const double turn = 2 * kPi;
  // Reversed, the angle falls from 2 pi, turning the hand the other way.
  const double f = double(std::max(Position, 0)) / double(Length) * turn;
  const double a = Reverse ? turn - f : f;
  if (a == LastAngle) return false;
  LastAngle = a;
  HardMask = true;
  const int32_t w = Mask.Width(), h = Mask.Height();
  const double r = Radius, mid_x = w / 2.0, mid_y = h / 2.0;
  // Angle 0 points up; with y growing downward, rising angles turn clockwise: a = pi / 2 puts the
  // tip r right of the middle.
  const double tip_x = std::nearbyint(mid_x + r * std::sin(a)), tip_y = std::nearbyint(mid_y - r * std::cos(a));
  const double up = std::nearbyint(mid_y - r), down = std::nearbyint(mid_y + r);
  const double left = std::nearbyint(mid_x - r), right = std::nearbyint(mid_x + r);
  // Quadrants top-right, bottom-right, bottom-left, top-left.
  uint8_t level[4] = {0, 0, 0, 0};
  double cx = 0, cy = double(h / 2), qx = 0, qy = 0;
  if (!Reverse) {
    cx = double(w / 2);
    // Quadrants wholly passed show the new picture; the current one is left to the triangle.
    if (a >= kPi / 2) level[0] = 255;
    if (a >= kPi) level[1] = 255;
    if (a >= 3 * kPi / 2) level[2] = 255;
    // The triangle's second corner is where the current quadrant's sweep began, r up, right, down
    // or left of the centre.
    if (a < kPi / 2) {
      qx = cx, qy = up;
    } else if (a < kPi) {
      qx = right, qy = cy;
    } else if (a < 3 * kPi / 2) {
      qx = cx, qy = down;
    } else {
      qx = left, qy = cy;
    }
  } else {
    cx = double(w / 2 - 1);
    if (a < 3 * kPi / 2) level[3] = 255;
    if (a < kPi) level[2] = 255;
    if (a < kPi / 2) level[1] = 255;
    if (a >= 3 * kPi / 2) {
      qx = cx, qy = up;
    } else if (a >= kPi) {
      qx = left, qy = cy;
    } else if (a >= kPi / 2) {
      qx = cx, qy = down;
    } else {
      qx = right, qy = cy;
    }
  }
  // Each quadrant, hw x hh at its corner in the order of level, is rewritten at 0 or 255 on every
  // rebuild, before the triangle.
  const int64_t hw = w / 2, hh = h / 2;
  const int64_t corner[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    const int64_t x = hw * corner[i][0], y = hh * corner[i][1];
    FillMaskRect(Mask, x, y, x + hw, y + hh, level[i]);
  }
  // Within a quadrant the swept angle is under pi / 2, so the chord from start point to tip stays
  // more than 0.7 r from the middle, while every screen corner is 0.5 r from it: the triangle
  // covers the screen's whole part of the wedge.
  FillTriangle(cx, cy, qx, qy, tip_x, tip_y);
  return true;
}

// Every pixel whose square (centred on its integer coordinates) meets the closed triangle: the
// interior and a one-pixel outline, as a filled and outlined polygon. Per row the triangle's
// horizontal extent within the row's band comes from its edges cut to the band.
void TWipeClockhand::FillTriangle(double ax, double ay, double bx, double by, double cx, double cy) {
  const int32_t w = Mask.Width(), h = Mask.Height();
  const double px[3] = {ax, bx, cx}, py[3] = {ay, by, cy};
  const double top = std::min({ay, by, cy}), bottom = std::max({ay, by, cy});
  // Rows whose square [y - 0.5, y + 0.5] meets the triangle's vertical range, cut to the mask.
  const int64_t y0 = std::max<int64_t>(0, int64_t(std::ceil(top - 0.5)));
  const int64_t y1 = std::min<int64_t>(h - 1, int64_t(std::floor(bottom + 0.5)));
  for (int64_t y = y0; y <= y1; ++y) {
    const double lo = double(y) - 0.5, hi = double(y) + 0.5;
    double xl = INFINITY, xr = -INFINITY;
    for (int e = 0; e < 3; ++e) {
      const double x_a = px[e], y_a = py[e], x_b = px[(e + 1) % 3], y_b = py[(e + 1) % 3];
      // A horizontal edge in the band has no slope to follow; both its ends count.
      if (y_a == y_b) {
        if (y_a < lo || y_a > hi) continue;
        xl = std::min({xl, x_a, x_b});
        xr = std::max({xr, x_a, x_b});
        continue;
      }
      // The edge cut to the band; a convex shape's extent in a band is reached at the band's edges
      // or at vertices inside it, both among these ends.
      const double s0 = std::max(lo, std::min(y_a, y_b)), s1 = std::min(hi, std::max(y_a, y_b));
      if (s0 > s1) continue;
      const double slope = (x_b - x_a) / (y_b - y_a);
      for (double yy : {s0, s1}) {
        const double x = x_a + (yy - y_a) * slope;
        xl = std::min(xl, x);
        xr = std::max(xr, x);
      }
    }
    if (xl > xr) continue;
    // Columns whose square meets [xl, xr]: xl = 3.2, xr = 5.5 give columns 3 .. 6, column 6
    // touching at 5.5.
    const int64_t x0 = std::max<int64_t>(0, int64_t(std::ceil(xl - 0.5)));
    const int64_t x1 = std::min<int64_t>(w - 1, int64_t(std::floor(xr + 0.5)));
    if (x0 <= x1) std::memset(MaskRow(int32_t(y)) + x0, 255, size_t(x1 - x0 + 1));
  }
}

// ---- The family's maker ----

std::unique_ptr<TCustomWipe> MakeMaskWipe(int32_t kind, const TWipeEnv& env, TCustomDIBX& dest,
                                          TCustomDIBX& old_layer, TCustomDIBX& new_layer) {
  switch (kind) {
    case WP_BLINDH: return std::make_unique<TWipeBlindH>(env, dest, old_layer, new_layer);
    case WP_BLINDV: return std::make_unique<TWipeBlindV>(env, dest, old_layer, new_layer);
    case WP_CURTAINH: return std::make_unique<TWipeCurtainH>(env, dest, old_layer, new_layer);
    case WP_CURTAINV: return std::make_unique<TWipeCurtainV>(env, dest, old_layer, new_layer);
    case WP_GRID: return std::make_unique<TWipeGrid>(env, dest, old_layer, new_layer);
    case WP_GRIDH: return std::make_unique<TWipeGridH>(env, dest, old_layer, new_layer);
    case WP_GRIDV: return std::make_unique<TWipeGridV>(env, dest, old_layer, new_layer);
    case WP_DITHER: return std::make_unique<TWipeDither>(env, dest, old_layer, new_layer);
    case WP_CLOCKHAND: return std::make_unique<TWipeClockhand>(env, dest, old_layer, new_layer);
    // Kinds outside this family give null.
    default: return nullptr;
  }
}

}  // namespace kova
