// The image and tile tracks: pictures of the image cache on image and tile sprites.
#include <algorithm>
#include <limits>

#include "components/host/image_cache.h"
#include "components/images/kova_images.h"
#include "components/images/kova_tile.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/string_list.h"
#include "motion/films/film_image_frame.h"
#include "motion/films/film_sprites.h"
#include "motion/films/film_tracks.h"

namespace kova {

namespace {

// The frame's transparent colour as the surface's key (-1: none).
int32_t KeyOf(TCustomDIBX& surface, int32_t color) { return color < 0 ? -1 : int32_t(surface.ColorToPixel(color)); }

// Scales a size by a zoom in 1/256 steps. The product is formed in 64 bits so that it cannot
// overflow, and the result is clamped to the int32 range. For example, size 100 at zoom 384 gives
// 100*384/256 = 150. Integer division truncates toward zero, so size 3 at zoom 128 gives 1, not
// 1.5.
int32_t Truncated(int64_t size, int32_t zoom) {
  return int32_t(std::clamp<int64_t>(size * zoom / 256, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The picture, the key and the clip of a frame on a driven control.
void SetControlPicture(TKovaControl& c, const TImageFrame& frame) {
  // The frame's surface and mask go onto the control first. The key is set afterwards on whatever
  // surface the control then reports, because KeyOf converts the colour with that surface's own
  // pixel format. If the control reports no surface, no key is set.
  TWexaItemFrame& f = const_cast<TWexaItemFrame&>(frame.ImageFrame);
  c.SetDIB(&f.Surface());
  c.SetSubDIB(f.Mask());
  if (TCustomDIBX* surface = c.GetDIB()) surface->TransparentColor = KeyOf(*surface, f.TransparentColor);
}


}  // namespace

// The sprite is removed before the frames and the picture they were built from are let go.
TImageFrameList::~TImageFrameList() {
  HideSprite();
  ClearPicture();
}

// The frames are cleared before the release because each one wraps a frame of Picture. The release
// is keyed by this track, matching the Acquire call. Setting Picture to null makes a second call,
// such as the destructor after a rename to an empty name, release nothing more.
void TImageFrameList::ClearPicture() {
  ClearFrames();
  if (Picture) Picture->Release(this);
  Picture = nullptr;
}

void TImageFrameList::SetFileName(std::string name) {
  if (name == FileName) return;
  FileName = std::move(name);
  HideSprite();
  // The stored length is read before the frames are cleared, so the rule below compares against
  // the length the track had before this call.
  const int32_t duration = Duration;
  ClearPicture();
  ImageWidth = ImageHeight = 0;
  Cycle = 0;
  TKovaBaseList* root = Film ? Film->Owner() : nullptr;
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  if (cache && !FileName.empty()) {
    Picture = cache->Acquire(this, FileName, false, false);
    ImageWidth = Picture->Width;
    ImageHeight = Picture->Height;
    int64_t cycle = 0;
    for (int32_t k = 0; k < Picture->GetFrameCount(); ++k) {
      Frames.push_back(std::make_unique<TImageFrame>(*this, Picture->Frame(k)));
      cycle += Frames.back()->Duration();
    }
    // Cycle is one pass through all frames, summed in 64 bits and capped at the int32 maximum. For
    // example, frames of 100, 100 and 50 give a Cycle of 250.
    Cycle = int32_t(std::min<int64_t>(cycle, std::numeric_limits<int32_t>::max()));
  }
  // A stored length of at least one tick stays; else one pass through the frames. A length other
  // than the one before the frames were cleared tells the film: its kept chains are stale.
  const int32_t length = duration >= 1 ? duration : Cycle;
  // Example: a stored length of 0 with a Cycle of 250 gives a length of 250, which differs, so
  // SetDuration runs. A stored length of 40 stays 40 and is assigned directly.
  if (length != duration) {
    SetDuration(length);
  } else {
    Duration = length;
  }
}

// The name is emptied first so that the equality check at the top of SetFileName cannot return
// early. The picture is therefore acquired again even when the name is unchanged.
void TImageFrameList::LoadResources() {
  std::string name = FileName;
  FileName.clear();
  // Loaded in play, a picture can give a track without a stored length a new one.
  SetFileName(std::move(name));
}

// The name is listed only when it is non-empty, the cache's source holds it and the list lacks it,
// so a repeated call adds no duplicate.
void TImageFrameList::EnumFileNames(TStringList& names) const {
  TKovaBaseList* root = Film ? Film->Owner() : nullptr;
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  IPictureSource* source = cache ? cache->Source() : nullptr;
  if (FileName.empty() || !source || !source->PictureExists(FileName)) return;
  if (names.IndexOf(FileName) < 0) names.Add(FileName);
}

TKovaObject* TImageFrameList::CreateSprite() {
  return EnsureSprite<TKovaImage>(Film, Sprite, SpriteHandle);
}

void TImageFrameList::HideSprite() { RemoveSprite(Film, Sprite, SpriteHandle, true); }

// Outside motion mode, Apply does nothing unless an image sprite already exists. The pose and the
// track's settings are gathered into one frame record and handed over in a single call. In motion
// mode, the film's control is set property by property instead.
void TImageFrameList::Apply(const TCustomFrame& frame, const TPose& pose) {
  const auto& image = static_cast<const TImageFrame&>(frame);
  TWexaItemFrame& f = const_cast<TWexaItemFrame&>(image.ImageFrame);
  if (!Film) return;
  if (!Film->MotionMode()) {
    auto* sprite = dynamic_cast<TKovaImage*>(Sprite);
    if (!sprite) return;
    TKovaImage::TTrackFrame t;
    t.surface = &f.Surface();
    t.parent = Film->Target();
    t.mask = f.Mask();
    t.transparent_color = f.TransparentColor;
    t.zoom_x = pose.ZoomX;
    t.zoom_y = pose.ZoomY;
    t.priority = Order;
    t.flip_h = FlipH;
    t.flip_v = FlipV;
    t.offset_x = pose.Offset.X;
    t.offset_y = pose.Offset.Y;
    t.left = pose.X;
    t.top = pose.Y;
    t.angle = pose.Rotation;
    t.alpha = pose.Alpha;
    t.clip = pose.Clip;
    // The tick's changes redraw the picture's old and new areas once each.
    const TControlBatch batch(sprite);
    sprite->SetupFromTrack(t);
    return;
  }
  TKovaControl* c = Film->Control();
  if (!c) return;
  const TControlBatch batch(c);
  SetControlPicture(*c, image);
  // The control's size is the frame's size scaled by the pose's zoom. For example, a width of 64
  // at ZoomX 512 gives 128.
  c->SetWidth(Truncated(frame.Width(), pose.ZoomX));
  c->SetHeight(Truncated(frame.Height(), pose.ZoomY));
  c->SetOrder(Order);
  c->SetFlipH(FlipH);
  c->SetFlipV(FlipV);
  c->SetMotionX(pose.X);
  c->SetMotionY(pose.Y);
  c->SetOffsetX(pose.Offset.X);
  c->SetOffsetY(pose.Offset.Y);
  c->SetZoomX(pose.ZoomX);
  c->SetZoomY(pose.ZoomY);
  c->SetAngle(pose.Rotation);
  c->SetAlpha(pose.Alpha);
  SetSpriteClip(*c, pose.Clip);
}

void TTileFrameList::SetFileName(std::string name) {
  if (name == FileName) return;
  const bool was_empty = FileName.empty();
  TImageFrameList::SetFileName(std::move(name));
  // Sizes are filled in only when the name changes from empty and frames were loaded. Then a start
  // or end width or height of 0 takes the first frame's size. For example, a first frame of 32x16
  // with WidthStart 0 and WidthEnd 100 gives WidthStart 32 and leaves WidthEnd at 100.
  if (Frames.empty() || !was_empty) return;
  const int32_t w = Frames.front()->Width(), h = Frames.front()->Height();
  for (int32_t* v : {&WidthStart, &WidthEnd}) {
    if (*v == 0) *v = w;
  }
  for (int32_t* v : {&HeightStart, &HeightEnd}) {
    if (*v == 0) *v = h;
  }
}

TKovaObject* TTileFrameList::CreateSprite() {
  return EnsureSprite<TKovaTile>(Film, Sprite, SpriteHandle);
}

bool TTileFrameList::Update(int64_t tick) {
  const bool motion = Film && Film->MotionMode();
  if (!IsActiveAt(tick)) {
    // In motion mode the sprite is left alone, because the film's control shows the track.
    if (!motion && Sprite) HideSprite();
    return false;
  }
  if (!motion) CreateSprite();
  const int64_t start = GetStartTick();
  const int64_t t = tick - start;
  const int32_t index = FrameIndexAt(t);
  // A tick whose frame index falls outside the frames draws nothing but still reports the track as
  // active.
  if (index < 0 || index >= FrameCount() || !Film) return true;
  const auto& frame = static_cast<const TImageFrame&>(*Frames[size_t(index)]);
  const auto i = int32_t(t);
  // Zoom, clip, alpha and offset as for every image-like track (a tile is never turned).
  const TPose pose = PoseAt(frame, i);
  const TStartValues pos = GetStartValues();
  // The far edge is the last pixel inside a span. For example, position 10 with size 32 gives 41.
  auto far_edge = [](int32_t p, int32_t size) {
    return int32_t(std::clamp<int64_t>(int64_t(p) + size - 1, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
  };
  const int32_t x = pose.X, y = pose.Y;
  // Right and bottom edges are interpolated with their own modes, while the near edges follow the
  // pose. The width is then right minus x plus 1; for example, x 10 and right 41 give 32. A far
  // edge left of x gives a width of 0.
  const int32_t right = InterpolateInt(XMode, far_edge(pos.Start.X, GetWidthStart()), far_edge(pos.End.X, WidthEnd), i);
  const int32_t bottom =
      InterpolateInt(YMode, far_edge(pos.Start.Y, GetHeightStart()), far_edge(pos.End.Y, HeightEnd), i);
  const auto width = int32_t(std::clamp<int64_t>(int64_t(right) - x + 1, 0, std::numeric_limits<int32_t>::max()));
  const auto height = int32_t(std::clamp<int64_t>(int64_t(bottom) - y + 1, 0, std::numeric_limits<int32_t>::max()));
  const int32_t scroll_x = InterpolateInt(ScrollXMode, GetScrollXStart(), ScrollXEnd, i);
  const int32_t scroll_y = InterpolateInt(ScrollYMode, GetScrollYStart(), ScrollYEnd, i);
  TWexaItemFrame& f = const_cast<TWexaItemFrame&>(frame.ImageFrame);

  if (!motion) {
    if (!Film->DrawsTarget() && Sprite) {
      // The layer follows the low bit of the wipe parity at the track's start, flipped when
      // OtherLayer is set. For example, a parity of 3 gives bit 1, and OtherLayer turns that into
      // layer 0.
      const int32_t parity = Film->WipeParityAt(start) & 1;
      Film->PlaceOnLayer(*Sprite, OtherLayer ? parity ^ 1 : parity);
    }
    auto* sprite = dynamic_cast<TKovaTile*>(Sprite);
    if (!sprite) return true;
    TKovaTile::TTrackFrame tf;
    tf.width = width;
    tf.height = height;
    tf.parent = Film->Target();
    tf.surface = &f.Surface();
    tf.mask = f.Mask();
    tf.transparent_color = f.TransparentColor;
    tf.zoom_x = pose.ZoomX;
    tf.zoom_y = pose.ZoomY;
    tf.priority = Order;
    tf.distance_x = DistanceX;
    tf.distance_y = DistanceY;
    tf.flip_h = FlipH;
    tf.flip_v = FlipV;
    tf.offset_x = pose.Offset.X;
    tf.offset_y = pose.Offset.Y;
    tf.left = x;
    tf.top = y;
    tf.alpha = pose.Alpha;
    tf.scroll_x = scroll_x;
    tf.scroll_y = scroll_y;
    tf.clip = pose.Clip;
    // The tick's changes redraw the tile's old and new areas once each.
    const TControlBatch batch(sprite);
    sprite->SetupFromTrack(tf);
    return true;
  }
  TKovaControl* c = Film->Control();
  if (!c) return true;
  const TControlBatch batch(c);
  SetControlPicture(*c, frame);
  // The film's priority base plus the track's order is summed in 64 bits and clamped to int32. For
  // example, base 1000 and order 5 give 1005.
  c->SetPriority(int32_t(std::clamp<int64_t>(int64_t(Film->PriorityBase()) + Order, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max())));
  c->SetDistanceX(DistanceX);
  c->SetDistanceY(DistanceY);
  c->SetFlipH(FlipH);
  c->SetFlipV(FlipV);
  c->SetMotionX(x);
  c->SetMotionY(y);
  c->SetWidth(width);
  c->SetHeight(height);
  c->SetOffsetX(pose.Offset.X);
  c->SetOffsetY(pose.Offset.Y);
  c->SetZoomX(pose.ZoomX);
  c->SetZoomY(pose.ZoomY);
  c->SetAlpha(pose.Alpha);
  c->SetScrollX(scroll_x);
  c->SetScrollY(scroll_y);
  SetSpriteClip(*c, pose.Clip);
  return true;
}

}  // namespace kova
