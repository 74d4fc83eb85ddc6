/*
 * A text label whose glyphs come from the root's glyph cache. They are drawn into an off-screen
 * colour surface with an 8-bit mask, which is then blended onto the target. Setters that change
 * layout first check the memory budget for the text and for the surfaces, changing nothing if the
 * check fails, and then call Render. Render measures each line, sets the natural size, applies the
 * zoom to the bounds, draws the glyphs and records each line's inked rectangle for Draw's fast
 * path. The rest of the code handles rotation in 256ths of a turn, flips, zoom in 256ths, hit
 * testing inside the turned rectangle, and a motion loaded from a .kmt source.
 */
#include "components/widgets/kova_label.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/sjis/sjis.h"
#include "core/sjis/utils.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "text/document/xr_word.h"
#include "text/fonts/font_pixel.h"
#include "text/text_limits.h"

namespace kova {
namespace {

// Any alignment other than these two values is treated as right.
constexpr uint8_t kAlignCenter = 1, kAlignLeft = 0;
// The largest side and area of the label's surfaces; a larger text keeps its size but draws
// nothing.
constexpr int64_t kMaxSurfaceSide = 16384;
constexpr int64_t kMaxSurfaceArea = int64_t(1) << 24;

// 256 is 1x; for example, 100 at zoom 512 gives 200, clamped to int32.
int32_t Scaled(int32_t v, int32_t zoom) {
  return int32_t(std::clamp<int64_t>(int64_t(v) * zoom / 256, INT32_MIN, INT32_MAX));
}

TRect UnionRects(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// What the memory budget counts for a label's text: its bytes and each line's string.
int64_t LineListBytes(std::string_view text) {
  int64_t lines = text.empty() ? 0 : 1;
  for (size_t i = 0; i < text.size(); ++i) {
    // A line feed or a lone CR each ends a line, and CR LF counts once; "a\r\nb" counts 2 lines,
    // giving 4 + 2 × 64 = 132.
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  }
  return int64_t(text.size()) + lines * 64;
}

// The code of the character at `p` of a Shift-JIS line, `p` moved past it.
uint16_t NextCode(std::string_view line, size_t& p) {
  uint16_t code = uint8_t(line[p]);
  // A lead byte at the very end of the line is read as a single-byte code.
  if (IsSjisLeadByte(line[p]) && p + 1 < line.size()) {
    code = uint16_t(code << 8 | uint8_t(line[p + 1]));
    p += 2;
  } else {
    ++p;
  }
  return code;
}

bool EndsWithKmt(const std::string& name) {
  if (name.size() < 4) return false;
  // Only the last four bytes are compared with ".kmt".
  return SjisSameText(std::string_view(name).substr(name.size() - 4), ".kmt");
}

}  // namespace

// Appends one glyph per character to `glyphs` without clearing it, and returns the sum of each
// glyph's width, left bearing and advance remainder.
int64_t LabelLineGlyphs(TFontPixelManager& cache, const std::string& face, int32_t height, uint8_t style,
                        std::string_view line, std::vector<TFontPixelRef>& glyphs) {
  int64_t width = 0;
  uint16_t last = 0;
  for (size_t p = 0; p < line.size();) {
    const uint16_t code = NextCode(line, p);
    // A run of one character asks the cache once.
    TFontPixelRef g = !glyphs.empty() && code == last ? glyphs.back() : cache.GetGlyph(code, face, height, style);
    last = code;
    width += int64_t(g->GetWidth()) + g->LeftBearing + g->AdvanceRemainder;
    glyphs.push_back(std::move(g));
  }
  return width;
}

namespace {

// The width of a line from the font's metrics alone (no glyph is made): with `cells`, what each
// glyph's cell takes as LabelLineGlyphs measures it; else each advance, the least it takes.
int64_t LineMetricsWidth(TFontPixelManager& cache, const std::string& face, int32_t height, uint8_t style,
                         std::string_view line, bool cells) {
  int64_t width = 0, last_width = 0;
  uint16_t last = 0;
  for (size_t p = 0; p < line.size();) {
    const size_t at = p;
    const uint16_t code = NextCode(line, p);
    // The at == 0 test makes sure the first character is always looked up, even if its code equals
    // the initial last of 0.
    if (at == 0 || code != last) {
      last_width = cells ? cache.CellWidth(code, face, height, style) : cache.Advance(code, face, height, style);
    }
    last = code;
    width += last_width;
  }
  return width;
}

// True when surfaces of w x h are larger than a label makes.
bool TooLargeForSurfaces(int64_t w, int64_t h) {
  // For example, 16384 × 1025 passes neither side limit but exceeds the 2^24 area.
  return w > kMaxSurfaceSide || h > kMaxSurfaceSide || w * h > kMaxSurfaceArea;
}

}  // namespace

TKovaLabel::TKovaLabel(TKovaObject* owner) : TKovaControl(owner), font_name_(kDefaultFontName) {
  // Without a root neither charge gets a budget, so the budget checks have nothing to check
  // against.
  if (TKovaBaseList* root = Root()) {
    text_charge_.SetBudget(root->Memory());
    surface_charge_.SetBudget(root->Memory());
  }
}

TKovaLabel::~TKovaLabel() = default;

// ---- Properties ----

std::string TKovaLabel::GetText() const {
  std::string s = lines_.Text();
  // The list's text is returned without its last two bytes, and SetText compares against this
  // shortened form.
  if (s.size() >= 2) s.resize(s.size() - 2);
  return s;
}

void TKovaLabel::SetText(const std::string& v) {
  CheckTextBytes(v.size(), kMaxCaptionBytes);
  // An unchanged text skips both budget checks and the render.
  if (v == GetText()) return;
  // Nothing changes unless the text and the least its surfaces take fit the memory budget.
  text_charge_.Check(LineListBytes(v));
  TStringList lines;
  lines.SetText(v);
  // The surfaces are checked before the lines are assigned, so a failure keeps the old text.
  CheckSurfaces(lines, font_name_, font_height_, font_style_, line_space_);
  lines_ = std::move(lines);
  text_charge_.Settle(LineListBytes(v));
  Render();
}

void TKovaLabel::CheckSurfaces(const TStringList& lines, const std::string& name, int32_t height, uint8_t style,
                               int32_t line_space) {
  TKovaBaseList* root = Root();
  TFontPixelManager* cache = root ? root->GlyphCache() : nullptr;
  // Nothing is checked without a cache, without a budget, or with no lines.
  if (!cache || !surface_charge_.Budget() || lines.Count() == 0) return;
  const std::string face = name.empty() ? std::string(kDefaultFontName) : name;
  // For example, height 16 with line space 4 over 3 lines gives 60.
  const int64_t h = std::clamp<int64_t>((int64_t(height) + line_space) * lines.Count(), 0, INT32_MAX);
  int64_t w = 0;
  // Measuring stops as soon as the size passes the surface bounds.
  for (int i = 0; i < lines.Count() && !TooLargeForSurfaces(w, h); ++i) {
    w = std::max(w, LineMetricsWidth(*cache, face, height, style, lines[i], false));
  }
  // A text too large for surfaces is charged nothing, because Render makes none for it.
  if (w == 0 || h == 0 || TooLargeForSurfaces(w, h)) return;  // no surfaces are made
  TCustomDIBX* target = GetTargetDIB();
  const int32_t bits = target ? target->BitCount() : root->SceneHost().ScreenBitCount();
  // The colour surface at the target's depth plus the 8-bit mask. The check uses advances only,
  // the least the surfaces need.
  surface_charge_.Check(PixelBytes(w, h, bits) + PixelBytes(w, h, 8));
}

void TKovaLabel::SetFontName(const std::string& v) {
  if (v == font_name_) return;
  // The same order is used in each layout setter: check with the new value, then assign, then
  // render.
  CheckSurfaces(lines_, v, font_height_, font_style_, line_space_);
  font_name_ = v;
  Render();
}

void TKovaLabel::SetFontHeight(int32_t v) {
  if (v == font_height_) return;
  CheckFontHeight(v);
  CheckSurfaces(lines_, font_name_, v, font_style_, line_space_);
  font_height_ = v;
  Render();
}

void TKovaLabel::SetLineSpace(int32_t v) {
  if (v == line_space_) return;
  CheckSurfaces(lines_, font_name_, font_height_, font_style_, v);
  line_space_ = v;
  Render();
}

// These setters re-render without any budget check.
#define KOVA_LABEL_RENDERING_SETTER(Name, Type, field) \
  void TKovaLabel::Set##Name(Type v) {                 \
    if (v == field) return;                            \
    field = v;                                         \
    Render();                                          \
  }
KOVA_LABEL_RENDERING_SETTER(HAlign, uint8_t, h_align_)
KOVA_LABEL_RENDERING_SETTER(Antialias, bool, antialias_)
#undef KOVA_LABEL_RENDERING_SETTER

void TKovaLabel::SetFontStyle(TFontStyles v) {
  if (v.bits == font_style_) return;
  CheckSurfaces(lines_, font_name_, font_height_, v.bits, line_space_);
  font_style_ = v.bits;
  Render();
}

void TKovaLabel::SetFontColor(int32_t v) {
  if (v == font_color_) return;
  font_color_ = v;
  Render();
  // Render can return before its own Invalidate (for an empty or oversized text), so the colour
  // change repaints here.
  Invalidate();
}

void TKovaLabel::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TKovaLabel::SetFlipH(bool v) {
  if (v == flip_h_) return;
  flip_h_ = v;
  Invalidate();
}

void TKovaLabel::SetFlipV(bool v) {
  if (v == flip_v_) return;
  flip_v_ = v;
  Invalidate();
}

void TKovaLabel::SetAngle(int32_t v) {
  if (v == angle_) return;
  // Invalidating both before and after the change repaints the old and the new rotated bounds.
  Invalidate();
  angle_ = v;
  Invalidate();
}

void TKovaLabel::SetZoomX(int32_t v) {
  if (v == zoom_x_) return;
  Invalidate();
  // A zoom below 1 is stored as 1; only the width is rescaled, from the natural width.
  zoom_x_ = std::max(1, v);
  SetBounds(GetLeft(), GetTop(), Scaled(natural_width_, zoom_x_), GetHeight());
  Invalidate();
}

void TKovaLabel::SetZoomY(int32_t v) {
  if (v == zoom_y_) return;
  Invalidate();
  zoom_y_ = std::max(1, v);
  SetBounds(GetLeft(), GetTop(), GetWidth(), Scaled(natural_height_, zoom_y_));
  Invalidate();
}

void TKovaLabel::SetSource(const std::string& v) {
  if (v == source_) return;
  source_ = v;
  FreeMotion();
  // Only a .kmt name loads a motion; any other source is left without one.
  if (EndsWithKmt(v)) LoadMotion(v);
}

void TKovaLabel::SetRepeat(bool v) {
  const bool was = repeat_;
  repeat_ = v;
  // Turning repeat on restarts a motion that has already ended.
  if (v && !was && GetMotion() && GetMotion()->Ended()) RestartMotion();
}

void TKovaLabel::ApplyZoomedSize() {
  SetBounds(GetLeft(), GetTop(), Scaled(natural_width_, zoom_x_), Scaled(natural_height_, zoom_y_));
}

// ---- Rendering ----

void TKovaLabel::Render() {
  TKovaBaseList* root = Root();
  TFontPixelManager* cache = root ? root->GlyphCache() : nullptr;
  line_rects_.clear();
  const std::string face = font_name_.empty() ? std::string(kDefaultFontName) : font_name_;

  // The glyphs of every line, held while the label draws them.
  std::vector<std::vector<TFontPixelRef>> glyphs(size_t(lines_.Count()));
  std::vector<int64_t> widths(size_t(lines_.Count()), 0);
  int64_t widest = 0;
  const int64_t tall = std::clamp<int64_t>((int64_t(font_height_) + line_space_) * lines_.Count(), 0, INT32_MAX);
  if (cache) {
    // The quality is set on the shared cache before every render.
    cache->SetQuality(antialias_ ? 3 : 0);
    // A text whose advances alone pass the surfaces' bounds is never drawn: it is measured from
    // the font's metrics, without making (or holding) a glyph.
    int64_t least = 0;
    // The first pass uses advances only, so an oversized text is found without making any glyphs.
    // The second pass then makes glyphs, or uses cell metrics when nothing will be drawn.
    for (int i = 0; i < lines_.Count() && !TooLargeForSurfaces(least, tall); ++i) {
      least = std::max(least, LineMetricsWidth(*cache, face, font_height_, font_style_, lines_[i], false));
    }
    const bool drawn = !TooLargeForSurfaces(least, tall);
    for (int i = 0; i < lines_.Count(); ++i) {
      widths[size_t(i)] = drawn ? LabelLineGlyphs(*cache, face, font_height_, font_style_, lines_[i], glyphs[size_t(i)])
                                : LineMetricsWidth(*cache, face, font_height_, font_style_, lines_[i], true);
      widest = std::max(widest, widths[size_t(i)]);
    }
  }
  natural_width_ = int32_t(std::min<int64_t>(widest, INT32_MAX));
  natural_height_ = int32_t(tall);
  ApplyZoomedSize();
  // An empty measured size returns before any work is counted or any surface is touched.
  if (natural_width_ == 0 || natural_height_ == 0) return;
  // The characters measured and the surface drawn count as work.
  if (root) {
    uint64_t bytes = 0;
    for (int i = 0; i < lines_.Count(); ++i) bytes += lines_[i].size();
    AddWork(root->Work(), bytes * kWorkPerGlyph +
                              uint64_t(std::min<int64_t>(int64_t(natural_width_) * natural_height_, kMaxSurfaceArea)) /
                                  kPixelsPerWork);
  }

  TCustomDIBX* target = GetTargetDIB();
  // Without a target or a root, a 15-bit depth is assumed.
  const int32_t bits = target ? target->BitCount() : root ? root->SceneHost().ScreenBitCount() : 15;
  const int64_t bytes =
      PixelBytes(natural_width_, natural_height_, bits) + PixelBytes(natural_width_, natural_height_, 8);
  // The label keeps its zoomed size but has empty surfaces and no charge, so Draw draws nothing of
  // it.
  if (TooLargeForSurfaces(natural_width_, natural_height_) || !surface_charge_.Fits(bytes)) {
    text_surface_.SetSize(0, 0, bits);
    mask_surface_.SetSize(0, 0, 8);
    surface_charge_.Release();
    return;
  }
  // The surfaces are only reallocated when the size or depth changes.
  if (text_surface_.Width() != natural_width_ || text_surface_.Height() != natural_height_ ||
      text_surface_.BitCount() != bits) {
    text_surface_.SetSize(natural_width_, natural_height_, bits);
    mask_surface_.SetSize(natural_width_, natural_height_, 8);
  }
  surface_charge_.Settle(bytes);
  mask_surface_.Fill(0);

  TGlyphDrawArgs args;
  args.Colors.Text = uint32_t(text_surface_.ColorToPixel(font_color_));
  const TRect bounds = text_surface_.BoundsRect();
  int64_t y = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    int64_t x = 0;
    if (h_align_ == kAlignCenter) {
      x = (natural_width_ - widths[i]) / 2;
    } else if (h_align_ != kAlignLeft) {
      x = natural_width_ - widths[i];
    }
    TRect drawn{};
    for (size_t k = 0; k < glyphs[i].size(); ++k) {
      const TFontPixel& g = *glyphs[i][k];
      const int32_t advance = g.GetWidth() + g.LeftBearing + g.AdvanceRemainder;
      args.LeftDiffers = k == 0;
      args.RightDiffers = k + 1 == glyphs[i].size();
      // Each cell spans the glyph's advance and the font height.
      args.Cell = TRect{int32_t(x), int32_t(y), int32_t(x + advance), int32_t(y + font_height_)};
      const TRect r = g.Draw(text_surface_, mask_surface_, args);
      if (!IsRectEmpty(r)) drawn = IsRectEmpty(drawn) ? r : UnionRects(drawn, r);
      x += advance;
    }
    if (!IsRectEmpty(drawn)) {
      const TRect clipped = IntersectRects(drawn, bounds);
      // Each line's inked area, clipped to the surface, is what Draw's unscaled path copies; a
      // line with no ink adds nothing.
      if (!IsRectEmpty(clipped)) line_rects_.push_back(clipped);
    }
    y += int64_t(font_height_) + line_space_;
  }
  Invalidate();
}

// ---- Geometry ----

void TKovaLabel::DrawOrigin(TPoint& anchor, TPoint& centre) const {
  anchor = GetAnchorPos();
  centre = TPoint{GetOffsetX(), GetOffsetY()};
  // A flip mirrors the offset; for example, width 100 and offset 10 give 89.
  if (flip_h_) centre.X = natural_width_ - 1 - GetOffsetX();
  if (flip_v_) centre.Y = natural_height_ - 1 - GetOffsetY();
}

TPoint TKovaLabel::GetDrawOrigin() const {
  TPoint anchor, centre;
  DrawOrigin(anchor, centre);
  return anchor;
}

TRect TKovaLabel::GetBoundsRect() const {
  // Angles are taken modulo 256; any multiple of 256 is unrotated.
  if ((angle_ & 255) == 0) return TKovaControl::GetBoundsRect();
  TPoint anchor, centre;
  DrawOrigin(anchor, centre);
  const int32_t w = std::max(1, natural_width_), h = std::max(1, natural_height_);
  return CalcRotatedBounds(anchor.X, anchor.Y, GetOffsetX(), GetOffsetY(), angle_ & 255, TRect{0, 0, w, h}, zoom_x_,
                           zoom_y_, w, h, flip_h_, flip_v_);
}

TKovaControl* TKovaLabel::HitTest(TPoint point, uint32_t mask) {
  if (!GetVisible()) return nullptr;
  const TRect own = TKovaControl::GetBoundsRect();
  if ((angle_ & 255) == 0) {
    if (!PointInRect(point, own)) return nullptr;
  } else {
    TPoint anchor, centre;
    DrawOrigin(anchor, centre);
    // The point is turned back by the angle around the anchor, so it can be tested against the
    // unturned rectangle; 64 steps are a quarter turn.
    const double a = -double(angle_ & 255) * 2.0 * std::numbers::pi / 256.0;
    const double dx = point.X - anchor.X, dy = point.Y - anchor.Y;
    const TPoint turned{int32_t(std::nearbyint(dx * std::cos(a) - dy * std::sin(a) + anchor.X)),
                        int32_t(std::nearbyint(dx * std::sin(a) + dy * std::cos(a) + anchor.Y))};
    if (!PointInRect(turned, own)) return nullptr;
  }
  const uint8_t ignore = GetIgnoreMouse();
  // The label is a candidate only if its ignore-mouse index is below 32 and that bit is set in the
  // mask.
  TKovaControl* candidate = (ignore < 32 && (mask >> ignore) & 1u) ? this : nullptr;
  // Children are tested from last to first, and only when the point is inside the label.
  for (auto it = Controls().rbegin(); it != Controls().rend(); ++it) {
    if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
  }
  return candidate;
}

// ---- Drawing ----

void TKovaLabel::Draw() {
  // A zero alpha returns before DrawChildren, so children are hidden too.
  if (lines_.Count() == 0 || alpha_ == 0) return;
  TCustomDIBX* target = GetTargetDIB();
  if (target && !text_surface_.IsEmpty() && alpha_ > 0) {
    const TRect src = text_surface_.BoundsRect();
    const bool additive = alpha_ > 255;
    // Above 255 the drawing is additive with level alpha − 256, capped through 511; for example,
    // 300 gives 44.
    const int32_t level = additive ? std::min(alpha_, 511) - 256 : alpha_;
    const TRect own = TKovaControl::GetBoundsRect();
    if ((angle_ & 255) != 0) {
      TPoint anchor, centre;
      DrawOrigin(anchor, centre);
      target->DrawRotateMask(anchor.X, anchor.Y, zoom_x_, zoom_y_, text_surface_, src, centre.X, centre.Y, angle_ & 255,
                             flip_h_, flip_v_, mask_surface_, std::min(alpha_, 511));
    } else if (GetWidth() == natural_width_ && GetHeight() == natural_height_ && !flip_h_ && !flip_v_) {
      const uint32_t pixel = uint32_t(target->ColorToPixel(font_color_));
      for (const TRect& r : line_rects_) {
        if (additive) {
          target->DrawMaskAdd(own.Left + r.Left, own.Top + r.Top, text_surface_, r, false, false, mask_surface_,
                              level);
        } else {
          // The font colour is filled through the mask; the additive path adds the text surface
          // instead.
          target->FillMask(own.Left + r.Left, own.Top + r.Top, mask_surface_, r, false, false, pixel, level);
        }
      }
    } else if (GetWidth() > 0 && GetHeight() > 0) {
      if (additive) {
        target->StretchDrawMaskAdd(own, text_surface_, src, flip_h_, flip_v_, mask_surface_, level);
      } else {
        target->StretchDrawMask(own, text_surface_, src, flip_h_, flip_v_, mask_surface_, level);
      }
    }
  }
  DrawChildren();
}

// ---- Save form ----

template <class IO, class R>
void TKovaLabel::Transfer(IO& io, R& r) {
  io.Str(r.font_name_);
  io.Int(r.font_height_);
  io.Int(r.line_space_);
  io.Byte(r.font_style_);
  io.Int(r.alpha_);
  io.Int(r.font_color_);
  io.Byte(r.h_align_);
  io.Bool(r.antialias_);
  io.Bool(r.flip_h_);
  io.Bool(r.flip_v_);
  io.Int(r.angle_);
  io.Int(r.zoom_x_, [&](auto v) { r.zoom_x_ = std::max(1, v); });
  // The text comes after the font fields, so SetText renders with the loaded font.
  io.Str(r.GetText(), [&](auto v) { r.SetText(v); });
  // Records older than data version 104 end here.
  if (!io.Since(104)) return;
  io.Str(r.on_idle_);
  // On load, SetSource loads the motion.
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Bool(r.repeat_);
  io.Bool(r.auto_scrap_);
  io.Str(r.on_play_end_);
  io.Bool(r.paused_);
  io.Int(r.zoom_y_, [&](auto v) { r.zoom_y_ = std::max(1, v); });
  // The size follows the stored vertical zoom.
  if constexpr (IO::kLoading) {
    // The render inside SetText used the previous vertical zoom, so the bounds are reapplied with
    // the stored one.
    if (r.natural_height_ > 0) r.ApplyZoomedSize();
  }
}

void TKovaLabel::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaLabel::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

}  // namespace kova
