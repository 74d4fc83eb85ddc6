// The tracks of a motion film: what every track kind shares. A film is a list of tracks in film
// order; each animates one thing over a span of ticks (1/60 s). This file gives the track's data,
// when it is active, which frame it shows at a tick, the links that chain tracks one after
// another, the three interpolation modes and the linked start values of the image-like tracks.
// The film manager, the film file and the concrete track kinds build on it.
//
// Links never form a cycle: `SetLink` drops a link that would close one, so every walk along a
// chain ends in a track without a link, and the walks are loops, never recursion. A film resolves
// its chains (ResolveTrackChains, linear in the tracks) when a link, a Start or a Duration changed
// since the last pass, and keeps them otherwise: while it holds them resolved, start ticks,
// followers and chain heads are answered from what that pass stored, so a tick costs the same
// whether the tracks are chained or not, and walks no chain at all while they stand.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"
#include "core/vocabulary.h"

namespace kova {

class TCustomFrameList;
class TFilmReader;
class TKovaBaseList;
class TKovaControl;
class TKovaObject;
class TStringList;

// Interpolation modes are the script's MT_NORMAL (linear), MT_INC and MT_DEC (sine easings) of
// core/vocabulary.h; any mode value other than MT_NORMAL and MT_INC behaves as MT_DEC.

// Track kinds as the film file numbers them.
inline constexpr uint8_t kTrackImage = 0, kTrackLabel = 1, kTrackBox = 2, kTrackWipe = 3, kTrackSound = 4,
                         kTrackTile = 5, kTrackParticle = 6, kTrackFire = 7;

// What a track asks of the film that owns it; the film manager answers.
class IFilmOfTracks {
 public:
  virtual ~IFilmOfTracks() = default;
  // The film's tracks in film order; an index outside 0 .. TrackCount() - 1 answers nullptr.
  virtual int32_t TrackCount() const = 0;
  virtual TCustomFrameList* TrackAt(int32_t index) const = 0;
  // The film drives a control (its tracks move it instead of sprites of their own).
  virtual bool MotionMode() const { return false; }
  // With MotionMode: positions are offsets from Origin().
  virtual bool Relative() const { return false; }
  virtual TPoint Origin() const { return {}; }
  // The film draws into a target component of its own (then its tracks choose no layer).
  virtual bool DrawsTarget() const { return false; }
  // 0 or 1: the parity of the screen transitions the film has started by `tick`.
  virtual int32_t WipeParityAt(int64_t /*tick*/) const { return 0; }
  // Makes `sprite` a child of layer `layer` (0 or 1) of the film's root container.
  virtual void PlaceOnLayer(TKovaObject& /*sprite*/, int32_t /*layer*/) {}
  // Stands still while nothing changes where the film puts a track's sprite: its owner, its
  // target and its wipes' ends (0: never assumed to stand). A track that placed its sprite under
  // a key need not place it again while the key, its start tick and the sprite's parent stand.
  virtual uint64_t PlacementKey() const { return 0; }

  // The root container the tracks' sprites belong to (in motion mode: the driven control's);
  // nullptr: the tracks make no sprites and load no pictures.
  virtual TKovaBaseList* Owner() const { return nullptr; }
  // The component the film draws for when it shares the global screen, else nullptr.
  virtual TKovaControl* Target() const { return nullptr; }
  // In motion mode: the control the tracks drive, and its priority (tracks add their Order).
  virtual TKovaControl* Control() const { return nullptr; }
  virtual int32_t PriorityBase() const { return 0; }
  // The film's size in pixels.
  virtual int32_t FilmWidth() const { return 0; }
  virtual int32_t FilmHeight() const { return 0; }
  // Forgets the transition the film runs, so that the next SetTime starts it anew (a wipe
  // track's settings changed).
  virtual void ClearCurrentWipe() {}
  // The first track, in film order, whose link is `track`; nullptr without one. The base walks
  // the tracks; a film may answer from what it keeps of its links.
  virtual TCustomFrameList* FollowerOf(const TCustomFrameList& track) const;
  // A track's link, Start or Duration changed: what the film keeps of its chains is stale.
  // SetLink, SetStart and SetDuration tell the film; whoever writes Start or Duration directly
  // tells it with ChainsChanged.
  virtual void LinksChanged() {}
  void ChainsChanged() { LinksChanged(); }
  // While true, every track of the film answers its start tick, its follower and the head of its
  // chain from what ResolveTrackChains stored in it; the film holds it only while nothing changes
  // a link, a Start or a Duration (through a tick).
  bool ChainsResolved() const { return chains_resolved_; }
  // What sound tracks read of the film: its length and loop start in ticks, its master volume
  // (per mille) and its sound switch.
  virtual int32_t FilmLength() const { return 0; }
  virtual int32_t FilmLoopStart() const { return 0; }
  virtual int32_t FilmMasterVolume() const { return 1000; }
  virtual bool FilmSoundEnabled() const { return true; }
  // The root container sound tracks make their sounds in: the global one, whichever root the
  // film's sprites belong to; nullptr: the tracks play nothing.
  virtual TKovaBaseList* SoundOwner() const { return nullptr; }

 protected:
  bool chains_resolved_ = false;
};

// What a track's record in the film file is read with: the file's version (gating fields) and
// the folder of the film (relative file names are resolved against it).
struct TFilmRecordContext {
  int32_t version = 108;
  std::string folder;
};

// One frame of a track. The base has no size, offset (0, 0) and lasts one tick; its setters do
// nothing.
class TCustomFrame {
 public:
  explicit TCustomFrame(TCustomFrameList& track) : Track(track) {}
  virtual ~TCustomFrame() = default;
  TCustomFrame(const TCustomFrame&) = delete;
  TCustomFrame& operator=(const TCustomFrame&) = delete;

  virtual int32_t Width() const { return 0; }
  virtual void SetWidth(int32_t) {}
  virtual int32_t Height() const { return 0; }
  virtual void SetHeight(int32_t) {}
  virtual TPoint Offset() const { return {}; }
  virtual void SetOffset(TPoint) {}
  // In ticks.
  virtual int32_t Duration() const { return 1; }
  virtual void SetDuration(int32_t) {}

  TCustomFrameList& Track;
};

// The value at step i of n of a span from start to end, as the interpolation modes give it:
// step 0 gives start and step n - 1 gives end before any arithmetic. The linear integer mode
// divides by n - 1, the floating-point one by n, and the sine modes use (pi / 2) / n.
// The products are taken in 64 bits and the sines in extended precision, rounded to the nearest
// with halves to even. A step beyond a span with no room to divide (n - 1 = 0 for the linear
// integer mode, n = 0 otherwise) gives end; an integer result beyond the Int32 range is held at
// its bound, and so are i and n (a track's span has at most Int32 + 1 steps).
int32_t InterpolateStepsAny(uint8_t mode, int32_t start, int32_t end, int64_t i, int64_t n);
inline int32_t InterpolateSteps(uint8_t mode, int32_t start, int32_t end, int64_t i, int64_t n) {
  // The usual step inline: linear, strictly between the ends, with the product and the divisor in
  // the Int32 range, where the 32-bit division truncates as the 64-bit one does.
  if (mode == MT_NORMAL && i > 0 && i < n - 1 && n - 1 <= INT32_MAX) {
    const int64_t moved = (int64_t{end} - start) * i;
    if (moved >= INT32_MIN && moved <= INT32_MAX) {
      return ClampToInt32(start + int64_t{static_cast<int32_t>(moved) / static_cast<int32_t>(n - 1)});
    }
  }
  return InterpolateStepsAny(mode, start, end, i, n);
}
double InterpolateStepsFloat(uint8_t mode, int64_t i, double start, double end, int64_t n);

// Division of Int32 values by one divisor d (2 <= d < 2^32) used for many steps, truncating toward
// zero exactly as `/` does, by a multiplication: with m = ceil(2^64 / d), the quotient of any
// n < 2^32 is the top 64 bits of m * n.
class TStepDivisor {
 public:
  uint32_t Divisor() const { return d_; }
  void Set(uint32_t d) {
    d_ = d;
    m_ = UINT64_MAX / d + 1;
  }
  int32_t Divide(int32_t n) const {
    const uint32_t u = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const auto q = static_cast<uint32_t>((static_cast<unsigned __int128>(m_) * u) >> 64);
    return static_cast<int32_t>(n < 0 ? 0u - q : q);
  }

 private:
  uint32_t d_ = 0;
  uint64_t m_ = 0;
};

// A track: the base of every track kind.
class TCustomFrameList {
 public:
  explicit TCustomFrameList(IFilmOfTracks* film) : Film(film) {}
  virtual ~TCustomFrameList();
  TCustomFrameList(const TCustomFrameList&) = delete;
  TCustomFrameList& operator=(const TCustomFrameList&) = delete;

  // The film file's kind byte of this track.
  virtual uint8_t Kind() const { return kTrackImage; }
  // Only the sound track pauses.
  virtual bool GetPaused() const { return false; }
  virtual void SetPaused(bool) {}
  // The file the track shows or plays; the base names none.
  virtual std::string GetFileName() const { return {}; }
  virtual void SetFileName(std::string) {}
  // Three 32-bit words naming the properties the kind supports (not consulted in playback).
  virtual std::array<uint32_t, 3> PropertySet() const { return {}; }
  // Loads the pictures or sounds the track names; the base loads nothing.
  virtual void LoadResources() {}
  // LoadResources when `tick` lies inside the track.
  void LoadIfActive(int64_t tick) {
    if (IsActiveAt(tick)) LoadResources();
  }
  // Adds the track's file names, each once, to `names`; the base has none.
  virtual void EnumFileNames(TStringList& /*names*/) const {}
  // Reads the kind's record, after the base record, from the film file; the base has none.
  virtual void ReadRecord(TFilmReader& /*in*/, const TFilmRecordContext& /*context*/) {}
  // Brings the track to `tick`: answers whether it is active then. The base does nothing and is
  // active inside its span.
  virtual bool Update(int64_t tick) { return IsActiveAt(tick); }
  // Removes what the track shows or plays (its sprite, its sound); the base has nothing.
  virtual void HideSprite() {}

  // Size of frame 0; 0 without frames.
  int32_t FirstFrameWidth() const { return Frames.empty() ? 0 : Frames.front()->Width(); }
  int32_t FirstFrameHeight() const { return Frames.empty() ? 0 : Frames.front()->Height(); }
  int32_t FrameCount() const { return static_cast<int32_t>(Frames.size()); }
  // Frees every frame and sets Duration to 0.
  void ClearFrames();

  // The track after whose end this one starts, or nullptr. A link that would close a cycle
  // (this track itself, or a track whose chain leads back here) is dropped: Link becomes nullptr
  // and the answer is false.
  TCustomFrameList* Link() const { return link_; }
  bool SetLink(TCustomFrameList* link);

  // The tick the track starts at: its own Start without a link, else the link's start tick plus
  // the link's Duration (the sum along the chain, in 64 bits).
  int64_t GetStartTick() const { return Film && Film->ChainsResolved() ? resolved_start_ : WalkStartTick(); }
  // StartTick <= tick < StartTick + Duration.
  bool IsActiveAt(int64_t tick) const {
    const int64_t start = GetStartTick();
    return start <= tick && tick < start + Duration;
  }
  // The first track of the film, in film order, whose link is this one; nullptr without one or
  // without a film.
  TCustomFrameList* FindFollower() const {
    if (!Film) return nullptr;
    return Film->ChainsResolved() ? resolved_follower_ : Film->FollowerOf(*this);
  }
  // The first track of this one's chain of tracks of its own kind: following the links while the
  // link is of the same kind (this track when its link is of another kind, or it has none).
  TCustomFrameList* ChainHead() const;
  // The steps the track's span is interpolated over: Duration, one more with a follower.
  int64_t Steps() const { return int64_t{Duration} + (FindFollower() ? 1 : 0); }

  // The index of the frame shown t ticks after the start: t taken modulo Max(1, Cycle) (with
  // the sign of t), then the first frame whose running sum of durations passes it; the last frame
  // when none does; -1 without frames.
  int32_t FrameIndexAt(int64_t t) const;

  // Interpolation over the track's span: i ticks after its start, over Duration ticks, one step
  // more when the track has a follower (so that the follower shows the end value).
  int32_t InterpolateInt(uint8_t mode, int32_t start, int32_t end, int32_t i) const;
  double InterpolateFloat(uint8_t mode, int32_t i, double start, double end) const;
  // The clip rectangle at step i from its start origin and size to its end ones ((0, 0, 0, 0),
  // no clipping, while either size is below 1), and the opacity from start to end (0 counts as
  // 255; both 0: 255; a negative result gives 256 minus it).
  TRect ClipAt(int32_t i, TPoint origin_start, TPoint origin_end, TPoint size_start, TPoint size_end, uint8_t x_mode,
               uint8_t y_mode) const;
  int32_t AlphaAt(int32_t i, int32_t start, int32_t end) const;

  // The end values a follower takes as its start values; a kind without them answers the base
  // values.
  virtual TPoint GetPosEnd() const { return {}; }
  virtual double GetZoomXEnd() const { return 1.0; }
  virtual double GetZoomYEnd() const { return 1.0; }
  virtual int32_t GetRotationEnd() const { return 0; }
  virtual int32_t GetAlphaEnd() const { return 0; }
  virtual TPoint GetClipOriginEnd() const { return {}; }
  virtual TPoint GetClipSizeEnd() const { return {}; }

  // Start and Duration written with the film told (see IFilmOfTracks::LinksChanged).
  void SetStart(int32_t start) {
    Start = start;
    if (Film) Film->ChainsChanged();
  }
  void SetDuration(int32_t duration) {
    Duration = duration;
    if (Film) Film->ChainsChanged();
  }

  // Ticks the track lasts.
  int32_t Duration = 0;
  // Kept from the film file and written back; no behaviour.
  int32_t Reserved = 0;
  // Start tick of a track without a link.
  int32_t Start = 0;
  // Ticks of one pass through the frames.
  int32_t Cycle = 0;
  // The stacking value the track gives its sprite.
  int32_t Order = 0;
  bool FlipH = false;
  bool FlipV = false;
  IFilmOfTracks* Film;
  // The sprite goes onto the layer other than the film's current one.
  bool OtherLayer = false;
  std::vector<std::unique_ptr<TCustomFrame>> Frames;

 private:
  friend bool ResolveTrackChains(std::span<TCustomFrameList* const>, std::vector<TCustomFrameList*>&);
  friend bool ResolvedChainsStand(std::span<TCustomFrameList* const>);
  friend int32_t ResolveTrackLinks(std::span<TCustomFrameList* const>, std::span<const int32_t>);
  friend class TTrackStep;
  int64_t WalkStartTick() const;

  TCustomFrameList* link_ = nullptr;
  // What ResolveTrackChains stored: the start tick, the follower and the chain's head, and the
  // pass's mark of a track whose start tick is being resolved (0 none, 1 pending, 2 done).
  int64_t resolved_start_ = 0;
  TCustomFrameList* resolved_follower_ = nullptr;
  TCustomFrameList* resolved_head_ = nullptr;
  uint8_t resolve_mark_ = 0;
  mutable TStepDivisor divisor_;
};

// One step of a track's span, i ticks after its start: the span's step count and its divisor are
// read once for all the values the track interpolates at that step. Each value is what
// InterpolateSteps gives over the track's Steps().
class TTrackStep {
 public:
  TTrackStep(const TCustomFrameList& track, int32_t i) : i_(i), n_(track.Steps()) {
    // The usual step, linear and strictly between the ends, divides by n - 1 (the same for every
    // value of the track) by a multiplication.
    if (i > 0 && i < n_ - 1 && n_ - 1 <= INT32_MAX) {
      if (track.divisor_.Divisor() != n_ - 1) track.divisor_.Set(static_cast<uint32_t>(n_ - 1));
      divisor_ = &track.divisor_;
    }
  }
  int32_t I() const { return i_; }
  int64_t N() const { return n_; }
  int32_t Int(uint8_t mode, int32_t start, int32_t end) const {
    // A span that does not move gives its value in every mode.
    if (start == end) return start;
    if (mode == MT_NORMAL && divisor_) {
      const int64_t moved = (int64_t{end} - start) * i_;
      if (moved >= INT32_MIN && moved <= INT32_MAX) {
        return ClampToInt32(start + int64_t{divisor_->Divide(static_cast<int32_t>(moved))});
      }
    }
    return InterpolateStepsAny(mode, start, end, i_, n_);
  }
  // Each 8-bit channel of a colour (red in bits 0-7, green 8-15, blue 16-23) linearly on its own.
  int32_t Channels(int32_t start, int32_t end) const {
    if (start == end) return start;
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (Int(MT_NORMAL, start >> shift & 255, end >> shift & 255) & 255) << shift;
    return out;
  }
  // TCustomFrameList::ClipAt and AlphaAt at this step.
  TRect Clip(TPoint origin_start, TPoint origin_end, TPoint size_start, TPoint size_end, uint8_t x_mode,
             uint8_t y_mode) const {
    const int32_t w = Int(x_mode, size_start.X, size_end.X);
    const int32_t h = Int(y_mode, size_start.Y, size_end.Y);
    if (w < 1 || h < 1) return {};
    const int32_t left = Int(x_mode, origin_start.X, origin_end.X);
    const int32_t top = Int(y_mode, origin_start.Y, origin_end.Y);
    return {left, top, ClampToInt32(int64_t{left} + w), ClampToInt32(int64_t{top} + h)};
  }
  int32_t Alpha(int32_t start, int32_t end) const {
    if (start == 0 && end == 0) return 255;
    const int32_t alpha = Int(MT_NORMAL, start == 0 ? 255 : start, end == 0 ? 255 : end);
    return alpha < 0 ? ClampToInt32(int64_t{256} - alpha) : alpha;
  }

 private:
  int32_t i_;
  int64_t n_;
  const TStepDivisor* divisor_ = nullptr;
};

inline int32_t TCustomFrameList::InterpolateInt(uint8_t mode, int32_t start, int32_t end, int32_t i) const {
  return TTrackStep(*this, i).Int(mode, start, end);
}

// Replaces the film file's link indexes of `tracks` (one each, -1 none) by the tracks: an index
// outside the list gives no link, and a link that would close a cycle is dropped (the tracks are
// linked in film order, so the link of the last track of a cycle is the one dropped). Answers the
// number of links dropped for closing a cycle. `links` has one index per track; extra indexes
// are ignored and missing ones count as -1. One pass over the tracks, whatever the chains.
int32_t ResolveTrackLinks(std::span<TCustomFrameList* const> tracks, std::span<const int32_t> links);

// Stores in each of a film's `tracks` (all of them, in film order) its start tick, its follower
// and the head of its chain of its own kind, in one pass along the chains (each start tick from
// its link's, each track visited once): linear in the tracks. A link to a track of another film is
// followed by walking. `scratch` is working room the caller keeps between calls. Answers whether
// every link stays inside the film (else what was stored depends on another film's tracks and may
// be kept only as long as the pass).
bool ResolveTrackChains(std::span<TCustomFrameList* const> tracks, std::vector<TCustomFrameList*>& scratch);
// Whether what ResolveTrackChains stored in `tracks` still matches their links, Starts and
// Durations: start ticks, followers and chain heads against a fresh walk (a check for debug builds).
bool ResolvedChainsStand(std::span<TCustomFrameList* const> tracks);

// The base of the image-like tracks (image, tile and label): position, zoom, rotation, alpha and
// clip, each from a start to an end value with its interpolation mode. A linked track's start
// getters answer its link's end values; its own start fields stay stored.
class TCustomImageFrameList : public TCustomFrameList {
 public:
  using TCustomFrameList::TCustomFrameList;

  TPoint GetPosStart() const { return Link() ? Link()->GetPosEnd() : PosStart; }
  double GetZoomXStart() const { return Link() ? Link()->GetZoomXEnd() : ZoomXStart; }
  double GetZoomYStart() const { return Link() ? Link()->GetZoomYEnd() : ZoomYStart; }
  int32_t GetRotationStart() const { return Link() ? Link()->GetRotationEnd() : RotationStart; }
  int32_t GetAlphaStart() const { return Link() ? Link()->GetAlphaEnd() : AlphaStart; }
  TPoint GetClipOriginStart() const { return Link() ? Link()->GetClipOriginEnd() : ClipOriginStart; }
  TPoint GetClipSizeStart() const { return Link() ? Link()->GetClipSizeEnd() : ClipSizeStart; }

  TPoint GetPosEnd() const override { return PosEnd; }
  double GetZoomXEnd() const override { return ZoomXEnd; }
  double GetZoomYEnd() const override { return ZoomYEnd; }
  int32_t GetRotationEnd() const override { return RotationEnd; }
  int32_t GetAlphaEnd() const override { return AlphaEnd; }
  TPoint GetClipOriginEnd() const override { return ClipOriginEnd; }
  TPoint GetClipSizeEnd() const override { return ClipSizeEnd; }

  // The start and end positions the track moves between: the (linked) start and the end
  // position, as offsets from the film's origin when the film drives a control relatively.
  struct TStartValues {
    TPoint Start;
    TPoint End;
  };
  TStartValues GetStartValues() const;

  // What the track hands its sprite at a tick.
  struct TPose {
    int32_t X = 0, Y = 0;
    // (0, 0, 0, 0): no clipping.
    TRect Clip;
    int32_t Alpha = 255;
    // A full turn is 256.
    int32_t Rotation = 0;
    // 256 is the natural size.
    int32_t ZoomX = 256, ZoomY = 256;
    // The picture's hot spot less the frame's offset.
    TPoint Offset;
  };
  // The pose i ticks after the start with `frame` shown: position, zoom, clip, rotation and
  // alpha interpolated over the track's span.
  TPose PoseAt(const TCustomFrame& frame, int32_t i) const;

  // Drives the sprite at `tick`; answers whether the track is active then. Outside its span the
  // sprite is hidden (not in motion mode); inside, the sprite is made when missing (not in motion
  // mode), put onto its layer (when the film draws no target), and given the pose of the frame
  // shown. A track without frames is active but applies nothing.
  bool Update(int64_t tick) override;

  // The sprite the track drives; owned through its owner container.
  virtual TKovaObject* CreateSprite() { return Sprite; }
  virtual void Apply(const TCustomFrame& /*frame*/, const TPose& /*pose*/) {}

  // The hot spot of the picture.
  TPoint Center;
  TPoint PosEnd, PosStart;
  uint8_t XMode = MT_NORMAL, YMode = MT_NORMAL;
  // Degrees.
  int32_t RotationStart = 0, RotationEnd = 0;
  // 1.0 is the natural size.
  double ZoomXStart = 1.0, ZoomXEnd = 1.0, ZoomYStart = 1.0, ZoomYEnd = 1.0;
  uint8_t ZoomXMode = MT_NORMAL, ZoomYMode = MT_NORMAL;
  // Opacity 1 .. 255; 0 is unset and counts as 255.
  int32_t AlphaEnd = 0, AlphaStart = 0;
  uint8_t RotationMode = MT_NORMAL;
  TPoint ClipOriginStart, ClipOriginEnd, ClipSizeStart, ClipSizeEnd;
  uint8_t ClipXMode = MT_NORMAL, ClipYMode = MT_NORMAL;
  TKovaObject* Sprite = nullptr;
};

}  // namespace kova
