/*
 * Measures, renders and draws the labels of a TXrLabelList, and keeps the bytes of their surfaces
 * charged to the list's memory budget. MeasureWith selects the list's font on the glyph manager
 * and fills in a label's height, per-character widths and clamped total width, sharing a
 * width-by-code map across one measuring pass. Render measures first when the widths do not match
 * the characters, sizes both surfaces through the owner's Resize, then draws each glyph into its
 * cell. Draw renders when the label is dirty or the target's depth changed, then picks one of
 * three mask routines. Save and load share one field order.
 */
#include "text/fonts/label_list.h"

#include <algorithm>
#include <unordered_map>

#include "core/sjis/sjis.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "text/fonts/font_pixel.h"

namespace kova {
namespace {

// The widest and tallest label surface (pixels).
constexpr int32_t kMaxLabelSide = 16384;

// The characters of a code-page 932 text as codes.
template <class F>
void ForEachCode(const std::string& text, F f) {
  for (size_t i = 0; i < text.size();) {
    uint16_t code = uint8_t(text[i]);
    // A lead byte at the very end of the text is taken alone as a one-byte code.
    if (IsSjisLeadByte(text[i]) && i + 1 < text.size()) {
      code = uint16_t(code << 8 | uint8_t(text[i + 1]));
      i += 2;
    } else {
      ++i;
    }
    f(code);
  }
}

// The widths of one measuring pass by character code.
using TTagValList = std::unordered_map<uint16_t, int32_t>;

// Everything is reset first, so a list without a glyph manager leaves the label at 0 by 0 with no
// widths.
void MeasureWith(TXrLabelList& list, TXrLabelDIB& label, TTagValList& widths) {
  label.CharWidths.clear();
  label.Width = 0;
  label.Height = 0;
  TFontPixelManager* glyphs = list.Glyphs();
  if (!glyphs) return;
  glyphs->SelectFont(list.FontName, list.FontHeight, list.Style);
  TTextFont& font = glyphs->Font();
  const TTextFontMetrics& m = font.Metrics();
  // The border is added on both sides of the height and of every character's width.
  const int32_t b = std::clamp(list.BorderWidth, 0, kMaxGlyphEdge);
  label.Height = m.Height + 2 * b;
  size_t n = 0;
  // The characters are counted first so that the last one can be recognised in the second walk.
  ForEachCode(label.Text, [&](uint16_t) { ++n; });
  size_t k = 0;
  int64_t total = 0;
  ForEachCode(label.Text, [&](uint16_t code) {
    ++k;
    int32_t& cached = widths[code];
    int32_t w = cached;
    // A 0 in the map means not yet measured in this pass, since operator[] inserts 0. The last
    // character is always measured again. Example: A=1, B=8, C=-2, overhang 0, b=1 gives 1+8-2+0+2
    // = 9 in mid-text, and 9+2 = 11 as the last character.
    if (w == 0 || k == n) {
      const TAbcWidths abc = font.AbcWidths(code);
      w = abc.A + abc.B + abc.C + m.Overhang + 2 * b;
      // The last character also covers its right overhang; the pass keeps that width, so the
      // character measures so in the labels after this one too.
      if (k == n && abc.C < 0) w -= abc.C;
      cached = w;
    }
    label.CharWidths.push_back(w);
    total += w;
  });
  // The total is summed in 64 bits, then clamped to 0 .. kMaxLabelSide.
  label.Width = int32_t(std::clamp<int64_t>(total, 0, kMaxLabelSide));
}

}  // namespace

// ---- TXrLabelDIB ----

TXrLabelDIB::~TXrLabelDIB() { owner_.Resize(*this, SurfaceBytes(), 0); }

int64_t TXrLabelDIB::SurfaceBytes() const {
  return PixelBytes(ColorSurface.Width(), ColorSurface.Height(), ColorSurface.BitCount()) +
         PixelBytes(CoverSurface.Width(), CoverSurface.Height(), CoverSurface.BitCount());
}

void TXrLabelDIB::FreeSurfaces() {
  const int64_t held = SurfaceBytes();
  // The colour surface keeps its depth, or 32 when it has none.
  ColorSurface.SetSize(0, 0, ColorSurface.BitCount() > 0 ? ColorSurface.BitCount() : 32);
  CoverSurface.SetSize(0, 0, 8);
  Dirty = 1;
  // The bytes held are read before the surfaces shrink, so Resize is given the real drop.
  owner_.Resize(*this, held, SurfaceBytes());
}

void TXrLabelDIB::SetText(const std::string& text) {
  // The same text keeps the rendered surfaces.
  if (text == Text) return;
  Text = text;
  Dirty = 1;
}

void TXrLabelDIB::Render() {
  TFontPixelManager* glyphs = owner_.Glyphs();
  size_t n = 0;
  ForEachCode(Text, [&](uint16_t) { ++n; });
  // Only this label is measured, for example when its text changed after the list was measured.
  if (CharWidths.size() != n) owner_.MeasureLabel(*this);
  // The surfaces take the shadow too, so that it is never cut.
  const int32_t s = std::clamp(owner_.ShadowWidth, 0, kMaxGlyphEdge);
  // Example: Width 100, Height 14, ShadowWidth 2 give 102 by 16 surfaces. A width of 0 gives 0 by
  // 0.
  const int32_t w = Width > 0 ? std::min(Width + s, kMaxLabelSide) : 0;
  const int32_t h = Height > 0 && Width > 0 ? std::min(Height + s, kMaxLabelSide) : 0;
  // The colour depth follows the target's depth, or 32 when there is no target.
  const int32_t bits = owner_.Target ? owner_.Target->BitCount() : 32;
  if (ColorSurface.Width() != w || ColorSurface.Height() != h || ColorSurface.BitCount() != bits) {
    const int64_t held = SurfaceBytes();
    // Resize runs before SetSize, so a refusal leaves the sizes untouched. FreeSurfaces also marks
    // the label dirty.
    if (!owner_.Resize(*this, held, PixelBytes(w, h, bits) + PixelBytes(w, h, 8))) {
      FreeSurfaces();  // no room: nothing to draw, and another try when drawn again
      return;
    }
    ColorSurface.SetSize(w, h, bits);
    CoverSurface.SetSize(w, h, 8);
  }
  if (w > 0 && h > 0 && glyphs) {
    // Both surfaces are cleared on every render, so coverage stays 0 wherever no glyph writes.
    ColorSurface.Fill(0);
    CoverSurface.Fill(0);
    glyphs->SetQuality(owner_.Quality);
    TGlyphDrawArgs args;
    // The colours are converted to pixel values of the colour surface's depth.
    args.Colors.Text = uint32_t(ColorSurface.ColorToPixel(owner_.Color));
    args.Colors.Border = uint32_t(ColorSurface.ColorToPixel(owner_.BorderColor));
    args.Colors.Shadow = uint32_t(ColorSurface.ColorToPixel(owner_.ShadowColor));
    args.Border = owner_.BorderWidth;
    args.Shadow = owner_.ShadowWidth;
    size_t k = 0;
    int32_t x = 0;
    ForEachCode(Text, [&](uint16_t code) {
      const int32_t cw = CharWidths[k];
      args.LeftDiffers = k == 0;
      args.RightDiffers = k + 1 == n;
      // Each cell spans the measured character width at x and the label's height without the
      // shadow.
      args.Cell = TRect{x, 0, x + cw, Height};
      TFontPixelRef g = glyphs->GetGlyph(code, owner_.FontName, owner_.FontHeight, owner_.Style);
      g->Draw(ColorSurface, CoverSurface, args);
      x += cw;
      ++k;
    });
  }
  // Dirty is cleared even when nothing was drawn (no glyph manager or an empty size).
  Dirty = 0;
}

void TXrLabelDIB::Draw(int32_t x, int32_t y) {
  TCustomDIBX* target = owner_.Target;
  if (!target) return;
  // A change in the target's depth also forces a new render.
  if (Dirty || ColorSurface.BitCount() != target->BitCount()) Render();
  if (ColorSurface.IsEmpty()) return;
  const int32_t level = std::min(owner_.Alpha, 255);
  if (level <= 0) return;
  const TRect src = ColorSurface.BoundsRect();
  // Without border or shadow, only the coverage is used: the target is filled with its own pixel
  // of Color. Edged labels at a partial level blend through DrawMaskAlpha.
  if (owner_.BorderWidth == 0 && owner_.ShadowWidth == 0) {
    target->FillMask(x, y, CoverSurface, src, false, false, uint32_t(target->ColorToPixel(owner_.Color)), level);
  } else if (level < 255) {
    target->DrawMaskAlpha(x, y, ColorSurface, src, false, false, CoverSurface, level);
  } else {
    target->DrawMask(x, y, ColorSurface, src, false, false, CoverSurface);
  }
}

// ---- TXrLabelList ----

TXrLabelDIB* TXrLabelList::Add() {
  // Labels are owned through unique_ptr, so the pointers handed out stay valid as the vector
  // grows.
  labels_.push_back(std::make_unique<TXrLabelDIB>(*this));
  return labels_.back().get();
}

bool TXrLabelList::Resize(const TXrLabelDIB& label, int64_t old_bytes, int64_t new_bytes) {
  // Only growth is checked. Example: 1000 bytes held, a label going from 200 to 500 needs
  // Fits(1300). Each freed label calls Resize back with a shrink, which always passes.
  if (new_bytes > old_bytes && !charge_.Fits(surface_bytes_ - old_bytes + new_bytes)) {
    for (auto& other : labels_) {
      if (other.get() != &label && other->SurfaceBytes() > 0) other->FreeSurfaces();
    }
    // On false, surface_bytes_ is unchanged, but the other labels' surfaces have already gone.
    if (!charge_.Fits(surface_bytes_ - old_bytes + new_bytes)) return false;
  }
  surface_bytes_ += new_bytes - old_bytes;
  // The charge follows the new total after every accepted change.
  charge_.Settle(surface_bytes_);
  return true;
}

TXrLabelDIB* TXrLabelList::Items(int i) const { return i >= 0 && i < Count() ? labels_[size_t(i)].get() : nullptr; }

int32_t TXrLabelList::MaxWidth() const {
  int32_t w = 0;
  for (const auto& l : labels_) w = std::max(w, l->Width);
  return w;
}

void TXrLabelList::SetFontHeight(int32_t height) {
  FontHeight = height;
  Invalidate();
}

void TXrLabelList::Invalidate() {
  for (auto& l : labels_) l->Dirty = 1;
}

void TXrLabelList::Measure() {
  // A fresh map for each pass, so widths measured under an earlier font setting are not reused.
  TTagValList widths;
  for (auto& l : labels_) MeasureWith(*this, *l, widths);
  if (glyphs_) Metrics = glyphs_->OutlineRecord();
}

void TXrLabelList::MeasureLabel(TXrLabelDIB& label) {
  TTagValList widths;
  MeasureWith(*this, label, widths);
  if (glyphs_) Metrics = glyphs_->OutlineRecord();
}

namespace {

// The stored settings: quality (4; before version 109 the values 0 and 1 stand for 0 and the
// others for 3), border width, alpha, font height (4 each), font name, colour, border colour
// (4 each), style (1), the outline metrics (their fixed size), and from 122 the shadow width and
// colour (4 each).
template <class IO, class L>
void TransferLabelList(IO& io, L& l) {
  io.Int(l.Quality);
  if constexpr (IO::kLoading) {
    // Older quality values are mapped: 0 and 1 become 0, while 2 and above become 3.
    if (!io.Since(109)) l.Quality = l.Quality < 2 ? 0 : 3;
  }
  io.Int(l.BorderWidth);
  io.Int(l.Alpha);
  io.Int(l.FontHeight);
  io.Str(l.FontName);
  io.Int(l.Color);
  io.Int(l.BorderColor);
  io.Byte(l.Style);
  io.Raw(l.Metrics.data(), int64_t(l.Metrics.size()));
  // Older records carry no shadow fields, so loading one keeps the list's current shadow settings.
  if (io.Since(122)) {
    io.Int(l.ShadowWidth);
    io.Int(l.ShadowColor);
  }
}

}  // namespace

void TXrLabelList::SaveToStream(TStream& stream) const {
  TRecordSaver io(stream);
  TransferLabelList(io, *this);
}

void TXrLabelList::LoadFromStream(TStream& stream, int32_t version) {
  TRecordLoader io(stream, version);
  TransferLabelList(io, *this);
  // Every label is marked dirty, so each renders with the loaded settings when next drawn.
  Invalidate();
}

}  // namespace kova
