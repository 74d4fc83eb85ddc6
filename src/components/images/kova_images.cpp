/*
 * Implements the picture kinds built on TKovaCustomImage. TKovaImage copies the first frame of a
 * cached picture into its own surface and may darken it. TKovaImageData wraps one cached frame
 * and, when a brightness shift is set, keeps a private shifted copy charged against the cache's
 * memory budget. TKovaImageList holds the frames of one picture with their timing,
 * TKovaCustomImages runs a frame clock that points the control's surface at the frame for its
 * index (or defers to a motion), and TKovaImages keeps one list per state and loads its source as
 * a picture or as a film. The shown frames stay owned by the lists, so the control drops its
 * pointers before a list is cleared.
 */
#include "components/images/kova_images.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/sjis/sjis.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"
#include "script/commands/subsystem_commands.h"
#include "script/values/params.h"

namespace kova {

// The suffix is compared case-insensitively by the SJIS rules, so "A.WXA" matches ".wxa". A name
// shorter than the extension never matches.
bool HasExtension(const std::string& name, const char* ext) {
  const std::string_view e(ext);
  return name.size() >= e.size() && SjisSameText(std::string_view(name).substr(name.size() - e.size()), e);
}

// ---- TKovaImage ----

TKovaImage::TKovaImage(TKovaObject* owner) : TKovaCustomImage(owner) { SetAngle(0); }

TKovaImage::~TKovaImage() = default;

void TKovaImage::SetSource(const std::string& v) {
  if (v == source_) return;
  // Only EMemoryLimit restores the old source before rethrowing; any other exception leaves the
  // new source set.
  std::string old = std::exchange(source_, v);
  try {
    LoadPicture();
  } catch (const EMemoryLimit&) {
    source_ = std::move(old);  // the copy did not fit: the picture shown stays
    throw;
  }
}

void TKovaImage::SetBrightness(int32_t v) {
  // Brightness is clamped to 0..255 before the equality test, so out-of-range values that clamp to
  // the current level do nothing.
  v = std::clamp(v, 0, 255);
  if (v == brightness_) return;
  brightness_ = v;
  // The picture is reloaded because the shift is applied to a fresh copy of the cached frame.
  LoadPicture();
}

void TKovaImage::LoadPicture(bool raise) {
  Invalidate();
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  TCustomDIBX* own = OwnSurface();
  // Without a cache, or without an own surface (after FreeDIB), nothing is loaded.
  if (!cache || !own) return;
  // The budget is refreshed from the cache's memory on every load.
  copy_charge_.SetBudget(cache->Memory());
  TWexaItem* item = cache->Acquire(this, source_, false, false);
  // Only frame 0 is used; an item with no frames leaves frame null and bytes 0.
  TDIBX* frame = item->GetFrameCount() > 0 ? &item->Frame(0).Surface() : nullptr;
  const int64_t bytes = frame ? PixelBytes(frame->Width(), frame->Height(), frame->BitCount()) : 0;
  // When the copy does not fit, the item is released, Check is run only when `raise` is set, and
  // the surface shrinks to 1x1 with the charge dropped.
  if (!copy_charge_.Fits(bytes)) {
    item->Release(this);
    if (raise) copy_charge_.Check(bytes);
    own->SetSize(1, 1, ScreenBitCount());
    copy_charge_.Release();
    return;
  }
  // The size follows the zoom; an axis sized by hand (zoom 0) keeps its size.
  if (GetZoomX() != 0) TKovaControl::SetWidth(int32_t(int64_t(GetZoomX()) * item->Width / 256));
  if (GetZoomY() != 0) TKovaControl::SetHeight(int32_t(int64_t(GetZoomY()) * item->Height / 256));
  if (frame) {
    own->CopyFrom(*frame);
  } else {
    own->SetSize(1, 1, ScreenBitCount());
  }
  // The charge is settled only after the copy has been made.
  copy_charge_.Settle(bytes);
  item->Release(this);
  // The shift is the distance from full brightness; brightness 200 shifts by -55.
  if (!own->IsEmpty() && brightness_ < 255) ShiftSurfaceColors(*own, -(255 - brightness_));
  Invalidate();
}

void TKovaImage::SetupFromTrack(const TTrackFrame& f) {
  SetDIB(f.surface);
  if (f.surface) {
    // The size follows the frame's surface only while the zoom is 1:1; the SetZoomX and SetZoomY
    // calls below apply the frame's zoom afterwards.
    if (GetZoomX() == 256) TKovaControl::SetWidth(f.surface->Width());
    if (GetZoomY() == 256) TKovaControl::SetHeight(f.surface->Height());
  }
  if (f.parent) SetParent(f.parent);
  SetSubDIB(f.mask);
  TransparentColor = f.transparent_color;
  // The frame's RGB key is converted into the surface's own pixel value.
  if (f.surface) f.surface->TransparentColor = f.surface->ColorToPixel(f.transparent_color);
  SetZoomX(f.zoom_x);
  SetZoomY(f.zoom_y);
  SetPriority(f.priority);
  // The flips come after the surface and zoom are set, because SetFlipH and SetFlipV recompute the
  // size from them.
  SetFlipH(f.flip_h);
  SetFlipV(f.flip_v);
  SetOffsetX(f.offset_x);
  SetOffsetY(f.offset_y);
  SetLeft(f.left);
  SetTop(f.top);
  SetAngle(f.angle);
  SetAlpha(f.alpha);
  SetClipLeft(f.clip.Left);
  SetClipTop(f.clip.Top);
  SetClipWidth(f.clip.Right - f.clip.Left);
  SetClipHeight(f.clip.Bottom - f.clip.Top);
}

void TKovaImage::RecreateDIB() {
  TKovaCustomImage::RecreateDIB();
  // The charge is dropped after recreating, and the picture is reloaded only when the control
  // shows its own surface. raise is false here.
  copy_charge_.Release();
  if (!GetDIB() || GetDIB() == OwnSurface()) LoadPicture(false);
}

template <class IO, class R>
void TKovaImage::Transfer(IO& io, R& r) {
  // On load the setter runs, so the picture is fetched again from the saved name.
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Int(r.brightness_, [&](auto v) { r.SetBrightness(v); });
}

void TKovaImage::SaveToStream(TStream& stream) const {
  TKovaCustomImage::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaImage::LoadFromStream(TStream& stream, int32_t version) {
  TKovaCustomImage::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

// ---- TKovaImageData ----

int64_t TKovaImageData::CopyBytes() const {
  const TDIBX& frame = frame_->Surface();
  // The byte size of a private copy of the stored frame.
  return PixelBytes(frame.Width(), frame.Height(), frame.BitCount());
}

void TKovaImageData::BuildPrivate() {
  const int64_t bytes = CopyBytes();
  if (!charge_.Fits(bytes)) {
    FreeDIB();  // shown as stored
    return;
  }
  if (!private_) private_ = std::make_unique<TDIBX>();
  TDIBX& frame = frame_->Surface();
  private_->CopyFrom(frame);
  // The copy keeps a colour key only when the frame names one.
  private_->TransparentColor = frame_->TransparentColor < 0 ? -1 : frame.TransparentColor;
  ShiftSurfaceColors(*private_, shift_);
  // The charge is settled only after the copy is made and shifted.
  charge_.Settle(bytes);
}

void TKovaImageData::CheckShift(int32_t shift) const {
  // A check is needed only when a copy would be made: a nonzero shift and no copy yet.
  if (shift != 0 && !private_) charge_.Check(CopyBytes());
}

void TKovaImageData::SetShift(int32_t shift) {
  if (shift == shift_) return;
  shift_ = shift;
  if (shift_ != 0) {
    BuildPrivate();
  } else {
    FreeDIB();
  }
}

void TKovaImageData::RecreateDIB() {
  // Only a shifted frame needs its copy rebuilt.
  if (shift_ != 0) BuildPrivate();
}

void TKovaImageData::DrawFor(TKovaCustomImage& control) const {
  // The frame is drawn with content_pass false, so it goes out as a single draw.
  if (TCustomDIBX* s = GetDIB()) control.RenderSurface(*s, Mask(), false);
}

void TKovaImageData::DrawAt(TKovaCustomImage& control, int32_t x, int32_t y, const TRect& src) const {
  if (TCustomDIBX* target = control.GetTargetDIB()) {
    DrawAt(*target, x, y, src, control.GetFlipH(), control.GetFlipV(), control.GetAlpha());
  }
}

void TKovaImageData::DrawAt(TCustomDIBX& target, int32_t x, int32_t y, const TRect& src, bool fh, bool fv,
                            int32_t alpha) const {
  TCustomDIBX* s = GetDIB();
  if (!s || alpha <= 0) return;
  const bool key = s->TransparentColor != -1;
  if (TCustomDIBX* mask = Mask()) {
    // The same level rule as the image control: below 255 blends, 255 copies, above 255 adds with
    // level minus 256.
    if (alpha < 255) {
      target.DrawMaskAlpha(x, y, *s, src, fh, fv, *mask, alpha);
    } else if (alpha == 255) {
      target.DrawMask(x, y, *s, src, fh, fv, *mask);
    } else {
      target.DrawMaskAdd(x, y, *s, src, fh, fv, *mask, alpha - 256);
    }
  } else if (alpha < 255) {
    target.DrawAlpha(x, y, *s, src, key, fh, fv, alpha);
  } else if (alpha == 255) {
    target.Draw(x, y, *s, src, key, fh, fv);
  } else {
    target.DrawAdd(x, y, *s, src, key, fh, fv, alpha - 256);
  }
}

void TKovaImageData::DrawPattern(TCustomDIBX& target, const TRect& rect, int32_t alpha, int32_t scroll_x,
                                 int32_t scroll_y) const {
  TCustomDIBX* s = GetDIB();
  if (!s || s->IsEmpty()) return;
  if (TCustomDIBX* mask = Mask()) {
    // A mask uses the masked pattern table. An opaque frame without a key uses a plain pattern
    // fill, and anything else uses the keyed pattern table with the level.
    target.DrawPatternTableMask(rect, 256, 256, *s, scroll_x, scroll_y, false, false, *mask, alpha);
  } else if (alpha == 255 && s->TransparentColor == -1) {
    target.FillPattern(rect, *s, scroll_x, scroll_y, false, false);
  } else {
    target.DrawPatternTable(rect, 256, 256, *s, scroll_x, scroll_y, true, false, false, alpha);
  }
}

// ---- TKovaImageList ----

TKovaImageList::~TKovaImageList() { Clear(); }

void TKovaImageList::Clear() {
  items_.clear();
  index_ = 0;
  remaining_ = 0;
  // The item is released under the owner it was acquired with.
  if (item_) item_->Release(owner_);
  item_ = nullptr;
  owner_ = nullptr;
}

void TKovaImageList::Load(TWexaCollection& cache, const void* owner, const std::string& name, bool mask) {
  Clear();
  // One TKovaImageData is made per frame, each charged against the cache's memory.
  item_ = cache.Acquire(owner, name, mask, false);
  owner_ = owner;
  for (int32_t i = 0; i < item_->GetFrameCount(); ++i) {
    items_.push_back(std::make_unique<TKovaImageData>(item_->Frame(i), cache.Memory()));
  }
  index_ = 0;
  // The first frame lasts its frame time plus one.
  if (!items_.empty()) remaining_ = items_[0]->FrameTime() + 1;
}

TKovaImageData* TKovaImageList::GetItem(int32_t i) const {
  return i >= 0 && i < Count() ? items_[size_t(i)].get() : nullptr;
}

void TKovaImageList::SetIndex(int32_t i) {
  // The index is clamped to the last frame. On an empty list it becomes -1 and remaining_ is left
  // as it was.
  index_ = std::min(i, Count() - 1);
  if (index_ >= 0) remaining_ = items_[size_t(index_)]->FrameTime() + 1;
}

bool TKovaImageList::Step(int32_t delta) {
  // A list of one frame or none never advances.
  if (Count() <= 1) return false;
  remaining_ -= delta;
  if (remaining_ >= 1) return false;
  if (index_ < 0 || index_ >= Count()) index_ = Count() - 1;
  // The loop advances until the clock is positive again. For example, times [5, 3, 4], index 0,
  // remaining 2 and delta 4 give -2, then index 1 with 1. Wrapping to 0 sets the first frame's
  // time and stops.
  while (remaining_ < 1) {
    index_ = (index_ + 1) % Count();
    if (index_ == 0) {
      remaining_ = items_[0]->FrameTime();
      break;
    }
    remaining_ += items_[size_t(index_)]->FrameTime();
  }
  return true;
}

void TKovaImageList::FreeDIBs() {
  for (auto& d : items_) d->FreeDIB();
}

void TKovaImageList::RecreateDIBs() {
  for (auto& d : items_) d->RecreateDIB();
}

// ---- TKovaCustomImages ----

TKovaCustomImages::TKovaCustomImages(TKovaObject* owner, TGivenName given)
    : TKovaCustomImage(owner, std::move(given)) {}
TKovaCustomImages::~TKovaCustomImages() = default;

void TKovaCustomImages::TakeCommandExpressions(TComComponent& command) {
  if (command.ComType() != TCommandKind::ImgNew) return;
  // Only an ImgNew command carries the delay expression.
  if (const TKovaParser* delay = command.Prop(PR_DELAY)) delay_expr_.Assign(*delay);
}

bool TKovaCustomImages::ValidIndex(int32_t i) const {
  const TKovaImageList* list = GetStateImage();
  return list && i >= 0 && i < list->Count();
}

int32_t TKovaCustomImages::GetIndex() const {
  // While a motion runs, its frame is the index.
  if (const TKovaMotion* m = GetMotion()) return m->Frame();
  return index_;
}

int32_t TKovaCustomImages::GetCount() const {
  if (const TKovaMotion* m = GetMotion()) return m->FrameCount();
  const TKovaImageList* list = GetStateImage();
  return list ? list->Count() : 0;
}

void TKovaCustomImages::SetIndex(int32_t v) {
  if (v == index_) return;
  if (TKovaMotion* m = GetMotion()) {
    // v frames of 1/60 s, kept inside the clock's range.
    m->SetElapsed(int32_t(std::clamp(v * kTickMs, double(INT32_MIN), double(INT32_MAX))));
    return;
  }
  // A valid old frame is invalidated. Otherwise the clock is reset so the new frame's time starts
  // from zero.
  if (ValidIndex(index_)) {
    Invalidate();
  } else {
    remaining_ = 0;
  }
  index_ = v;
  // before is measured after index_ changes but while the old surface is still set, so it is the
  // old extent.
  const TRect before = GetBoundsRect();
  if (ValidIndex(v)) {
    TKovaImageList* list = GetStateImage();
    TKovaImageData* entry = list->GetItem(v);
    // The shift is applied before the surface is taken, because SetShift may build or drop the
    // private copy that GetDIB returns.
    entry->SetShift(brightness_);
    SetDIB(entry->GetDIB());
    SetSubDIB(entry->Mask());
    TransparentColor = entry->TransparentColor();
    // The frame time is added to any leftover, which may be negative after an overshoot.
    int64_t remaining = int64_t(remaining_) + entry->FrameTime();
    // On the last frame of a list with several frames, the delay expression runs against the
    // root's store and its result is added. For example, leftover -1, frame time 6 and delay 30
    // give 35.
    if (v == list->Count() - 1 && list->Count() > 1 && delay_expr_.Count() > 0) {
      TKovaBaseList* root = Root();
      if (TParamCollection* store = root ? root->Store() : nullptr) {
        delay_expr_.Execute(*store);
        if (const TCustomParam* r = delay_expr_.Result()) remaining += r->GetInt();
      }
    }
    remaining_ = int32_t(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
  }
  if (HasNoMotion()) {
    RecalcHorz();
    RecalcVert();
    // When the size changed and the control is visible with a base, the old extent is also
    // invalidated.
    if (GetBoundsRect() != before) {
      if (TKovaBase* base = GetVisible() ? GetBase() : nullptr) {
        base->InvalidateRect(before);
        Invalidate();
      }
    }
  }
}

void TKovaCustomImages::SetBrightness(int32_t v) {
  if (v == brightness_) return;
  // The frame shown must have room for its copy; the others make theirs when they show, or show
  // as stored when there is none.
  if (ValidIndex(index_)) GetStateImage()->GetItem(index_)->CheckShift(v);
  brightness_ = v;
  if (ValidIndex(index_)) {
    TKovaImageData* entry = GetStateImage()->GetItem(index_);
    // The shown surface may be the same object with new pixels, or a copy the new shift lets go:
    // drop it first so it is taken anew.
    SetDIB(nullptr);
    entry->SetShift(brightness_);
    SetDIB(entry->GetDIB());
    Invalidate();
  }
}

void TKovaCustomImages::SetPaused(bool v) {
  if (v == paused_) return;
  paused_ = v;
  // With the clock at 0, the next running Update moves straight on to the next frame.
  remaining_ = 0;
}

void TKovaCustomImages::SetVisible(bool v) {
  TKovaCustomImage::SetVisible(v);
  // The clock is reset on any visibility call, even one that does not change visibility.
  remaining_ = 0;
}

bool TKovaCustomImages::GetPlaying() const {
  // A motion plays while it has not ended and neither pause is set.
  if (const TKovaMotion* m = GetMotion()) return !m->Ended() && !paused_ && !GetAniPaused();
  const TKovaImageList* list = GetStateImage();
  const int32_t last = list ? list->Count() - 1 : -1;
  // A non-repeating set at or past its last frame, with its clock run out, is not playing; an
  // empty list has last -1.
  if (!GetRepeat() && index_ >= last && remaining_ < 1) return false;
  return !paused_ && !GetAniPaused();
}

bool TKovaCustomImages::Update() {
  bool done = TKovaCustomImage::Update();
  // The frame clock runs whenever no motion drives the set (a tile, which keeps its own size, also
  // runs it).
  if (GetMotion() || !ValidIndex(index_) || !GetVisible() || paused_ || GetAniPaused()) return done;
  TKovaBaseList* root = Root();
  // The frame delta is taken only while the clock is positive.
  if (remaining_ > 0) remaining_ -= root ? root->FrameDelta() : 0;
  while (remaining_ < 1) {
    TKovaImageList* list = GetStateImage();
    const int32_t last = list ? list->Count() - 1 : -1;
    if (index_ < last) {
      // With fewer than three frames, the overshoot is dropped, so the next frame's time starts
      // from zero.
      if (list->Count() < 3) remaining_ = 0;
      // SetIndex adds the next frame's time. The loop repeats while the clock is still below 1, so
      // a large delta can skip frames.
      SetIndex(index_ + 1);
      continue;
    }
    // At the last frame, repeat restarts at frame 0 on a fresh clock, auto scrap reports done, and
    // otherwise the play-end handler is queued. The break leaves the clock below 1, so this end
    // handling runs again on each update.
    if (GetRepeat()) {
      remaining_ = 0;
      SetIndex(0);
    } else if (GetAutoScrap()) {
      done = true;
    } else {
      // At most one play-end event of this set waits or runs at a time: a handler that leaves the
      // set at its end hears it again, but the queue never grows by one every frame.
      const std::string handler = GetOnPlayEnd();
      if (!handler.empty() && !EventQueued(PR_ONPLAYEND)) QueueEvent(handler, PR_ONPLAYEND);
    }
    break;
  }
  return done;
}

template <class IO, class R>
void TKovaCustomImages::Transfer(IO& io, R& r) {
  io.Int(r.remaining_);
  // GetIndex is saved, so the motion's frame is stored when a motion runs. On load the value goes
  // straight into index_ without running the setter.
  io.Int(r.GetIndex(), [&](auto v) { r.index_ = v; });
  io.Int(r.brightness_);
  io.Bool(r.paused_);
  io.Object(r.delay_expr_);
}

void TKovaCustomImages::SaveToStream(TStream& stream) const {
  TKovaCustomImage::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaCustomImages::LoadFromStream(TStream& stream, int32_t version) {
  TKovaCustomImage::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

// ---- TKovaImages ----

TKovaImages::TKovaImages(TKovaObject* owner, int32_t state_count) : TKovaCustomImages(owner) {
  // At least one list is made, even for a state count of 0 or below.
  for (int32_t i = 0; i < std::max(state_count, 1); ++i) lists_.push_back(std::make_unique<TKovaImageList>());
}

TKovaImages::~TKovaImages() {
  // The frames shown belong to the lists' pictures: stop showing them before the lists go.
  Invalidate();
  SetDIB(nullptr);
  SetSubDIB(nullptr);
  lists_.clear();
}

uint8_t TKovaImages::GetCompoType() const { return KT_IMAGES; }

TKovaImageList* TKovaImages::GetStateImage() const {
  const int32_t s = GetStateIndex();
  // A state outside the lists gives nullptr.
  return s >= 0 && s < GetStateCount() ? lists_[size_t(s)].get() : nullptr;
}

void TKovaImages::SetSource(const std::string& v) {
  if (v == source_) return;
  source_ = v;
  // Only when state 0 is shown are its frames detached before list 0 is cleared. index_ -1 makes
  // the later SetIndex(0) run, since SetIndex returns on an equal index.
  const bool shown = GetStateIndex() == 0;
  if (shown) {
    Invalidate();
    index_ = -1;
    SetDIB(nullptr);
    SetSubDIB(nullptr);
  }
  // Both source forms are reset before the new source is read.
  lists_[0]->Clear();
  FreeMotion();
  TKovaBaseList* root = Root();
  // A .wxa name loads frames from the image cache, a film name loads a motion, and any other name
  // leaves the set empty.
  if (HasExtension(source_, ".wxa")) {
    if (TWexaCollection* cache = root ? root->ImageCache() : nullptr) lists_[0]->Load(*cache, this, source_, false);
  } else if (IsFilmName(source_)) {
    LoadMotion(source_);
    // A motion whose film cannot be read is dropped: the set stays empty. (The source's motion is
    // the control's own, whatever state a kind with states shows.)
    TKovaMotion* motion = TKovaControl::GetMotion();
    if (!motion || !motion->Film()) {
      FreeMotion();
    } else {
      // A motion that loaded is stepped once by the current frame delta.
      motion->Step(root ? root->FrameDelta() : 0);
    }
  }
  // The set starts at frame 0 only when state 0 is shown and the list has frames.
  if (shown && lists_[0]->Count() > 0) SetIndex(0);
}

bool TKovaImages::IsFilmName(const std::string& name) const { return HasExtension(name, ".kmt"); }

void TKovaImages::SetRepeat(bool v) {
  if (v == repeat_) return;
  repeat_ = v;
  // Turning repeat on restarts an ended motion or, without a motion, starts from frame 0 when the
  // index is invalid. Turning it off changes nothing else.
  if (!v) return;
  if (TKovaMotion* m = GetMotion()) {
    if (m->Ended()) m->Restart();
  } else if (!ValidIndex(index_)) {
    SetIndex(0);
  }
}

void TKovaImages::FreeDIB() {
  // The lists' frames are freed before the control's own surface.
  for (auto& list : lists_) list->FreeDIBs();
  TKovaCustomImages::FreeDIB();
}

void TKovaImages::RecreateDIB() {
  for (auto& list : lists_) list->RecreateDIBs();
  // After the lists rebuild their copies, the current frame's surface and mask are taken again,
  // before the base recreates its own surface.
  if (ValidIndex(index_)) {
    TKovaImageData* entry = GetStateImage()->GetItem(index_);
    SetDIB(entry->GetDIB());
    SetSubDIB(entry->Mask());
  }
  TKovaCustomImages::RecreateDIB();
}

template <class IO, class R>
void TKovaImages::Transfer(IO& io, R& r) {
  io.Bool(r.repeat_);
  io.Bool(r.auto_scrap_);
  // On load the setter runs, so the frames or film are loaded again from the saved name.
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Str(r.on_play_end_);
  // on_idle_ is present only from data version 104.
  if (io.Since(104)) io.Str(r.on_idle_);
}

void TKovaImages::SaveToStream(TStream& stream) const {
  TKovaCustomImages::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaImages::LoadFromStream(TStream& stream, int32_t version) {
  TKovaCustomImages::LoadFromStream(stream, version);
  // The base record has already restored index_ and remaining_, and the source setter may have
  // moved them, so both are saved here.
  const int32_t saved_index = index_;
  const int32_t saved_remaining = remaining_;
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The source setter started the set at its first frame: back to the saved one.
  index_ = -1;
  // index_ -1 forces SetIndex to run; the saved clock is restored afterwards because SetIndex
  // changes it.
  SetIndex(saved_index);
  remaining_ = saved_remaining;
}

}  // namespace kova
