/*
 * Drives one media item for a sound component: script properties live in play_ and are mirrored
 * onto the item got from the media layer's manager for the source's kind. The item is not owned;
 * Item() checks it against its manager on every access and forgets it, with the fader that
 * references it, once the manager no longer holds it. Fades run as a TKovaMixer stepped by Update
 * on the game clock, and Update also handles the item's end. Saving and loading share one field
 * table through Transfer, and loading replays the play state so the item is opened again.
 */
#include "media/kova_sound.h"

#include <algorithm>
#include <utility>

#include "components/host/component_factory.h"
#include "components/host/game_files.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/sjis.h"
#include "core/sjis/utils.h"
#include "core/streams/record_io.h"
#include "media/audio/sound_format.h"
#include "media/media_item.h"

namespace kova {

// ---- The fader ----

int32_t TKovaMixer::LevelAt(int32_t clock) const {
  const int64_t elapsed = Elapsed(clock);
  // A duration of 0 or below returns the target at once, so the division below never sees zero.
  if (elapsed >= int64_t(duration_)) return target_;
  int64_t d = int64_t(target_) - start_level_;
  const bool midi = item_.IsMidi();
  // A stream covers half the distance: rising, it starts at the midpoint and climbs to the target;
  // falling, it stops halfway. Example, -10000 to -2500: a stream starts at -6250 and is at -4375
  // halfway, MIDI starts at -10000 and is at -6250 halfway.
  if (!midi) d /= 2;
  // 64 bits: a long fade would overflow the product in 32.
  const int64_t step = elapsed * d / duration_;
  if (start_level_ <= target_ && !midi) return int32_t(start_level_ + d + step);
  return int32_t(start_level_ + step);
}

bool TKovaMixerFadein::Step(int32_t clock) {
  if (!started_) {
    // The first step starts the item playing silent and records kSilent as the start level; the
    // fade proper begins on the next step.
    item_.SetVol(TKovaSound::kSilent);
    item_.Play();
    Start(clock, TKovaSound::kSilent);
    return false;
  }
  const bool done = Done(clock);
  // The last step sets the exact target rather than the computed level.
  item_.SetVol(done ? target_ : LevelAt(clock));
  return done;
}

bool TKovaMixerFadeout::Step(int32_t clock) {
  if (!started_) {
    // The start level is the item's volume at the first step. A stream only falls halfway, from
    // -2500 to about -6250, before Update frees the sound, since the end level is never set.
    Start(clock, item_.GetVol());
    target_ = TKovaSound::kSilent;
    return false;
  }
  const bool done = Done(clock);
  if (!done) item_.SetVol(LevelAt(clock));
  return done;
}

// ---- The sound ----

TKovaSound::~TKovaSound() {
  if (TDMediaItem* item = Item()) item->SetVol(kSilent);
  RemoveItem();
}

int32_t TKovaSound::ItemLevel(int32_t volume, bool midi) {
  // Example: MIDI volume 500 gives -5000 and 1200 is held to 0; a stream volume 500 gives -2500,
  // 1000 gives 0, and 0 gives -5000, which is below -4999 and becomes kSilent. The 64-bit products
  // keep large volumes from overflowing.
  if (midi) return int32_t(std::clamp<int64_t>(int64_t(volume) * 10 - 10000, kSilent, 0));
  const int64_t v = int64_t(volume) * 5 - 5000;
  if (v < -4999) return kSilent;
  return int32_t(std::min<int64_t>(v, 0));
}

bool TKovaSound::KindOf(const std::string& source, TMediaKind& kind) {
  const std::string ext = SjisAsciiLowerCase(GameFileExtension(source));
  // Extensions are checked before the CD prefix, so "CD_1.ogg" plays as Ogg; the extension is
  // lower-cased, so ".MID" counts as MIDI.
  if (ext == ".mid" || ext == ".sgt") {
    kind = TMediaKind::Midi;
  } else if (ext == ".wma" || ext == ".asf" || ext == ".wmv") {
    kind = TMediaKind::Wmp;
  } else if (SoundFormatOfExtension(ext)) {
    kind = TMediaKind::Ogg;
  } else if (source.starts_with("CD_")) {
    kind = TMediaKind::Cdda;
  } else {
    return false;
  }
  return true;
}

int32_t TKovaSound::Level(const TDMediaItem& item) const { return ItemLevel(play_.volume, item.IsMidi()); }

int32_t TKovaSound::Clock() const {
  const TKovaBaseList* root = Root();
  return root ? root->GameClock() : 0;
}

TDMediaItem* TKovaSound::Item() const {
  if (!item_) return nullptr;
  // The manager may have been replaced or stopped, freeing its items with it.
  const TMediaManager* manager = media_.Manager(kind_);
  // kind_ names the manager the item came from; once that manager no longer holds it, the stale
  // pointer and the fader that references it are dropped, hence the const_cast in this const
  // getter.
  if (manager && manager->Contains(item_)) return item_;
  auto* self = const_cast<TKovaSound*>(this);
  self->fader_.reset();
  self->item_ = nullptr;
  return nullptr;
}

void TKovaSound::RemoveItem() {
  TDMediaItem* item = Item();
  // The fader references the item, so it is freed before the item is given back.
  fader_.reset();
  item_ = nullptr;
  if (item) item->Owner().Remove(item);
}

bool TKovaSound::SourceExists() const {
  const TKovaBaseList* root = Root();
  IGameFiles* files = root ? root->Files() : nullptr;
  return files && files->GameFileExists(play_.source);
}

TDMediaItem* TKovaSound::OpenItem() {
  // Sources beginning "CD_" are not game files, so they skip the existence check.
  if (!play_.source.starts_with("CD_") && !SourceExists()) return nullptr;
  TMediaKind kind{};
  if (!KindOf(play_.source, kind)) return nullptr;
  TMediaManager* manager = media_.Manager(kind);
  if (!manager) return nullptr;
  TDMediaItem* item = manager->Add(play_.source);
  if (!item) return nullptr;
  item_ = item;
  kind_ = kind;
  return item;
}

void TKovaSound::StartFadeIn(TDMediaItem& item) {
  fader_ = std::make_unique<TKovaMixerFadein>(item, Level(item), play_.delay);
}

void TKovaSound::SetSource(const std::string& v) {
  // The same source keeps the current item; any other resets the sound to stopped at position 0.
  if (v == play_.source) return;
  RemoveItem();
  play_.source = v;
  play_.play_state = kStopped;
  play_.paused = false;
  play_.start_position = 0;
  ended_ = false;
}

void TKovaSound::SetPlayState(int32_t v) {
  fader_.reset();
  ended_ = false;
  play_.play_state = v;
  // A fade-in without a positive delay is a plain play.
  if (v == kFadeIn && play_.delay < 1) play_.play_state = kPlay;
  TDMediaItem* item = Item();
  switch (play_.play_state) {
    case kStopped:
      if (!item) return;
      RemoveItem();
      play_.start_position = 0;
      RemoveFromOwner();
      return;
    case kPlay:
    case kFadeIn:
      // An existing item is left as it is; only a sound without one opens and sets up an item.
      if (item) return;
      item = OpenItem();
      if (!item) return;
      item->SetPan(play_.balance);
      if (play_.start_position > 0) item->SetPosition(play_.start_position);
      item->SetAutoRepeat(play_.repeat);
      if (play_.play_state == kPlay) {
        item->SetVol(Level(*item));
        if (play_.paused) {
          item->Pause();
        } else {
          item->Play();
        }
        if (play_.start_position > 0) item->SetPosition(play_.start_position);
      } else if (!play_.paused) {
        StartFadeIn(*item);
      }
      return;
    case kFadeOut:
      if (!item) {
        RemoveFromOwner();
        return;
      }
      fader_ = std::make_unique<TKovaMixerFadeout>(*item, play_.delay);
      play_.start_position = 0;
      // The name is free for a new sound meanwhile, and the fading one stays out of saves.
      SetName("\x01" "SCRAP_" + GetName());
      return;
    default:
      return;
  }
}

void TKovaSound::SetRepeat(bool v) {
  play_.repeat = v;
  TDMediaItem* item = Item();
  if (!item) return;
  item->SetAutoRepeat(v);
  // Turning repeat on for an item at or past its last millisecond restarts it from 0; the 64-bit
  // compare keeps GetLen() - 1 from overflowing.
  if (v && !play_.paused && int64_t(item->GetPosition()) >= int64_t(item->GetLen()) - 1) {
    item->SetPosition(0);
    ended_ = false;
  }
}

void TKovaSound::SetPaused(bool v) {
  if (v == play_.paused) return;
  play_.paused = v;
  ApplyPause();
}

void TKovaSound::SetAniPaused(bool v) {
  if (v == ani_paused_) return;
  ani_paused_ = v;
  ApplyPause();
}

void TKovaSound::ApplyPause() {
  TDMediaItem* item = Item();
  if (!item) return;
  // Play resumes only when neither the script nor the animation pauses it; a fade-in restarts from
  // silence, because the fader's first step silences and plays the item. Pausing also silences it.
  if (!play_.paused && !ani_paused_) {
    if (play_.play_state != kFadeIn) {
      item->SetVol(Level(*item));
      item->Play();
    } else {
      StartFadeIn(*item);
    }
  } else {
    item->Pause();
    item->SetVol(kSilent);
  }
}

void TKovaSound::SetVolume(int32_t v) {
  if (v == play_.volume) return;
  play_.volume = v;
  if (TDMediaItem* item = Item()) item->SetVol(Level(*item));
}

void TKovaSound::SetBalance(int32_t v) {
  // Example: 12000 is held to 10000 before the compare, so against a stored 10000 it changes
  // nothing.
  v = std::clamp(v, -10000, 10000);
  if (v == play_.balance) return;
  play_.balance = v;
  if (TDMediaItem* item = Item()) item->SetPan(v);
}

int32_t TKovaSound::GetIndex() const {
  const TDMediaItem* item = Item();
  return item ? const_cast<TDMediaItem*>(item)->GetPosition() : 0;
}

void TKovaSound::SetIndex(int32_t v) {
  // The position is kept even without an item, so the next open seeks to it.
  play_.start_position = v;
  TDMediaItem* item = Item();
  if (!item) return;
  item->SetPosition(v);
  ended_ = false;
  if (!play_.paused && !item->IsPlaying()) item->Play();
}

int32_t TKovaSound::GetCount() const {
  if (TDMediaItem* item = Item()) return item->GetLen();
  // Without an item the length comes from a temporary item removed at once; a "CD_" source gets 0
  // here unless a game file of that name exists.
  if (!SourceExists()) return 0;
  TMediaKind kind{};
  if (!KindOf(play_.source, kind)) return 0;
  TMediaManager* manager = media_.Manager(kind);
  TDMediaItem* probe = manager ? manager->Add(play_.source) : nullptr;
  if (!probe) return 0;
  const int32_t length = probe->GetLen();
  manager->Remove(probe);
  return length;
}

bool TKovaSound::GetPlaying() const {
  TDMediaItem* item = Item();
  return item && item->IsPlaying();
}

void TKovaSound::Rewind() {
  play_.start_position = 0;
  play_.paused = false;
  ended_ = false;
  play_.play_state = play_.delay < 1 ? kPlay : kFadeIn;
  TDMediaItem* item = Item();
  if (!item) return;
  fader_.reset();
  // With a delay the item is paused, silenced and rewound; the fader's first step plays it from
  // silence.
  if (play_.delay > 0) {
    item->Pause();
    item->SetVol(kSilent);
    item->SetPosition(0);
    StartFadeIn(*item);
  } else {
    item->SetVol(Level(*item));
    item->SetPosition(0);
    if (!item->IsPlaying()) item->Play();
  }
}

bool TKovaSound::Update() {
  bool finished = false;
  TDMediaItem* item = Item();
  // An end restarts a repeating item; otherwise AtPlayEnd decides whether the sound is finished.
  // The item's end flag is cleared either way.
  if (item && item->IsEnd()) {
    ended_ = true;
    if (play_.repeat) {
      item->SetPosition(0);
    } else {
      finished = AtPlayEnd();
    }
    item->SetEnded(false);
  }
  if (fader_ && fader_->Step(Clock())) {
    // Only a finished fade-out finishes the sound; a finished fade-in just drops its fader.
    if (fader_->IsFadeOut()) finished = true;
    fader_.reset();
  }
  return finished;
}

// ---- Save and load ----

namespace {

using F = TPlayField;
// Fields in record order; a number is the first data version that has the field.
constexpr TPlayFieldAt kSoundRecord[] = {
    {F::Source}, {F::Repeat},   {F::AutoScrap}, {F::Paused},    {F::Own},
    {F::Volume}, {F::Balance},  {F::Delay},     {F::Position},  {F::PlayState},
    {F::OnPlayEnd}, {F::RewindOnLoad, 108}, {F::MuteOnLoad, 129}};

}  // namespace

template <class IO, class R>
void TKovaSound::Transfer(IO& io, R& r) {
  // The lambda adds the animation-paused and ended flags inside the record.
  TransferPlayRecord(io, r.play_, r, kSoundRecord, [&] {
    io.Bool(r.ani_paused_);
    io.Bool(r.ended_);
  });
}

void TKovaSound::SaveToStream(TStream& stream) const {
  TKovaComponent::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaSound::LoadFromStream(TStream& stream, int32_t version) {
  TKovaComponent::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  const int32_t state = RestartLoaded();
  // A sound that had ended keeps its state without opening an item, so it does not play again
  // after loading; otherwise SetPlayState opens and starts it.
  if (ended_) {
    play_.play_state = state;
  } else {
    SetPlayState(state);
  }
  // SetPlayState pauses only for the script's pause, so the animation pause is applied here too.
  if (play_.paused || ani_paused_) ApplyPause();
}

void RegisterSoundKind(TComponentFactory& kinds, TMediaLayer& media) {
  // The lambda captures media by reference, so media must outlive every sound it makes.
  kinds.Register(KT_SOUND, [&media](TKovaObject* owner) -> TKovaObject* { return new TKovaSound(owner, media); });
}

}  // namespace kova
