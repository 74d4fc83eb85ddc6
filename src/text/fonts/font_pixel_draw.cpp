// Drawing one cached glyph into a colour surface and its coverage surface.
//
// The pixel routines, each clipped to both surfaces (a the glyph's alpha at a pixel, m the
// coverage surface's byte there):
// - solid: the colour wherever a > 0 (coverage untouched);
// - body over: a = 255 writes the colour and m := 255; a in 1..254 sets m := m + (255 - m) a / 255
//   and mixes the colour over the pixel by w = a 255 / m (255 when m is 0), channel by channel;
// - two-colour blend: a = 255 writes the first colour, 1..254 mixes the first over the second;
// - coverage solid (m := 255 where a > 0) and coverage max (m := max(m, a));
// - border: the colour and m := 255 on every pixel within b (a square) of a covered pixel.
// The two blends are the pixel tables' Cover operation (graphics/pixels/ops.h): the colour over
// the pixel through a, weighed by the coverage m the pixel had (CoverWeight), m then updated to
// CoverUnion(m, a).
//
// A cached glyph drawn again runs over whole blocks of pixels (text/fonts/glyph_stamp.h): a plain glyph
// through its padded coverage, an edged one as the stamp of its last drawing in those colours.
//
// Bars (underline, strike-out) run along the cell; where a neighbour is drawn differently the bar
// stops short of that end by the border (and, on the right, the shadow), so the bar's own border
// and shadow stay inside the cell; where the neighbour is drawn alike the bar meets the
// neighbour's bar.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/ops.h"
#include "graphics/surfaces/dibx.h"
#include "graphics/surfaces/dibx_draw.h"
#include "text/fonts/font_pixel.h"
#include "text/fonts/glyph_stamp.h"

namespace kova {

namespace {

using draw::TBox;

struct TTarget {
  uint8_t* color = nullptr;
  ptrdiff_t color_pitch = 0;
  uint8_t* cover = nullptr;
  ptrdiff_t cover_pitch = 0;
  TBox clip;
  pixels::TRowFn cover_row = nullptr;  // the Cover operation in the colour surface's format
  const pixels::TGlyphRows* blocks = nullptr;  // the block rows of the active instruction set
  int32_t bits = 0;                    // the colour surface's depth
  bool measure = false;                // nothing is drawn: only what would be touched is found
  TDeferredGlyph* defer = nullptr;     // measuring: a glyph drawn by whole rows is described here
  TBox touched;  // union of what was drawn; empty while nothing was

  void Touch(const TBox& b) {
    if (b.Empty()) return;
    touched = touched.Empty() ? b
                              : TBox{std::min(touched.l, b.l), std::min(touched.t, b.t), std::max(touched.r, b.r),
                                     std::max(touched.b, b.b)};
  }
  uint8_t* ColorAt(int64_t x, int64_t y, int bytes) const {
    return color + ptrdiff_t(y) * color_pitch + ptrdiff_t(x) * bytes;
  }
  uint8_t* CoverAt(int64_t x, int64_t y) const { return cover + ptrdiff_t(y) * cover_pitch + ptrdiff_t(x); }
};

template <int Bytes>
inline void Store(uint8_t* p, uint32_t v) {
  if constexpr (Bytes == 2) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// The colour wherever the glyph covers: a select for every pixel, which the compiler vectorises
// (colour rows are aligned to their pixels' size).
template <int Bytes>
inline void SolidRow(uint8_t* row, const uint8_t* a, int32_t n, uint32_t color) {
  using P = std::conditional_t<Bytes == 4, uint32_t, uint16_t>;
  P* p = reinterpret_cast<P*>(row);
  const P v = P(color);
  for (int32_t i = 0; i < n; ++i) p[i] = a[i] ? v : p[i];
}

// The part of a w x h bitmap placed at (x, y) that lies in the clip: the box on the target and the
// bitmap pixel at its top-left.
struct TSpan {
  TBox box;
  int64_t sx = 0, sy = 0;
};
inline bool Clip(const TTarget& t, int64_t x, int64_t y, int64_t w, int64_t h, TSpan& s) {
  s.box = TBox{x, y, x + w, y + h}.Cut(t.clip);
  s.sx = s.box.l - x;
  s.sy = s.box.t - y;
  return !s.box.Empty();
}

// SolidMax: the solid routine and the coverage max together (a plain glyph, one pass).
enum class TRoutine { Solid, BodyOver, TwoColour, CoverMax, CoverSolid, SolidMax };

template <int Bytes>
void Glyph(TTarget& t, const TFontPixel& g, int64_t x, int64_t y, TRoutine routine, uint32_t one, uint32_t two) {
  TSpan s;
  if (!Clip(t, x, y, g.GetWidth(), g.GetHeight(), s)) return;
  if (t.measure) return t.Touch(s.box);
  const int32_t w = int32_t(s.box.W());
  pixels::TOpArgs args;
  args.color = one;
  for (int64_t row = 0; row < s.box.H(); ++row) {
    const uint8_t* a = g.Coverage().data() + size_t((s.sy + row) * g.GetWidth() + s.sx);
    uint8_t* c = t.ColorAt(s.box.l, s.box.t + row, Bytes);
    uint8_t* m = t.CoverAt(s.box.l, s.box.t + row);
    switch (routine) {
      case TRoutine::Solid: SolidRow<Bytes>(c, a, w, one); break;
      case TRoutine::SolidMax:
        SolidRow<Bytes>(c, a, w, one);
        for (int32_t i = 0; i < w; ++i) m[i] = std::max(m[i], a[i]);
        break;
      case TRoutine::CoverMax:
        for (int32_t i = 0; i < w; ++i) m[i] = std::max(m[i], a[i]);
        break;
      case TRoutine::CoverSolid:
        for (int32_t i = 0; i < w; ++i) m[i] = a[i] ? 255 : m[i];
        break;
      case TRoutine::TwoColour:
        // The second colour where the glyph covers, then the first over it; the coverage solid
        // routine came first, so the coverage there is 255 and the weight is a.
        SolidRow<Bytes>(c, a, w, two);
        t.cover_row(c, m, a, w, 1, args);
        break;
      case TRoutine::BodyOver:
        t.cover_row(c, m, a, w, 1, args);
        for (int32_t i = 0; i < w; ++i) m[i] = uint8_t(pixels::CoverUnion(m[i], a[i]));
        break;
    }
  }
  t.Touch(s.box);
}

// The border: the dilated bitmap (rows of width + 2b) painted at (x - b, y - b).
template <int Bytes>
void Border(TTarget& t, const TFontPixel& g, const std::vector<uint8_t>& dilated, int32_t b, int64_t x, int64_t y,
            uint32_t color) {
  const int64_t dw = g.GetWidth() + 2 * b, dh = g.GetHeight() + 2 * b;
  TSpan s;
  if (!Clip(t, x - b, y - b, dw, dh, s)) return;
  if (t.measure) return t.Touch(s.box);
  for (int64_t row = 0; row < s.box.H(); ++row) {
    const uint8_t* d = dilated.data() + size_t((s.sy + row) * dw + s.sx);
    uint8_t* c = t.ColorAt(s.box.l, s.box.t + row, Bytes);
    uint8_t* m = t.CoverAt(s.box.l, s.box.t + row);
    SolidRow<Bytes>(c, d, int32_t(s.box.W()), color);
    for (int64_t i = 0; i < s.box.W(); ++i) m[i] = d[i] ? 255 : m[i];
  }
  t.Touch(s.box);
}

template <int Bytes>
void Bar(TTarget& t, const TBox& bar, uint32_t color) {
  const TBox box = bar.Cut(t.clip);
  if (box.Empty()) return;
  if (t.measure) return t.Touch(box);
  for (int64_t y = box.t; y < box.b; ++y) {
    uint8_t* c = t.ColorAt(box.l, y, Bytes);
    for (int64_t x = box.l; x < box.r; ++x, c += Bytes) Store<Bytes>(c, color);
    std::memset(t.CoverAt(box.l, y), 255, size_t(box.W()));
  }
  t.Touch(box);
}

// ---- Whole blocks of pixels ----

// Row 0 of a surface made here and its signed step between rows.
inline uint8_t* Row0(const TDIBX& s) { return const_cast<TDIBX&>(s).PixelAddress(0, 0); }

// The glyph's padded coverage, made on first use.
const TPaddedGlyph& Padded(const TFontPixel& g) {
  TPaddedGlyph& p = g.DrawCache().padded;
  if (p.made) return p;
  const int32_t w = g.GetWidth(), h = g.GetHeight();
  p.stride = StampStride(w);
  p.alpha.SetSize(p.stride, h, 8);
  p.alpha.Fill(0);
  for (int32_t y = 0; y < h; ++y) std::copy_n(g.Coverage().data() + size_t(y) * size_t(w), w, p.alpha.PixelAddress(0, y));
  p.made = true;
  return p;
}

// True when rows of `stride` pixels from x lie in the clip (they may pass the box they draw).
inline bool WholeRowsFit(const TTarget& t, int64_t x, int32_t stride) {
  return x >= t.clip.l && x + stride <= t.clip.r;
}

// The block rows run whole blocks of the stamps' stride.
static_assert(kStampBlock == pixels::kGlyphBlock);

// A plain glyph's padded rows from (x, y), as clipped: the solid routine and the coverage max.
template <int Bytes>
void PaddedRows(TTarget& t, const TPaddedGlyph& p, int64_t x, int64_t y, int64_t height, uint32_t color) {
  TSpan s;
  if (!Clip(t, x, y, p.stride, height, s)) return;
  pixels::TGlyphBlocks b;
  b.color = t.ColorAt(x, s.box.t, Bytes);
  b.color_pitch = t.color_pitch;
  b.cover = t.CoverAt(x, s.box.t);
  b.cover_pitch = t.cover_pitch;
  b.alpha_pitch = p.alpha.Pitch();
  b.alpha = Row0(p.alpha) + s.sy * b.alpha_pitch;
  b.stride = p.stride;
  b.rows = s.box.H();
  b.color_value = color;
  t.blocks->plain[Bytes](b);
}

// A stamp from (x, y), as clipped.
template <int Bytes>
void StampRows(TTarget& t, const TGlyphStamp& st, int64_t x, int64_t y) {
  TSpan s;
  if (!Clip(t, x, y, st.stride, st.height, s)) return;
  pixels::TGlyphBlocks b;
  b.color = t.ColorAt(x, s.box.t, Bytes);
  b.color_pitch = t.color_pitch;
  b.cover = t.CoverAt(x, s.box.t);
  b.cover_pitch = t.cover_pitch;
  b.set_pitch = st.color.Pitch();
  b.set = Row0(st.color) + s.sy * b.set_pitch;
  b.alpha_pitch = st.cover.Pitch();
  b.alpha = Row0(st.cover) + s.sy * b.alpha_pitch;
  b.stride = st.stride;
  b.rows = s.box.H();
  t.blocks->stamp[Bytes](b);
}

// The solid routine and the coverage max of a plain glyph at (x, y), a block of pixels at a time;
// false (nothing drawn) when its padded rows do not fit the clip sideways.
template <int Bytes>
bool SolidMaxBlocks(TTarget& t, const TFontPixel& g, int64_t x, int64_t y, uint32_t color) {
  if (g.GetWidth() > kStampMaxSide || g.GetHeight() > kStampMaxSide) return false;
  const TPaddedGlyph& p = Padded(g);
  if (!WholeRowsFit(t, x, p.stride)) return false;
  TSpan s;
  if (!Clip(t, x, y, g.GetWidth(), g.GetHeight(), s)) return true;
  t.Touch(s.box);
  if (t.defer) {
    t.defer->whole = true;
    t.defer->x = x, t.defer->y = y;
    t.defer->color = color;
    return true;
  }
  if (!t.measure) PaddedRows<Bytes>(t, p, x, y, g.GetHeight(), color);
  return true;
}

// The stamp of an edged glyph in these colours: the shadow, the border and the body drawn by the
// routines onto blank surfaces the size of the box they cover, read back as the pixels they write.
template <int Bytes>
const std::shared_ptr<const TGlyphStamp>& Stamp(const TTarget& t, const TFontPixel& g, int32_t b, int32_t s,
                                                const TGlyphColors& col) {
  std::shared_ptr<const TGlyphStamp>& slot = g.DrawCache().stamp;
  if (const TGlyphStamp* st = slot.get(); st && st->border == b && st->shadow == s && st->bits == t.bits &&
                                          st->text == col.Text && st->edge == col.Border && st->shade == col.Shadow) {
    return slot;
  }
  auto st = std::make_shared<TGlyphStamp>();
  st->border = b, st->shadow = s, st->bits = t.bits;
  st->text = col.Text, st->edge = col.Border, st->shade = col.Shadow;
  st->width = g.GetWidth() + 2 * b + s;
  st->height = g.GetHeight() + 2 * b + s;
  st->stride = StampStride(st->width);
  st->color.SetSize(st->stride, st->height, t.bits);
  st->cover.SetSize(st->stride, st->height, 8);
  st->color.Fill(0);
  st->cover.Fill(0);
  TTarget blank;
  blank.color = Row0(st->color);
  blank.color_pitch = st->color.Pitch();
  blank.cover = Row0(st->cover);
  blank.cover_pitch = st->cover.Pitch();
  blank.clip = TBox{0, 0, st->stride, st->height};
  blank.cover_row = t.cover_row;
  blank.bits = t.bits;
  const std::vector<uint8_t>& dilated = g.Dilated(b);
  if (s > 0) Border<Bytes>(blank, g, dilated, b, b + s, b + s, col.Shadow);
  Border<Bytes>(blank, g, dilated, b, b, b, col.Border);
  Glyph<Bytes>(blank, g, b, b, TRoutine::CoverSolid, 0, 0);
  Glyph<Bytes>(blank, g, b, b, TRoutine::TwoColour, col.Text, col.Border);
  // The colour where the stamp writes, 0 elsewhere.
  for (int32_t y = 0; y < st->height; ++y) {
    const uint8_t* m = blank.cover + y * blank.cover_pitch;
    uint8_t* c = blank.color + y * blank.color_pitch;
    for (int32_t x = 0; x < st->stride; ++x) {
      if (!m[x]) Store<Bytes>(c + ptrdiff_t(x) * Bytes, 0);
    }
  }
  slot = std::move(st);
  return slot;
}

// An edged glyph (border above 0, no bars) whose body's border box starts at (x, y): its stamp
// laid over the surfaces a block of pixels at a time, touching what the routines would; false
// (nothing drawn) when the glyph is too large or its padded rows do not fit the clip sideways.
template <int Bytes>
bool StampBlocks(TTarget& t, const TFontPixel& g, int32_t b, int32_t s, int64_t x, int64_t y,
                 const TGlyphColors& col) {
  if (g.GetWidth() + 2 * b + s > kStampMaxSide || g.GetHeight() + 2 * b + s > kStampMaxSide) return false;
  if (!WholeRowsFit(t, x, StampStride(g.GetWidth() + 2 * b + s))) return false;
  const std::shared_ptr<const TGlyphStamp>& st = Stamp<Bytes>(t, g, b, s, col);
  // What the routines touch: the shadow's border box and the body's, each as clipped.
  const int64_t bw = g.GetWidth() + 2 * b, bh = g.GetHeight() + 2 * b;
  TSpan part;
  if (s > 0 && Clip(t, x + s, y + s, bw, bh, part)) t.Touch(part.box);
  if (Clip(t, x, y, bw, bh, part)) t.Touch(part.box);
  if (t.defer) {
    t.defer->whole = true;
    t.defer->stamp = st;
    t.defer->x = x, t.defer->y = y;
  } else if (!t.measure) {
    StampRows<Bytes>(t, *st, x, y);
  }
  return true;
}

template <int Bytes>
void DrawGlyph(TTarget& t, const TFontPixel& g, const TGlyphDrawArgs& args) {
  const int32_t b = std::clamp(args.Border, 0, kMaxGlyphEdge);
  const int32_t s = std::clamp(args.Shadow, 0, kMaxGlyphEdge);
  const TGlyphColors& col = args.Colors;
  const TPoint at = g.Placement(args.Cell, b);
  const bool has_bitmap = g.GetWidth() > 0 && g.GetHeight() > 0;

  // The body's bars.
  std::vector<TBox> bars;
  const int64_t left = int64_t(args.Cell.Left) + (args.LeftDiffers ? b : 0);
  const int64_t right = int64_t(args.Cell.Right) - (args.RightDiffers ? b + s : 0);
  const auto add_bar = [&](int32_t top, int32_t thickness) {
    if (thickness <= 0 || left >= right) return;
    const int64_t y = int64_t(args.Cell.Top) + b + top;
    bars.push_back(TBox{left, y, right, y + thickness});
  };
  if (g.Style & kStyleUnderline) add_bar(g.UnderlineTop, g.UnderlineThickness);
  if (g.Style & kStyleStrikeOut) add_bar(g.StrikeOutTop, g.StrikeOutThickness);
  const auto bordered = [&](const TBox& r) {
    return TBox{r.l - (args.LeftDiffers ? b : 0), r.t - b, r.r + (args.RightDiffers ? b : 0), r.b + b};
  };
  const auto shifted = [&](const TBox& r) { return TBox{r.l + s, r.t + s, r.r + s, r.b + s}; };
  // A glyph with bars is not drawn by whole rows alone.
  if (!bars.empty()) t.defer = nullptr;

  if (b == 0 && s == 0) {
    if (has_bitmap && !SolidMaxBlocks<Bytes>(t, g, at.X, at.Y, col.Text)) {
      Glyph<Bytes>(t, g, at.X, at.Y, TRoutine::SolidMax, col.Text, 0);
    }
    for (const TBox& r : bars) Bar<Bytes>(t, r, col.Text);
    return;
  }
  const int64_t sx = int64_t(at.X) - b, sy = int64_t(at.Y) - b;
  if (b > 0 && has_bitmap && bars.empty() && StampBlocks<Bytes>(t, g, b, s, sx, sy, col)) {
    return;
  }
  const std::vector<uint8_t>* dilated = b > 0 && has_bitmap ? &g.Dilated(b) : nullptr;
  if (s > 0) {
    if (b > 0) {
      if (dilated) Border<Bytes>(t, g, *dilated, b, at.X + s, at.Y + s, col.Shadow);
      for (const TBox& r : bars) Bar<Bytes>(t, bordered(shifted(r)), col.Shadow);
    } else {
      if (has_bitmap) {
        Glyph<Bytes>(t, g, at.X + s, at.Y + s, TRoutine::CoverMax, 0, 0);
        Glyph<Bytes>(t, g, at.X + s, at.Y + s, TRoutine::Solid, col.Shadow, 0);
      }
      for (const TBox& r : bars) Bar<Bytes>(t, shifted(r), col.Shadow);
    }
  }
  if (b > 0) {
    if (dilated) Border<Bytes>(t, g, *dilated, b, at.X, at.Y, col.Border);
    for (const TBox& r : bars) Bar<Bytes>(t, bordered(r), col.Border);
    if (has_bitmap) {
      Glyph<Bytes>(t, g, at.X, at.Y, TRoutine::CoverSolid, 0, 0);
      Glyph<Bytes>(t, g, at.X, at.Y, TRoutine::TwoColour, col.Text, col.Border);
    }
  } else if (has_bitmap) {
    Glyph<Bytes>(t, g, at.X, at.Y, TRoutine::BodyOver, col.Text, 0);
  }
  for (const TBox& r : bars) Bar<Bytes>(t, r, col.Text);
}

}  // namespace

// The surfaces locked for a run of draws, and what every draw into them starts from.
struct TGlyphSurfaces::TOpen {
  TOpen(TCustomDIBX& color, TCustomDIBX& cover) : format(draw::FormatOf(color)), scope(color, format, &cover) {
    const int bytes = pixels::BytesOf(format);
    if ((bytes != 2 && bytes != 4) || cover.BitCount() != 8 || !scope.Ok()) return;
    clip = draw::TBox{0, 0, std::min(color.Width(), cover.Width()), std::min(color.Height(), cover.Height())};
    // The blends work on the red, green and blue channels alone, at 32 bits too (P32: a blended
    // pixel's top byte is 0), whatever result rule the surface follows.
    cover_row = pixels::PixelOps().Row(pixels::TOp::Cover, bytes == 4 ? pixels::TFormat::P32 : format);
    bytes_per_pixel = bytes;
    bits = color.BitCount();
  }
  draw::TFormat format;
  draw::TDrawScope scope;
  draw::TBox clip;
  pixels::TRowFn cover_row = nullptr;
  int bytes_per_pixel = 0;  // 0: nothing can be drawn
  int32_t bits = 0;
  const pixels::TGlyphRows* blocks = &pixels::PixelOps().glyphs;
};

TGlyphSurfaces::TGlyphSurfaces(TCustomDIBX& color, TCustomDIBX& cover) : open_(std::make_unique<TOpen>(color, cover)) {}
TGlyphSurfaces::~TGlyphSurfaces() = default;

namespace {

TTarget TargetOf(const TGlyphSurfaces::TOpen& open) {
  TTarget t;
  t.color = open.scope.dst.base;
  t.color_pitch = open.scope.dst.pitch;
  t.cover = open.scope.src.base;
  t.cover_pitch = open.scope.src.pitch;
  t.clip = open.clip;
  t.cover_row = open.cover_row;
  t.blocks = open.blocks;
  t.bits = open.bits;
  return t;
}

}  // namespace

TRect TFontPixel::Draw(TGlyphSurfaces& surfaces, const TGlyphDrawArgs& args, TDeferredGlyph* defer) const {
  const TGlyphSurfaces::TOpen& open = *surfaces.open_;
  if (defer) *defer = {};
  if (!open.bytes_per_pixel) return {};
  TTarget t = TargetOf(open);
  t.measure = defer != nullptr;
  t.defer = defer;
  if (open.bytes_per_pixel == 2) {
    DrawGlyph<2>(t, *this, args);
  } else {
    DrawGlyph<4>(t, *this, args);
  }
  const TRect r = t.touched.Empty() ? TRect{} : t.touched.Rect();
  if (defer) defer->rect = r;
  return r;
}

void TFontPixel::DrawDeferred(TGlyphSurfaces& surfaces, const TDeferredGlyph& d) {
  const TGlyphSurfaces::TOpen& open = *surfaces.open_;
  if (!d.whole || !open.bytes_per_pixel) return;
  TTarget t = TargetOf(open);
  if (d.stamp) {
    if (open.bytes_per_pixel == 2) StampRows<2>(t, *d.stamp, d.x, d.y); else StampRows<4>(t, *d.stamp, d.x, d.y);
  } else if (d.glyph) {
    const TPaddedGlyph& p = Padded(*d.glyph);
    const int64_t h = d.glyph->GetHeight();
    if (open.bytes_per_pixel == 2) {
      PaddedRows<2>(t, p, d.x, d.y, h, d.color);
    } else {
      PaddedRows<4>(t, p, d.x, d.y, h, d.color);
    }
  }
}

TCustomDIBX& TFontPixel::DeferredCoverage(const TDeferredGlyph& d) {
  if (d.stamp) return const_cast<TDIBX&>(d.stamp->cover);
  return const_cast<TDIBX&>(Padded(*d.glyph).alpha);
}

TCustomDIBX* TFontPixel::DeferredColors(const TDeferredGlyph& d) {
  return d.stamp ? &const_cast<TDIBX&>(d.stamp->color) : nullptr;
}

TRect TFontPixel::Draw(TCustomDIBX& color, TCustomDIBX& cover, const TGlyphDrawArgs& args) const {
  TGlyphSurfaces surfaces(color, cover);
  return Draw(surfaces, args);
}

}  // namespace kova
