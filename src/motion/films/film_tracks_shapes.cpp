// The box and label tracks: rectangles and texts on box and label sprites.
#include <algorithm>
#include <limits>
#include <vector>

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/widgets/kova_box.h"
#include "components/widgets/kova_label.h"
#include "core/sjis/string_list.h"
#include "motion/films/film_sprites.h"
#include "motion/films/film_tracks.h"
#include "text/document/xr_word.h"
#include "text/fonts/font_pixel.h"

namespace kova {

namespace {

// Clamps a 64-bit value into the Int32 range so that sums of Int32 fields cannot wrap. For
// example, INT32_MAX + 5 holds at INT32_MAX.
int32_t Held(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- Labels ----

TLabelFrameList::~TLabelFrameList() { HideSprite(); }

// Measuring on load gives LabelWidth and LabelHeight their values before any setter runs.
void TLabelFrameList::LoadResources() { Measure(); }

// Each setter below returns on an unchanged value and otherwise re-measures, so the label's size
// follows every property that shapes its text.
void TLabelFrameList::SetText(std::string text) {
  if (text == Text) return;
  Text = std::move(text);
  Measure();
}
void TLabelFrameList::SetAntialias(bool v) {
  if (v == Antialias) return;
  Antialias = v;
  Measure();
}
void TLabelFrameList::SetFontName(std::string name) {
  if (name == FontName) return;
  FontName = std::move(name);
  Measure();
}
void TLabelFrameList::SetFontHeight(int32_t v) {
  if (v == FontHeight) return;
  FontHeight = v;
  Measure();
}
void TLabelFrameList::SetFontStyle(uint8_t v) {
  if (v == FontStyle) return;
  FontStyle = v;
  Measure();
}
void TLabelFrameList::SetLineSpace(int32_t v) {
  if (v == LineSpace) return;
  LineSpace = v;
  Measure();
}

void TLabelFrameList::Measure() {
  TStringList lines;
  lines.SetText(Text);
  const int64_t count = lines.Count();
  // The height is the number of lines times the font height, plus the line space between lines.
  // For example, 3 lines of height 16 with space 4 give 48 + 8 = 56, and one line gives 16.
  LabelHeight = Held(count > 1 ? count * FontHeight + (count - 1) * LineSpace : count * FontHeight);

  // Smooth text of natural size, unturned and opaque is measured four times as large.
  const bool fine = GetAlphaStart() == 255 && AlphaEnd == 255 && Antialias && GetZoomXStart() == 1.0 &&
                    ZoomXEnd == 1.0 && GetZoomYStart() == 1.0 && ZoomYEnd == 1.0 && GetRotationStart() == 0 &&
                    RotationEnd == 0;
  const int32_t q = fine ? 4 : 1;
  TKovaBaseList* root = Film ? Film->Owner() : nullptr;
  TFontPixelManager* cache = root ? root->GlyphCache() : nullptr;
  // Without a film, owner or glyph cache, only the width falls back to 0; the height above is
  // already set.
  if (!cache) {
    LabelWidth = 0;
    return;
  }
  const std::string face = FontName.empty() ? std::string(kDefaultFontName) : FontName;
  const int32_t height = Held(int64_t(FontHeight) * q);
  cache->SetQuality(Antialias ? 3 : 0);
  int64_t widest = 0;
  std::vector<TFontPixelRef> glyphs;
  for (int k = 0; k < lines.Count(); ++k) {
    // Empty lines add height but no width.
    if (lines[k].empty()) continue;
    glyphs.clear();
    int64_t w = LabelLineGlyphs(*cache, face, height, FontStyle, lines[k], glyphs);
    // Italic: the slant of the last character reaches past its advance.
    if ((FontStyle & 2) != 0 && !glyphs.empty()) w -= glyphs.back()->Abc.C;
    widest = std::max(widest, w);
  }
  LabelWidth = Held(widest / q);
}

TKovaObject* TLabelFrameList::CreateSprite() {
  if (LiveSprite(Film, Sprite, SpriteHandle)) return Sprite;
  // A new label lies at once on the active layer, or the other one.
  TKovaObject* label = EnsureSprite<TKovaLabel>(Film, Sprite, SpriteHandle);
  if (TKovaBaseList* root = label ? Film->Owner() : nullptr) {
    // XOR picks the other layer when OtherLayer is set. For example, with active index 0,
    // OtherLayer gives Bases(1).
    label->SetParent(root->Bases(root->ActiveIndex() ^ (OtherLayer ? 1 : 0)));
  }
  return label;
}

void TLabelFrameList::HideSprite() { RemoveSprite(Film, Sprite, SpriteHandle); }

// In motion mode the film's single control takes the label's look, with motion coordinates and a
// priority offset by the film's base. Otherwise the track's own sprite is placed by Left/Top under
// the film's target, if there is one.
void TLabelFrameList::Apply(const TCustomFrame& /*frame*/, const TPose& pose) {
  if (!Film) return;
  const bool motion = Film->MotionMode();
  TKovaObject* c = motion ? Film->Control() : Sprite;
  if (!c) return;
  // The tick's changes redraw the label's old and new areas once each.
  const TControlBatch batch(c);
  if (!motion) {
    if (TKovaControl* target = Film->Target()) c->SetParent(target);
  }
  c->SetFontName(FontName);
  c->SetFontHeight(FontHeight);
  c->SetLineSpace(LineSpace);
  c->SetFontColor(FontColor);
  c->SetFontStyle(TFontStyles{FontStyle});
  c->SetAntialias(Antialias);
  c->SetHAlign(HAlign);
  c->SetFlipH(FlipH);
  c->SetFlipV(FlipV);
  c->SetText(Text);
  if (motion) {
    // For example, a PriorityBase of 1000 and an Order of 5 give priority 1005; the sum is held in
    // Int32.
    c->SetPriority(Held(int64_t(Film->PriorityBase()) + Order));
    c->SetMotionX(pose.X);
    c->SetMotionY(pose.Y);
  } else {
    c->SetPriority(Order);
    c->SetLeft(pose.X);
    c->SetTop(pose.Y);
  }
  c->SetOffsetX(pose.Offset.X);
  c->SetOffsetY(pose.Offset.Y);
  c->SetAlpha(pose.Alpha);
  c->SetAngle(pose.Rotation);
  c->SetZoomX(pose.ZoomX);
  c->SetZoomY(pose.ZoomY);
  SetSpriteClip(*c, pose.Clip);
}

// ---- Rectangles and boxes ----

void TRectFrameList::HideSprite() { RemoveSprite(Film, Sprite, SpriteHandle); }

namespace {

// SpanAt's work, also done in place in a box track's tick.
[[gnu::always_inline]] inline TRectFrameList::TSpan SpanOf(const TRectFrameList& track, const TTrackStep& at,
                                                           bool relative) {
  // In relative mode both ends are shifted by the film's origin. For example, a start of (100,50)
  // with origin (40,10) becomes (60,40).
  TPoint pos_start = track.GetPosStart(), pos_end = track.PosEnd;
  if (relative) {
    const TPoint o = track.Film->Origin();
    pos_start = {Held(int64_t(pos_start.X) - o.X), Held(int64_t(pos_start.Y) - o.Y)};
    pos_end = {Held(int64_t(pos_end.X) - o.X), Held(int64_t(pos_end.Y) - o.Y)};
  }
  TRectFrameList::TSpan span;
  span.X = at.Int(track.XMode, pos_start.X, pos_end.X);
  span.Y = at.Int(track.YMode, pos_start.Y, pos_end.Y);
  // Right and Bottom are inclusive edges, interpolated with the same mode as X and Y. For example,
  // X 10 with width 20 gives Right 29.
  span.Right = at.Int(track.XMode, Held(int64_t(pos_start.X) + track.GetWidthStart() - 1),
                      Held(int64_t(pos_end.X) + track.WidthEnd - 1));
  span.Bottom = at.Int(track.YMode, Held(int64_t(pos_start.Y) + track.GetHeightStart() - 1),
                       Held(int64_t(pos_end.Y) + track.HeightEnd - 1));
  return span;
}

}  // namespace

TRectFrameList::TSpan TRectFrameList::SpanAt(const TTrackStep& at, bool relative) const {
  return SpanOf(*this, at, relative);
}

// The object overload places against the object's current parent. The control overload checks
// PlacedAlready itself before calling the three-argument form.
void TRectFrameList::PlaceSprite(TKovaObject& sprite, int64_t start) { PlaceSprite(sprite, start, sprite.GetParent()); }
void TRectFrameList::PlaceSprite(TKovaControl& sprite, int64_t start) {
  const TKovaControl* parent = sprite.TKovaControl::GetParent();
  if (!PlacedAlready(start, parent)) PlaceSprite(sprite, start, parent);
}

// Placement runs once per start tick and parent. After it runs, the film's key, the start and the
// resulting parent are recorded for the next PlacedAlready check.
void TRectFrameList::PlaceSprite(TKovaObject& sprite, int64_t start, const TKovaControl* parent) {
  if (!Film) return;
  if (PlacedAlready(start, parent)) return;
  const uint64_t key = Film->PlacementKey();
  if (TKovaControl* target = Film->Target()) {
    sprite.SetParent(target);
  } else if (!Film->DrawsTarget()) {
    // The parity of the wipe count at the start tick picks the layer, and OtherLayer flips it. For
    // example, parity 1 with OtherLayer gives layer 0.
    const int32_t parity = Film->WipeParityAt(start) & 1;
    Film->PlaceOnLayer(sprite, OtherLayer ? parity ^ 1 : parity);
  }
  placed_key_ = key;
  placed_start_ = start;
  placed_parent_ = sprite.GetParent();
}

TBoxFrameList::~TBoxFrameList() { HideSprite(); }

TKovaObject* TBoxFrameList::CreateSprite() {
  return EnsureSprite<TKovaBox>(Film, Sprite, SpriteHandle);
}

// Returns false on ticks where the track is inactive; outside motion mode it also removes the
// sprite. Active ticks return true, even when nothing could be drawn.
bool TBoxFrameList::Update(int64_t tick) {
  const bool motion = Film && Film->MotionMode();
  if (!IsActiveAt(tick)) {
    if (!motion && Sprite) HideSprite();
    return false;
  }
  // A sprite that was removed or lost is made again on the first active tick.
  if (!motion && !SpriteStands(Film, Sprite, SpriteHandle)) CreateSprite();
  if (!Film) return true;
  const int64_t start = GetStartTick();

  // The step is counted from the track's start. For example, tick 130 with start 100 interpolates
  // at step 30.
  const TTrackStep at(*this, static_cast<int32_t>(tick - start));
  const TSpan span = SpanOf(*this, at, motion && Film->Relative());
  const int32_t x = span.X, y = span.Y;

  const TRect clip = at.Clip(GetClipOriginStart(), ClipOriginEnd, GetClipSizeStart(), ClipSizeEnd, ClipXMode, ClipYMode);
  const int32_t alpha = at.Alpha(GetAlphaStart(), AlphaEnd);
  const int32_t color = at.Channels(GetColorStart(), ColorEnd);
  // The border width always interpolates with MT_NORMAL, whatever the track's modes.
  const int32_t border = at.Int(MT_NORMAL, GetBorderWidthStart(), BorderWidthEnd);
  const int32_t border_color = at.Channels(GetBorderColorStart(), BorderColorEnd);
  const int32_t width = span.Width(), height = span.Height();

  // The track's own sprite, made by CreateSprite, is a box.
  TKovaBox* const box = motion ? nullptr : static_cast<TKovaBox*>(Sprite);
  // Motion mode drives the film's control instead of the track's box.
  TKovaControl* c = motion ? Film->Control() : box;
  if (!c) return true;
  if (!motion) {
    // Placement comes before SetTrackLook, so the look is applied under the parent or layer chosen
    // for this start.
    PlaceSprite(*c, start);
    // The tick's changes redraw the box's old and new areas once each.
    box->SetTrackLook(
        TKovaControl::TShape{x, y, width, height, Order, color, clip.Left, clip.Top, clip.Right - clip.Left,
                             clip.Bottom - clip.Top},
        alpha, border, border_color);
  } else {
    // The tick's changes redraw the control's old and new areas once each.
    const TControlBatch batch(c);
    c->SetMotionX(x);
    c->SetMotionY(y);
    c->SetWidth(width);
    c->SetHeight(height);
    c->SetPriority(Held(int64_t(Film->PriorityBase()) + Order));
    c->SetAlpha(alpha);
    c->SetColor(color);
    c->SetBorderWidth(border);
    c->SetBorderColor(border_color);
    SetSpriteClip(*c, clip);
  }
  return true;
}

}  // namespace kova
