/*
 * Loads a film (a "KovaCinema" or "KovaMotion" file) into tracks it owns, then moves them tick by
 * tick. Each track is read as a kind byte, the base record and its own record; the link indices
 * are turned into tracks only after every track is read. Chain results are kept against
 * chains_version_: every change to the track list bumps it, and a TResolvedChains scope around
 * loading, SetTime, ApplyInitialState and FirstTrackAtZero reuses them while the version holds.
 * Outside motion mode, with no target and an owner, SetTime also drives the owner's Flip for the
 * wipe tracks. The load's memory charge is settled on loading and released by Clear.
 */
#include "motion/films/film_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/host/image_cache.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_control.h"
#include "components/scene/kova_film_layers.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/sjis/string_list.h"
#include "core/sjis/utils.h"
#include "core/streams/stream.h"
#include "motion/films/film_reader.h"
#include "motion/films/film_tracks.h"

namespace kova {

namespace {

constexpr char kCinemaSignature[] = "KovaCinema";
constexpr char kMotionSignature[] = "KovaMotion";
constexpr size_t kSignatureSize = 10;
// The signature followed by three version digits: 13 - 10 = 3, so a header ending in "107" gives
// version 107.
constexpr size_t kHeaderSize = 13;
// The least bytes one track takes in the file: its kind byte and the base record.
constexpr uint64_t kLeastTrackBytes = 1 + 27;

// The base record every track begins with; answers the link index.
int32_t ReadBaseRecord(TFilmReader& in, TCustomFrameList& track, int32_t version) {
  // The link is kept as an index here; LoadFromStream turns the indices into tracks once every
  // track is read.
  const int32_t link = in.Int32();
  track.Duration = in.Int32();
  track.Reserved = in.Int32();
  track.Start = in.Int32();
  track.Cycle = in.Int32();
  track.Order = in.Int32();
  track.FlipH = in.Bool();
  track.FlipV = in.Bool();
  track.OtherLayer = in.Bool();
  // Before 107 a Start of 2000000000 doubles past the Int32 range and is held at INT32_MAX rather
  // than wrapping.
  if (version < 107) {
    // Ticks of 1/30 s; held at the Int32 bounds when doubled.
    auto twice = [](int32_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 2, INT32_MIN, INT32_MAX));
    };
    track.Start = twice(track.Start);
    track.Duration = twice(track.Duration);
    track.Cycle = twice(track.Cycle);
  }
  return link;
}

}  // namespace

// While it lives, the film's tracks answer their start ticks, followers and chain heads from one
// pass along the chains, and the wipe parity from the wipes' sorted last ticks.
class TFilmManager::TResolvedChains {
 public:
  explicit TResolvedChains(TFilmManager& film) : film_(film) { film_.ResolveChains(); }
  // With the flag cleared, WipeParityAt scans the wipes again instead of trusting wipe_ends_,
  // which a later change may have made stale.
  ~TResolvedChains() { film_.chains_resolved_ = false; }
  TResolvedChains(const TResolvedChains&) = delete;
  TResolvedChains& operator=(const TResolvedChains&) = delete;

 private:
  TFilmManager& film_;
};

TFilmManager::TFilmManager() = default;

TFilmManager::~TFilmManager() { Clear(); }

void TFilmManager::ResolveChains() {
  chains_resolved_ = true;
  if (resolved_version_ == chains_version_) {
#ifndef NDEBUG
    // Every change of a link, a Start or a Duration must reach LinksChanged: a debug build proves
    // the kept chains against the tracks.
    if (!ResolvedChainsStand(chain_tracks_)) {
      std::fprintf(stderr, "film: a link, Start or Duration changed without ChainsChanged\n");
      std::abort();
    }
#endif
    return;
  }
  chain_tracks_.clear();
  for (auto& track : tracks_) chain_tracks_.push_back(track.get());
  // A failed resolution keeps 0 instead of the current version, so the chains are not taken as
  // resolved.
  resolved_version_ = ResolveTrackChains(chain_tracks_, chain_scratch_) ? chains_version_ : 0;
  // The previous ends are kept to compare against, so placement_key_ moves only when the sorted
  // wipe ends really change.
  wipe_ends_.swap(wipe_ends_before_);
  wipe_ends_.clear();
  // A wipe's last tick: one starting at 10 and lasting 5 ticks ends at 14.
  for (const TWipeFrameList* wipe : wipes_) wipe_ends_.push_back(wipe->GetStartTick() + wipe->Duration - 1);
  std::sort(wipe_ends_.begin(), wipe_ends_.end());
  if (wipe_ends_ != wipe_ends_before_) ++placement_key_;
}

// Width, Height, Length and Signature are left as they are; bumping chains_version_ drops the kept
// chain results.
void TFilmManager::Clear() {
  // Each track removes what it shows before it goes.
  for (auto& track : tracks_) track->HideSprite();
  tracks_.clear();
  wipes_.clear();
  charge_.Release();
  followers_valid_ = false;
  ++chains_version_;
  current_wipe_ = nullptr;
  relative_ = false;
  LoopStart = 0;
  origin_ = {};
}

// Out-of-range indices, negative ones included, answer nullptr.
TCustomFrameList* TFilmManager::GetTrack(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return tracks_[static_cast<size_t>(index)].get();
}

void TFilmManager::LoadFromFile(IPictureSource& files, std::string_view name) {
  TMemoryStream bytes;
  files.LoadPicture(bytes, name);
  LoadFromStream(bytes.Bytes(), name);
}

void TFilmManager::LoadFromStream(std::span<const uint8_t> bytes, std::string_view name) {
  // Clearing first releases the current film's own charge, so it does not count against the new
  // one in Check.
  const int64_t cost = int64_t(bytes.size()) * TMemoryBudget::kFilmBytesPerFileByte;
  if (!charge_.Fits(cost)) {
    Clear();
    charge_.Check(cost);
  }
  Clear();
  // The charge stays settled even when the bytes then turn out not to be a film.
  charge_.Settle(cost);
  const std::string folder(GameFileFolder(name));
  TFilmReader in(bytes);
  // Fewer bytes than a signature match neither; a signature without its digits is cut short.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kSignatureSize));
  if (head == kCinemaSignature) {
    Signature = 0;
  } else if (head == kMotionSignature) {
    Signature = 1;
  } else {
    Signature = 2;
    // Neither signature: the film stays empty and no error is raised.
    return;
  }
  const std::string digits = in.Raw(kHeaderSize).substr(kSignatureSize);
  int32_t version = 0;
  for (char c : digits) {
    // The version check lies outside the try, but the tracks were already cleared above.
    if (c < '0' || c > '9') Raise<EReadError>(TMsg::PictureBadVersion, digits.c_str());
    version = version * 10 + (c - '0');
  }
  // Any failure from here on leaves an empty film with Length 0 and passes the error on.
  try {
    Width = in.Int32();
    Height = in.Int32();
    Color = in.Int32();
    if (version >= 102) relative_ = in.Bool();
    if (version >= 104) origin_ = in.Point();
    if (version >= 106) {
      const int64_t loop = in.Int32();
      // As for the tracks, a loop start stored before 107 is doubled and held inside the Int32
      // range.
      LoopStart = static_cast<int32_t>(std::clamp<int64_t>(version < 107 ? loop * 2 : loop, INT32_MIN, INT32_MAX));
    }
    const int32_t count = in.Int32();
    if (count < 0) Raise<EReadError>(TMsg::StreamReadError);
    // Each track needs at least 28 bytes, so the count is checked against the bytes left before
    // links reserves room for it.
    in.Need(uint64_t(count) * kLeastTrackBytes);
    const TFilmRecordContext context{version, folder};
    std::vector<int32_t> links;
    links.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      // The high bit of the kind byte is masked off before the kind is looked up.
      const uint8_t kind = in.Byte() & 0x7F;
      std::unique_ptr<TCustomFrameList> track = CreateFilmTrack(kind, this);
      if (!track) Raise<EReadError>(TMsg::StreamReadError);
      links.push_back(ReadBaseRecord(in, *track, version));
      track->ReadRecord(in, context);
      // Wipes are also listed apart, in film order, for ActiveWipeAt and WipeParityAt.
      if (kind == kTrackWipe) wipes_.push_back(static_cast<TWipeFrameList*>(track.get()));
      tracks_.push_back(std::move(track));
      followers_valid_ = false;
      ++chains_version_;
    }
    std::vector<TCustomFrameList*> list;
    list.reserve(tracks_.size());
    for (auto& track : tracks_) list.push_back(track.get());
    // Links are resolved only after every track exists, since a link may name a later track.
    ResolveTrackLinks(list, links);
    for (auto& track : tracks_) track->LoadResources();
    const TResolvedChains resolved(*this);
    int64_t length = 0;
    // The film's length is the latest end tick of any track; an empty film gets 0.
    for (auto& track : tracks_) length = std::max(length, track->GetStartTick() + track->Duration);
    Length = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
  } catch (...) {
    Clear();
    Length = 0;
    throw;
  }
}

// Among the wipes covering the tick, the last in film order wins; a wipe on its last tick is the
// active one and is not yet counted in the parity.
TFilmManager::TActiveWipe TFilmManager::ActiveWipeAt(int64_t tick) const {
  TActiveWipe active;
  for (TWipeFrameList* wipe : wipes_) {
    const int64_t s = wipe->GetStartTick();
    const int64_t d = wipe->Duration;
    if (s <= tick && tick < s + d) {
      active.wipe = wipe;
    } else if (s + d - 1 <= tick) {
      active.parity ^= 1;
    }
  }
  return active;
}

int32_t TFilmManager::WipeParityAt(int64_t tick) const {
  if (chains_resolved_) {
    // upper_bound counts the ends at or before the tick: with ends {14, 30}, tick 20 counts 1, so
    // the parity is 1.
    return static_cast<int32_t>(std::upper_bound(wipe_ends_.begin(), wipe_ends_.end(), tick) - wipe_ends_.begin()) & 1;
  }
  int32_t parity = 0;
  for (const TWipeFrameList* wipe : wipes_) {
    if (wipe->GetStartTick() + wipe->Duration - 1 <= tick) parity ^= 1;
  }
  return parity;
}

TCustomFrameList* TFilmManager::FollowerOf(const TCustomFrameList& track) const {
  if (!followers_valid_) {
    followers_.clear();
    for (const auto& t : tracks_) {
      // Followers are found through a map built on first use after any change; emplace keeps the
      // first track linking to each.
      if (t->Link()) followers_.emplace(t->Link(), t.get());  // the first in film order stays
    }
    followers_valid_ = true;
  }
  const auto it = followers_.find(&track);
  return it == followers_.end() ? nullptr : it->second;
}

void TFilmManager::SetTime(int32_t tick) {
  // Nothing in a tick changes a link, a Start or a Duration.
  const TResolvedChains resolved(*this);
  for (auto& track : tracks_) track->Update(tick);
  if (!motion_mode_ && !target_ && owner_) {
    const TActiveWipe active = ActiveWipeAt(tick);
    if (TWipeFrameList* w = active.wipe) {
      const int64_t s = w->GetStartTick();
      // A wipe is fresh on the first tick it becomes the active one.
      const bool fresh = w != current_wipe_;
      ISceneWipe* wipe = owner_->Flip(active.parity, w->WipeKind, w->Duration,
                                      static_cast<int32_t>(std::clamp<int64_t>(tick - s, INT32_MIN, INT32_MAX)),
                                      fresh, w->Reverse);
      // Flip answers the running transition; only one it has just made is set up.
      if (wipe && fresh && w->WipeKind != 0) {
        wipe->SetParam(0, w->Param0);
        wipe->SetParam(1, w->Param1);
        wipe->SetMaskName(w->MaskName);
        wipe->Prepare();
      }
    } else {
      // With no wipe running, fresh is true only on the first tick after one has ended.
      owner_->Flip(active.parity, 0, 0, 0, current_wipe_ != nullptr, false);
    }
    if (TKovaBase* layer = owner_->ActiveBase()) layer->SortControls();
    current_wipe_ = active.wipe;
  }
  // Tick is recorded in motion mode too, where no Flip happens.
  Tick = tick;
}

bool TFilmManager::NeedsOwnLayers() const {
  return std::any_of(tracks_.begin(), tracks_.end(),
                     [](const auto& t) { return t->Kind() == kTrackWipe || t->OtherLayer; });
}

void TFilmManager::ApplyInitialState() {
  const TResolvedChains resolved(*this);
  if (!motion_mode_ && !target_ && owner_) {
    owner_->SetWidth(Width);
    owner_->SetHeight(Height);
    owner_->SetColor(Color);
  }
  for (auto& track : tracks_) {
    // Sound tracks start their sound here, once the chains are resolved.
    if (track->Kind() == kTrackSound) static_cast<TSoundFrameList&>(*track).StartSound();
  }
}

TCustomFrameList* TFilmManager::FirstTrackAtZero() {
  const TResolvedChains resolved(*this);
  for (auto& track : tracks_) {
    if (track->GetStartTick() == 0) return track.get();
  }
  return nullptr;
}

void TFilmManager::SetPaused(bool paused) {
  if (paused == Paused) return;
  Paused = paused;
  for (auto& track : tracks_) track->SetPaused(paused);
}

// Turning sound on only sets the flag; sounds paused earlier stay paused.
void TFilmManager::SetSoundEnabled(bool enabled) {
  SoundEnabled = enabled;
  if (enabled) return;
  for (auto& track : tracks_) {
    if (track->Kind() != kTrackSound) continue;
    if (TKovaObject* sound = static_cast<TSoundFrameList&>(*track).OwnSound()) sound->SetPaused(true);
  }
}

TKovaBaseList* TFilmManager::SoundOwner() const {
  // A film player's private root belongs to the player, which lives in the scene's root (or in
  // another player's); the sounds go to the outermost one.
  TKovaBaseList* root = owner_;
  // Climbs at most 64 players out, stopping at a root that is no film root or whose host control
  // has no root.
  for (int depth = 0; root && depth < 64; ++depth) {
    auto* film_root = dynamic_cast<TKovaBaseListCinema*>(root);
    TKovaControl* host = film_root ? film_root->HostControl() : nullptr;
    TKovaBaseList* outer = host ? host->Root() : nullptr;
    if (!outer) break;
    root = outer;
  }
  return root;
}

void TFilmManager::EnumFileNames(TStringList& names) const {
  for (auto& track : tracks_) track->EnumFileNames(names);
}

void TFilmManager::SetMotion(TKovaControl* control, int32_t priority_base) {
  motion_mode_ = true;
  control_ = control;
  priority_base_ = priority_base;
  owner_ = control ? control->Root() : nullptr;
  // The placement key moves so placements made for the previous owner are not reused.
  ++placement_key_;
}

void TFilmManager::PlaceOnLayer(TKovaObject& sprite, int32_t layer) {
  if (!owner_) return;
  TKovaBase* base = owner_->Bases(layer);
  // A sprite already on that layer's base is not reparented.
  if (base && sprite.GetParent() != base) sprite.SetParent(base);
}

}  // namespace kova
