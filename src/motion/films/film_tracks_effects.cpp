// The particle and fire tracks: particle fields and fires over interpolated rectangles, one
// component for a whole chain of linked tracks.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "components/effects/kova_fire.h"
#include "components/effects/kova_particle.h"
#include "components/host/image_cache.h"
#include "components/scene/kova_base_list.h"
#include "core/errors.h"
#include "core/sjis/string_list.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "motion/films/film_manager.h"
#include "motion/films/film_sprites.h"
#include "motion/films/film_tracks.h"

namespace kova {

namespace {

// A zoom of the film (1.0 = natural size) in 1/256, truncated toward zero and held to the int32
// range (a value that is no number gives 0).
int32_t ZoomOf(double zoom) {
  const double v = std::trunc(zoom * 256);
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

template <class T>
const T* LinkAs(const TCustomFrameList& track) {
  return dynamic_cast<const T*>(track.Link());
}

// The first track of a chain of tracks of kind T (a link of another kind ends the chain): the
// chain's head, which a film answers without a walk while its chains are resolved (each active
// track asks every tick, and many tracks may hang from one long chain).
template <class T>
T& FirstOfChain(T& track) {
  return static_cast<T&>(*track.ChainHead());
}

// The chain's component: a linked track lets its own go (one it made before it was linked), and
// the first of the chain answers. The tracks between them let theirs go when they ask in turn.
template <class T>
TKovaObject* ChainOf(T& track, IFilmOfTracks* film) {
  if (LinkAs<T>(track)) track.HideSprite();
  T& first = FirstOfChain(track);
  return LiveSprite(film, first.Sprite, first.SpriteHandle);
}

// Outside its span: the last track of a chain removes the chain's component once the tick lies
// outside the whole chain (not in motion mode, where the film drives a control of its own).
template <class T>
void LeaveSpan(T& track, int64_t tick) {
  if (!track.Film || track.Film->MotionMode() || track.FindFollower()) return;
  T& first = FirstOfChain(track);
  if (first.GetStartTick() <= tick && tick < track.GetStartTick() + track.Duration) return;
  first.HideSprite();
}

}  // namespace

// ---- Particle tracks ----

TParticleFrameList::~TParticleFrameList() { HideSprite(); }

void TParticleFrameList::SetFileName(std::string name) {
  if (name == FileName) return;
  FileName = std::move(name);
  HideSprite();
}

TParticleFrameList& TParticleFrameList::ChainFirst() { return FirstOfChain(*this); }

TKovaObject* TParticleFrameList::CreateSprite() {
  TParticleFrameList& first = ChainFirst();
  return EnsureSprite<TKovaParticle>(first.Film, first.Sprite, first.SpriteHandle);
}

TKovaObject* TParticleFrameList::ChainSprite() { return ChainOf(*this, Film); }

int32_t TParticleFrameList::GetAlphaStart() const { return Link() ? Link()->GetAlphaEnd() : AlphaStart; }

int32_t TParticleFrameList::GetEmitCenterStart() const {
  const auto* link = LinkAs<TParticleFrameList>(*this);
  return link ? link->EmitCenterEnd : EmitCenterStart;
}

int32_t TParticleFrameList::GetEmitSpreadStart() const {
  const auto* link = LinkAs<TParticleFrameList>(*this);
  return link ? link->EmitSpreadEnd : EmitSpreadStart;
}

int32_t TParticleFrameList::GetEmitValueStart(int32_t k) const {
  const auto* link = LinkAs<TParticleFrameList>(*this);
  switch (k) {
    case 1: return link ? link->EmitValue1End : EmitValue1Start;
    case 2: return link ? link->EmitValue2End : EmitValue2Start;
    case 3: return link ? link->EmitValue3End : EmitValue3Start;
    case 4: return link ? link->EmitValue4End : EmitValue4Start;
    default: return 0;
  }
}

double TParticleFrameList::GetParamStart(int32_t k) const {
  const auto* link = LinkAs<TParticleFrameList>(*this);
  switch (k) {
    case 0: return link ? link->Param0End : Param0Start;
    case 1: return link ? link->Param1End : Param1Start;
    case 2: return link ? link->Param2End : Param2Start;
    default: return 0;
  }
}

void TParticleFrameList::EnumFileNames(TStringList& names) const {
  TKovaBaseList* root = Film ? Film->Owner() : nullptr;
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  IPictureSource* source = cache ? cache->Source() : nullptr;
  if (!source) return;
  // Films still to read for their own names. A film is queued only when its name is new to the
  // list, so films that name each other are read once each and the walk ends.
  std::vector<std::string> films;
  auto take = [&](const std::string& name) {
    if (name.empty() || !source->PictureExists(name) || names.IndexOf(name) >= 0) return;
    names.Add(name);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".kmt") == 0) films.push_back(name);
  };
  take(FileName);
  while (!films.empty()) {
    const std::string name = std::move(films.back());
    films.pop_back();
    TMemoryStream bytes;
    source->LoadPicture(bytes, name);
    TFilmManager nested;
    try {
      nested.LoadFromStream(bytes.Bytes(), name);
    } catch (const EKovaError&) {
      // A damaged film names nothing more; it reports its error when it is played.
      continue;
    }
    // Read without an owner, so that no picture was taken; the names are looked up in the game.
    nested.SetOwner(root);
    for (int32_t i = 0; i < nested.Count(); ++i) {
      TCustomFrameList* track = nested.GetTrack(i);
      if (const auto* particles = dynamic_cast<const TParticleFrameList*>(track)) {
        take(particles->FileName);
      } else {
        track->EnumFileNames(names);
      }
    }
  }
}

bool TParticleFrameList::Update(int64_t tick) {
  if (!IsActiveAt(tick)) {
    LeaveSpan(*this, tick);
    return false;
  }
  if (!Film) return true;
  const bool motion = Film->MotionMode();
  if (!motion) CreateSprite();
  const int64_t start = GetStartTick();
  const auto i = int32_t(tick - start);
  const TSpan span = SpanAt(i);
  // The interval between births: a range of `spread` ms around `center`.
  const int32_t center = InterpolateInt(MT_NORMAL, GetEmitCenterStart(), EmitCenterEnd, i);
  const int32_t spread = InterpolateInt(MT_NORMAL, GetEmitSpreadStart(), EmitSpreadEnd, i);
  const int32_t range_start = ClampToInt32(int64_t(center) - spread / 2);
  const int32_t e1 = InterpolateInt(EmitValue1Mode, GetEmitValueStart(1), EmitValue1End, i);
  const int32_t e2 = InterpolateInt(EmitValue2Mode, GetEmitValueStart(2), EmitValue2End, i);
  const int32_t e3 = InterpolateInt(MT_NORMAL, GetEmitValueStart(3), EmitValue3End, i);
  const int32_t e4 = InterpolateInt(MT_NORMAL, GetEmitValueStart(4), EmitValue4End, i);
  const double p0 = InterpolateFloat(MT_NORMAL, i, GetParamStart(0), Param0End);
  const double p1 = InterpolateFloat(MT_NORMAL, i, GetParamStart(1), Param1End);
  const double p2 = InterpolateFloat(MT_NORMAL, i, GetParamStart(2), Param2End);
  const TRect clip =
      ClipAt(i, GetClipOriginStart(), ClipOriginEnd, GetClipSizeStart(), ClipSizeEnd, ClipXMode, ClipYMode);
  const int32_t alpha = AlphaAt(i, GetAlphaStart(), AlphaEnd);

  if (motion) {
    TKovaControl* c = Film->Control();
    if (!c) return true;
    // The tick's changes redraw the control's old and new areas once each.
    const TControlBatch batch(c);
    c->SetMotionX(span.X);
    c->SetMotionY(span.Y);
    c->SetWidth(span.Width());
    c->SetHeight(span.Height());
    c->SetPriority(ClampToInt32(int64_t(Film->PriorityBase()) + Order));
    c->SetAlpha(alpha);
    SetSpriteClip(*c, clip);
    return true;
  }
  auto* field = dynamic_cast<TKovaParticle*>(ChainSprite());
  if (!field) return true;
  PlaceSprite(*field, start);
  // The tick's changes redraw the field's old and new areas once each.
  const TControlBatch batch(field);
  field->SetBounds(span.X, span.Y, span.Width(), span.Height());
  field->SetPriority(Order);
  field->SetAlpha(alpha);
  field->SetSource(FileName);
  field->SetPartMotion(PartMotion);
  field->SetIndex(Index);
  field->SetParam(0, p0);
  field->SetParam(1, p1);
  field->SetParam(2, p2);
  TKovaParticleParam& emitter = field->EmitterParam();
  emitter.XBase = e1;
  emitter.YBase = e2;
  emitter.XRange = e3;
  emitter.YRange = e4;
  emitter.IntervalBase = range_start;
  emitter.IntervalRange = spread;
  SetSpriteClip(*field, clip);
  return true;
}

// ---- Fire tracks ----

TFireFrameList::~TFireFrameList() { HideSprite(); }

TFireFrameList& TFireFrameList::ChainFirst() { return FirstOfChain(*this); }

TKovaObject* TFireFrameList::CreateSprite() {
  TFireFrameList& first = ChainFirst();
  return EnsureSprite<TKovaFire>(first.Film, first.Sprite, first.SpriteHandle);
}

TKovaObject* TFireFrameList::ChainSprite() { return ChainOf(*this, Film); }

double TFireFrameList::GetZoomXStart() const { return Link() ? Link()->GetZoomXEnd() : ZoomXStart; }
double TFireFrameList::GetZoomYStart() const { return Link() ? Link()->GetZoomYEnd() : ZoomYStart; }

bool TFireFrameList::Update(int64_t tick) {
  if (!IsActiveAt(tick)) {
    LeaveSpan(*this, tick);
    return false;
  }
  if (!Film) return true;
  const bool motion = Film->MotionMode();
  if (!motion) CreateSprite();
  const int64_t start = GetStartTick();
  const auto i = int32_t(tick - start);
  const TSpan span = SpanAt(i);
  const int32_t zx = InterpolateInt(ZoomXMode, ZoomOf(GetZoomXStart()), ZoomOf(ZoomXEnd), i);
  const int32_t zy = InterpolateInt(ZoomYMode, ZoomOf(GetZoomYStart()), ZoomOf(ZoomYEnd), i);
  const TRect clip =
      ClipAt(i, GetClipOriginStart(), ClipOriginEnd, GetClipSizeStart(), ClipSizeEnd, ClipXMode, ClipYMode);

  TKovaObject* c = motion ? Film->Control() : ChainSprite();
  if (!c) return true;
  if (!motion) PlaceSprite(*c, start);
  // The tick's changes redraw the fire's old and new areas once each.
  const TControlBatch batch(c);
  if (motion) {
    c->SetPriority(ClampToInt32(int64_t(Film->PriorityBase()) + Order));
    c->SetMotionX(span.X);
    c->SetMotionY(span.Y);
  } else {
    c->SetPriority(Order);
    c->SetLeft(span.X);
    c->SetTop(span.Y);
  }
  c->SetOrigWidth(span.Width());
  c->SetOrigHeight(span.Height());
  c->SetZoomX(zx);
  c->SetZoomY(zy);
  c->SetPower(Power);
  SetSpriteClip(*c, clip);
  return true;
}

}  // namespace kova
