/*
 * Plays one video file as an item of the video manager; in overlay mode it computes the rectangles
 * the manager draws into, and otherwise it copies pictures into the component's own frame surface.
 * The component only keeps raw pointers to its items, so Item and FadingItem check them against
 * the manager on every use and clear stale ones, along with any fader that steps them.
 * SetPlayState creates, stops and fades items; Update places the overlay, checks for new pictures,
 * detects the end and steps the fader. Draw copies a flagged picture in. Saving and loading share
 * one record description, and loading ends by applying the restored play state.
 */
#include "media/kova_video.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "components/host/component_factory.h"
#include "components/host/game_files.h"
#include "components/scene/kova_base_list.h"
#include "core/streams/record_io.h"
#include "media/video/video_items.h"

namespace kova {

namespace {

// `size` * `zoom` div 256, in 64 bits.
int32_t Zoomed(int32_t size, int32_t zoom) { return int32_t(int64_t(size) * zoom / 256); }

// A distance on the screen as picture pixels: by the zoom, or for a zoom of 0 (a size set by
// hand) by the picture's size over the control's size; 0 when neither gives a scale.
int64_t ToPicture(int64_t distance, int32_t zoom, int32_t picture, int32_t control) {
  // Zoom is in 256ths: at zoom 512 (double size), 100 screen pixels are 100*256/512 = 50 picture
  // pixels.
  if (zoom > 0) return distance * 256 / zoom;
  // With a hand-set size, a 640-pixel-wide picture in a 320-wide control turns 10 screen pixels
  // into 10*640/320 = 20 picture pixels.
  if (control > 0) return distance * picture / control;
  return 0;
}

// The bit width of a channel mask.
int32_t MaskBits(uint32_t mask) {
  int32_t bits = 0;
  // Counts the set bits, so a mask of 0xF800 gives 5.
  for (; mask; mask >>= 1) bits += int32_t(mask & 1);
  return bits;
}

}  // namespace

TKovaVideo::TKovaVideo(TKovaObject* owner, TMediaLayer& media) : TMediaPlayer(owner), media_(media) {}

TKovaVideo::~TKovaVideo() {
  // The image stops drawing the frame surface before the surface is freed, and the fader goes
  // before its items are handed back.
  SetDIB(nullptr);
  DropFader();
  RemoveItem();
  frame_.reset();
  Invalidate();
}

// ---- Helpers ----

TVideoManager* TKovaVideo::Manager() const {
  return static_cast<TVideoManager*>(media_.Manager(TMediaKind::Video));
}

TVideoItem* TKovaVideo::Item() const {
  if (!item_) return nullptr;
  // The manager may have been replaced or stopped, freeing its items with it.
  const TMediaManager* manager = Manager();
  if (manager && manager->Contains(item_)) return item_;
  auto* self = const_cast<TKovaVideo*>(this);
  // A fader without a fading item is a fade-in on this item, so it goes with the item; a
  // fade-out's fader holds fading_ and stays.
  if (self->fader_ && !self->fading_) self->fader_.reset();
  self->item_ = nullptr;
  return nullptr;
}

TVideoItem* TKovaVideo::FadingItem() const {
  if (!fading_) return nullptr;
  const TMediaManager* manager = Manager();
  // The fader can only be the fade-out's here, so it is freed with the vanished item.
  if (manager && manager->Contains(fading_)) return fading_;
  auto* self = const_cast<TKovaVideo*>(this);
  self->fader_.reset();
  self->fading_ = nullptr;
  return nullptr;
}

int32_t TKovaVideo::Clock() const {
  const TKovaBaseList* root = Root();
  return root ? root->GameClock() : 0;
}

bool TKovaVideo::SourceExists() const {
  const TKovaBaseList* root = Root();
  IGameFiles* files = root ? root->Files() : nullptr;
  // False without a root or its file access.
  return files && files->GameFileExists(play_.source);
}

void TKovaVideo::DropFader() {
  TVideoItem* fading = FadingItem();
  // FadingItem above validated the pointer; the fader is freed before its item goes back, so it
  // never steps a removed item.
  fader_.reset();
  fading_ = nullptr;
  if (fading) fading->Owner().Remove(fading);
}

void TKovaVideo::RemoveItem() {
  TVideoItem* item = Item();
  // A fader over the item goes first: it must never step an item that is gone.
  if (fader_ && !fading_) fader_.reset();
  item_ = nullptr;
  if (item) item->Owner().Remove(item);
}

void TKovaVideo::StartFadeIn(TVideoItem& item) {
  DropFader();
  // DropFader first, so there is never more than one fader and any fade-out's item is returned.
  fader_ = std::make_unique<TKovaMixerFadein>(item, Level(), play_.delay);
}

void TKovaVideo::MakeFrameSurface(TVideoItem& item) {
  auto frame = std::make_unique<TDIBX>();
  // At least 1x1, even when the source reports no size.
  frame->SetSize(std::max(item.GetSourceWidth(), 1), std::max(item.GetSourceHeight(), 1), ScreenBitCount());
  frame_ = std::move(frame);
  SetDIB(frame_.get());
}

void TKovaVideo::FreeFrameSurface() {
  SetDIB(nullptr);
  frame_.reset();
  new_picture_ = false;
}

void TKovaVideo::SizeFromVideo() {
  TVideoItem* item = Item();
  const int32_t vw = item ? item->GetSourceWidth() : 0;
  const int32_t vh = item ? item->GetSourceHeight() : 0;
  // An axis with a zoom follows the video: 320 wide at zoom 384 gives 480.
  const int32_t width = GetZoomX() == 0 ? GetWidth() : Zoomed(vw, GetZoomX());
  const int32_t height = GetZoomY() == 0 ? GetHeight() : Zoomed(vh, GetZoomY());
  SetSizeDirect(width, height);
}

// ---- Properties ----

void TKovaVideo::SetSource(const std::string& v) {
  if (v == play_.source) return;
  play_.source = v;
  SetDIB(nullptr);
  RemoveItem();
  FreeFrameSurface();
  // A new source stops at once, with no fade, and sets the state without going through
  // SetPlayState.
  play_.play_state = kStopped;
}

void TKovaVideo::SetPlayState(int32_t v) {
  DropFader();
  play_.play_state = v;
  // A fade-in with no delay just plays.
  if (v == kFadeIn && play_.delay < 1) play_.play_state = kPlay;
  TVideoItem* item = Item();
  if (play_.play_state < kStopped) {
    // An existing item is kept and nothing more is done (the fader was already dropped); Rewind
    // does its own restart after this.
    if (item) return;
    TVideoManager* manager = Manager();
    if (!manager || !SourceExists()) return;
    // The second argument is true outside overlay mode.
    item = manager->Add(play_.source, !overlay_);
    if (!item) return;
    item_ = item;
    item->SetAutoRepeat(play_.repeat);
    MakeFrameSurface(*item);
    SizeFromVideo();
    Invalidate();
    if (overlay_) PlaceVideo();
    item->SetPan(play_.balance);
    play_start_ = Clock();
    // Forces a picture check at the next Update.
    checked_ = false;
  } else if (play_.play_state == kStopped) {
    if (!item) return;
    Invalidate();
    RemoveItem();
    FreeFrameSurface();
    // A stopped video starts from the beginning next time.
    play_.start_position = 0;
  }
  switch (play_.play_state) {
    case kPlay:
      item->SetVol(Level());
      item->Play();
      // A paused component still starts the item, so it is loaded and positioned, then pauses it.
      if (!Running()) item->Pause();
      if (play_.start_position > 0) item->SetPosition(play_.start_position);
      return;
    case kFadeIn:
      // When not running, the fade-in starts later, in RunChanged.
      if (Running()) StartFadeIn(*item);
      return;
    case kFadeOut:
      if (!item) {
        // A fade-out with nothing playing removes the component at once.
        RemoveFromOwner();
        return;
      }
      // The fade holds the item from here on; it goes back to the manager when the fade ends.
      fader_ = std::make_unique<TKovaMixerFadeout>(*item, play_.delay);
      fading_ = item;
      // The item moves to fading_, so Item() returns null and a new play makes a fresh item while
      // the old one fades out.
      item_ = nullptr;
      play_.start_position = 0;
      return;
    default:
      return;
  }
}

void TKovaVideo::SetVisible(bool v) {
  TKovaCustomImage::SetVisible(v);
  if (overlay_) PlaceVideo();
}

void TKovaVideo::PositionChanged() {
  TKovaCustomImage::PositionChanged();
  if (overlay_) PlaceVideo();
}

void TKovaVideo::SetZoomX(int32_t v) {
  // Setting the same zoom does nothing.
  if (v == GetZoomX()) return;
  TKovaCustomImage::SetZoomX(v);
  SizeFromVideo();
  if (overlay_) PlaceVideo();
  Invalidate();
}

void TKovaVideo::SetZoomY(int32_t v) {
  if (v == GetZoomY()) return;
  TKovaCustomImage::SetZoomY(v);
  SizeFromVideo();
  if (overlay_) PlaceVideo();
  Invalidate();
}

void TKovaVideo::SetRepeat(bool v) {
  play_.repeat = v;
  TVideoItem* item = Item();
  if (!item) return;
  item->SetAutoRepeat(v);
  // Turning repeat on at the end restarts from 0 unless paused; with length 5000, position 4999
  // counts as the end.
  if (v && !play_.paused && int64_t(item->GetPosition()) >= int64_t(item->GetLen()) - 1) {
    item->SetPosition(0);
  }
}

void TKovaVideo::SetPaused(bool v) {
  // RunChanged compares the combined running state, so changing one flag while the other still
  // pauses does nothing.
  const bool was = Running();
  play_.paused = v;
  RunChanged(was);
}

void TKovaVideo::SetAniPaused(bool v) {
  const bool was = Running();
  TKovaCustomImage::SetAniPaused(v);
  RunChanged(was);
}

void TKovaVideo::RunChanged(bool was_running) {
  if (Running() == was_running) return;
  TVideoItem* item = Item();
  if (!item) return;
  if (!Running()) {
    // A fade-in stops with the video and starts anew when it runs again.
    if (play_.play_state == kFadeIn) DropFader();
    item->Pause();
  } else if (play_.play_state == kFadeIn) {
    // Resuming during a fade-in starts the fade over from its beginning.
    StartFadeIn(*item);
  } else {
    item->Play();
  }
}

void TKovaVideo::SetVolume(int32_t v) {
  play_.volume = v;
  TVideoItem* item = Item();
  if (!item) return;
  item->SetVol(Level());
  // A fade-in retargets to the new level; a fade-out keeps going down.
  if (fader_ && !fader_->IsFadeOut()) fader_->SetTarget(Level());
}

void TKovaVideo::SetBalance(int32_t v) {
  play_.balance = std::clamp(v, -10000, 10000);
  if (TVideoItem* item = Item()) item->SetPan(play_.balance);
}

int32_t TKovaVideo::GetIndex() const {
  TVideoItem* item = Item();
  return item ? item->GetPosition() : 0;
}

void TKovaVideo::SetIndex(int32_t v) {
  // Kept even without an item; SetPlayState applies it when the video next plays.
  play_.start_position = v;
  TVideoItem* item = Item();
  if (!item) return;
  item->SetPosition(v);
  // Seeking an item that stopped (say, at its end) while running plays it again.
  if (Running() && !item->IsPlaying()) item->Play();
}

int32_t TKovaVideo::GetCount() const {
  if (TVideoItem* item = Item()) return item->GetLen();
  TVideoManager* manager = Manager();
  if (!manager || !SourceExists()) return 0;
  // A temporary item is made only to read its length and is removed at once.
  TVideoItem* probe = manager->Add(play_.source, !overlay_);
  if (!probe) return 0;
  const int32_t length = probe->GetLen();
  manager->Remove(probe);
  return length;
}

bool TKovaVideo::GetPlaying() const {
  TVideoItem* item = Item();
  if (!item || !Running()) return false;
  if (play_.repeat) return true;
  // Without repeat, playing ends 1 ms before the end: length 5000, position 4999 is not playing.
  return int64_t(item->GetPosition()) < int64_t(item->GetLen()) - 1;
}

void TKovaVideo::SetOverlay(bool v) {
  if (v == overlay_) return;
  overlay_ = v;
  TVideoItem* item = Item();
  if (!item) return;
  // Read before stopping, since a stop resets the start position to 0; the restart is always
  // kPlay, even from a fade-in.
  const int32_t position = item->GetPosition();
  SetPlayState(kStopped);
  play_.start_position = position;
  SetPlayState(kPlay);
}

void TKovaVideo::Rewind() {
  play_.start_position = 0;
  play_.paused = false;
  const bool had_item = Item() != nullptr;
  SetPlayState(play_.delay < 1 ? kPlay : kFadeIn);
  TVideoItem* item = Item();
  // A fresh item was just started by SetPlayState from position 0, so only an existing one needs
  // the restart below.
  if (!item || !had_item) return;
  DropFader();
  if (play_.delay > 0) {
    // With a delay, the item is silenced and paused at 0, and fades in only while running.
    item->Pause();
    item->SetVol(TKovaSound::kSilent);
    item->SetPosition(0);
    if (Running()) StartFadeIn(*item);
  } else {
    item->SetVol(Level());
    item->SetPosition(0);
    if (Running() && !item->IsPlaying()) item->Play();
  }
}

void TKovaVideo::MediaPause() {
  // Play states above kFadeIn are left alone.
  if (!Running() || play_.play_state > kFadeIn) return;
  if (TVideoItem* item = Item()) item->Pause();
}

void TKovaVideo::MediaResume() {
  if (!Running() || play_.play_state > kFadeIn) return;
  if (TVideoItem* item = Item()) item->Play();
}

// ---- The overlay rectangle ----

void TKovaVideo::PlaceVideo() {
  TVideoItem* item = Item();
  if (!item || !overlay_) return;
  const int32_t vw = item->GetSourceWidth(), vh = item->GetSourceHeight();
  const int32_t zx = GetZoomX(), zy = GetZoomY();
  const int32_t left = GetScreenLeft(), top = GetScreenTop();
  // The destination is the control's screen corner plus the zoomed video size, or the hand-set
  // size at zoom 0.
  const TRect dest{left, top, left + (zx == 0 ? GetWidth() : Zoomed(vw, zx)),
                   top + (zy == 0 ? GetHeight() : Zoomed(vh, zy))};
  TRect clipped = dest;
  bool shown = dest.Width() > 0 && dest.Height() > 0;
  if (shown) {
    // The parent's bounds clip first; a false result hides the video.
    if (const TKovaControl* parent = GetParent()) shown = parent->ClipToBounds(clipped);
  }
  const TRect clip = GetClipRect();
  // The control's own clip rectangle applies only when it is not empty.
  if (shown && clip.Width() > 0 && clip.Height() > 0) shown = ClipRect(clipped, clip);
  TRect source;
  if (shown) {
    // The picture is trimmed by what clipping cut off the screen rectangle: at zoom 512, clipping
    // 40 screen pixels off the left trims 40*256/512 = 20 picture pixels.
    source.Left = int32_t(ToPicture(clipped.Left - dest.Left, zx, vw, dest.Width()));
    source.Top = int32_t(ToPicture(clipped.Top - dest.Top, zy, vh, dest.Height()));
    source.Right = int32_t(vw - ToPicture(dest.Right - clipped.Right, zx, vw, dest.Width()));
    source.Bottom = int32_t(vh - ToPicture(dest.Bottom - clipped.Bottom, zy, vh, dest.Height()));
  }
  // It is hidden too when its base is not the active one.
  if (!shown || source.Width() <= 0 || source.Height() <= 0 || !IsOnActiveBase()) {
    item->SetVisible(false);
    return;
  }
  const TKovaBaseList* root = Root();
  // The scale is a percentage: at 150, a left edge of 100 becomes 150.
  const int64_t scale = root ? root->DisplayScale() : 100;
  const TRect screen{int32_t(clipped.Left * scale / 100), int32_t(clipped.Top * scale / 100),
                     int32_t(clipped.Right * scale / 100), int32_t(clipped.Bottom * scale / 100)};
  item->SetRect(screen, source);
  item->SetVisible(true);
}

// ---- Frame ----

bool TKovaVideo::Update() {
  bool finished = TKovaCustomImage::Update();
  if (TVideoItem* item = Item()) {
    if (overlay_) PlaceVideo();
    const int32_t clock = Clock();
    // The unsigned difference survives clock wrap: last check 0xFFFFFFF0 and clock 0x10 give 32
    // ms.
    if (!checked_ || int64_t(uint32_t(clock) - uint32_t(last_check_)) >= kPictureInterval) {
      checked_ = true;
      last_check_ = clock;
      // In overlay mode the manager draws; only own-surface mode flags a picture to copy.
      if (!overlay_ && item->NeedPaint()) {
        new_picture_ = true;
        Invalidate();
      }
    }
    if (item->IsEnd() && !play_.repeat && AtPlayEnd()) finished = true;
  }
  // Called for its side effect: it clears fading_ and the fader when the manager lost the fading
  // item.
  if (fading_) FadingItem();
  // Step reports the fade done; the end of a fade-out counts as finishing and DropFader hands its
  // item back, while a finished fade-in is just freed.
  if (fader_ && fader_->Step(Clock())) {
    if (fader_->IsFadeOut()) {
      Invalidate();
      finished = true;
    }
    DropFader();
  }
  return finished;
}

void TKovaVideo::CopyPicture() {
  TVideoItem* item = Item();
  const plat::TVideoPicture* picture = item ? item->GetPicture() : nullptr;
  if (!picture || !frame_) return;
  TCustomDIBX& frame = *frame_;
  const int32_t width = std::min(picture->width, frame.Width());
  const int32_t height = std::min(picture->height, frame.Height());
  // Copies the overlap of picture and surface, and only when the picture holds at least
  // width*height pixels.
  if (width <= 0 || height <= 0 || picture->pixels.size() < size_t(picture->width) * size_t(picture->height)) return;
  const int32_t bytes = frame.BytesPerPixel();
  const uint32_t rmask = frame.RedMask(), gmask = frame.GreenMask(), bmask = frame.BlueMask();
  const int32_t rbits = MaskBits(rmask), gbits = MaskBits(gmask), bbits = MaskBits(bmask);
  const int32_t rshift = frame.RedShift(), gshift = frame.GreenShift(), bshift = frame.BlueShift();
  // A 32-bit surface with 0xFF0000, 0xFF00 and 0xFF masks matches the source's channel layout, so
  // rows are copied whole.
  const bool plain = bytes == 4 && rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = frame.PixelAddress(0, y);
    if (!row) return;
    const uint32_t* src = picture->pixels.data() + size_t(y) * size_t(picture->width);
    if (plain) {
      std::memcpy(row, src, size_t(width) * 4);
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = src[x];
        // Each 8-bit channel is cut to its mask's width and shifted into place: for a 5-bit red at
        // shift 11, 0xFF becomes 31 << 11. The value is then stored low byte first.
        const uint32_t value = ((((p >> 16) & 0xFF) >> (8 - rbits)) << rshift) |
                               ((((p >> 8) & 0xFF) >> (8 - gbits)) << gshift) | (((p & 0xFF) >> (8 - bbits)) << bshift);
        uint8_t* d = row + size_t(x) * size_t(bytes);
        for (int32_t b = 0; b < bytes; ++b) d[b] = uint8_t(value >> (8 * b));
      }
    }
    frame.Unlock();
  }
}

void TKovaVideo::Draw() {
  // The copy happens only here, and only after Update's picture check flagged a new picture.
  if (new_picture_ && frame_ && Item()) {
    new_picture_ = false;
    CopyPicture();
  }
  TKovaCustomImage::Draw();
}

void TKovaVideo::FreeDIB() {
  TKovaCustomImage::FreeDIB();
  // The frame surface is freed after the image lets go of it.
  frame_.reset();
}

void TKovaVideo::RecreateDIB() {
  TKovaCustomImage::RecreateDIB();
  if (TVideoItem* item = Item()) {
    MakeFrameSurface(*item);
    // The picture shown goes into the new surface at the next draw.
    new_picture_ = !overlay_;
  }
}

// ---- Save and load ----

namespace {

// Saves before the overlay switch played every video as an overlay (the default).
using F = TPlayField;
constexpr TPlayFieldAt kVideoRecord[] = {
    {F::Source},    {F::Repeat},    {F::AutoScrap}, {F::Paused},           {F::Volume},
    {F::Balance},   {F::Delay},     {F::Position},  {F::PlayState},        {F::OnPlayEnd},
    {F::OnIdle},    {F::RewindOnLoad, 108}, {F::Own, 112}, {F::MuteOnLoad, 129}};

}  // namespace

template <class IO, class R>
void TKovaVideo::Transfer(IO& io, R& r) {
  // The extra callback transfers overlay_ as one bool.
  TransferPlayRecord(io, r.play_, r, kVideoRecord, [&] { io.Bool(r.overlay_); });
}

void TKovaVideo::SaveToStream(TStream& stream) const {
  TKovaCustomImage::SaveToStream(stream);
  TRecordSaver io(stream);
  // R is deduced as const TKovaVideo here, and as TKovaVideo when loading.
  Transfer(io, *this);
}

void TKovaVideo::LoadFromStream(TStream& stream, int32_t version) {
  TKovaCustomImage::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The restored state goes through SetPlayState, so a loaded video makes its item and starts
  // again.
  SetPlayState(RestartLoaded());
}

void RegisterVideoKind(TComponentFactory& kinds, TMediaLayer& media) {
  // The factory captures `media` by reference.
  kinds.Register(KT_VIDEO, [&media](TKovaObject* owner) -> TKovaObject* { return new TKovaVideo(owner, media); });
}

}  // namespace kova
