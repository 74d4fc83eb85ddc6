// Drawing a document: a page renders its characters into the document's two work surfaces (colour
// and coverage, the page's size), and composing blends them onto the owner's target, row by row
// where rows meet the update rectangle. A character alone in its part of the page may have its
// draw put off and compose straight from its glyph (TXrWord::DrawGlyph). Pictures draw straight
// onto the target when composed.
#include <algorithm>
#include <cmath>

#include "core/sjis/sjis.h"
#include "graphics/surfaces/dibx.h"
#include "text/document/glyph.h"
#include "text/document/page.h"
#include "text/document/xr_word.h"
#include "text/fonts/font_pixel.h"

namespace kova {
namespace {

// The largest side and area of the work surfaces (a taller page is cut).
constexpr int32_t kMaxWorkSide = 8192;
constexpr int64_t kMaxWorkArea = int64_t(1) << 24;

// A glyph this far from the work surface's origin is not drawn there.
constexpr int64_t kFarCell = int64_t(1) << 24;

// A glyph's cell on the work surface, its sides held to the 32-bit range.
TRect CellAt(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return TRect{ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom)};
}

TRect Union(const TRect& a, const TRect& b) {
  if (a.Left >= a.Right || a.Top >= a.Bottom) return b;
  if (b.Left >= b.Right || b.Top >= b.Bottom) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

const TWdChar* AsChar(const TWdGlyph* g) { return g && g->Kind() == WK_CHAR ? static_cast<const TWdChar*>(g) : nullptr; }

bool SameEdges(const TWdChar& a, const TWdGlyph* b) {
  const TWdChar* c = AsChar(b);
  if (!c) return false;
  // The edges follow from the decoration (and the document's defaults).
  if (c->Decoration == a.Decoration && c->Owner == a.Owner) return true;
  return c->GetBorder() == a.GetBorder() && c->GetShadow() == a.GetShadow() &&
         c->BorderColorRef() == a.BorderColorRef() && c->ShadowColorRef() == a.ShadowColorRef();
}

// "ＭＳ ゴシック", the face of text that names none.
const std::string& DefaultFont() {
  static const std::string name(kDefaultFontName);
  return name;
}

}  // namespace

// ---- The document's surfaces ----

TDIBX& TXrWord::RawColorSurface() {
  if (!color_surface_) color_surface_ = std::make_unique<TDIBX>();
  return *color_surface_;
}

TDIBX& TXrWord::RawCoverSurface() {
  if (!cover_surface_) cover_surface_ = std::make_unique<TDIBX>();
  return *cover_surface_;
}

void TXrWord::DrawPutOff() {
  if (deferred_.empty() || open_surfaces_) return;
  TGlyphSurfaces surfaces(RawColorSurface(), RawCoverSurface());
  DrawDeferred(surfaces);
}

TDIBX& TXrWord::ColorSurface() {
  DrawPutOff();
  return RawColorSurface();
}

TDIBX& TXrWord::CoverSurface() {
  DrawPutOff();
  return RawCoverSurface();
}

void TXrWord::DrawDeferred(TGlyphSurfaces& surfaces) {
  for (const TDeferredGlyph& d : deferred_) {
    TFontPixel::DrawDeferred(surfaces, d);
    AddDrawn(d.rect);
  }
  deferred_.clear();
  ++deferred_round_;
  deferring_ = false;
}

void TXrWord::DropDeferred() {
  deferred_.clear();
  ++deferred_round_;
  rows_above_ = row_ = last_ = {};
}

const TDeferredGlyph* TXrWord::DeferredOf(const TWdChar& c) const {
  if (c.DrawnRound != deferred_round_ || c.DeferredIndex < 0 || size_t(c.DeferredIndex) >= deferred_.size()) {
    return nullptr;
  }
  return &deferred_[size_t(c.DeferredIndex)];
}

void TXrWord::AddDrawn(const TRect& r) { drawn_ = Union(drawn_, r); }

namespace {

// The pixel of a colour from a few remembered ones (`bits` keys the surface's depth).
template <size_t N, class Convert>
int32_t Remembered(std::array<TXrWord::TPixelMemoEntry, N>& memo, int32_t bits, int32_t color, Convert convert) {
  for (const auto& e : memo) {
    if (e.bits == bits && e.color == color) return e.pixel;
  }
  const int32_t pixel = convert();
  std::move_backward(memo.begin(), memo.end() - 1, memo.end());
  memo[0] = {bits, color, pixel};
  return pixel;
}

}  // namespace

int32_t TXrWord::WorkPixel(int32_t color) {
  TDIBX& surface = RawColorSurface();
  return Remembered(work_pixels_, surface.BitCount(), color, [&] { return surface.ColorToPixel(color); });
}

int32_t TXrWord::TargetPixel(int32_t color) {
  return Remembered(target_pixels_, Target->BitCount(), color, [&] { return Target->ColorToPixel(color); });
}

TRect TXrWord::VisibleRect() const {
  return TRect{OriginX, OriginY, int32_t(std::min<int64_t>(int64_t(OriginX) + WrapWidth, INT32_MAX)),
               int32_t(std::min<int64_t>(int64_t(OriginY) + PageHeight, INT32_MAX))};
}

// ---- Page ----

void TWdPage::Render(bool hide) {
  TXrWord& doc = *Owner;
  // What the last render put off is not needed: the page is drawn anew.
  doc.DropDeferred();
  TDIBX& color = doc.RawColorSurface();
  TDIBX& cover = doc.RawCoverSurface();
  const int32_t w = std::clamp(Width(), 0, kMaxWorkSide);
  int32_t h = std::clamp(std::max(doc.PageHeight, H), 0, kMaxWorkSide);
  if (w > 0 && int64_t(w) * h > kMaxWorkArea) h = int32_t(kMaxWorkArea / w);
  const int32_t bits = doc.ScreenBits == 16 || doc.ScreenBits == 32 ? doc.ScreenBits : 15;
  if (color.Width() != w || color.Height() != h || color.BitCount() != bits) {
    // Work surfaces past the memory budget are not made: the page draws nothing.
    const int64_t bytes = PixelBytes(w, h, bits) + PixelBytes(w, h, 8);
    const bool fits = doc.surface_charge_.Fits(bytes);
    color.SetSize(fits ? w : 0, fits ? h : 0, bits);
    cover.SetSize(fits ? w : 0, fits ? h : 0, 8);
    doc.surface_charge_.Settle(fits ? bytes : 0);
    if (color.IsEmpty()) return;
    color.Fill(0);
    cover.Fill(0);
  } else {
    if (color.IsEmpty()) return;
    // Only what was drawn since the last clear is not 0 already. A colour pixel counts only where
    // the coverage is above 0, and every routine that raises a pixel's coverage from 0 writes its
    // colour first-hand (the blends weigh the old colour 0 there), so the coverage alone is
    // cleared.
    if (doc.drawn_.Left < doc.drawn_.Right && doc.drawn_.Top < doc.drawn_.Bottom) cover.FillRect(doc.drawn_, 0);
  }
  doc.drawn_ = {};
  // The surfaces stay locked for the whole page.
  TGlyphSurfaces surfaces(color, cover);
  doc.open_surfaces_ = &surfaces;
  doc.deferring_ = true;
  struct TClose {
    TXrWord& doc;
    ~TClose() {
      doc.open_surfaces_ = nullptr;
      doc.deferring_ = false;
    }
  } close{doc};
  TWdComposite::Render(hide);
}

void TWdPage::Compose() {
  Owner->target_pixels_ = {};
  TWdComposite::Compose();
}

// ---- Rows ----

void TWdRow::Render(bool hide) {
  const size_t n = children_.size();
  for (size_t i = 0; i < n; ++i) {
    TWdGlyph* g = children_[i];
    if (g->Kind() == WK_CHAR && g->Parent == this) {
      static_cast<TWdChar*>(g)->RenderIn(hide, this, int(i));
    } else {
      g->Render(hide);
    }
  }
}

// ---- Characters ----

int32_t TWdChar::TextColorRef() const {
  if (HoverByte) return Owner->HoverColor;
  if (Decoration->Values.Color != -1) return Decoration->Values.Color;
  if (!Link.empty()) return Owner->LinkColor;
  return Owner->TextColor;
}

int32_t TWdChar::BorderColorRef() const {
  return Decoration->Values.BColor != -1 ? Decoration->Values.BColor : Owner->BorderColor;
}

int32_t TWdChar::ShadowColorRef() const {
  return Decoration->Values.SColor != -1 ? Decoration->Values.SColor : Owner->ShadowColor;
}

void TWdChar::Render(bool hide) {
  const auto* row = dynamic_cast<const TWdRow*>(Parent);
  RenderIn(hide, row, row ? row->IndexOf(this) : -1);
}

void TWdChar::RenderIn(bool hide, const TWdRow* row, int at) {
  TWdReal::Render(hide);
  DrawnRect = {};
  DeferredIndex = -1;
  TXrWord& doc = *Owner;
  TFontPixelManager* cache = doc.GlyphCache;
  const TWdPage* page = GetPage();
  if (!cache || !page) return;
  // (A page's render holds surfaces that are not empty.)
  if (!doc.open_surfaces_ && doc.ColorSurface().IsEmpty()) return;

  const TDecorateValues& d = Decoration->Values;
  const std::string& font = !d.FontName.empty() ? d.FontName : !doc.FontName.empty() ? doc.FontName : DefaultFont();
  const uint8_t style = uint8_t(d.Style | (Link.empty() ? 0 : kStyleUnderline));
  const int32_t size = d.Size > 0 ? d.Size : std::max(0, doc.FontSize);
  cache->SetQuality(doc.Quality);

  // Where the glyph lies on its page: anywhere a document's settings put it. One that far from
  // the work surface (at most 8192 pixels a side) draws nothing there; the cells of the others are
  // summed in 64 bits and held to the 32-bit range.
  const int64_t x = int64_t(AbsX()) - page->AbsX();
  const int64_t y = PageY();
  if (x < -kFarCell || x > kFarCell || y < -kFarCell || y > kFarCell) return;
  TGlyphDrawArgs args;
  args.Border = GetBorder();
  args.Shadow = GetShadow();
  args.Colors.Text = uint32_t(doc.WorkPixel(TextColorRef()));
  if (!args.Plain()) {  // (a plain glyph draws in the text colour alone)
    args.Colors.Border = uint32_t(doc.WorkPixel(BorderColorRef()));
    args.Colors.Shadow = uint32_t(doc.WorkPixel(ShadowColorRef()));
  }

  const TWdGlyph* before = at > 0 ? row->Items(at - 1) : nullptr;
  const TWdGlyph* after = at >= 0 ? row->Items(at + 1) : nullptr;

  // Ruby over the run of adjacent characters with the same ruby text, drawn by its first.
  int32_t ruby_band = 0;
  if (!d.Ruby.empty()) {
    const int32_t ruby_size = std::max(1, size / 2);
    ruby_band = ruby_size;
    const TWdChar* prev = AsChar(before);
    if (!prev || prev->GetRuby() != d.Ruby) {
      int64_t run_width = 0;
      for (int i = at; row && i < row->Count(); ++i) {
        const TWdChar* c = AsChar(row->Items(i));
        if (!c || c->GetRuby() != d.Ruby) break;
        run_width += c->Width();
      }
      if (!row) run_width = Width();
      const std::string& ruby = d.Ruby;
      const int n = std::max(1, SjisLength(ruby));
      const double step = double(run_width) / double(n) / 2.0;
      const uint8_t ruby_style = style & (kStyleBold | kStyleItalic);
      size_t k = 1;
      for (size_t i = 0; i < ruby.size(); ++k) {
        uint16_t code = uint8_t(ruby[i]);
        const bool dbl = IsSjisLeadByte(ruby[i]) && i + 1 < ruby.size();
        if (dbl) code = uint16_t(code << 8 | uint8_t(ruby[i + 1]));
        i += dbl ? 2 : 1;
        const double offset = std::clamp(std::nearbyint(double(2 * k - 1) * step), -1e15, 1e15);
        const int64_t rx = x + int64_t(offset) - (dbl ? ruby_size / 2 : ruby_size / 4);
        TFontPixelRef g = cache->GetGlyph(code, font, ruby_size, ruby_style);
        TGlyphDrawArgs r = args;
        r.Cell = CellAt(rx, y, rx + ruby_size, y + ruby_size);
        DrawnRect = Union(DrawnRect, doc.DrawGlyph(g, r, nullptr));
      }
    }
  }

  args.LeftDiffers = !SameEdges(*this, before);
  args.RightDiffers = !SameEdges(*this, after);
  args.Cell = CellAt(x, y + ruby_band, x + Width(), y + Height());
  TFontPixelRef g = cache->GetGlyph(Code, font, size, style);
  // Its glyph alone may be put off (not after ruby).
  const bool alone = DrawnRect.Left >= DrawnRect.Right || DrawnRect.Top >= DrawnRect.Bottom;
  DrawnRect = Union(DrawnRect, doc.DrawGlyph(g, args, alone ? this : nullptr));
  DrawnRound = doc.deferred_round_;
}

namespace {

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom && a.Left < a.Right &&
         a.Top < a.Bottom && b.Left < b.Right && b.Top < b.Bottom;
}

}  // namespace

TRect TXrWord::DrawGlyph(const std::shared_ptr<const TFontPixel>& glyph, const TGlyphDrawArgs& args, TWdChar* alone) {
  if (!open_surfaces_) {
    const TRect r = glyph->Draw(ColorSurface(), CoverSurface(), args);
    AddDrawn(r);
    return r;
  }
  TGlyphSurfaces& surfaces = *open_surfaces_;
  if (deferring_) {
    TDeferredGlyph d;
    const TRect r = glyph->Draw(surfaces, args, &d);
    if (r.Left < r.Right && r.Top < r.Bottom) {
      if (Meets(r, rows_above_) || Meets(r, row_) || Meets(r, last_)) {
        DrawDeferred(surfaces);
      } else {
        if (last_.Left < last_.Right && r.Left < last_.Left) {
          rows_above_ = Union(rows_above_, Union(row_, last_));
          row_ = {};
        } else {
          row_ = Union(row_, last_);
        }
        last_ = r;
        if (alone && d.whole) {
          if (!d.stamp) d.glyph = glyph;
          alone->DeferredIndex = int32_t(deferred_.size());
          deferred_.push_back(std::move(d));
          return r;
        }
      }
    }
  }
  const TRect r = glyph->Draw(surfaces, args);
  AddDrawn(r);
  return r;
}

void TWdChar::Erase() {
  if (DrawnRect.Left >= DrawnRect.Right || DrawnRect.Top >= DrawnRect.Bottom) return;
  Owner->ColorSurface().FillRect(DrawnRect, 0);
  Owner->CoverSurface().FillRect(DrawnRect, 0);
  DrawnRect = {};
}

void TWdChar::Compose() {
  TXrWord& doc = *Owner;
  if (AlphaValue <= 0 || DrawnRect.Left >= DrawnRect.Right || DrawnRect.Top >= DrawnRect.Bottom) return;
  TCustomDIBX* target = doc.Target;
  const TWdPage* page = const_cast<TWdChar*>(this)->GetPage();
  if (!target || !page) return;
  const int32_t dx = page->AbsX(), dy = page->AbsY();
  // The drawn rectangle on the target, cut to the visible area.
  const TRect vis = doc.VisibleRect();
  const int64_t l = std::max<int64_t>(int64_t(DrawnRect.Left) + dx, vis.Left);
  const int64_t t = std::max<int64_t>(int64_t(DrawnRect.Top) + dy, vis.Top);
  const int64_t r = std::min<int64_t>(int64_t(DrawnRect.Right) + dx, vis.Right);
  const int64_t b = std::min<int64_t>(int64_t(DrawnRect.Bottom) + dy, vis.Bottom);
  if (l >= r || t >= b) return;
  const TRect src{int32_t(l - dx), int32_t(t - dy), int32_t(r - dx), int32_t(b - dy)};
  const bool plain = GetBorder() == 0 && GetShadow() == 0;
  // A character whose draw was put off composes straight from its glyph: the work surfaces would
  // hold its pixels alone there, as drawn on blank ones (a plain glyph's colour, which the fill
  // does not read, aside).
  const TDeferredGlyph* d = doc.DeferredOf(*this);
  if (d && !plain && !d->stamp) d = nullptr;
  TCustomDIBX* colors = nullptr;
  TCustomDIBX* cover = nullptr;
  TRect from = src;
  if (d) {
    colors = TFontPixel::DeferredColors(*d);
    cover = &TFontPixel::DeferredCoverage(*d);
    from = TRect{int32_t(src.Left - d->x), int32_t(src.Top - d->y), int32_t(src.Right - d->x),
                 int32_t(src.Bottom - d->y)};
  } else if (!plain || DrawnRound != doc.deferred_round_) {
    // Read as edged, or drawn before the draws still put off: the whole surfaces.
    colors = &doc.ColorSurface();
    cover = &doc.CoverSurface();
  } else {
    // What is still put off lies apart from the character: the surfaces as they are.
    cover = &doc.RawCoverSurface();
  }
  if (plain) {
    target->FillMask(int32_t(l), int32_t(t), *cover, from, false, false, uint32_t(doc.TargetPixel(TextColorRef())),
                     AlphaValue);
  } else if (AlphaValue < 255) {
    target->DrawMaskAlpha(int32_t(l), int32_t(t), *colors, from, false, false, *cover, AlphaValue);
  } else {
    target->DrawMask(int32_t(l), int32_t(t), *colors, from, false, false, *cover);
  }
}

// ---- Pictures ----

int32_t TWdImg::ComposeLevel() const {
  const int32_t doc_alpha = Owner->Alpha;
  if (doc_alpha == 255) return AlphaValue;
  if (doc_alpha < 256) return (AlphaValue * std::max(0, doc_alpha)) >> 8;
  return ((AlphaValue * (std::min(doc_alpha, 511) - 256)) >> 8) + 256;
}

void TWdImg::Compose() {
  if (!Pictures || !Owner->Target) return;
  const int32_t level = ComposeLevel();
  if (level == 0 || level == 256) return;
  Pictures->Draw(*Owner->Target, AbsX(), AbsY(), level);
}

}  // namespace kova
