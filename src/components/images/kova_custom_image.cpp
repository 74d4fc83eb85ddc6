/*
 * Implements the image control: an owned surface, or one set from outside, is drawn with the
 * control's zoom, mirroring, rotation and level, and mouse points are mapped back into the picture
 * for hit tests. Property setters invalidate the old screen area, store the value, and then either
 * invalidate again or ask for a re-anchor. The re-anchor runs in Update, where RecalcHorz and
 * RecalcVert take the size from the surface and zoom, or from the parent's picture grid for
 * position-zoomed children. Drawing runs Draw, Render, RenderSurface, RenderSurfaceAt, which picks
 * the rotated path or RenderUnturned. ShiftSurfaceColors brightens or darkens a surface and keeps
 * its key pixels.
 */
#include "components/images/kova_custom_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/utils.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "graphics/surfaces/dibx_wave.h"

namespace kova {

namespace {

// Zoom is in 256ths, so 256 is 1:1; Scale(100, 384) = 38400 / 256 = 150. The 64-bit product keeps
// v * zoom from overflowing, and the division truncates toward zero.
int32_t Scale(int32_t v, int32_t zoom) { return int32_t(int64_t(v) * zoom / 256); }

}  // namespace

TKovaCustomImage::TKovaCustomImage(TKovaObject* owner, TGivenName given)
    : TKovaControl(owner, std::move(given)), own_surface_(std::make_unique<TDIBX>()) {}

// Invalidates on destruction so the area this control covered is queued for a redraw.
TKovaCustomImage::~TKovaCustomImage() { Invalidate(); }

int32_t TKovaCustomImage::ScreenBitCount() const {
  TKovaBaseList* root = Root();
  return root ? root->SceneHost().ScreenBitCount() : 15;
}

// ---- Surfaces ----

void TKovaCustomImage::SetDIB(TCustomDIBX* surface) {
  // Setting the same pointer again does nothing. Otherwise the area is invalidated both before and
  // after the swap, so the old and new extents are both redrawn.
  if (surface == surface_override_) return;
  Invalidate();
  surface_override_ = surface;
  Invalidate();
}

void TKovaCustomImage::SetSubDIB(TCustomDIBX* mask) { mask_override_ = mask; }

// ---- Properties ----

void TKovaCustomImage::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TKovaCustomImage::RequestReanchor() {
  // Only position-zoomed children are flagged, because only their size (see GridSize) depends on
  // this control's zoom.
  reanchor_ = true;
  for (TKovaControl* c : Controls()) {
    if (c->GetPosZoomed()) c->SetReanchor(true);
  }
}

void TKovaCustomImage::SetZoomX(int32_t v) {
  if (v == zoom_x_) return;
  Invalidate();
  // A stored zoom is at least 1, so the 0 that marks a hand-set size (SetWidth) never comes from
  // here. The second invalidate is left to Reanchor, which runs at the next Update.
  zoom_x_ = std::max(v, 1);
  RequestReanchor();
}

void TKovaCustomImage::SetZoomY(int32_t v) {
  if (v == zoom_y_) return;
  Invalidate();
  zoom_y_ = std::max(v, 1);
  RequestReanchor();
}

void TKovaCustomImage::SetPosZoomed(bool v) {
  if (v == GetPosZoomed()) return;
  Invalidate();
  // The flag is changed first so that RequestReanchor flags the children with the new state.
  TKovaControl::SetPosZoomed(v);
  RequestReanchor();
}

void TKovaCustomImage::SetAngle(int32_t v) {
  if (v == angle_) return;
  Invalidate();
  angle_ = v;
  Invalidate();
}

void TKovaCustomImage::SetFlipH(bool v) {
  if (v == flip_h_) return;
  Invalidate();
  flip_h_ = v;
  // The size is recomputed after the flip because the grid rule in RecalcHorz mirrors the position
  // with flip_h_.
  RecalcHorz();
  Invalidate();
}

void TKovaCustomImage::SetFlipV(bool v) {
  if (v == flip_v_) return;
  Invalidate();
  flip_v_ = v;
  RecalcVert();
  Invalidate();
}

int32_t TKovaCustomImage::GetOrigWidth() const {
  const TCustomDIBX* s = Surface();
  return s ? s->Width() : 0;
}

int32_t TKovaCustomImage::GetOrigHeight() const {
  const TCustomDIBX* s = Surface();
  return s ? s->Height() : 0;
}

void TKovaCustomImage::SetWidth(int32_t v) {
  TKovaControl::SetWidth(v);
  // Zoom 0 marks the axis as sized by hand: RecalcHorz then keeps the width, and MaskHit maps
  // points by size instead of zoom. This happens only without a motion.
  if (HasNoMotion()) zoom_x_ = 0;
}

void TKovaCustomImage::SetHeight(int32_t v) {
  TKovaControl::SetHeight(v);
  if (HasNoMotion()) zoom_y_ = 0;
}

void TKovaCustomImage::SetSizeDirect(int32_t width, int32_t height) {
  // Calls the base setters directly so the zoom is not zeroed.
  TKovaControl::SetWidth(width);
  TKovaControl::SetHeight(height);
}

// ---- Geometry ----

void TKovaCustomImage::DrawOrigin(TPoint& anchor, TPoint& centre) const {
  anchor = GetAnchorPos();
  centre = TPoint{GetOffsetX(), GetOffsetY()};
  if (const TCustomDIBX* s = Surface()) {
    // Mirrors the centre inside the picture; for example, width 100, offset 10 and flip_h give 89.
    if (flip_h_) centre.X = s->Width() - 1 - centre.X;
    if (flip_v_) centre.Y = s->Height() - 1 - centre.Y;
  }
}

TPoint TKovaCustomImage::GetDrawOrigin() const {
  TPoint anchor, centre;
  DrawOrigin(anchor, centre);
  return anchor;
}

TRect TKovaCustomImage::GetBoundsRect() const {
  // Only the low byte of the angle counts, 256 steps to a turn, so 256 behaves like 0 and uses the
  // plain rectangle.
  if ((angle_ & 255) == 0) return TKovaControl::GetBoundsRect();
  TPoint anchor, centre;
  DrawOrigin(anchor, centre);
  const TCustomDIBX* s = Surface();
  // A missing or empty surface is measured as 1x1, so the turned box still has a size.
  const int32_t w = s && !s->IsEmpty() ? s->Width() : 1, h = s && !s->IsEmpty() ? s->Height() : 1;
  return CalcRotatedBounds(anchor.X, anchor.Y, GetOffsetX(), GetOffsetY(), angle_ & 255, TRect{0, 0, w, h}, zoom_x_,
                           zoom_y_, w, h, flip_h_, flip_v_);
}

namespace {

// One axis of the size of a position-zoomed child measured on its parent's picture grid; false
// when the grid is undefined (a zero size), so the plain rule holds.
bool GridSize(int32_t pos, int32_t offset, int32_t own_size, int32_t parent_picture, int32_t parent_size, bool flipped,
              int32_t& out) {
  // ratio is parent picture pixels per parent control pixel; step is that ratio in 16.16 fixed
  // point and is at least 1, so the divisions below never divide by zero.
  if (parent_picture <= 0 || parent_size <= 0) return false;
  const double ratio = double(parent_picture) / parent_size;
  const int64_t step = std::max<int64_t>(1, int64_t(ratio * 65536));
  // d is the child's start on the parent's picture; a and b are the child's start and end in
  // 16.16. When flipped, both are mirrored across the parent picture's width.
  const int64_t d = int64_t(pos) - offset;
  int64_t a = 0, b = 0;
  if (!flipped) {
    a = d * 65536;
    b = (own_size + d) * 65536;
  } else {
    a = (parent_picture - d - own_size) * 65536;
    b = (parent_picture - d) * 65536;
  }
  // Floor division for the negative positions of pictures that start left of the parent.
  auto div = [](int64_t n, int64_t m, int64_t& rem) {
    // Floor division: for n = -1 and m = 4, C++ gives q = 0, rem = -1, which is corrected to q =
    // -1, rem = 3.
    int64_t q = n / m;
    rem = n % m;
    if (rem < 0) {
      rem += m;
      --q;
    }
    return q;
  };
  int64_t ra = 0, rb = 0;
  int64_t first = div(a, step, ra);
  // The start moves up a cell when its remainder exceeds 32767; the end moves up on any remainder.
  // Example: picture 200, size 100 (step 131072), pos 10, offset 0, own 50 gives a = 655360, b =
  // 3932160, first 5, last 30, width 25.
  if (ra > 32767) ++first;
  int64_t last = div(b, step, rb);
  if (rb > 0) ++last;
  // The clamp keeps the narrowing cast defined for extreme inputs.
  out = int32_t(std::clamp<int64_t>(last - first, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

void TKovaCustomImage::RecalcHorz() {
  // While a motion runs, the size belongs to the motion.
  if (!HasNoMotion()) return;
  // With no source and no outside surface, the control collapses to 0x0.
  if (GetSource().empty() && !surface_override_) {
    SetSizeDirect(0, 0);
    return;
  }
  TCustomDIBX* own = Surface();
  TKovaControl* parent = GetParent();
  // The grid rule applies only under a non-base parent with the same zoom on this axis, and only
  // when both controls have surfaces. Otherwise the zoom rule below applies.
  if (GetPosZoomed() && parent && !parent->IsBase() && parent->GetZoomX() == zoom_x_ && own) {
    if (TCustomDIBX* theirs = parent->GetDIB()) {
      int32_t w = 0;
      if (GridSize(GetLeft(), GetOffsetX(), own->Width(), theirs->Width(), parent->GetWidth(), flip_h_, w)) {
        TKovaControl::SetWidth(w);
        return;
      }
    }
  }
  // A width set by hand (zoom 0) stays.
  if (zoom_x_ == 0) return;
  // For example, surface width 80 at zoom 128 gives 40; without a surface the width is 0.
  TKovaControl::SetWidth(own ? Scale(own->Width(), zoom_x_) : 0);
}

void TKovaCustomImage::RecalcVert() {
  if (!HasNoMotion()) return;
  if (GetSource().empty() && !surface_override_) {
    SetSizeDirect(0, 0);
    return;
  }
  TCustomDIBX* own = Surface();
  TKovaControl* parent = GetParent();
  if (GetPosZoomed() && parent && !parent->IsBase() && parent->GetZoomY() == zoom_y_ && own) {
    if (TCustomDIBX* theirs = parent->GetDIB()) {
      int32_t h = 0;
      if (GridSize(GetTop(), GetOffsetY(), own->Height(), theirs->Height(), parent->GetHeight(), flip_v_, h)) {
        TKovaControl::SetHeight(h);
        return;
      }
    }
  }
  if (zoom_y_ == 0) return;
  TKovaControl::SetHeight(own ? Scale(own->Height(), zoom_y_) : 0);
}

// ---- Behaviour ----

bool TKovaCustomImage::InvalidArea(TRect& r, TKovaBase*& base) {
  // A missing or empty surface reports no invalid area, so nothing is queued for it.
  const TCustomDIBX* s = Surface();
  return s && !s->IsEmpty() && TKovaControl::InvalidArea(r, base);
}

void TKovaCustomImage::Draw() {
  TCustomDIBX* s = Surface();
  if (!s) return;
  // An empty surface skips only this control's own picture; the base Draw still runs.
  if (!s->IsEmpty()) Render();
  TKovaControl::Draw();
}

void TKovaCustomImage::Render() {
  if (TCustomDIBX* s = Surface()) RenderSurface(*s, Mask(), true);
}

void TKovaCustomImage::RenderSurface(TCustomDIBX& surface, TCustomDIBX* mask, bool content_pass) {
  RenderSurfaceAt(GetTargetDIB(), nullptr, surface, mask, content_pass);
}

void TKovaCustomImage::RenderSurfaceAt(TCustomDIBX* target, const TPoint* screen, TCustomDIBX& surface,
                                       TCustomDIBX* mask, bool content_pass) {
  const int32_t width = GetWidth(), height = GetHeight();
  // A level of 0 or below, an empty size or no target draws nothing.
  if (!target || alpha_ <= 0 || width <= 0 || height <= 0) return;
  // TransparentColor -1 means the surface has no colour key.
  const bool key = surface.TransparentColor != -1;
  const TRect whole = surface.BoundsRect();
  const int32_t angle = angle_ & 255;
  // The turned path rotates around the anchor with the mirrored centre and uses the control's own
  // position even when `screen` is given. Content rectangles are not used here, and the mask
  // variant takes no key flag.
  if (angle != 0) {
    TPoint anchor, centre;
    DrawOrigin(anchor, centre);
    if (mask) {
      target->DrawRotateMask(anchor.X, anchor.Y, zoom_x_, zoom_y_, surface, whole, centre.X, centre.Y, angle, flip_h_,
                             flip_v_, *mask, alpha_);
    } else {
      target->DrawRotate(anchor.X, anchor.Y, zoom_x_, zoom_y_, surface, whole, centre.X, centre.Y, angle, key, flip_h_,
                         flip_v_, alpha_);
    }
    return;
  }
  // A given `screen` point replaces the control's own screen position.
  const int32_t left = screen ? screen->X : GetScreenLeft(), top = screen ? screen->Y : GetScreenTop();
  RenderUnturned(*target, TPoint{left, top}, width, height, surface, mask, alpha_, flip_h_, flip_v_, content_pass);
}

void TKovaCustomImage::RenderUnturned(TCustomDIBX& target_surface, TPoint at, int32_t width, int32_t height,
                                      TCustomDIBX& surface, TCustomDIBX* mask, int32_t alpha, bool flip_h,
                                      bool flip_v, bool content_pass) {
  // The same checks as RenderSurfaceAt, repeated because this static entry can be called directly.
  if (alpha <= 0 || width <= 0 || height <= 0) return;
  // A rectangle whose right or bottom edge the drawing's coordinates cannot hold (a position and a
  // size near the int range, from a script or a save) is not drawn.
  if (int64_t(at.X) + width > INT32_MAX || int64_t(at.Y) + height > INT32_MAX) return;
  TCustomDIBX* target = &target_surface;
  const bool key = surface.TransparentColor != -1;
  const TRect whole = surface.BoundsRect();
  const int32_t left = at.X, top = at.Y;
  // Same size means an unscaled draw. The level picks the call: below 255 blends, 255 copies,
  // above 255 adds with level minus 256 (300 adds at 44).
  if (surface.Width() == width && surface.Height() == height) {
    auto draw_once = [&] {
      if (mask) {
        if (alpha < 255) {
          target->DrawMaskAlpha(left, top, surface, whole, flip_h, flip_v, *mask, alpha);
        } else if (alpha == 255) {
          target->DrawMask(left, top, surface, whole, flip_h, flip_v, *mask);
        } else {
          target->DrawMaskAdd(left, top, surface, whole, flip_h, flip_v, *mask, alpha - 256);
        }
      } else if (alpha < 255) {
        target->DrawAlpha(left, top, surface, whole, key, flip_h, flip_v, alpha);
      } else if (alpha == 255) {
        target->Draw(left, top, surface, whole, key, flip_h, flip_v);
      } else {
        target->DrawAdd(left, top, surface, whole, key, flip_h, flip_v, alpha - 256);
      }
    };
    // A single draw is done outside the content pass, when the surface has no content rectangles,
    // or when the target is a TDIBXWave.
    if (!content_pass || surface.Rects1.empty() || dynamic_cast<TDIBXWave*>(target)) {
      draw_once();
      return;
    }
    // Each content rectangle is drawn through a clip set to its place on screen, mirrored when
    // flipped. For example, surface width 100, rect 10..30, flip_h and left 0 give 70..90. The
    // target's clip is restored afterwards.
    const TRect saved = target->ClipRect;
    const TRect clip = target->GetClipRect();
    for (const TRect& r : surface.Rects1) {
      const int32_t dx = flip_h ? left + surface.Width() - r.Right : left + r.Left;
      const int32_t dy = flip_v ? top + surface.Height() - r.Bottom : top + r.Top;
      TRect dest{dx, dy, dx + (r.Right - r.Left), dy + (r.Bottom - r.Top)};
      // Rectangles that fall wholly outside the current clip are skipped.
      if (!ClipRect(dest, clip)) continue;
      target->ResetClipRect();
      target->AddClipRect(dest);
      draw_once();
    }
    target->ResetClipRect();
    target->ClipRect = saved;
    return;
  }
  // Sizes differ, so the picture is stretched into the box. Here level 255 goes to the blending
  // stretch call, not to a separate opaque one.
  const TRect dest{left, top, left + width, top + height};
  if (mask) {
    if (alpha < 256) {
      target->StretchDrawMask(dest, surface, whole, flip_h, flip_v, *mask, alpha);
    } else {
      target->StretchDrawMaskAdd(dest, surface, whole, flip_h, flip_v, *mask, alpha - 256);
    }
  } else if (alpha < 256) {
    target->StretchDraw(dest, surface, whole, key, flip_h, flip_v, alpha);
  } else {
    target->StretchDrawAdd(dest, surface, whole, key, flip_h, flip_v, alpha - 256);
  }
}

bool TKovaCustomImage::MaskHit(TPoint p, const TRect& screen) const {
  const TCustomDIBX* mask = Mask();
  // With capture off or no mask, any point inside the rectangle counts as a hit.
  if (!capture_mask_ || !mask) return true;
  const int32_t mw = mask->Width(), mh = mask->Height();
  const int64_t dx = int64_t(p.X) - screen.Left, dy = int64_t(p.Y) - screen.Top;
  const int32_t w = screen.Right - screen.Left, h = screen.Bottom - screen.Top;
  // A size set by hand has no zoom: the point is mapped by the control's size instead.
  int64_t x = 0, y = 0;
  // The zoom maps the screen offset back to a picture pixel: dx 30 at zoom 512 gives x 15. A
  // hand-set size (zoom 0) scales by mask size over control size, and a zero size never hits.
  if (zoom_x_ > 0) {
    x = dx * 256 / zoom_x_;
  } else {
    if (w <= 0) return false;
    x = dx * mw / w;
  }
  if (zoom_y_ > 0) {
    y = dy * 256 / zoom_y_;
  } else {
    if (h <= 0) return false;
    y = dy * mh / h;
  }
  // The mapped point is mirrored to match the drawn picture.
  if (flip_h_) x = mw - 1 - x;
  if (flip_v_) y = mh - 1 - y;
  if (x < 0 || y < 0 || x >= mw || y >= mh) return false;
  // A mask pixel of 128 or more counts as a hit.
  return mask->GetPixel(int32_t(x), int32_t(y)) >= 128;
}

TKovaControl* TKovaCustomImage::HitTest(TPoint point, uint32_t mask) {
  // The outer test uses the turned bounding box. Children are then tried from the end of the list
  // first, and the first child that hits wins.
  if (!GetVisible() || !PointInRect(point, GetBoundsRect())) return nullptr;
  const std::vector<TKovaControl*>& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
  }
  const uint8_t ignore = GetIgnoreMouse();
  // GetIgnoreMouse picks a bit of `mask`. A clear bit, or an index of 32 or more, makes this
  // control transparent to the point, though a child may already have taken it.
  if (ignore >= 32 || ((mask >> ignore) & 1u) == 0) return nullptr;
  const TRect screen = TKovaControl::GetBoundsRect();
  const int32_t angle = angle_ & 255;
  if (angle == 0) {
    if (!PointInRect(point, screen)) return nullptr;
    return MaskHit(point, screen) ? this : nullptr;
  }
  TPoint anchor, centre;
  DrawOrigin(anchor, centre);
  // The point is turned back by the control's angle around the anchor (256 steps to a turn, so 64
  // is a quarter turn). It is then tested against the unturned rectangle and mask.
  const double a = -angle * 2.0 * M_PI / 256.0;
  const double dx = point.X - anchor.X, dy = point.Y - anchor.Y;
  const double rx = anchor.X + dx * std::cos(a) - dy * std::sin(a);
  const double ry = anchor.Y + dx * std::sin(a) + dy * std::cos(a);
  const TPoint p{int32_t(std::lround(rx)), int32_t(std::lround(ry))};
  if (!PointInRect(p, screen)) return nullptr;
  return MaskHit(p, screen) ? this : nullptr;
}

bool TKovaCustomImage::Update() {
  const bool done = TKovaControl::Update();
  // The re-anchor runs after the base update, so sizes follow any changes made during it.
  if (reanchor_) Reanchor();
  return done;
}

void TKovaCustomImage::Reanchor() {
  // The flag is cleared first, then the area is invalidated before and after the size changes so
  // both extents are redrawn.
  reanchor_ = false;
  Invalidate();
  RecalcHorz();
  RecalcVert();
  Invalidate();
}

void TKovaCustomImage::FreeDIB() {
  // Afterwards Surface() returns nullptr until RecreateDIB. The outside surface pointer is dropped
  // as well.
  own_surface_.reset();
  surface_override_ = nullptr;
}

void TKovaCustomImage::RecreateDIB() {
  // The new own surface is 1x1 at the screen's depth. The kinds fill it again later.
  own_surface_ = std::make_unique<TDIBX>();
  own_surface_->SetSize(1, 1, ScreenBitCount());
  TKovaControl::RecreateDIB();
}

template <class IO, class R>
void TKovaCustomImage::Transfer(IO& io, R& r) {
  // A single field order serves both saving and loading. zoom_y_ is present only from data version
  // 104; older records leave zoom_y_ as it was.
  io.Int(r.alpha_);
  io.Int(r.zoom_x_);
  io.Int(r.angle_);
  io.Bool(r.flip_h_);
  io.Bool(r.flip_v_);
  io.Bool(r.capture_mask_);
  if (io.Since(104)) io.Int(r.zoom_y_);
}

void TKovaCustomImage::SaveToStream(TStream& stream) const {
  // The base control's record comes first, and this class's fields follow it in the same stream.
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaCustomImage::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

// ---- Colour shift ----

void ShiftSurfaceColors(TCustomDIBX& surface, int32_t shift) {
  // A zero shift or an empty surface is left untouched.
  if (shift == 0 || surface.IsEmpty()) return;
  // The shift is clamped and turned into a grey of its magnitude in the surface's pixel format.
  // For example, -300 becomes 255 in each channel, and 40 becomes 0x282828 before conversion.
  const int32_t s = std::clamp(shift, -255, 255);
  const int32_t magnitude = s < 0 ? -s : s;
  const uint32_t color = uint32_t(surface.ColorToPixel(magnitude | (magnitude << 8) | (magnitude << 16)));
  // The runs of key pixels, put back after the shift so the transparent area stays transparent.
  std::vector<TRect> keyed;
  const int32_t key = surface.TransparentColor;
  // Each row is scanned for runs of key pixels, and each run is recorded as a one-pixel-high
  // rectangle.
  if (key != -1) {
    const int32_t w = surface.Width(), h = surface.Height();
    for (int32_t y = 0; y < h; ++y) {
      int32_t x = 0;
      while (x < w) {
        if (surface.GetPixel(x, y) != uint32_t(key)) {
          ++x;
          continue;
        }
        const int32_t start = x;
        while (x < w && surface.GetPixel(x, y) == uint32_t(key)) ++x;
        keyed.push_back(TRect{start, y, x, y + 1});
      }
    }
  }
  const TRect saved = surface.ClipRect;
  // The clip is reset so the fill covers the whole surface; the saved clip is put back at the end.
  surface.ResetClipRect();
  if (s > 0) {
    surface.FillRectAdd(surface.BoundsRect(), color);
  } else {
    surface.FillRectSub(surface.BoundsRect(), color);
  }
  // Key pixels changed by the fill are painted back with the key.
  for (const TRect& r : keyed) surface.FillRect(r, uint32_t(key));
  surface.ClipRect = saved;
}

}  // namespace kova
