// The particle field: small pictures born at intervals inside a rectangle, moved by one of four
// built-in motions (swaying snow, a radial star burst, rising fluff, a tornado) and gone when they
// leave the field. Every particle in flight is a hidden child component of the field that shows the
// field's shared picture set, or plays the field's one motion file over its own lifetime.
//
// The field simulates in fixed steps of the frame interval and carries the rest of each frame's
// time over. Scripts give it position and interval expressions; a film's particle track gives it
// random ranges instead (TKovaParticleParam). The draws come from the scene root's generator.
//
// Bounds (what a script or a film may ask for is held to what one frame can do):
// - A field holds at most kMaxParticles particles in flight, and the whole scene at most
//   TEffectBudget::kMaxParticles; a birth beyond either is not made (the field goes on, with the
//   particles it has), and none is made while the scene holds its limit of components.
// - One update makes at most kMaxBirthsPerUpdate particles: of the births it owes (a long pre-roll,
//   a 2 ms interval in a slow frame) the newest are made, the older ones are dropped.
// - One update draws at most kMaxDrawsPerUpdate birth intervals and positions. Since every interval
//   is at least 2 ms, an update that owes more birth time than 2 * kMaxDrawsPerUpdate ms (a huge
//   pre-roll) skips the oldest part of it: no particle is born in it.
// Motion steps are taken in one closed form however many there are, so any pre-roll moves the
// particles in flight at the cost of one step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "components/images/kova_images.h"
#include "components/scene/kova_base_list.h"
#include "components/scene/kova_motion.h"
#include "core/types.h"
#include "core/vocabulary.h"
#include "script/expressions/parser.h"

namespace kova {

class TKovaParticle;
class TKovaParticleImages;

// Random ranges of a film-driven field: a new particle is born at (XBase + Random(XRange),
// YBase + Random(YRange)) and the next one IntervalBase + Random(IntervalRange) ms later (a range
// of 0 or less draws 0).
class TKovaParticleParam {
 public:
  int32_t XBase = 0, YBase = 0, XRange = 0, YRange = 0, IntervalBase = 0, IntervalRange = 0;
};

// The particles in flight, in birth order; it does not own them (the root container does). A
// particle knows its place, so removing one costs the same however many fly.
class TParticleImageList {
 public:
  explicit TParticleImageList(TKovaParticle& owner) : owner_(owner) {}
  // Lets go of the particles still listed (they no longer name this list).
  ~TParticleImageList();
  TParticleImageList(const TParticleImageList&) = delete;
  TParticleImageList& operator=(const TParticleImageList&) = delete;

  TKovaParticle& Owner() const { return owner_; }
  // A new particle in the owner's root container, named after the owner (or `name` when given),
  // the shared motion attached, appended; nullptr when the scene cannot hold another component.
  TKovaParticleImages* Spawn(std::string name = {});
  // The i-th particle in birth order (nullptr outside 0 .. Count() - 1). The field's particles held
  // as records become components first.
  TKovaParticleImages* Items(int32_t i);
  // The particles in flight, components and records.
  int32_t Count() const;
  // The particles that are components.
  int32_t ComponentCount() const { return int32_t(items_.size() - holes_); }
  bool Empty() const { return Count() == 0; }
  // Removes the particle when present.
  void Remove(TKovaParticleImages* p);
  // Lets go of every particle (they are not freed).
  void Clear();
  // Runs `f` on every particle, from the last born to the first.
  template <class F>
  void EachFromLast(F&& f) {
    for (size_t i = items_.size(); i-- > 0;) {
      if (TKovaParticleImages* p = items_[i]) f(*p);
    }
  }

 private:
  // Closes the holes the removals left.
  void Compact();

  TKovaParticle& owner_;
  std::vector<TKovaParticleImages*> items_;
  size_t holes_ = 0;
};

// What a particle's motion keeps (see TKovaParticle::StartMotion and MoveSteps); all zero at birth.
struct TParticleMotion {
  long double Param1 = 0, Param2 = 0, Param3 = 0;
  long double HorzPos = 0, Drift = 0, Amplitude = 0, SwaySpeed = 0, Phase = 0, Rate = 0;
  long double MaxRadius = 0;
  int32_t OriginX = 0, OriginY = 0;
  // The PM_ kind, and the simulated time since birth in milliseconds.
  uint8_t Kind = 0;
  int32_t Age = 0;
  // It left the field: its next update ends it.
  bool Dead = false;
};

// A particle held by its field as a plain record rather than as a component: what the particle's
// component would hold and show. The field keeps its particles so while nothing needs them as
// controls (a single picture or none, no film, no other child of the field, no lookup by name);
// TKovaParticle::Reveal makes them components, with the same names and state.
struct TParticleRecord : TParticleMotion {
  int32_t Left = 0, Top = 0, OffsetX = 0, OffsetY = 0, Width = 0, Height = 0;
  int32_t Alpha = 255;
  int32_t ZoomX = 256, ZoomY = 256;
  int32_t Priority = 0;
  // The number its name ends in, and the order of that name among its siblings' (see NameKey).
  int64_t Number = 0;
  uint64_t Key = 0;
  // The birth order.
  uint64_t Serial = 0;
  bool Live = false;
  // A new zoom asks for a new size (taken after the move, as the component's re-anchoring does).
  bool Reanchor = false;
  // In the field's current pass: its place, size or look changed; its priority changed.
  bool Moved = false;
  bool Reordered = false;

  // The control's accessors the motions use (no motion, no flips, the position not zoomed: the
  // drawing position is the position less the zoomed offset).
  int32_t GetLeft() const { return Left; }
  int32_t GetTop() const { return Top; }
  int32_t GetWidth() const { return Width; }
  int32_t GetHeight() const { return Height; }
  int32_t GetZoomX() const { return ZoomX; }
  int32_t ZoomedOffsetX() const { return ZoomX != 256 ? int32_t(int64_t(OffsetX) * ZoomX / 256) : OffsetX; }
  int32_t ZoomedOffsetY() const { return ZoomY != 256 ? int32_t(int64_t(OffsetY) * ZoomY / 256) : OffsetY; }
  int32_t GetDrawLeft() const { return ClampToInt32(int64_t(Left) - ZoomedOffsetX()); }
  int32_t GetDrawTop() const { return ClampToInt32(int64_t(Top) - ZoomedOffsetY()); }
  void SetLeft(int32_t v) { Moved |= Set(Left, v); }
  void SetTop(int32_t v) { Moved |= Set(Top, v); }
  void SetOffsetX(int32_t v) { Moved |= Set(OffsetX, v); }
  void SetOffsetY(int32_t v) { Moved |= Set(OffsetY, v); }
  void SetZoomX(int32_t v) { SetZoom(ZoomX, v); }
  void SetZoomY(int32_t v) { SetZoom(ZoomY, v); }
  void SetPriority(int32_t v) {
    const bool changed = Set(Priority, v);
    Moved |= changed;
    Reordered |= changed;
  }

 private:
  static bool Set(int32_t& field, int32_t v) {
    if (field == v) return false;
    field = v;
    return true;
  }
  void SetZoom(int32_t& zoom, int32_t v) {
    if (v == zoom) return;
    Moved = true;
    zoom = v < 1 ? 1 : v;
    Reanchor = true;
  }
};

// The field's motion file, handed to each particle in turn and set to the particle's age.
class TKovaMotionParticle : public TKovaMotion {
 public:
  TKovaMotionParticle() = default;
  // Sets the film to the particle's age (ticks of 1/60 s); true when the film is over for it.
  bool StepParticle(TKovaParticleImages& particle, int32_t delta);
};

// One particle: an image set showing the field's pictures, never saved.
class TKovaParticleImages final : public TKovaCustomImages, public TParticleMotion {
 public:
  // `name`: the particle's name, taken at its creation.
  TKovaParticleImages(TKovaObject* owner, std::string name);
  // Lets go of the shared motion (not freed) and leaves its list.
  ~TKovaParticleImages() override;

  // The field's pictures (nullptr once the particle has left its field's list).
  TKovaImageList* GetStateImage() const override;
  bool GetRepeat() const override { return true; }
  uint8_t GetCompoType() const override { return KT_NONE; }
  bool GeneratesNames() const override { return false; }
  uint8_t GetPartMotion() const override { return Kind; }
  void SetPartMotion(uint8_t v) override { Kind = v; }
  long double GetParam(int32_t i) const override;
  void SetParam(int32_t i, long double v) override;
  // True when it left the field (or its film is over); it then leaves its list.
  bool Update() override;
  // The surfaces were made again: the frame shown is taken anew from the field's pictures.
  void RecreateDIB() override;
  // While its field moves and bears its particles, the field gathers their invalidations into one
  // of its own area (every pixel a particle draws lies in it).
  void Invalidate() override;

  // True when the particle draws as a plain picture of its field: a child of it, not turned, not
  // placed on a zoomed grid, without a clip rectangle, a frame or children of its own.
  bool DrawsPlain(const TKovaParticle& field) const;
  // Draws it so onto the field's target, the field's client origin on the screen given.
  void DrawPlain(TCustomDIBX* target, int64_t origin_x, int64_t origin_y);
  // Takes the size its new zoom asked for at once, as its update would, when nothing else moves it.
  void ReanchorInPass();

  // The field's motion file plays on this particle (nullptr: none).
  void AttachMotion(TKovaMotionParticle* motion) {
    film_motion_ = motion;
    SetSharedMotion(motion);
  }
  TKovaMotionParticle* FilmMotion() const { return film_motion_; }

  TParticleImageList* List = nullptr;

  // The place the field's film is anchored at for this particle, and the priority its tracks add
  // their orders to: taken at the film's first step on the particle.
  bool FilmPlaced = false;
  TPoint FilmOrigin;
  int32_t FilmPriority = 0;

 private:
  friend class TParticleImageList;
  size_t slot_ = 0;
  TKovaMotionParticle* film_motion_ = nullptr;
  // Counted among the scene's particles (TEffectBudget) until freed.
  bool budgeted_ = false;
};

class TKovaParticle : public TKovaControl, private ICompactParts {
 public:
  static constexpr int32_t kMaxParticles = 10000;
  static constexpr int32_t kMaxBirthsPerUpdate = 1000;
  static constexpr int32_t kMaxDrawsPerUpdate = 100000;
  // The shortest interval between two births, in milliseconds.
  static constexpr int32_t kMinInterval = 2;

  explicit TKovaParticle(TKovaObject* owner);
  // Frees the particles in flight first (they show this field's pictures and film).
  ~TKovaParticle() override;

  uint8_t GetCompoType() const override { return KT_PARTICLE; }

  std::string GetSource() const override { return source_; }
  // A ".wxa" picture set or a ".kmt" motion file (any other name loads nothing); a new source
  // frees the particles in flight and starts emission afresh.
  void SetSource(const std::string& v) override;
  uint8_t GetPartMotion() const override { return part_motion_; }
  // A new kind starts emission afresh (with the pre-roll); the particles in flight stay.
  void SetPartMotion(uint8_t v) override;
  // Indexes 0 .. 2; others read 0 and write nothing.
  long double GetParam(int32_t i) const override;
  void SetParam(int32_t i, long double v) override;
  int32_t GetAlpha() const override { return alpha_; }
  // Given to the particles born from now on.
  void SetAlpha(int32_t v) override;
  // The pre-roll: milliseconds of motion and births run at once when emission (re)starts.
  int32_t GetIndex() const override { return pre_roll_; }
  void SetIndex(int32_t v) override { pre_roll_ = v; }
  // Emission time left in milliseconds; 0 or less emits without end.
  int32_t GetDuration() const override { return duration_; }
  void SetDuration(int32_t v) override { duration_ = v; }
  std::string GetOnIdle() const override { return on_idle_; }
  void SetOnIdle(const std::string& v) override { on_idle_ = v; }
  bool GetPaused() const override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  bool GetPlaying() const override;

  // The particle creation command hands over its appear and delay expressions.
  void TakeCommandExpressions(TComComponent& command) override;
  TKovaParser& AppearX() { return appear_x_; }
  TKovaParser& AppearY() { return appear_y_; }
  TKovaParser& DelayExpr() { return delay_expr_; }

  // The random ranges a film's particle track sets; nullptr until one asks for them.
  TKovaParticleParam* ParamObject() const { return param_object_.get(); }
  // The ranges, made (all 0) when missing.
  TKovaParticleParam& EmitterParam();

  // 0: start pending, 1: emitting, 2: draining (no births; finished when no particle is left).
  int32_t State() const { return state_; }
  // Milliseconds until the next birth, and frame time not yet run as whole steps.
  int64_t Countdown() const { return countdown_; }
  int64_t Accumulator() const { return accumulator_; }
  TKovaImageList& Images() { return images_; }
  TParticleImageList& Particles() { return particles_; }
  TKovaMotionParticle* MotionParticle() const { return motion_particle_.get(); }

  // Runs `n` steps of the frame interval: every particle moves, and with `births` the particles
  // owed by then are born.
  void Advance(int64_t n, bool births);
  // Sets a newborn particle going: anchored at its centre, its kind's start values drawn.
  void StartMotion(TKovaParticleImages& p);
  // Moves a particle by `n` steps at once (0 for a newborn whose rest is under one step).
  void MoveSteps(TKovaParticleImages& p, int64_t n);

  // The particles held as records (see TParticleRecord).
  int32_t RecordCount() const { return int32_t(record_count_); }
  // Makes every particle held as a record a component of the root container, in birth order, with
  // its name, place, look and motion state; from then on they are updated and drawn as components.
  void Reveal();
  // A child other than this field's particle components: the records become components first, so
  // that the children keep one drawing order.
  void AddControl(TKovaControl* c) override;

  bool Update() override;
  void FreeDIB() override;
  void RecreateDIB() override;
  // As any control's, passing over the particles that take no keys without asking whether they show.
  TKovaControl* FindKeyControl() override;
  // True (the field's area noted) while the field's own pass moves and bears its particles and `p`
  // is one of them: the pass invalidates the field's area once at its end.
  bool GatherInvalidation(const TKovaParticleImages& p);
  // After the control's record: the three expressions, source, kind, the three parameters, alpha,
  // pre-roll, idle handler, paused, the emission time left (the last four from data version 104).
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream, int32_t version) override;

 private:
  // The record's one description, run by SaveToStream and LoadFromStream.
  template <class IO, class R>
  static void Transfer(IO& io, R& r);

  struct TBirth {
    int32_t x = 0, y = 0;
    int64_t rest = 0;
  };
  // The births owed while Countdown is below 1, `rest` ms of the steps left after each.
  void Births(int64_t rest);
  // The interval to the next birth and its position, drawn as the field's kind of emitter says;
  // false when the delay expression gave no interval (the countdown is then set to one step).
  bool DrawBirth(TBirth& birth, int64_t& interval);
  // An expression's integer result (nullopt-like: false without one).
  bool Evaluate(TKovaParser& expr, int32_t& value);
  TKovaParticleImages* Bear(const TBirth& birth);
  // True when the next particle may be born as a record.
  bool BearsRecords() const;
  // A newborn record, set going and moved by the rest of its birth (false when the scene has no
  // room for it).
  bool BearRecord(const TBirth& birth);
  // The field's own update (the records that died in it are freed after it).
  bool UpdateField();
  template <class P>
  void StartOne(P& p);
  // `t`: the step in milliseconds; the field's size given.
  template <class P>
  void MoveOne(P& p, int64_t n, int64_t t, int32_t field_w, int32_t field_h);
  // The least number free for a particle's name: held neither by a record nor by a component.
  int64_t TakeNumber();
  // Frees the records marked dead (each redrawn where it was), or all of them.
  void DropRecords(bool all);
  // Takes the size a new zoom asked for, as a component's re-anchoring in the pass does.
  void ReanchorRecord(TParticleRecord& r);
  // Redraws the place of a record as its component's invalidation would.
  void InvalidateRecord(const TParticleRecord& r);
  // The drawing order of the records (their names' order; all have priority 0).
  void SortRecords();
  bool HasPicture() const;
  // A lookup of one of the records' names, or a listing of all names: the records become components.
  void RevealParts(std::string_view name) override;
  // Asked by the root container while records are held.
  void Register(bool on);
  // Frees every particle of this field.
  void DeleteParticles();
  int32_t Interval() const;
  // The particles in their plain form are drawn from the field's origin, computed once.
  void DrawChildrenIn(TCustomDIBX& target, const TRect& area, const std::vector<TKovaControl*>& children) override;

  int32_t state_ = 0;
  TKovaParser appear_x_, appear_y_, delay_expr_;
  std::unique_ptr<TKovaParticleParam> param_object_;
  std::string source_;
  TKovaImageList images_;
  TParticleImageList particles_{*this};
  uint8_t part_motion_ = 0;
  std::array<long double, 3> params_{};
  int32_t alpha_ = 0;
  int64_t countdown_ = 0;
  int64_t accumulator_ = 0;
  int32_t pre_roll_ = 0;
  std::string on_idle_;
  bool paused_ = false;
  int32_t duration_ = 0;
  std::unique_ptr<TKovaMotionParticle> motion_particle_;
  // Set during Advance: the particles' invalidations are gathered (`gathered_` when any came).
  bool gathering_ = false;
  bool gathered_ = false;

  // The records: slots (a freed one is reused), the live ones' slots in drawing order, the free
  // slots, and the free numbers below next_number_ (smallest first).
  std::vector<TParticleRecord> records_;
  std::vector<uint32_t> record_order_;
  std::vector<uint32_t> free_slots_;
  size_t record_count_ = 0;
  bool order_stale_ = false;
  bool records_dead_ = false;
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> free_numbers_;
  int64_t next_number_ = 0;
  uint64_t next_serial_ = 0;
  // The name prefix the records were born under.
  std::string record_prefix_;
  bool revealing_ = false;
  TKovaBaseList* registered_ = nullptr;
  // The name looked up for a birth (kept to spare its allocation).
  std::string name_buffer_;
};

}  // namespace kova
