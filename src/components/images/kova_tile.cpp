/*
 * Implements the tile's properties, screen placement, drawing and saved record. Setting a source
 * drops the shown frame, the frame list and any motion, then fills the list from the root's image
 * cache (".wxa") or loads a motion (".kmt"). Render hands the tile's look (rectangle, scroll,
 * pitch, zoom, mirroring, alpha) to RenderTile. FreeDIB and RecreateDIB keep the list's surfaces
 * and the shown frame in step. Film tile tracks push one frame's values at a time through
 * SetupFromTrack.
 */
#include "components/images/kova_tile.h"

#include "components/images/tile_render.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"

namespace kova {

TKovaTile::TKovaTile(TKovaObject* owner) : TKovaCustomImages(owner), list_(std::make_unique<TKovaImageList>()) {}

TKovaTile::~TKovaTile() {
  // The frame shown belongs to the list's picture: stop showing it before the list goes.
  Invalidate();
  SetDIB(nullptr);
  SetSubDIB(nullptr);
  list_.reset();
}

uint8_t TKovaTile::GetCompoType() const { return KT_TILE; }

void TKovaTile::SetSource(const std::string& v) {
  if (v == source_) return;
  Invalidate();
  source_ = v;
  // No frame is current until frame 0 of the new list is chosen at the end.
  index_ = -1;
  SetDIB(nullptr);
  if (TCustomDIBX* own = OwnSurface()) own->Clear();
  SetSubDIB(nullptr);
  list_->Clear();
  FreeMotion();
  TKovaBaseList* root = Root();
  // Without a root container or its image cache, a ".wxa" source leaves the list empty.
  if (HasExtension(source_, ".wxa")) {
    if (TWexaCollection* cache = root ? root->ImageCache() : nullptr) list_->Load(*cache, this, source_, false);
  } else if (HasExtension(source_, ".kmt")) {
    LoadMotion(source_);
  }
  // Only a list that received frames gets frame 0 shown.
  if (list_->Count() > 0) SetIndex(0);
}

void TKovaTile::SetScrollX(int32_t v) {
  if (v == scroll_x_) return;
  scroll_x_ = v;
  Invalidate();
}

void TKovaTile::SetScrollY(int32_t v) {
  if (v == scroll_y_) return;
  scroll_y_ = v;
  Invalidate();
}

void TKovaTile::SetDistanceX(int32_t v) {
  if (v == distance_x_) return;
  distance_x_ = v;
  Invalidate();
}

void TKovaTile::SetDistanceY(int32_t v) {
  if (v == distance_y_) return;
  distance_y_ = v;
  Invalidate();
}

int32_t TKovaTile::GetScreenLeft() const {
  // Summed in 64 bits and clamped, so a far position cannot overflow. The parent's scroll moves
  // the tile the other way: left 10, parent screen left 100, parent scroll 30 gives 80.
  int64_t x = GetLeft();
  if (const TKovaControl* parent = GetParent()) x += int64_t(parent->GetScreenLeft()) - parent->GetScrollX();
  if (GetMotion()) x += GetMotionX();
  return ClampToInt32(x);
}

int32_t TKovaTile::GetScreenTop() const {
  int64_t y = GetTop();
  if (const TKovaControl* parent = GetParent()) y += int64_t(parent->GetScreenTop()) - parent->GetScrollY();
  if (GetMotion()) y += GetMotionY();
  return ClampToInt32(y);
}

// Position within the parent only: no parent origin or scroll, just the position plus a running
// motion's offset.
int32_t TKovaTile::GetDrawLeft() const { return ClampToInt32(int64_t(GetLeft()) + (GetMotion() ? GetMotionX() : 0)); }
int32_t TKovaTile::GetDrawTop() const { return ClampToInt32(int64_t(GetTop()) + (GetMotion() ? GetMotionY() : 0)); }

void TKovaTile::SetupFromTrack(const TTrackFrame& f) {
  SetWidth(f.width);
  SetHeight(f.height);
  if (f.parent) SetParent(f.parent);
  // The track's own surface and mask are shown, not a frame of this tile's list.
  SetDIB(f.surface);
  SetSubDIB(f.mask);
  TransparentColor = f.transparent_color;
  // -1 means no colour key. Otherwise the colour is turned into the surface's pixel value, which
  // the renderer checks to decide on keyed drawing.
  if (f.surface) f.surface->TransparentColor = f.transparent_color < 0 ? -1 : f.surface->ColorToPixel(f.transparent_color);
  SetZoomX(f.zoom_x);
  SetZoomY(f.zoom_y);
  SetPriority(f.priority);
  SetDistanceX(f.distance_x);
  SetDistanceY(f.distance_y);
  SetFlipH(f.flip_h);
  SetFlipV(f.flip_v);
  SetOffsetX(f.offset_x);
  SetOffsetY(f.offset_y);
  SetLeft(f.left);
  SetTop(f.top);
  SetAlpha(f.alpha);
  SetScrollX(f.scroll_x);
  SetScrollY(f.scroll_y);
  SetClipLeft(f.clip.Left);
  SetClipTop(f.clip.Top);
  // Clip width and height come from the rectangle: left 10 and right 50 give 40.
  SetClipWidth(f.clip.Right - f.clip.Left);
  SetClipHeight(f.clip.Bottom - f.clip.Top);
}

void TKovaTile::Render() {
  TCustomDIBX* target = GetTargetDIB();
  TCustomDIBX* surface = Surface();
  // Without a target or a current surface nothing is drawn.
  if (!target || !surface) return;
  TTileLook look;
  look.Rect = GetBoundsRect();
  look.ScrollX = scroll_x_;
  look.ScrollY = scroll_y_;
  look.DistanceX = distance_x_;
  look.DistanceY = distance_y_;
  look.ZoomX = GetZoomX();
  look.ZoomY = GetZoomY();
  look.FlipH = GetFlipH();
  look.FlipV = GetFlipV();
  look.Alpha = GetAlpha();
  RenderTile(*target, *surface, Mask(), look);
}

void TKovaTile::FreeDIB() {
  list_->FreeDIBs();
  TKovaCustomImages::FreeDIB();
}

void TKovaTile::RecreateDIB() {
  list_->RecreateDIBs();
  // After the list rebuilds its surfaces, the shown frame and mask point back at the rebuilt entry
  // for index_, when the list has one.
  if (TKovaImageData* entry = list_->GetItem(index_)) {
    SetDIB(entry->GetDIB());
    SetSubDIB(entry->Mask());
  }
  TKovaCustomImages::RecreateDIB();
}

template <class IO, class R>
void TKovaTile::Transfer(IO& io, R& r) {
  io.Int(r.scroll_x_);
  io.Int(r.scroll_y_);
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Str(r.on_idle_);
  io.Int(r.distance_x_);
  io.Int(r.distance_y_);
}

void TKovaTile::SaveToStream(TStream& stream) const {
  TKovaCustomImages::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaTile::LoadFromStream(TStream& stream, int32_t version) {
  TKovaCustomImages::LoadFromStream(stream, version);
  // The base record restored the frame and its remaining count; SetSource in the tile's record may
  // restart them, so they are kept here.
  const int32_t saved_index = index_;
  const int32_t saved_remaining = remaining_;
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The source setter started the picture at its first frame: back to the saved one.
  index_ = -1;
  // With index_ at -1, the saved index always differs from the current one, even when it is 0.
  SetIndex(saved_index);
  remaining_ = saved_remaining;
}

}  // namespace kova
