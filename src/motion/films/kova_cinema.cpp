#include "motion/films/kova_cinema.h"

#include <algorithm>
#include <cmath>

#include "components/host/image_cache.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_film_layers.h"
#include "core/sjis/utils.h"
#include "core/streams/record_io.h"
#include "graphics/surfaces/dibx.h"
#include "motion/films/film_manager.h"

namespace kova {
namespace {

// Rounded to the nearest integer, halves to even (the default rounding mode), held in Int32.
int32_t RoundToInt32(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= double(INT32_MIN))) return INT32_MIN;
  if (r > double(INT32_MAX)) return INT32_MAX;
  return int32_t(r);
}

// The owner's parts; the film's particles and fires count toward the owner's scene.
TSceneRootParts PartsOf(TKovaObject* owner) {
  TKovaBaseList* root = owner ? owner->AsRoot() : nullptr;
  if (!root) return TSceneRootParts{};
  TSceneRootParts parts = root->Parts();
  parts.effects = &root->Effects();
  return parts;
}

}  // namespace

TKovaCinema::TKovaCinema(TKovaObject* owner)
    : TMediaPlayer(owner), private_root_(std::make_unique<TKovaBaseListCinema>(PartsOf(owner), this)) {}

TKovaCinema::~TKovaCinema() {
  Invalidate();
  film_.reset();
  private_root_.reset();
}

// ---- Properties ----

int32_t TKovaCinema::GetWidth() const { return private_root_->GetWidth(); }
int32_t TKovaCinema::GetHeight() const { return private_root_->GetHeight(); }

void TKovaCinema::SetWidth(int32_t v) {
  if (v == GetWidth()) return;
  Invalidate();
  private_root_->SetWidth(v);
  TKovaControl::SetWidth(v);
  Invalidate();
}

void TKovaCinema::SetHeight(int32_t v) {
  if (v == GetHeight()) return;
  Invalidate();
  private_root_->SetHeight(v);
  TKovaControl::SetHeight(v);
  Invalidate();
}

int32_t TKovaCinema::GetIndex() const { return film_ ? film_->Tick : 0; }

void TKovaCinema::SetIndex(int32_t tick) {
  // Truncated toward zero; a tick beyond the Int32 range of milliseconds holds at its bound.
  const double ms = std::trunc(double(tick) * kTickMs);
  time_ = ms >= double(INT32_MAX) ? INT32_MAX : ms <= double(INT32_MIN) ? INT32_MIN : int32_t(ms);
  ended_ = false;
  start_frames_ = 2;
}

int32_t TKovaCinema::GetCount() const { return film_ ? film_->GetLength() : 0; }

bool TKovaCinema::GetPlaying() const {
  return film_ && film_->Tick < film_->GetLength() - 1 && !play_.paused && !GetAniPaused();
}

void TKovaCinema::SetRepeat(bool v) {
  play_.repeat = v;
  if (v) ended_ = false;
}

void TKovaCinema::ApplyPaused() {
  if (film_) film_->SetPaused(play_.paused || GetAniPaused());
}

void TKovaCinema::SetPaused(bool v) {
  if (v == play_.paused) return;
  play_.paused = v;
  ApplyPaused();
}

void TKovaCinema::SetAniPaused(bool v) {
  if (v == TKovaControl::GetAniPaused()) return;
  TKovaControl::SetAniPaused(v);
  ApplyPaused();
}

void TKovaCinema::SetVolume(int32_t v) {
  play_.volume = std::max(v, 0);
  if (film_) film_->MasterVolume = play_.volume;
}

// ---- Loading ----

void TKovaCinema::SetSource(const std::string& v) {
  Invalidate();
  if (v == play_.source) return;
  play_.source = v;
  LoadFilm();
  private_root_->Update();
  private_root_->EndFrame();
  Invalidate();
  time_ = 0;
  ended_ = false;
  start_frames_ = 2;
}

void TKovaCinema::LoadFilm() {
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  IPictureSource* files = cache ? cache->Source() : nullptr;
  film_.reset();
  if (!files || play_.source.empty() || !files->PictureExists(play_.source)) return;
  auto film = std::make_unique<TFilmManager>();
  film->SetBudget(root->Memory());
  film->MasterVolume = play_.volume;
  film->SetOwner(private_root_.get());
  // A reader error leaves the cinema without a film and passes to the caller.
  film->LoadFromFile(*files, play_.source);
  // The private root's layers get surfaces of the film's size: a size read from the file is
  // held to the scene's, which is all of the film the screen can show at once.
  if (root->GetWidth() > 0) film->Width = std::clamp(film->Width, 0, root->GetWidth());
  if (root->GetHeight() > 0) film->Height = std::clamp(film->Height, 0, root->GetHeight());
  if (film->NeedsOwnLayers() || film->Color >= 0) {
    film->SetTarget(nullptr);
  } else {
    film->SetOwner(root);
    film->SetTarget(this);
    SetWidth(film->Width);
    SetHeight(film->Height);
  }
  film->ApplyInitialState();
  // The control's own size follows the private root's (the film may have set it).
  TKovaControl::SetWidth(private_root_->GetWidth());
  TKovaControl::SetHeight(private_root_->GetHeight());
  film_ = std::move(film);
  ApplyPaused();
}

// ---- The frame ----

bool TKovaCinema::Update() {
  bool finished = TKovaControl::Update();
  if (!film_) return finished;
  film_->SetSoundEnabled(!GetAniPaused() && !play_.paused);
  if (play_.paused) return finished;
  TKovaBaseList* root = Root();
  if (!ended_ && !GetAniPaused() && start_frames_ < 1 && root) {
    time_ = int32_t(std::clamp(int64_t(time_) + root->FrameDelta(), int64_t(INT32_MIN), int64_t(INT32_MAX)));
  }
  const int32_t length = film_->GetLength();
  int32_t tick = RoundToInt32(double(time_) / kTickMs);
  if (tick >= length) {
    if (!play_.repeat) {
      ended_ = true;
      if (AtPlayEnd()) finished = true;
      tick = length - 1;
    } else {
      tick = int32_t(std::min(int64_t(tick % std::max(length, 1)) + film_->LoopStart, int64_t(length) - 1));
      time_ = RoundToInt32(double(tick) * kTickMs);
    }
  }
  if (start_frames_ == 2 || tick != film_->Tick) film_->SetTime(tick);
  if (start_frames_ > 0) --start_frames_;
  if (root) {
    private_root_->SetClock(root->GameClock(), root->FrameDelta());
    private_root_->SetFrameInterval(root->FrameInterval());
  }
  private_root_->Update();
  // The film layers pass what they invalidate on to the cinema's layer as it happens; a
  // transition redraws the whole film.
  if (private_root_->Transition()) Invalidate();
  private_root_->EndFrame();
  return finished;
}

void TKovaCinema::Draw() {
  if (!GetVisible()) return;
  TCustomDIBX* target = GetTargetDIB();
  if (film_ && film_->Owner() == private_root_.get() && target) {
    const TRect saved = target->ClipRect;
    TRect area = IntersectRects(GetBoundsRect(), IntersectRects(target->GetClipRect(), target->BoundsRect()));
    const TRect clip = GetClipRect();
    if (!IsRectEmpty(clip)) area = IntersectRects(area, clip);
    if (!IsRectEmpty(area) && private_root_->Transition() && private_root_->RootSurface()) {
      // A transition: the film root mixes its layers into its own surface, shown at the
      // cinema's place.
      private_root_->Draw();
      const int32_t x = GetScreenLeft(), y = GetScreenTop();
      target->ResetClipRect();
      target->AddClipRect(area);
      target->Draw(x, y, *private_root_->RootSurface(), private_root_->RootSurface()->BoundsRect(), false, false, false);
      target->ClipRect = saved;
    } else if (!IsRectEmpty(area)) {
      // The film layers draw in screen coordinates straight into the cinema's target.
      TKovaBase* layer = private_root_->ActiveBase();
      layer->DirtyList().Clear();
      layer->DirtyList().Add(area);
      layer->Draw();
      layer->DirtyList().Clear();
      target->ClipRect = saved;
    }
  }
  DrawChildren();
}

TKovaControl* TKovaCinema::HitTest(TPoint point, uint32_t mask) {
  if (!GetVisible() || !PointInRect(point, GetBoundsRect())) return nullptr;
  const uint8_t ignore = GetIgnoreMouse();
  TKovaControl* candidate = (ignore < 32 && (mask >> ignore) & 1u) ? this : nullptr;
  const std::vector<TKovaControl*>& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (IsInternalName((*it)->GetName())) continue;
    if (TKovaControl* hit = (*it)->HitTest(point, mask)) return hit;
  }
  return candidate;
}

void TKovaCinema::RecreateDIB() {
  TKovaControl::RecreateDIB();
  private_root_->RecreateDIB();
  if (film_ && !play_.paused) film_->SetTime(film_->Tick);
}

// ---- Save data ----

namespace {

using F = TPlayField;
constexpr TPlayFieldAt kCinemaRecord[] = {
    {F::Source},        {F::Repeat},       {F::Paused},          {F::AutoScrap},      {F::OnPlayEnd},
    {F::OnIdle, 104},   {F::Position, 117}, {F::RewindOnLoad, 117}, {F::Volume, 129}, {F::MuteOnLoad, 129}};

}  // namespace

template <class IO, class R>
void TKovaCinema::Transfer(IO& io, R& r) {
  TransferPlayRecord(io, r.play_, r, kCinemaRecord, [] {});
}

void TKovaCinema::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaCinema::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  private_root_->SetWidth(TKovaControl::GetWidth());
  private_root_->SetHeight(TKovaControl::GetHeight());
  play_.mute_on_load = false;
  play_.start_position = 0;
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The film goes on from the saved tick.
  if (play_.start_position >= 1 && !play_.rewind_on_load) SetIndex(play_.start_position);
  if (play_.mute_on_load) play_.volume = 0;
  SetVolume(play_.volume);
  ApplyPaused();
}

}  // namespace kova
