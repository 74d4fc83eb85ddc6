// Fills and frames of the drawing surface: solid, translucent, additive and subtractive
// rectangles, frames of bands, a colour through an 8-bit mask, and repeated patterns.
#include <algorithm>
#include <cstring>

#include "graphics/surfaces/dibx.h"
#include "graphics/surfaces/dibx_draw.h"

namespace kova {

using draw::TBox;
using draw::TFormat;
using draw::TOp;
using draw::TOpArgs;

namespace {

// Clamps a level into 0..255, so 300 becomes 255 and -5 becomes 0.
uint32_t Level(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// Nothing is drawn when the surface has no drawable format (TFormat::None).
void FillOp(TCustomDIBX& s, const TRect& rect, TOp op, const TOpArgs& a) {
  const TFormat f = draw::FormatOf(s);
  if (f != TFormat::None) draw::DrawFill(s, f, rect, op, a);
}

}  // namespace

void TCustomDIBX::Fill(uint32_t color) { FillRect(BoundsRect(), color); }

void TCustomDIBX::FillRect(const TRect& rect, uint32_t color) {
  TOpArgs a;
  a.color = color;
  FillOp(*this, rect, TOp::Fill, a);
}

// An alpha of 0 or less draws nothing; alphas above 255 are clamped to 255 by Level.
void TCustomDIBX::FillRectAlpha(const TRect& rect, uint32_t color, int32_t alpha) {
  if (alpha <= 0) return;
  TOpArgs a;
  a.color = color;
  a.level = Level(alpha);
  FillOp(*this, rect, TOp::FillBlend, a);
}

// A level of 0 or less draws nothing. Levels from 256 up add the colour unscaled.
void TCustomDIBX::FillRectAdd(const TRect& rect, uint32_t color, int32_t level) {
  if (level <= 0) return;
  const TFormat f = draw::FormatOf(*this);
  TOpArgs a;
  a.color = color;
  // Below 256 the colour is first scaled by the surface format's Scale. For example, level 128
  // adds the colour scaled by 128 rather than the full colour.
  if (level < 256) pixels::VisitFormat(f, [&](auto fmt) { a.color = decltype(fmt)::Scale(color, uint32_t(level)); });
  FillOp(*this, rect, TOp::FillAdd, a);
}

void TCustomDIBX::FillRectSub(const TRect& rect, uint32_t color) {
  TOpArgs a;
  a.color = color;
  FillOp(*this, rect, TOp::FillSub, a);
}

namespace {

// The bands of a frame: top, bottom, then left and right between them when room is left. Edges
// beyond the int32 range lie outside every surface; they are held to it.
template <class Band>
void FrameBands(const TRect& rect, int32_t thickness, Band&& band) {
  // Top and bottom bands span the whole width. The side bands only fill the rows between them.
  // With height 10 and thickness 3, the sides cover rows 3..7 (h = 4). With height 5 there are no
  // sides, and the top and bottom bands share row 2.
  const TBox r = TBox::Of(rect);
  const int64_t t = thickness;
  band(TBox{r.l, r.t, r.r, r.t + t}.Rect());
  band(TBox{r.l, r.b - t, r.r, r.b}.Rect());
  const int64_t h = r.b - r.t - 2 * t;
  if (h > 0) {
    band(TBox{r.l, r.t + t, r.l + t, r.t + t + h}.Rect());
    band(TBox{r.r - t, r.t + t, r.r, r.t + t + h}.Rect());
  }
}

}  // namespace

void TCustomDIBX::FrameRect(const TRect& rect, int32_t thickness, uint32_t color) {
  FrameBands(rect, thickness, [&](const TRect& b) { FillRect(b, color); });
}

void TCustomDIBX::FrameRectAlpha(const TRect& rect, int32_t thickness, uint32_t color, int32_t alpha) {
  // Checked here as well as in FillRectAlpha, so an invisible frame skips building its bands.
  if (alpha <= 0) return;
  FrameBands(rect, thickness, [&](const TRect& b) { FillRectAlpha(b, color, alpha); });
}

void TCustomDIBX::FrameRectAdd(const TRect& rect, int32_t thickness, uint32_t color, int32_t level) {
  if (level <= 0) return;
  FrameBands(rect, thickness, [&](const TRect& b) { FillRectAdd(b, color, level); });
}

void TCustomDIBX::FillMask(int32_t x, int32_t y, TCustomDIBX& mask, const TRect& src_rect, bool mirror_x,
                           bool mirror_y, uint32_t color, int32_t level) {
  if (level <= 0) return;
  const TFormat f = draw::FormatOf(*this);
  draw::TBlit b;
  // PrepareMaskBlit fills b. When it returns false, nothing is drawn.
  if (f == TFormat::None || !draw::PrepareMaskBlit(*this, x, y, mask, src_rect, mirror_x, mirror_y, b)) return;
  // The surface's result rule decides both the level handling and whether equal pixels are
  // skipped.
  const bool row_rule = DrawResultRule(*this) == TDrawRule::Row;
  TOpArgs a;
  a.color = color;
  // The row results weigh by the mask value alone from level 255 on (256: m unscaled) and leave
  // pixels already of the colour.
  a.level = row_rule && level >= 255 ? 256 : Level(level);
  a.skip_equal = row_rule;
  draw::DrawBlit(*this, f, nullptr, &mask, b, TOp::FillMask, a);
}

void TCustomDIBX::FillPattern(const TRect& rect, TCustomDIBX& pattern, int32_t offset_x, int32_t offset_y,
                              bool mirror_x, bool mirror_y) {
  const TFormat f = draw::FormatOf(*this);
  const int32_t pw = pattern.Width(), ph = pattern.Height();
  // Empty patterns, and patterns whose pixel size differs from this surface, draw nothing. Pattern
  // bytes are copied raw, so the pixel sizes must match.
  if (f == TFormat::None || pw < 1 || ph < 1 || pattern.BytesPerPixel() != BytesPerPixel()) return;
  TBox r = TBox::Of(rect);
  int64_t ox = offset_x, oy = offset_y;
  // The offsets go in by reference alongside the box, so the clip can change them as well as r.
  if (!draw::ClipPatternBox(draw::DrawableBox(*this), r, ox, oy)) return;
  // Wraps the start into 0..pw-1 even for negative offsets. With ox = -3 and pw = 8, -3 % 8 is -3,
  // and the next line turns it into 5.
  int64_t px0 = ox % pw, py0 = oy % ph;
  if (px0 < 0) px0 += pw;
  if (py0 < 0) py0 += ph;
  draw::TDrawScope scope(*this, f, &pattern);
  if (!scope.Ok()) return;
  const int32_t bpp = scope.Bytes();
  const int32_t w = int32_t(r.W()), h = int32_t(r.H());
  uint8_t* d = scope.dst.Row(int32_t(r.t)) + ptrdiff_t(r.l) * bpp;
  for (int32_t j = 0; j < h; ++j, d += scope.dst.pitch) {
    int32_t prow = int32_t((py0 + j) % ph);
    // Mirroring reverses which pattern row each destination row reads.
    if (mirror_y) prow = ph - 1 - prow;
    const uint8_t* src = scope.src.Row(prow);
    int32_t col = int32_t(px0);
    if (!mirror_x) {
      // Runs of the pattern row, copied as blocks.
      for (int32_t i = 0; i < w;) {
        // Each run is cut at the pattern's right edge, then restarts at column 0. With pw = 8, col
        // = 5 and w = 10, the runs are 3 and then 7.
        const int32_t run = std::min(pw - col, w - i);
        std::memmove(d + ptrdiff_t(i) * bpp, src + ptrdiff_t(col) * bpp, size_t(run) * bpp);
        i += run;
        col = 0;
      }
    } else {
      uint8_t* dp = d;
      for (int32_t i = 0; i < w; ++i, dp += bpp) {
        // Reading column pw - 1 - col while col counts up walks the pattern row backwards,
        // wrapping at pw.
        std::memcpy(dp, src + ptrdiff_t(pw - 1 - col) * bpp, size_t(bpp));
        if (++col == pw) col = 0;
      }
    }
  }
}

void TCustomDIBX::FramePattern(const TRect& rect, int32_t thickness, TCustomDIBX& pattern, const TRect&,
                               int32_t, int32_t offset_x, int32_t offset_y) {
  const TBox r = TBox::Of(rect);
  const int64_t t = thickness;
  // Unlike FrameBands, the side bands here span the full height, so each corner is filled twice.
  // Neither axis is mirrored, and the unnamed parameters are ignored.
  for (const TBox& band : {TBox{r.l, r.t, r.r, r.t + t}, TBox{r.l, r.b - t, r.r, r.b}, TBox{r.l, r.t, r.l + t, r.b},
                           TBox{r.r - t, r.t, r.r, r.b}})
    FillPattern(band.Rect(), pattern, offset_x, offset_y, false, false);
}

}  // namespace kova
