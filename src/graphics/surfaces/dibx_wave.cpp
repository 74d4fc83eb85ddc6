// The wave-effect surface: bands of equal row offsets, row-clipped forwarding for operations whose
// rows cannot be split by source rows, and row-by-row forwarding for the code tables and reductions.
#include "graphics/surfaces/dibx_wave.h"

#include <algorithm>

#include "graphics/surfaces/dibx_draw.h"

namespace kova {

using draw::Saturate;
using draw::TBox;

namespace {

// The source rows of a band of `n` destination rows starting `k` rows below the top of an
// unscaled draw: from the top, or from the bottom when the draw is mirrored vertically. k + n never
// passes the source rectangle's height, so the rows stay inside it.
TRect BandSource(const TRect& src, int64_t k, int64_t n, bool mirror_y) {
  // A mirrored band takes its rows counted up from the bottom, so the first band of a flipped draw
  // holds the last source rows. For example, with src rows 10 to 30, k = 5 and n = 4, the mirrored
  // band is rows 21 to 25 and the unmirrored band is rows 15 to 19.
  if (mirror_y) return TBox{src.Left, src.Bottom - k - n, src.Right, src.Bottom - k}.Rect();
  return TBox{src.Left, src.Top + k, src.Right, src.Top + k + n}.Rect();
}

// A rectangle or point moved sideways; edges beyond the int32 range lie outside every surface
// and are held to it.
TRect Shifted(const TRect& r, int64_t dx) { return TBox{r.Left + dx, r.Top, r.Right + dx, r.Bottom}.Rect(); }
// The rows y to y + n are added in 64 bits, so a band that ends just past INT32_MAX is still built
// before TBox::Rect holds its edges.
TRect Band(int64_t left, int64_t right, int64_t dx, int32_t y, int32_t n) {
  return TBox{left + dx, y, right + dx, int64_t(y) + n}.Rect();
}
// The offset is added in 64 bits and only then passed to Saturate, so a large row offset cannot
// wrap the x coordinate.
int32_t Moved(int32_t x, int64_t dx) { return Saturate(x + dx); }

// The height is taken in 64 bits, so extreme edges cannot overflow. An inverted rectangle gives a
// negative height, so y + height falls below y and ForBands and ForSingleRows run no rows.
int64_t HeightOf(const TRect& r) { return int64_t(r.Bottom) - r.Top; }

}  // namespace

// Counts the rows from index r that share row r's offset, stopping at end_index and at the table's
// end. The result is never below 1. For example, offsets {0,0,3,3,3} with r = 2 and end_index = 5
// give 3.
int32_t TDIBXWave::SameOffsetRun(int32_t r, int32_t end_index) const {
  int32_t n = 1;
  const int32_t size = int32_t(RowOffsets.size());
  while (r + n < end_index && r + n < size && RowOffsets[size_t(r + n)] == RowOffsets[size_t(r)]) ++n;
  return n;
}

// Returns the column spans, in wave coordinates, from which some row's offset lands inside the
// target's drawable box. Each span covers every wave row. The result is empty with no target, no
// offsets or an empty box, and the tiled draws use it to skip pieces that could never reach the
// target.
std::vector<TRect> TDIBXWave::Reach() const {
  std::vector<TRect> areas;
  if (!target_ || RowOffsets.empty()) return areas;
  const TBox clip = draw::DrawableBox(*target_);
  if (clip.Empty()) return areas;
  // The offsets are sorted and deduplicated in a copy, so the rows keep their own offsets.
  std::vector<int32_t> offsets = RowOffsets;
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  // WaveOrigin.Y plus the row count is taken in 64 bits.
  const int64_t top = WaveOrigin.Y, bottom = top + int64_t(RowOffsets.size());
  // Column l reaches the clip when l + offset lies in it; the largest offsets reach furthest left.
  TBox run{};
  for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
    const TBox cols{clip.l - *it, top, clip.r - *it, bottom};
    // A span that starts at or before the current run's right edge joins the run, so overlapping
    // and touching spans merge. For example, with a clip of 0 to 100 and offsets {0,5,200}, the
    // result is [-200,-100) and then [-5,100).
    if (it != offsets.rbegin() && cols.l <= run.r) {
      run.r = std::max(run.r, cols.r);
      continue;
    }
    // A span that starts past the run closes it. The spans come out left to right because the
    // larger offsets come first.
    if (it != offsets.rbegin()) areas.push_back(run.Rect());
    run = cols;
  }
  // The last open run is always pushed here. The loop ran at least once, because offsets was
  // checked to be non-empty.
  areas.push_back(run.Rect());
  return areas;
}

// Cuts [top, bottom) to the wave's rows and calls band(y, n, offset, k) once for each run of rows
// with equal offsets. Here k = y - top is how far the band lies below the draw's top. For example,
// with top 10, bottom 20, origin 12 and offsets {0,0,4}: band(12,2,0,2) and then band(14,1,4,4).
template <class Band>
void TDIBXWave::ForBands(int64_t top, int64_t bottom, Band&& band) {
  if (!target_) return;
  const int64_t origin = WaveOrigin.Y;
  // Rows below the offset table are not forwarded at all.
  const int64_t stop = std::min(bottom, origin + int64_t(RowOffsets.size()));
  int64_t y = std::max(top, origin);
  while (y < stop) {
    const int32_t r = int32_t(y - origin);
    // The run is capped at stop, so a band never reaches past bottom.
    const int32_t n = SameOffsetRun(r, int32_t(stop - origin));
    band(int32_t(y), n, RowOffsets[size_t(r)], y - top);
    y += n;
  }
}

// Each destination row in the area is a separate pass: the target's clip shrinks to that single
// row and the whole operation is reissued with the row's offset. A scaled or rotated draw is
// therefore sampled from its full rectangles on every row and stays consistent across rows, at the
// cost of one full call per row.
template <class Row>
void TDIBXWave::ForClippedRows(const TRect& area, Row&& row) {
  if (!target_) return;
  const TBox a = TBox::Of(area).Cut(draw::DrawableBox(*target_));
  if (a.Empty()) return;
  // The caller's clip is saved before the loop and put back after it, because the loop overwrites
  // the target's ClipRect on each row.
  const TRect saved = target_->ClipRect;
  for (int64_t y = a.t; y < a.b; ++y) {
    const int64_t r = y - WaveOrigin.Y;
    // Rows above or below the offset table are skipped, so they are not drawn.
    if (r < 0 || r >= int64_t(RowOffsets.size())) continue;
    target_->ClipRect = TBox{a.l, y, a.r, y + 1}.Rect();
    row(RowOffsets[size_t(r)]);
  }
  target_->ClipRect = saved;
}

// Calls row(top + k, offset, k) for k from 0 to count, skipping the k whose row lies outside the
// offset table. For example, with top 5, origin 8, 10 offsets and count 20, k runs from 3 to 12,
// which is rows 8 to 17.
template <class Row>
void TDIBXWave::ForSingleRows(int32_t top, int64_t count, Row&& row) {
  if (!target_) return;
  const int64_t first = std::max<int64_t>(0, int64_t(WaveOrigin.Y) - top);
  const int64_t stop = std::min<int64_t>(count, int64_t(WaveOrigin.Y) + int64_t(RowOffsets.size()) - top);
  for (int64_t k = first; k < stop; ++k) row(int32_t(top + k), RowOffsets[size_t(top + k - WaveOrigin.Y)], k);
}

// The offset table is resized to the new height and every entry zeroed, so earlier offsets are
// lost and each row starts unshifted.
void TDIBXWave::SetSize(int32_t width, int32_t height, int32_t bit_count) {
  TCustomDIBX::SetSize(width, height, bit_count);
  RowOffsets.assign(size_t(Height()), 0);
}

// The target is returned rather than this, so the tiled draws treat the wave as a proxy and limit
// their pieces to Reach.
TCustomDIBX* TDIBXWave::BaseSurface() { return target_; }
// With no target, the bit counts report 0.
int32_t TDIBXWave::BitCount() const { return target_ ? target_->BitCount() : 0; }
int32_t TDIBXWave::StorageBitCount() const { return target_ ? target_->StorageBitCount() : 0; }
// With no target, the conversion falls back to the base class.
int32_t TDIBXWave::ColorToPixel(int32_t color) const {
  return target_ ? target_->ColorToPixel(color) : TCustomDIBX::ColorToPixel(color);
}

// Both clips are reset, the wave's own first and then the target's.
void TDIBXWave::ResetClipRect() {
  TCustomDIBX::ResetClipRect();
  if (target_) target_->ResetClipRect();
}

// The wave's rectangle in target coordinates: WaveOrigin with the wave's width and height, summed
// in 64 bits.
TRect TDIBXWave::Area() const {
  return TBox{WaveOrigin.X, WaveOrigin.Y, int64_t(WaveOrigin.X) + Width(), int64_t(WaveOrigin.Y) + Height()}.Rect();
}

// The rectangle is cut to Area, and an empty cut is ignored. A ClipRect whose Right is 0 counts as
// unset and is replaced; otherwise the clip grows to the bounding box of both. The whole
// accumulated clip is then added to the target.
void TDIBXWave::AddClipRect(const TRect& rect) {
  const TBox cut = TBox::Of(rect).Cut(TBox::Of(Area()));
  if (cut.Empty()) return;
  const TRect r = cut.Rect();
  if (ClipRect.Right == 0) {
    ClipRect = r;
  } else {
    ClipRect = TRect{std::min(ClipRect.Left, r.Left), std::min(ClipRect.Top, r.Top),
                     std::max(ClipRect.Right, r.Right), std::max(ClipRect.Bottom, r.Bottom)};
  }
  if (target_) target_->AddClipRect(ClipRect);
}

// The fill goes through FillRect over Area, so every band is shifted by its row offset.
void TDIBXWave::Fill(uint32_t color) {
  FillRect(Area(), color);
}

// The whole source is drawn at WaveOrigin through the banded Draw.
void TDIBXWave::Assign(TCustomDIBX& source) {
  Draw(WaveOrigin.X, WaveOrigin.Y, source, source.BoundsRect(), false, false, false);
}

// ---- Bands ----

void TDIBXWave::FillRect(const TRect& rect, uint32_t color) {
  // Each band keeps its rows and moves sideways by the band's offset.
  ForBands(rect.Top, rect.Bottom, [&](int32_t y, int32_t n, int32_t off, int64_t) {
    target_->FillRect(Band(rect.Left, rect.Right, off, y, n), color);
  });
}

void TDIBXWave::FillRectAlpha(const TRect& rect, uint32_t color, int32_t alpha) {
  ForBands(rect.Top, rect.Bottom, [&](int32_t y, int32_t n, int32_t off, int64_t) {
    target_->FillRectAlpha(Band(rect.Left, rect.Right, off, y, n), color, alpha);
  });
}

void TDIBXWave::FillRectAdd(const TRect& rect, uint32_t color, int32_t level) {
  ForBands(rect.Top, rect.Bottom, [&](int32_t y, int32_t n, int32_t off, int64_t) {
    target_->FillRectAdd(Band(rect.Left, rect.Right, off, y, n), color, level);
  });
}

void TDIBXWave::FillRectSub(const TRect& rect, uint32_t color) {
  ForBands(rect.Top, rect.Bottom, [&](int32_t y, int32_t n, int32_t off, int64_t) {
    target_->FillRectSub(Band(rect.Left, rect.Right, off, y, n), color);
  });
}

void TDIBXWave::FillMask(int32_t x, int32_t y, TCustomDIBX& mask, const TRect& src_rect, bool mirror_x,
                         bool mirror_y, uint32_t color, int32_t level) {
  // The band count follows the mask rectangle's height, and k picks the band's mask rows from the
  // top, or from the bottom when mirrored.
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->FillMask(Moved(x, off), yy, mask, BandSource(src_rect, k, n, mirror_y), mirror_x, mirror_y, color, level);
  });
}

// The whole rectangle in bands of its own width; the vertical phase continues from band to band.
void TDIBXWave::FillPattern(const TRect& rect, TCustomDIBX& pattern, int32_t offset_x, int32_t offset_y,
                            bool mirror_x, bool mirror_y) {
  // The offset_x passed on is the same for every band, while each band's rectangle moves by its
  // row offset.
  ForBands(rect.Top, rect.Bottom, [&](int32_t y, int32_t n, int32_t off, int64_t k) {
    target_->FillPattern(Band(rect.Left, rect.Right, off, y, n), pattern, offset_x, int32_t(offset_y + k),
                         mirror_x, mirror_y);
  });
}

void TDIBXWave::Draw(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                     bool mirror_x, bool mirror_y) {
  // An unscaled draw splits cleanly by source rows, so each band is one ordinary draw of n rows at
  // x + offset.
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->Draw(Moved(x, off), yy, source, BandSource(src_rect, k, n, mirror_y), transparent, mirror_x, mirror_y);
  });
}

void TDIBXWave::DrawMask(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
                         bool mirror_y, TCustomDIBX& mask) {
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->DrawMask(Moved(x, off), yy, source, BandSource(src_rect, k, n, mirror_y), mirror_x, mirror_y, mask);
  });
}

void TDIBXWave::DrawAlpha(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                          bool mirror_x, bool mirror_y, int32_t alpha) {
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->DrawAlpha(Moved(x, off), yy, source, BandSource(src_rect, k, n, mirror_y), transparent, mirror_x, mirror_y,
                       alpha);
  });
}

void TDIBXWave::DrawMaskAlpha(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
                              bool mirror_y, TCustomDIBX& mask, int32_t alpha) {
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->DrawMaskAlpha(Moved(x, off), yy, source, BandSource(src_rect, k, n, mirror_y), mirror_x, mirror_y, mask,
                           alpha);
  });
}

void TDIBXWave::DrawAdd(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                        bool mirror_x, bool mirror_y, int32_t level) {
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->DrawAdd(Moved(x, off), yy, source, BandSource(src_rect, k, n, mirror_y), transparent, mirror_x, mirror_y,
                     level);
  });
}

void TDIBXWave::DrawMaskAdd(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
                            bool mirror_y, TCustomDIBX& mask, int32_t level) {
  ForBands(y, y + HeightOf(src_rect), [&](int32_t yy, int32_t n, int32_t off, int64_t k) {
    target_->DrawMaskAdd(Moved(x, off), yy, source, BandSource(src_rect, k, n, mirror_y), mirror_x, mirror_y, mask,
                         level);
  });
}

// ---- Row-clipped ----

void TDIBXWave::StretchDraw(const TRect& dst_rect, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                            bool mirror_x, bool mirror_y, int32_t alpha) {
  // A stretched draw is passed on whole on each row, shifted by that row's offset. The target's
  // one-row clip keeps all output but that row.
  ForClippedRows(dst_rect, [&](int32_t off) {
    target_->StretchDraw(Shifted(dst_rect, off), source, src_rect, transparent, mirror_x, mirror_y, alpha);
  });
}

void TDIBXWave::StretchDrawMask(const TRect& dst_rect, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
                                bool mirror_y, TCustomDIBX& mask, int32_t alpha) {
  ForClippedRows(dst_rect, [&](int32_t off) {
    target_->StretchDrawMask(Shifted(dst_rect, off), source, src_rect, mirror_x, mirror_y, mask, alpha);
  });
}

void TDIBXWave::StretchDrawAdd(const TRect& dst_rect, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                               bool mirror_x, bool mirror_y, int32_t level) {
  ForClippedRows(dst_rect, [&](int32_t off) {
    target_->StretchDrawAdd(Shifted(dst_rect, off), source, src_rect, transparent, mirror_x, mirror_y, level);
  });
}

void TDIBXWave::StretchDrawMaskAdd(const TRect& dst_rect, TCustomDIBX& source, const TRect& src_rect,
                                   bool mirror_x, bool mirror_y, TCustomDIBX& mask, int32_t level) {
  ForClippedRows(dst_rect, [&](int32_t off) {
    target_->StretchDrawMaskAdd(Shifted(dst_rect, off), source, src_rect, mirror_x, mirror_y, mask, level);
  });
}

void TDIBXWave::DrawRotate(int32_t x, int32_t y, int32_t scale_x, int32_t scale_y, TCustomDIBX& source,
                           const TRect& src_rect, int32_t pivot_x, int32_t pivot_y, int32_t angle, bool transparent,
                           bool mirror_x, bool mirror_y, int32_t level) {
  // CalcRotatedBounds gives the rows to walk. Only the area's rows and columns matter here, since
  // the draw itself is passed on unchanged.
  const TRect area =
      CalcRotatedBounds(x, y, pivot_x, pivot_y, angle, src_rect, scale_x, scale_y, 0, 0, false, false);
  ForClippedRows(area, [&](int32_t off) {
    // Only x moves; y stays the same because the one-row clip picks which row lands.
    target_->DrawRotate(Moved(x, off), y, scale_x, scale_y, source, src_rect, pivot_x, pivot_y, angle, transparent,
                        mirror_x, mirror_y, level);
  });
}

void TDIBXWave::DrawRotateMask(int32_t x, int32_t y, int32_t scale_x, int32_t scale_y, TCustomDIBX& source,
                               const TRect& src_rect, int32_t pivot_x, int32_t pivot_y, int32_t angle, bool mirror_x,
                               bool mirror_y, TCustomDIBX& mask, int32_t level) {
  const TRect area =
      CalcRotatedBounds(x, y, pivot_x, pivot_y, angle, src_rect, scale_x, scale_y, 0, 0, false, false);
  // The same per-row scheme as DrawRotate, with the mask passed through.
  ForClippedRows(area, [&](int32_t off) {
    target_->DrawRotateMask(Moved(x, off), y, scale_x, scale_y, source, src_rect, pivot_x, pivot_y, angle, mirror_x,
                            mirror_y, mask, level);
  });
}

void TDIBXWave::StretchDrawTableAdd(const TRect& dst_rect, TCustomDIBX& source, const TRect& src_rect,
                                    int32_t threshold, bool mirror_x, bool mirror_y, int32_t level,
                                    std::span<const uint32_t> table) {
  // The source table is passed through unchanged; only the destination rectangle moves.
  ForClippedRows(dst_rect, [&](int32_t off) {
    target_->StretchDrawTableAdd(Shifted(dst_rect, off), source, src_rect, threshold, mirror_x, mirror_y, level,
                                 table);
  });
}

void TDIBXWave::DrawPatternTable(const TRect& rect, int32_t scale_x, int32_t scale_y, TCustomDIBX& pattern,
                                 int32_t offset_x, int32_t offset_y, bool transparent, bool mirror_x, bool mirror_y,
                                 int32_t level) {
  // The pattern offsets are passed unchanged while the rectangle moves, so each row takes its
  // pattern phase from the shifted rectangle.
  ForClippedRows(rect, [&](int32_t off) {
    target_->DrawPatternTable(Shifted(rect, off), scale_x, scale_y, pattern, offset_x, offset_y, transparent,
                              mirror_x, mirror_y, level);
  });
}

void TDIBXWave::DrawPatternTableMask(const TRect& rect, int32_t scale_x, int32_t scale_y, TCustomDIBX& pattern,
                                     int32_t offset_x, int32_t offset_y, bool mirror_x, bool mirror_y,
                                     TCustomDIBX& mask, int32_t level) {
  ForClippedRows(rect, [&](int32_t off) {
    target_->DrawPatternTableMask(Shifted(rect, off), scale_x, scale_y, pattern, offset_x, offset_y, mirror_x,
                                  mirror_y, mask, level);
  });
}

void TDIBXWave::FramePattern(const TRect& rect, int32_t thickness, TCustomDIBX& pattern, const TRect& ignored_rect,
                             int32_t ignored_value, int32_t offset_x, int32_t offset_y) {
  // The frame's thickness and the ignored rectangle are passed through; only the frame rectangle
  // moves per row.
  ForClippedRows(rect, [&](int32_t off) {
    target_->FramePattern(Shifted(rect, off), thickness, pattern, ignored_rect, ignored_value, offset_x, offset_y);
  });
}

// ---- Single rows ----

void TDIBXWave::DrawTable(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                          bool mirror_x, bool mirror_y, int32_t level, std::span<const uint32_t> table) {
  // Each call draws one source row, chosen by k from the top or from the bottom when mirrored, at
  // that row's offset.
  ForSingleRows(y, HeightOf(src_rect), [&](int32_t yy, int32_t off, int64_t k) {
    target_->DrawTable(Moved(x, off), yy, source, BandSource(src_rect, k, 1, mirror_y), transparent, mirror_x, mirror_y,
                       level, table);
  });
}

void TDIBXWave::DrawTableAdd(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, int32_t threshold,
                             bool mirror_x, bool mirror_y, int32_t level, std::span<const uint32_t> table) {
  // The threshold and level are passed through to the target unchanged on every row.
  ForSingleRows(y, HeightOf(src_rect), [&](int32_t yy, int32_t off, int64_t k) {
    target_->DrawTableAdd(Moved(x, off), yy, source, BandSource(src_rect, k, 1, mirror_y), threshold, mirror_x, mirror_y,
                          level, table);
  });
}

void TDIBXWave::DrawMonoReduced(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, uint32_t color,
                                bool mirror_x, bool mirror_y, int32_t level, int32_t factor) {
  // A factor below 1 draws nothing, which also keeps the division below from dividing by zero.
  if (factor < 1) return;
  // Each output row uses factor source rows, starting at k * factor, and the height is divided
  // with truncation. For example, a height of 10 with factor 3 gives 3 output rows from source
  // rows 0–2, 3–5 and 6–8; row 9 is not drawn.
  ForSingleRows(y, HeightOf(src_rect) / factor, [&](int32_t yy, int32_t off, int64_t k) {
    target_->DrawMonoReduced(Moved(x, off), yy, source, BandSource(src_rect, k * factor, factor, mirror_y), color,
                             mirror_x, mirror_y, level, factor);
  });
}

void TDIBXWave::DrawMonoReducedColors(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect,
                                      const std::array<uint32_t, 3>& colors, int32_t ignored_value, bool mirror_x,
                                      bool mirror_y, int32_t level, int32_t factor) {
  if (factor < 1) return;
  // The same reduction as DrawMonoReduced, with the three colours and ignored_value passed through
  // on every row.
  ForSingleRows(y, HeightOf(src_rect) / factor, [&](int32_t yy, int32_t off, int64_t k) {
    target_->DrawMonoReducedColors(Moved(x, off), yy, source, BandSource(src_rect, k * factor, factor, mirror_y), colors,
                                   ignored_value, mirror_x, mirror_y, level, factor);
  });
}

}  // namespace kova
