/*
 * Draws one frame of each sliding, folding, turning and zooming transition into Dest from the old
 * and new layers, for the current Position out of Length. Every Step first calls BeginStep, and a
 * true result ends the transition there; most then call ClipWhole before drawing. Position is
 * mapped onto pixel offsets with integer scaling, or onto angles and factors in doubles rounded by
 * Round64. The mosaic keeps a work surface that follows Dest's size and depth. MakeSlideWipe maps
 * a kind constant to its class, and returns null for any other kind.
 */
#include "motion/transitions/wipe_slides.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"
#include "motion/transitions/wipe_kinds.h"

namespace kova {

namespace {

constexpr double kPi = std::numbers::pi;

// Round(x), halves to even, as an Int64 held inside +-2^40 (far beyond any surface or angle a
// drawing operation is given).
int64_t Round64(double x) {
  // The clamp keeps the conversion to Int64 defined: 1e300 gives 2^40, and NaN is caught first and
  // gives 0.
  constexpr double kLimit = double(int64_t(1) << 40);
  if (std::isnan(x)) return 0;
  return int64_t(std::nearbyint(std::clamp(x, -kLimit, kLimit)));
}

// pos x n div len for 0 <= pos < len (no overflow for any Int32 pair).
int32_t Scaled(int32_t pos, int64_t n, int32_t len) { return int32_t(int64_t(pos) * n / len); }

// Rect(x, y, w, h): the rectangle of width w and height h at (x, y).
TRect RectAt(int32_t x, int32_t y, int32_t w, int32_t h) { return TRect{x, y, x + w, y + h}; }

// An angle in 1/256 of a turn for the drawing operations: one turn more or less is the same
// picture, so a huge one is taken modulo a turn.
int32_t TurnAngle(int64_t angle) {
  // Angles within +-2^24 pass unchanged. Beyond that, % keeps the sign, so -(2^30 + 3) gives -3,
  // which is the same position on the turn.
  return angle >= -(int64_t(1) << 24) && angle <= (int64_t(1) << 24) ? int32_t(angle) : int32_t(angle % 256);
}

void DrawAt(TCustomDIBX& dest, int32_t x, int32_t y, TCustomDIBX& source, const TRect& src) {
  dest.Draw(x, y, source, src, false, false, false);
}

void StretchAt(TCustomDIBX& dest, const TRect& dst, TCustomDIBX& source, const TRect& src, int32_t level) {
  dest.StretchDraw(dst, source, src, false, false, false, level);
}

}  // namespace

bool TWipeScrollH::Step() {
  if (BeginStep()) return true;
  ClipWhole();
  // o is the scroll offset. With w 640 and Position 3 of Length 4 it is 480: forward, the old
  // picture sits at -480 and the new one at 160. Reversed, both move the other way.
  const int32_t w = Dest.Width(), o = Scaled(Position, w, Length);
  if (Reverse) {
    DrawAt(Dest, o, 0, OldLayer, OldLayer.BoundsRect());
    DrawAt(Dest, o - w, 0, NewLayer, NewLayer.BoundsRect());
  } else {
    DrawAt(Dest, -o, 0, OldLayer, OldLayer.BoundsRect());
    DrawAt(Dest, w - o, 0, NewLayer, NewLayer.BoundsRect());
  }
  return false;
}

bool TWipeScrollV::Step() {
  if (BeginStep()) return true;
  ClipWhole();
  const int32_t h = Dest.Height(), o = Scaled(Position, h, Length);
  if (Reverse) {
    DrawAt(Dest, 0, o, OldLayer, OldLayer.BoundsRect());
    DrawAt(Dest, 0, o - h, NewLayer, NewLayer.BoundsRect());
  } else {
    DrawAt(Dest, 0, -o, OldLayer, OldLayer.BoundsRect());
    DrawAt(Dest, 0, h - o, NewLayer, NewLayer.BoundsRect());
  }
  return false;
}

bool TWipeSudareH::Step() {
  if (BeginStep()) return true;
  const int32_t w = Dest.Width(), h = Dest.Height();
  if (w < 1 || h < 1) return false;
  ClipWhole();
  // c runs from 0 to 2w - 2. In the first half, old column c is stretched over columns 0..c. Past
  // w, c is folded back and the new layer is used: with w 100, c 150 becomes 49.
  int32_t c = Scaled(Position, 2 * int64_t(w) - 1, Length);
  TCustomDIBX* s = &OldLayer;
  if (c >= w) {
    c = 2 * w - 1 - c;
    s = &NewLayer;
  }
  if (Reverse) {
    // Reversed is the mirror image: column w - 1 - c is stretched over the rightmost c + 1
    // columns.
    StretchAt(Dest, RectAt(w - c - 1, 0, c + 1, h), *s, RectAt(w - 1 - c, 0, 1, h), 255);
    // When c is w - 1 the stretch covers the whole width and nothing is left to copy.
    if (w > c + 1) DrawAt(Dest, 0, 0, *s, RectAt(0, 0, w - c - 1, h));
  } else {
    StretchAt(Dest, RectAt(0, 0, c + 1, h), *s, RectAt(c, 0, 1, h), 255);
    if (w > c + 1) DrawAt(Dest, c + 1, 0, *s, RectAt(c + 1, 0, w - c - 1, h));
  }
  return false;
}

bool TWipeSudareV::Step() {
  if (BeginStep()) return true;
  const int32_t w = Dest.Width(), h = Dest.Height();
  if (w < 1 || h < 1) return false;
  ClipWhole();
  // The same fold as the horizontal blind, on rows and heights.
  int32_t c = Scaled(Position, 2 * int64_t(h) - 1, Length);
  TCustomDIBX* s = &OldLayer;
  if (c >= h) {
    c = 2 * h - 1 - c;
    s = &NewLayer;
  }
  if (Reverse) {
    StretchAt(Dest, RectAt(0, h - c - 1, w, c + 1), *s, RectAt(0, h - 1 - c, w, 1), 255);
    if (h > c + 1) DrawAt(Dest, 0, 0, *s, RectAt(0, 0, w, h - c - 1));
  } else {
    StretchAt(Dest, RectAt(0, 0, w, c + 1), *s, RectAt(0, c, w, 1), 255);
    if (h > c + 1) DrawAt(Dest, 0, c + 1, *s, RectAt(0, c + 1, w, h - c - 1));
  }
  return false;
}

bool TWipeTwistH::Step() {
  if (BeginStep()) return true;
  const int32_t w = Dest.Width(), h = Dest.Height();
  if (w < 1 || h < 1) return false;
  ClipWhole();
  // phase runs from 0 to 3 pi / 2. Each row lags by y/h x pi/2, so row 0 turns first. A row whose
  // angle lies in 0..pi becomes a centred band |cos a| x w wide: the old picture while cos is
  // positive, the new one after.
  const double phase = Position * (3 * kPi / 2) / Length;
  int32_t last = -1;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t r = Reverse ? h - 1 - y : y;
    const double a = phase - double(y) / h * (kPi / 2);
    // A row that has not started keeps whatever Dest already holds.
    if (a < 0) continue;
    if (a > kPi) {
      // The angle falls with y, so finished rows are contiguous. last ends as the bottom one
      // forward (rows 0..last) or the top one reversed (rows last..h-1).
      last = r;
      continue;
    }
    // The row is cleared to 0 first so the margins beside the narrowed band do not keep an older
    // frame.
    Dest.FillRect(RectAt(0, r, w, 1), 0);
    // With a = pi/3 and w 200, c is 100 and the band is drawn at x 50..149.
    const auto c = int32_t(Round64(std::cos(a) * w));
    if (c > 0)
      StretchAt(Dest, RectAt((w - c) / 2, r, c, 1), OldLayer, RectAt(0, r, w, 1), 255);
    else if (c < 0)
      StretchAt(Dest, RectAt((w + c) / 2, r, -c, 1), NewLayer, RectAt(0, r, w, 1), 255);
  }
  if (last >= 0) {
    if (Reverse)
      DrawAt(Dest, 0, last, NewLayer, RectAt(0, last, w, h - last));
    else
      DrawAt(Dest, 0, 0, NewLayer, RectAt(0, 0, w, last + 1));
  }
  return false;
}

bool TWipeTwistV::Step() {
  if (BeginStep()) return true;
  const int32_t w = Dest.Width(), h = Dest.Height();
  if (w < 1 || h < 1) return false;
  ClipWhole();
  const double phase = Position * (3 * kPi / 2) / Length;
  // A run of n columns from x0 (its smallest column) turned to height c.
  auto draw_run = [&](int32_t x0, int32_t n, int32_t c) {
    // m is the top margin. With h 101 and c -50, size is 50, m is 25 and the band below is 26
    // rows.
    const int32_t size = c < 0 ? -c : c, m = (h - size) / 2;
    if (m > 0) Dest.FillRect(RectAt(x0, 0, n, m), 0);
    // The band below reaches the bottom: with h - |c| odd it is one row taller than the one above.
    if (h - m - size > 0) Dest.FillRect(RectAt(x0, m + size, n, h - m - size), 0);
    if (c > 0)
      StretchAt(Dest, RectAt(x0, m, n, c), OldLayer, RectAt(x0, 0, n, h), 255);
    else if (c < 0)
      StretchAt(Dest, RectAt(x0, m, n, -c), NewLayer, RectAt(x0, 0, n, h), 255);
  };
  int32_t last = -1;
  // Neighbouring columns with the same height c are gathered into one run, so each run takes one
  // stretch instead of one per column.
  int32_t run_x0 = 0, run_n = 0, run_c = 0;
  for (int32_t x = 0; x < w; ++x) {
    const int32_t r = Reverse ? w - 1 - x : x;
    const double a = phase - double(x) / w * (kPi / 2);
    if (a < 0 || a > kPi) {
      if (a > kPi) last = r;
      // A column that is finished or not started closes the open run before being skipped.
      if (run_n > 0) draw_run(run_x0, run_n, run_c);
      run_n = 0;
      continue;
    }
    const auto c = int32_t(Round64(std::cos(a) * h));
    if (run_n > 0 && c == run_c) {
      // Walking leftwards when reversed: the run's smallest column is the newest.
      run_x0 = std::min(run_x0, r);
      ++run_n;
      continue;
    }
    if (run_n > 0) draw_run(run_x0, run_n, run_c);
    run_x0 = r;
    run_n = 1;
    run_c = c;
  }
  if (run_n > 0) draw_run(run_x0, run_n, run_c);
  if (last >= 0) {
    if (Reverse)
      DrawAt(Dest, last, 0, NewLayer, RectAt(last, 0, w - last, h));
    else
      DrawAt(Dest, 0, 0, NewLayer, RectAt(0, 0, last + 1, h));
  }
  return false;
}

bool TWipeSmall::Step() {
  if (BeginStep()) return true;
  ClipWhole();
  // z falls toward 0 at Position Length - 1. With Length 256, Position 0 gives 254 and Position
  // 255 gives 0.
  const auto z = int32_t(Round64(double(int64_t(Length) - 1 - Position) / Length * 255.0));
  // The turn grows in proportion to Position up to Params[0] in 1/256 turns, and reversing turns
  // it the other way.
  int64_t angle = Round64(double(Params[0]) * Position / Length);
  if (Reverse) angle = -angle;
  // The new picture goes in first, so what the shrinking old one uncovers shows it.
  Dest.Assign(NewLayer);
  Dest.DrawRotate(Dest.Width() / 2, Dest.Height() / 2, z, z, OldLayer, OldLayer.BoundsRect(), OldLayer.Width() / 2,
                  OldLayer.Height() / 2, TurnAngle(angle), false, false, false, z);
  return false;
}

bool TWipeBig::Step() {
  if (BeginStep()) return true;
  ClipWhole();
  // Here z rises from 0 while the turn unwinds from Params[0] toward 0, with the new picture
  // growing over the old.
  const auto z = int32_t(Round64(double(Position) / Length * 255.0));
  int64_t angle = Round64(double(Params[0]) * double(int64_t(Length) - 1 - Position) / Length);
  if (Reverse) angle = -angle;
  Dest.Assign(OldLayer);
  Dest.DrawRotate(Dest.Width() / 2, Dest.Height() / 2, z, z, NewLayer, NewLayer.BoundsRect(), NewLayer.Width() / 2,
                  NewLayer.Height() / 2, TurnAngle(angle), false, false, false, z);
  return false;
}

bool TWipeZoomin::Step() {
  if (BeginStep()) return true;
  const int32_t w = Dest.Width(), h = Dest.Height();
  if (w < 1 || h < 1) return false;
  ClipWhole();
  // f runs from 0 to 2. In the first half the old picture is zoomed into: the source fraction s
  // falls from 1 to 0, while k moves the view from the middle toward the point (Params[0],
  // Params[1]). The second half zooms back out over the new picture.
  const double f = 2.0 * Position / Length;
  const bool first = f <= 1;
  const double s = first ? 1 - f : f - 1, k = first ? f : 2 - f;
  // One axis: the source span's size and its start, held inside the destination's span.
  auto span = [&](int32_t size, int32_t point, int32_t& start) {
    // Take size 640, s 0.5, point 100 and k 0.5. Then n is 320 and at is round(-220 x 0.5) + 320 -
    // 160 = 50.
    const auto n = int32_t(std::max<int64_t>(1, Round64(size * s)));
    int64_t at = Round64((point - size / 2.0) * k) + size / 2 - n / 2;
    // The clamp keeps the n-pixel span inside the source.
    if (at < 0)
      at = 0;
    else if (at + n > size)
      at = size - n;
    start = int32_t(at);
    return n;
  };
  int32_t left = 0, top = 0;
  const int32_t sw = span(w, Params[0], left), sh = span(h, Params[1], top);
  StretchAt(Dest, Dest.BoundsRect(), first ? OldLayer : NewLayer, RectAt(left, top, sw, sh), 255);
  return false;
}

TWipeMosaic::TWipeMosaic(const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer, TCustomDIBX& new_layer)
    : TCustomWipe(env, dest, old_layer, new_layer), work_(std::make_unique<TDIBX>()) {
  // An empty Dest leaves the work surface unsized; Step sizes it once Dest has pixels.
  if (!dest.IsEmpty()) work_->SetSize(dest.Width(), dest.Height(), dest.BitCount());
}

TWipeMosaic::~TWipeMosaic() = default;

int32_t TWipeMosaic::ScaleAt(int32_t v) {
  // The scale falls from 263 at v 0 to 24 at v 511, then climbs back to 263 at v 1023. With a
  // width of 640 the block picture is 164 pixels wide at the start and 15 at the middle.
  return v < 512 ? 263 - 15 * (v / 2) / 16 : 15 * ((v - 512) / 2) / 16 + 24;
}

int32_t TWipeMosaic::NewLevelAt(int32_t v) {
  // -1 shows the old picture only. 0..63 (v 256..511) and 128..255 (v 512..767) blend the new one
  // in, and 256 shows the new one alone.
  if (v < 256) return -1;
  if (v < 512) return (v - 256) / 4;
  if (v < 768) return (v - 256) / 2;
  return 256;
}

bool TWipeMosaic::Step() {
  if (BeginStep()) return true;
  if (Dest.IsEmpty()) return false;
  // Dest re-made at another size or depth (a display change): the work surface follows it.
  if (work_->Width() != Dest.Width() || work_->Height() != Dest.Height() || work_->BitCount() != Dest.BitCount())
    work_->SetSize(Dest.Width(), Dest.Height(), Dest.BitCount());
  ClipWhole();
  // v is Position scaled onto 0..1022.
  const int32_t v = Scaled(Position, 1023, Length);
  const int32_t e = ScaleAt(v), level = NewLevelAt(v);
  const int32_t w = std::max(1, (Dest.Width() >> 2) * e >> 8), h = std::max(1, (Dest.Height() >> 2) * e >> 8);
  const TRect small = RectAt(0, 0, w, h);
  // At level 256 the new layer alone fills the small picture, so no blend follows.
  TCustomDIBX& first = level == 256 ? NewLayer : OldLayer;
  StretchAt(*work_, small, first, first.BoundsRect(), 255);
  if (level >= 0 && level < 256) StretchAt(*work_, small, NewLayer, NewLayer.BoundsRect(), level);
  // Stretching the small picture back to full size makes each of its pixels a block.
  StretchAt(Dest, Dest.BoundsRect(), *work_, small, 255);
  return false;
}

std::unique_ptr<TCustomWipe> MakeSlideWipe(int32_t kind, const TWipeEnv& env, TCustomDIBX& dest,
                                           TCustomDIBX& old_layer, TCustomDIBX& new_layer) {
  switch (kind) {
    case WP_SCROLLH: return std::make_unique<TWipeScrollH>(env, dest, old_layer, new_layer);
    case WP_SCROLLV: return std::make_unique<TWipeScrollV>(env, dest, old_layer, new_layer);
    case WP_MOSAIC: return std::make_unique<TWipeMosaic>(env, dest, old_layer, new_layer);
    case WP_SUDAREH: return std::make_unique<TWipeSudareH>(env, dest, old_layer, new_layer);
    case WP_SUDAREV: return std::make_unique<TWipeSudareV>(env, dest, old_layer, new_layer);
    case WP_SMALL: return std::make_unique<TWipeSmall>(env, dest, old_layer, new_layer);
    case WP_BIG: return std::make_unique<TWipeBig>(env, dest, old_layer, new_layer);
    case WP_TWISTH: return std::make_unique<TWipeTwistH>(env, dest, old_layer, new_layer);
    case WP_TWISTV: return std::make_unique<TWipeTwistV>(env, dest, old_layer, new_layer);
    case WP_ZOOMIN: return std::make_unique<TWipeZoomin>(env, dest, old_layer, new_layer);
    default: return nullptr;
  }
}

}  // namespace kova
