#include "motion/films/film_track.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace kova {

namespace {

// pi / 2 as the extended constant the sine easings use.
constexpr long double kHalfPi = 1.5707963267948966L;

int32_t HoldInInt32(long double v) {
  constexpr long double lo = std::numeric_limits<int32_t>::min();
  constexpr long double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

int32_t HoldInInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The eased fraction of a sine mode at step i of n (n != 0): sin((n - i - 1) * (pi / 2) / n) for
// MT_INC (taken off the end), sin(i * (pi / 2) / n) otherwise (added to the start).
long double EasedSine(uint8_t mode, int64_t i, int64_t n) {
  const long double steps = mode == MT_INC ? static_cast<long double>(n - i - 1) : static_cast<long double>(i);
  return std::sin(steps * kHalfPi / static_cast<long double>(n));
}

// Trunc of a double into the Int32 range (NaN gives 0).
int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  return HoldInInt32(std::trunc(static_cast<long double>(v)));
}

}  // namespace

namespace {

int64_t HoldSteps(int64_t n) {
  return std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), int64_t{std::numeric_limits<int32_t>::max()} + 1);
}

}  // namespace

int32_t InterpolateStepsAny(uint8_t mode, int32_t start, int32_t end, int64_t i, int64_t n) {
  // Spans of tracks reach at most Int32 + 1 steps; held there, no sum below can overflow.
  n = HoldSteps(n);
  i = HoldSteps(i);
  if (i == 0) return start;
  if (i == n - 1) return end;
  const int64_t span = int64_t{end} - start;
  if (mode == MT_NORMAL) {
    if (n - 1 == 0) return end;
    // 64-bit product: |span| < 2^32 and |i| <= 2^31.
    return HoldInInt32(start + span * i / (n - 1));
  }
  if (n == 0) return end;
  const long double moved = std::nearbyint(EasedSine(mode, i, n) * static_cast<long double>(span));
  return mode == MT_INC ? HoldInInt32(end - moved) : HoldInInt32(start + moved);
}

double InterpolateStepsFloat(uint8_t mode, int64_t i, double start, double end, int64_t n) {
  n = HoldSteps(n);
  i = HoldSteps(i);
  if (i == 0) return start;
  if (i == n - 1) return end;
  if (n == 0) return end;
  const long double span = static_cast<long double>(end) - start;
  if (mode == MT_NORMAL) {
    return static_cast<double>(start + span * static_cast<long double>(i) / static_cast<long double>(n));
  }
  const long double moved = EasedSine(mode, i, n) * span;
  return static_cast<double>(mode == MT_INC ? end - moved : start + moved);
}

TCustomFrameList::~TCustomFrameList() { ClearFrames(); }

void TCustomFrameList::ClearFrames() {
  Frames.clear();
  Duration = 0;
}

bool TCustomFrameList::SetLink(TCustomFrameList* link) {
  // The chain from `link` ends (no cycle exists yet); it must not pass through this track.
  for (const TCustomFrameList* p = link; p; p = p->link_) {
    if (p == this) {
      link_ = nullptr;
      if (Film) Film->LinksChanged();
      return false;
    }
  }
  link_ = link;
  if (Film) Film->LinksChanged();
  return true;
}

int64_t TCustomFrameList::WalkStartTick() const {
  int64_t tick = 0;
  const TCustomFrameList* p = this;
  for (; p->link_; p = p->link_) tick += p->link_->Duration;
  return tick + p->Start;
}

TCustomFrameList* TCustomFrameList::ChainHead() const {
  if (Film && Film->ChainsResolved() && resolved_head_) return resolved_head_;
  const TCustomFrameList* p = this;
  const uint8_t kind = Kind();
  while (p->link_ && p->link_->Kind() == kind) p = p->link_;
  return const_cast<TCustomFrameList*>(p);
}

TCustomFrameList* IFilmOfTracks::FollowerOf(const TCustomFrameList& track) const {
  const int32_t count = TrackCount();
  for (int32_t k = 0; k < count; ++k) {
    TCustomFrameList* other = TrackAt(k);
    if (other && other->Link() == &track) return other;
  }
  return nullptr;
}

TRect TCustomFrameList::ClipAt(int32_t i, TPoint origin_start, TPoint origin_end, TPoint size_start, TPoint size_end,
                               uint8_t x_mode, uint8_t y_mode) const {
  return TTrackStep(*this, i).Clip(origin_start, origin_end, size_start, size_end, x_mode, y_mode);
}

int32_t TCustomFrameList::AlphaAt(int32_t i, int32_t start, int32_t end) const {
  return TTrackStep(*this, i).Alpha(start, end);
}

int32_t TCustomFrameList::FrameIndexAt(int64_t t) const {
  if (Frames.empty()) return -1;
  int64_t r = t % std::max<int64_t>(1, Cycle);
  for (int32_t k = 0; k < FrameCount(); ++k) {
    r -= Frames[static_cast<size_t>(k)]->Duration();
    if (r < 0) return k;
  }
  return FrameCount() - 1;
}

double TCustomFrameList::InterpolateFloat(uint8_t mode, int32_t i, double start, double end) const {
  return InterpolateStepsFloat(mode, i, start, end, Steps());
}

int32_t ResolveTrackLinks(std::span<TCustomFrameList* const> tracks, std::span<const int32_t> links) {
  // Linked in film order, a link closes a cycle exactly when its target's chain already leads back
  // to the track being linked, which has no link yet: when both lie in one tree of the links set so
  // far. The trees are kept as disjoint sets (union by size, paths halved), so the whole pass is
  // near linear where walking each chain would be quadratic in a long chain.
  const size_t count = tracks.size();
  std::vector<uint32_t> parent(count), size(count, 1);
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&parent](uint32_t a) {
    while (parent[a] != a) {
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  };
  for (TCustomFrameList* track : tracks) {
    if (track) track->link_ = nullptr;
  }
  int32_t dropped = 0;
  for (size_t k = 0; k < count; ++k) {
    TCustomFrameList* track = tracks[k];
    if (!track) continue;
    const int64_t index = k < links.size() ? links[k] : -1;
    const bool inside = index >= 0 && index < static_cast<int64_t>(count) && tracks[static_cast<size_t>(index)];
    if (!inside) continue;
    const uint32_t a = find(static_cast<uint32_t>(k)), b = find(static_cast<uint32_t>(index));
    if (a == b) {
      ++dropped;
      continue;
    }
    track->link_ = tracks[static_cast<size_t>(index)];
    const auto [big, small] = size[a] >= size[b] ? std::pair{a, b} : std::pair{b, a};
    parent[small] = big;
    size[big] += size[small];
  }
  for (TCustomFrameList* track : tracks) {
    if (track && track->Film) {
      track->Film->LinksChanged();
      break;
    }
  }
  return dropped;
}

bool ResolveTrackChains(std::span<TCustomFrameList* const> tracks, std::vector<TCustomFrameList*>& scratch) {
  bool inside = true;
  for (TCustomFrameList* t : tracks) {
    t->resolve_mark_ = 0;
    t->resolved_follower_ = nullptr;
    t->resolved_head_ = nullptr;
  }
  // The first follower in film order wins: walked backwards, it is the last one stored.
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    TCustomFrameList* link = (*it)->link_;
    if (link && link->Film == (*it)->Film) link->resolved_follower_ = *it;
    if (link && link->Film != (*it)->Film) inside = false;
  }
  // Each chain is walked up to a track already resolved (or its first track) and resolved back
  // down, so every track is visited a bounded number of times. A link into another film ends the
  // walk, and such a track walks its chain alone; a link back into the walk (a cycle, which the
  // links never form) would end it too, the track then starting at its own Start.
  for (TCustomFrameList* t : tracks) {
    if (t->resolve_mark_ == 2) continue;
    scratch.clear();
    for (TCustomFrameList* p = t; p && p->resolve_mark_ == 0; p = p->link_) {
      p->resolve_mark_ = 1;
      scratch.push_back(p);
      if (p->link_ && p->link_->Film != p->Film) break;
    }
    for (auto it = scratch.rbegin(); it != scratch.rend(); ++it) {
      TCustomFrameList* p = *it;
      const TCustomFrameList* link = p->link_;
      if (!link) {
        p->resolved_start_ = p->Start;
        p->resolved_head_ = p;
      } else if (link->resolve_mark_ == 2 && link->Film == p->Film) {
        p->resolved_start_ = link->resolved_start_ + link->Duration;
        p->resolved_head_ = link->Kind() == p->Kind() ? link->resolved_head_ : p;
      } else if (link->resolve_mark_ == 1) {
        p->resolved_start_ = p->Start;
        p->resolved_head_ = p;
      } else {
        p->resolved_start_ = p->WalkStartTick();
        p->resolved_head_ = nullptr;  // walked when asked
      }
      p->resolve_mark_ = 2;
    }
  }
  return inside;
}

bool ResolvedChainsStand(std::span<TCustomFrameList* const> tracks) {
  // Each track against its link's stored values (proving the chains from their first tracks up),
  // and each linked-to track's follower as the first track linking to it: linear in the tracks.
  bool stand = true;
  for (TCustomFrameList* t : tracks) {
    const TCustomFrameList* link = t->link_;
    if (link && link->Film != t->Film) {
      stand = stand && t->resolved_start_ == t->WalkStartTick();
      continue;
    }
    const int64_t start = link ? link->resolved_start_ + link->Duration : int64_t{t->Start};
    const TCustomFrameList* head = link && link->Kind() == t->Kind() ? link->resolved_head_ : t;
    stand = stand && t->resolved_start_ == start && t->resolved_head_ == head;
  }
  for (TCustomFrameList* t : tracks) {
    TCustomFrameList* link = t->link_;
    if (!link || link->Film != t->Film || link->resolve_mark_ == 3) continue;
    stand = stand && link->resolved_follower_ == t;
    link->resolve_mark_ = 3;
  }
  for (TCustomFrameList* t : tracks) {
    if (t->resolve_mark_ != 3) stand = stand && t->resolved_follower_ == nullptr;
    t->resolve_mark_ = 2;
  }
  return stand;
}

TCustomImageFrameList::TStartValues TCustomImageFrameList::GetStartValues() const {
  TStartValues v{GetPosStart(), PosEnd};
  if (Film && Film->MotionMode() && Film->Relative()) {
    const TPoint o = Film->Origin();
    auto less = [&o](TPoint p) {
      return TPoint{HoldInInt32(int64_t{p.X} - o.X), HoldInInt32(int64_t{p.Y} - o.Y)};
    };
    v.Start = less(v.Start);
    v.End = less(v.End);
  }
  return v;
}

TCustomImageFrameList::TPose TCustomImageFrameList::PoseAt(const TCustomFrame& frame, int32_t i) const {
  TPose pose;
  const TPoint frame_offset = frame.Offset();
  pose.Offset = {HoldInInt32(int64_t{Center.X} - frame_offset.X), HoldInInt32(int64_t{Center.Y} - frame_offset.Y)};

  const TStartValues pos = GetStartValues();
  const TTrackStep at(*this, i);
  pose.X = at.Int(XMode, pos.Start.X, pos.End.X);
  pose.Y = at.Int(YMode, pos.Start.Y, pos.End.Y);

  pose.ZoomX = at.Int(ZoomXMode, TruncToInt32(GetZoomXStart() * 256), TruncToInt32(ZoomXEnd * 256));
  pose.ZoomY = at.Int(ZoomYMode, TruncToInt32(GetZoomYStart() * 256), TruncToInt32(ZoomYEnd * 256));

  pose.Clip = at.Clip(GetClipOriginStart(), ClipOriginEnd, GetClipSizeStart(), ClipSizeEnd, ClipXMode, ClipYMode);

  const int32_t rotation_start = GetRotationStart();
  if (rotation_start != 0 || RotationEnd != 0) {
    const double degrees = InterpolateFloat(RotationMode, i, rotation_start, RotationEnd);
    // Degrees of an Int32 span stay far inside the 64-bit range after the scaling.
    const auto steps = static_cast<int64_t>(std::nearbyint(static_cast<long double>(degrees) * 256 / 360));
    pose.Rotation = static_cast<int32_t>(((steps % 256) + 256) % 256);
  }

  pose.Alpha = at.Alpha(GetAlphaStart(), AlphaEnd);
  return pose;
}

bool TCustomImageFrameList::Update(int64_t tick) {
  const bool motion = Film && Film->MotionMode();
  if (!IsActiveAt(tick)) {
    if (!motion && Sprite) HideSprite();
    return false;
  }
  if (!motion) CreateSprite();
  const int64_t start = GetStartTick();
  const int64_t t = tick - start;
  const int32_t index = FrameIndexAt(t);
  if (index < 0 || index >= FrameCount()) return true;
  const TCustomFrame& frame = *Frames[static_cast<size_t>(index)];
  // Active: 0 <= t < Duration, inside the Int32 range.
  const TPose pose = PoseAt(frame, static_cast<int32_t>(t));
  if (!motion && Film && !Film->DrawsTarget() && Sprite) {
    const int32_t parity = Film->WipeParityAt(start) & 1;
    Film->PlaceOnLayer(*Sprite, OtherLayer ? parity ^ 1 : parity);
  }
  Apply(frame, pose);
  return true;
}

}  // namespace kova
