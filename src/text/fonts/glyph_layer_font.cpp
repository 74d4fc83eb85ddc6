/*
 * Adapts a platform font, opened by name, height and style, to the text font interface. Select
 * opens it and copies its metrics into metrics_. Glyph, AbcWidths, TextWidth, OutlineRecord and
 * Family then forward to that font, and give empty or zero values while none is open. Select must
 * succeed before they return the font's real values.
 */
#include "text/fonts/glyph_layer_font.h"

#include <utility>

namespace kova {

std::array<uint8_t, 212> TTextFont::OutlineRecord() const {
  const TTextFontMetrics& m = Metrics();
  plat::TFontMetrics f;
  f.tm.Height = m.Height;
  f.tm.Ascent = m.Ascent;
  f.tm.Descent = m.Descent;
  f.tm.InternalLeading = m.InternalLeading;
  f.tm.ExternalLeading = m.ExternalLeading;
  f.tm.AveCharWidth = m.AveCharWidth;
  f.tm.MaxCharWidth = m.MaxCharWidth;
  f.tm.Weight = m.Weight;
  f.tm.Overhang = m.Overhang;
  // The font is always marked vector and outline, and variable pitch only when it is not fixed
  // pitch.
  f.tm.PitchAndFamily = uint8_t((m.FixedPitch ? 0 : plat::kTmVariablePitch) | plat::kTmVector | plat::kTmOutline);
  f.EmSquare = uint32_t(m.EmSquare);
  f.UnderscoreSize = m.UnderscoreSize;
  f.UnderscorePosition = m.UnderscorePosition;
  f.StrikeoutSize = uint32_t(m.StrikeoutSize);
  f.StrikeoutPosition = m.StrikeoutPosition;
  return plat::OutlineMetricsRecord(f);
}

bool TGlyphLayerFont::Select(const TTextFontKey& key) {
  // A failed open leaves font_ null and metrics_ as the last successful select left them.
  font_ = fonts_.OpenFont(plat::TFontRequest{key.Name, key.Height, key.Style, false});
  if (!font_) return false;
  const plat::TFontMetrics& f = font_->Metrics();
  const plat::TTextMetrics& t = f.tm;
  metrics_ = {};
  metrics_.Height = t.Height;
  metrics_.Ascent = t.Ascent;
  metrics_.Descent = t.Descent;
  metrics_.InternalLeading = t.InternalLeading;
  metrics_.ExternalLeading = t.ExternalLeading;
  metrics_.AveCharWidth = t.AveCharWidth;
  metrics_.MaxCharWidth = t.MaxCharWidth;
  metrics_.Weight = t.Weight;
  metrics_.Overhang = t.Overhang;
  // Fixed pitch is taken as the variable-pitch bit being clear.
  metrics_.FixedPitch = (t.PitchAndFamily & plat::kTmVariablePitch) == 0;
  metrics_.EmSquare = int32_t(f.EmSquare);
  metrics_.UnderscoreSize = f.UnderscoreSize;
  metrics_.UnderscorePosition = f.UnderscorePosition;
  metrics_.StrikeoutSize = int32_t(f.StrikeoutSize);
  metrics_.StrikeoutPosition = f.StrikeoutPosition;
  return true;
}

bool TGlyphLayerFont::Glyph(uint16_t code, TGlyphFormat format, TGlyphBitmap& out) {
  if (!font_) return false;
  // The output fields are filled even when this call fails.
  const bool ok = font_->Glyph(code, plat::TGlyphFormat(uint8_t(format)), scratch_);
  // A blank bitmap reports a 0 x 0 black box whatever its stored size.
  out.BlackBoxX = scratch_.Blank() ? 0 : scratch_.width;
  out.BlackBoxY = scratch_.Blank() ? 0 : scratch_.height;
  out.OriginX = scratch_.origin_x;
  out.OriginY = scratch_.origin_y;
  out.CellIncX = scratch_.advance;
  // The swap hands the levels over without a copy, and scratch_ keeps out's old buffer.
  out.Levels.swap(scratch_.levels);
  return ok;
}

TAbcWidths TGlyphLayerFont::AbcWidths(uint16_t code) {
  if (!font_) return {};
  const plat::TAbcWidths w = font_->AbcWidths(code);
  return {w.A, w.B, w.C};
}

int32_t TGlyphLayerFont::TextWidth(uint16_t code) { return font_ ? font_->Advance(code) : 0; }

std::array<uint8_t, 212> TGlyphLayerFont::OutlineRecord() const {
  // With no font open, the record comes from Metrics() through the base version.
  return font_ ? plat::OutlineMetricsRecord(font_->Metrics()) : TTextFont::OutlineRecord();
}

const std::string& TGlyphLayerFont::Family() const {
  // A static empty string keeps the returned reference valid after the call.
  static const std::string kNone;
  return font_ ? font_->Family() : kNone;
}

}  // namespace kova
