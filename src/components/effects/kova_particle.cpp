/*
 * Runs a particle field that emits particles on a clock, moves them each step and retires them
 * when they leave the field or finish. A particle lives in one of two forms. The first is a full
 * TKovaParticleImages component, held in TParticleImageList by slot. The second is a compact
 * TParticleRecord stored inside the field, used while BearsRecords allows it. Reveal turns every
 * record into a component whenever something needs them as components: a new child, an index
 * lookup or a name search. Update runs a three-state clock (start with pre-roll, run, drain) that
 * calls Advance once per frame interval to move particles and then Births to draw new ones.
 * DrawChildrenIn paints records in priority-then-name order before the children. Films (.kmt)
 * drive component particles through TKovaMotionParticle::StepParticle, and one Transfer template
 * serves both saving and loading.
 */
#include "components/effects/kova_particle.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <typeinfo>
#include <utility>

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/errors.h"
#include "core/ext_math.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"
#include "script/commands/subsystem_commands.h"
#include "script/values/params.h"

namespace kova {

namespace {

constexpr long double kPi = 3.141592653589793L;
constexpr long double kTwoPi = 6.283185307179586L;

// v toward zero, held to the int32 range; NaN gives 0. A whole v (`whole`) is converted without
// the processor's switch to truncation.
int32_t Held(long double v, bool whole) {
  if (std::isnan(v)) return 0;
  // The bounds are compared in long double, so values at or past the int32 limits saturate instead
  // of reaching an out-of-range conversion.
  if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return whole ? int32_t(WholeToInt64(v)) : int32_t(v);
}

// The nearest whole number (halves to even), held to the int32 range; NaN gives 0.
int32_t Nearest(long double v) { return Held(RoundEvenExt(v), true); }
// Toward zero (as the conversion does), held to the int32 range; NaN gives 0.
int32_t Trunc(long double v) { return Held(v, false); }
// a + b held to the int32 range.
int32_t Plus(int64_t a, int64_t b) { return ClampToInt32(a + b); }

// The order of "prefix" + the decimal digits of `number` among the names of one prefix, byte by
// byte (a name that is the start of another comes first): the digits left-aligned to twelve
// places, then their count. A name's number never reaches 10^12 (it is at most the count of names).
uint64_t NameKey(int64_t number) {
  // Example: 7 gives aligned 700000000000 with 1 digit, and 70 gives the same aligned value with 2
  // digits. After the *16 + digits step, "7" < "70" < "8", as in byte order. The factor 16 leaves
  // room for a digit count of up to 12.
  uint64_t aligned = uint64_t(std::clamp<int64_t>(number, 0, 999999999999));
  uint64_t digits = 1;
  for (uint64_t v = aligned; v >= 10; v /= 10) ++digits;
  for (uint64_t d = digits; d < 12; ++d) aligned *= 10;
  return aligned * 16 + digits;
}

// The control as a particle (nullptr for any other kind).
TKovaParticleImages* AsParticle(TKovaControl* c) {
  // Compares exact dynamic types, so a class derived from TKovaParticleImages also gives nullptr;
  // c must not be null because it is dereferenced.
  return typeid(*c) == typeid(TKovaParticleImages) ? static_cast<TKovaParticleImages*>(c) : nullptr;
}

}  // namespace

// ---- TParticleImageList ----

TParticleImageList::~TParticleImageList() { Clear(); }

TKovaParticleImages* TParticleImageList::Spawn(std::string name) {
  TKovaBaseList* root = owner_.Root();
  // The scene-wide particle budget is checked before any name is made or any component is created.
  if (!root || root->Effects().ParticleRoom() <= 0) return nullptr;
  // An unnamed particle gets a root-unique name built on the same \x01 owner \x01 prefix that
  // TakeNumber and Reveal use.
  if (name.empty()) name = root->UniqueName(root, "\x01" + owner_.GetName() + "\x01");
  // A particle's name holds its field's: a field of a long name bears fewer.
  if (!root->RoomForComponent(name)) return nullptr;
  auto* p = new TKovaParticleImages(root, std::move(name));
  // The budget is counted here and budgeted_ is set, so the destructor gives back exactly what was
  // taken.
  root->Effects().ParticleBorn();
  p->budgeted_ = true;
  p->List = this;
  p->AttachMotion(owner_.MotionParticle());
  p->SetIgnoreMouse(1);
  // slot_ is the particle's index in items_, letting Remove clear it without a search.
  p->slot_ = items_.size();
  items_.push_back(p);
  return p;
}

// Closes the holes left by Remove, keeping order and renumbering each slot_ to its new index.
void TParticleImageList::Compact() {
  if (holes_ == 0) return;
  size_t n = 0;
  for (TKovaParticleImages* p : items_) {
    if (!p) continue;
    p->slot_ = n;
    items_[n++] = p;
  }
  items_.resize(n);
  holes_ = 0;
}

// Counts the records not yet revealed as well as the component particles.
int32_t TParticleImageList::Count() const { return ComponentCount() + owner_.RecordCount(); }

// Records are revealed and holes closed first, so index i is the i-th live particle over both
// forms.
TKovaParticleImages* TParticleImageList::Items(int32_t i) {
  owner_.Reveal();
  Compact();
  return i >= 0 && size_t(i) < items_.size() ? items_[size_t(i)] : nullptr;
}

void TParticleImageList::Remove(TKovaParticleImages* p) {
  // Ignores a particle of another list or one whose slot no longer points at it, so a second
  // Remove is harmless.
  if (!p || p->List != this || p->slot_ >= items_.size() || items_[p->slot_] != p) return;
  items_[p->slot_] = nullptr;
  ++holes_;
  // Trailing holes are dropped at once, so the holes counter covers only holes inside the vector.
  while (!items_.empty() && !items_.back()) {
    items_.pop_back();
    --holes_;
  }
  // Compacts only with at least 64 holes making up half or more of the slots. Example: 64 holes in
  // 100 slots compacts (128 >= 100), but 64 in 200 does not.
  if (holes_ >= 64 && holes_ * 2 >= items_.size()) Compact();
}

void TParticleImageList::Clear() {
  // Particles are detached, not deleted; with List null their destructors skip Remove on this
  // list.
  for (TKovaParticleImages* p : items_) {
    if (p) p->List = nullptr;
  }
  items_.clear();
  holes_ = 0;
}

// ---- TKovaParticleImages ----

TKovaParticleImages::TKovaParticleImages(TKovaObject* owner, std::string name)
    : TKovaCustomImages(owner, TGivenName{std::move(name)}) {}

TKovaParticleImages::~TKovaParticleImages() {
  // The budget is returned only if Spawn counted it; particles made another way never took any.
  if (TKovaBaseList* root = budgeted_ ? Root() : nullptr) root->Effects().ParticleGone();
  // The shared film's target is cleared only if it still points at this particle, then the motion
  // is detached.
  if (film_motion_) {
    Invalidate();
    if (film_motion_->Target() == this) film_motion_->SetTarget(nullptr);
    AttachMotion(nullptr);
  }
  if (List) List->Remove(this);
  List = nullptr;
  // The frame shown belongs to the field's pictures.
  Invalidate();
  SetDIB(nullptr);
  SetSubDIB(nullptr);
}

// The pictures come from the owning field, so a particle outside any list has none.
TKovaImageList* TKovaParticleImages::GetStateImage() const { return List ? &List->Owner().Images() : nullptr; }

long double TKovaParticleImages::GetParam(int32_t i) const {
  switch (i) {
    case 0: return Param1;
    case 1: return Param2;
    case 2: return Param3;
    default: return 0;
  }
}

void TKovaParticleImages::SetParam(int32_t i, long double v) {
  switch (i) {
    case 0: Param1 = v; break;
    case 1: Param2 = v; break;
    case 2: Param3 = v; break;
    default: break;
  }
}

// Returns true when the particle is finished: dead, film over, or its own update done.
bool TKovaParticleImages::Update() {
  bool result = true;
  if (!Dead) {
    if (TKovaMotionParticle* motion = film_motion_) {
      TKovaBaseList* root = Root();
      result = motion->StepParticle(*this, root ? root->FrameDelta() : 0);
    } else {
      result = TKovaCustomImages::Update();
    }
  }
  // A finished particle leaves the list at once, so the field's counts and Items no longer see it.
  if (result && List) List->Remove(this);
  return result;
}

void TKovaParticleImages::RecreateDIB() {
  TKovaCustomImages::RecreateDIB();
  if (!ValidIndex(index_)) return;
  TKovaImageData* entry = GetStateImage()->GetItem(index_);
  SetDIB(entry->GetDIB());
  SetSubDIB(entry->Mask());
}

void TKovaParticleImages::Invalidate() {
  // While the field gathers a pass, the invalidation of its own child is folded into one
  // field-wide invalidation.
  if (List && List->Owner().GatherInvalidation(*this)) return;
  TKovaCustomImages::Invalidate();
}

bool TKovaParticleImages::DrawsPlain(const TKovaParticle& field) const {
  // The fast path needs a direct child with no turn (angle a multiple of 256), no zoomed position,
  // no frame, no children and no clip area.
  return GetParent() == &field && (GetAngle() & 255) == 0 && !GetPosZoomed() && !GetFramed() &&
         GetControlCount() == 0 && (GetClipWidth() <= 0 || GetClipHeight() <= 0);
}

void TKovaParticleImages::DrawPlain(TCustomDIBX* target, int64_t origin_x, int64_t origin_y) {
  TCustomDIBX* s = Surface();
  if (!s || s->IsEmpty()) return;
  // The draw point is the field origin plus the position less the zoomed offset, computed in 64
  // bits and clamped.
  const TPoint at{ClampToInt32(origin_x + PositionX() - ZoomedOffsetX(false)),
                  ClampToInt32(origin_y + PositionY() - ZoomedOffsetY(false))};
  RenderSurfaceAt(target, &at, *s, Mask(), true);
}

void TKovaParticleImages::ReanchorInPass() {
  if (GetReanchor() && !Dead && !GetPaused() && !GetMotion()) Reanchor();
}

// ---- TKovaMotionParticle ----

bool TKovaMotionParticle::StepParticle(TKovaParticleImages& particle, int32_t delta) {
  ISceneFilm* film = Film();
  // Without a film the particle counts as finished.
  if (!film) return true;
  SetTarget(&particle);
  // Each particle keeps the anchor and the base priority of its own first step: the film is shared,
  // so they are set again for every particle it is handed to.
  if (!particle.FilmPlaced) {
    particle.FilmPlaced = true;
    particle.FilmOrigin = film->Relative() ? TPoint{particle.GetLeft(), particle.GetTop()} : TPoint{};
    particle.FilmPriority = particle.Priority();
  }
  film->SetOrigin(particle.FilmOrigin.X, particle.FilmOrigin.Y);
  film->SetBasePriority(particle.FilmPriority);
  // The frame is the age in ticks rounded half to even. Example: an age of 2.5 ticks gives frame
  // 2.
  int32_t frame = Nearest(particle.Age / static_cast<long double>(kTickMs));
  const int32_t length = film->Length();
  bool over = false;
  // Past the film's end the last frame is held and the particle reported finished.
  if (frame >= length) {
    frame = length - 1;
    over = true;
  }
  // A film of length 0 gives frame -1, so no time is set on it.
  if (frame >= 0) film->SetTime(frame);
  SetFrameShown(frame, false);
  // The age plus this frame's delta becomes the elapsed time, held to int32.
  SetElapsed(Plus(particle.Age, delta));
  return over;
}

// ---- TKovaParticle ----

TKovaParticle::TKovaParticle(TKovaObject* owner) : TKovaControl(owner) {}

TKovaParticle::~TKovaParticle() {
  // Records are dropped and the field unregistered before the component particles are deleted and
  // the film target released.
  Invalidate();
  DropRecords(true);
  Register(false);
  DeleteParticles();
  if (motion_particle_) motion_particle_->SetTarget(nullptr);
}

void TKovaParticle::DeleteParticles() {
  TKovaBaseList* root = Root();
  // The particles are gathered first because DeleteComponent removes each one from particles_
  // during the walk.
  std::vector<TKovaParticleImages*> flying;
  particles_.EachFromLast([&](TKovaParticleImages& p) { flying.push_back(&p); });
  for (TKovaParticleImages* p : flying) {
    if (root && root->Contains(p)) {
      root->DeleteComponent(p);
    } else {
      particles_.Remove(p);
    }
  }
  particles_.Clear();
}

int32_t TKovaParticle::Interval() const {
  const TKovaBaseList* root = Root();
  // Without a root, a frame interval of 16 ms is used.
  return root ? root->FrameInterval() : 16;
}

void TKovaParticle::SetSource(const std::string& v) {
  // Setting the same source does nothing and keeps the particles in flight.
  if (v == source_) return;
  source_ = v;
  // The particles in flight show the old pictures or film: they go first. (The root container's
  // update pass leaves holes for them, so it goes on at its place.)
  DropRecords(true);
  DeleteParticles();
  images_.Clear();
  if (motion_particle_) {
    motion_particle_->SetTarget(nullptr);
    motion_particle_.reset();
  }
  TKovaBaseList* root = Root();
  // Only .wxa (pictures) and .kmt (film) sources load anything; any other source leaves the field
  // with neither.
  if (HasExtension(source_, ".wxa")) {
    if (TWexaCollection* cache = root ? root->ImageCache() : nullptr) images_.Load(*cache, this, source_, false);
  } else if (HasExtension(source_, ".kmt")) {
    auto motion = std::make_unique<TKovaMotionParticle>();
    // A film that cannot be read is dropped: the particles then show nothing.
    if (motion->LoadFile(source_, this)) motion_particle_ = std::move(motion);
  }
  // State 0 restarts emission, pre-roll included, on the next update.
  state_ = 0;
}

void TKovaParticle::SetPartMotion(uint8_t v) {
  if (v == part_motion_) return;
  part_motion_ = v;
  // A new motion kind restarts emission as well; particles already in flight keep their own kind.
  state_ = 0;
}

long double TKovaParticle::GetParam(int32_t i) const { return i >= 0 && i <= 2 ? params_[size_t(i)] : 0.0L; }

void TKovaParticle::SetParam(int32_t i, long double v) {
  if (i >= 0 && i <= 2) params_[size_t(i)] = v;
}

void TKovaParticle::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

bool TKovaParticle::GetPlaying() const {
  const TKovaMotion* motion = GetMotion();
  return !GetPaused() && !GetAniPaused() && (!motion || !motion->Ended());
}

void TKovaParticle::TakeCommandExpressions(TComComponent& command) {
  // Only a ParticleNew command carries the appear and delay expressions.
  if (command.ComType() != TCommandKind::ParticleNew) return;
  if (const TKovaParser* e = command.Prop(PR_APPEARX)) appear_x_.Assign(*e);
  if (const TKovaParser* e = command.Prop(PR_APPEARY)) appear_y_.Assign(*e);
  if (const TKovaParser* e = command.Prop(PR_DELAY)) delay_expr_.Assign(*e);
}

TKovaParticleParam& TKovaParticle::EmitterParam() {
  // Created on first use; from then on DrawBirth takes its ranges in place of the expressions.
  if (!param_object_) param_object_ = std::make_unique<TKovaParticleParam>();
  return *param_object_;
}

// ---- Emission ----

bool TKovaParticle::Update() {
  const bool r = UpdateField();
  // The records that left the field go now, as their components would in this pass.
  if (records_dead_) DropRecords(false);
  return r;
}

bool TKovaParticle::UpdateField() {
  const bool r = TKovaControl::Update();
  // While animation is paused the field's clock does not run at all.
  if (GetAniPaused()) return r;
  const TKovaBaseList* root = Root();
  const int64_t t = Interval();
  // Frame deltas are not negative; a bad one must not run the clock backwards.
  const int32_t delta = std::max(root ? root->FrameDelta() : 0, 0);
  switch (state_) {
    case 0:
      state_ = 1;
      countdown_ = 0;
      // Example: a pre-roll of 100 ms with t = 16 runs 6 steps at once and carries 4 ms forward.
      accumulator_ = pre_roll_ % t;
      Advance(pre_roll_ / t, true);
      return r;
    case 1: {
      // Example: 10 ms carried plus a 40 ms delta with t = 16 gives 3 steps and carries 2 ms.
      accumulator_ += delta;
      const int64_t n = accumulator_ / t;
      accumulator_ %= t;
      Advance(n, true);
      // A positive duration counts down by frame time; at zero or below emission stops and the
      // field drains.
      if (duration_ > 0) {
        duration_ -= delta;
        if (duration_ <= 0) state_ = 2;
      }
      return r;
    }
    default: {
      // The draining state reports done once no component particles remain, and runs no births.
      if (particles_.Empty()) return true;
      accumulator_ += delta;
      const int64_t n = accumulator_ / t;
      accumulator_ %= t;
      Advance(n, false);
      return r;
    }
  }
}

bool TKovaParticle::GatherInvalidation(const TKovaParticleImages& p) {
  // Returns true to take over the particle's invalidation; the gathered flag is set only when the
  // particle would have drawn something.
  if (!gathering_ || p.GetParent() != this) return false;
  // What the particle's own invalidation would have skipped adds nothing.
  const TCustomDIBX* s = p.Surface();
  if (p.VisibleFlag() && s && !s->IsEmpty()) gathered_ = true;
  return true;
}

void TKovaParticle::Advance(int64_t n, bool births) {
  // This object marks the pass as gathering and, when it is destroyed, invalidates the field once
  // if anything visible changed, including on an early exit.
  struct Gather {
    TKovaParticle& field;
    explicit Gather(TKovaParticle& f) : field(f) {
      field.gathering_ = true;
      field.gathered_ = false;
    }
    ~Gather() {
      field.gathering_ = false;
      if (field.gathered_) field.Invalidate();
    }
  } gather(*this);
  const int64_t t = Interval();
  // The countdown to the next birth falls by the time these steps cover, even when n is 0 steps
  // (in which case it does not change).
  if (births) countdown_ -= t * n;
  if (n > 0) {
    // Component particles move from the last to the first, each reanchored after its move.
    particles_.EachFromLast([&](TKovaParticleImages& p) {
      MoveSteps(p, n);
      p.ReanchorInPass();
    });
    bool moved = false;
    const int32_t field_w = GetWidth(), field_h = GetHeight();
    // Only live records move; their moved, reordered and dead flags are gathered for drawing,
    // sorting and dropping.
    for (TParticleRecord& r : records_) {
      if (!r.Live) continue;
      r.Moved = false;
      r.Reordered = false;
      MoveOne(r, n, t, field_w, field_h);
      ReanchorRecord(r);
      moved |= r.Moved;
      order_stale_ |= r.Reordered;
      records_dead_ |= r.Dead;
    }
    if (moved && HasPicture()) gathered_ = true;
  }
  // A motion kind of 0 bears nothing.
  if (births && part_motion_ != 0) Births(t * n);
}

TKovaControl* TKovaParticle::FindKeyControl() {
  const std::vector<TKovaControl*>& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    TKovaControl* c = *it;
    // A particle of this field without keys and children finds none, shown or not.
    TKovaParticleImages* p = AsParticle(c);
    // A plain particle of this field cannot hold keys, so it is skipped before any visibility
    // check.
    if (p && p->List == &particles_ && !p->GetHandleKey() && p->GetControlCount() == 0) continue;
    if (!c->GetVisible()) continue;
    if (TKovaControl* found = c->FindKeyControl()) return found;
  }
  // The field itself takes keys only when it handles them and is not paused.
  return (GetHandleKey() && !GetPaused()) ? this : nullptr;
}

void TKovaParticle::DrawChildrenIn(TCustomDIBX& target, const TRect& area,
                                   const std::vector<TKovaControl*>& children) {
  const bool shown = GetVisible();
  const int64_t origin_x = int64_t(GetScreenLeft()) - GetScrollX();
  const int64_t origin_y = int64_t(GetScreenTop()) - GetScrollY();
  // Records are drawn before any child and only when the field is shown and has a picture to draw
  // them with.
  if (record_count_ > 0 && shown && HasPicture()) {
    // The records, in their names' order (a field holding records has no other children).
    SortRecords();
    // Every record shares the first picture; HasPicture has proved it is there.
    TKovaImageData& entry = *images_.GetItem(0);
    TCustomDIBX& surface = *entry.GetDIB();
    TCustomDIBX* mask = entry.Mask();
    target.ResetClipRect();
    target.AddClipRect(area);
    for (uint32_t i : record_order_) {
      const TParticleRecord& r = records_[i];
      if (r.Dead) continue;
      const TPoint at{ClampToInt32(origin_x + r.Left - r.ZoomedOffsetX()),
                      ClampToInt32(origin_y + r.Top - r.ZoomedOffsetY())};
      TKovaCustomImage::RenderUnturned(target, at, r.Width, r.Height, surface, mask, r.Alpha, false, false, true);
    }
    target.ResetClipRect();
  }
  for (TKovaControl* child : children) {
    TKovaParticleImages* p = AsParticle(child);
    // Anything that is not a plain particle of this field goes through the general child drawing.
    if (!p || !p->DrawsPlain(*this)) {
      DrawChild(target, area, *child);
      continue;
    }
    if (!shown || !p->VisibleFlag()) continue;
    target.ResetClipRect();
    target.AddClipRect(area);
    p->DrawPlain(&target, origin_x, origin_y);
    target.ResetClipRect();
  }
}

bool TKovaParticle::Evaluate(TKovaParser& expr, int32_t& value) {
  TKovaBaseList* root = Root();
  TParamCollection* store = root ? root->Store() : nullptr;
  // Without a store, or with an empty expression, no value is given and value is left unchanged.
  if (!store || expr.Count() == 0) return false;
  try {
    expr.Execute(*store);
  } catch (const EKovaError&) {
    // An expression that fails gives no value, as one without a result.
    return false;
  }
  const TCustomParam* result = expr.Result();
  if (!result) return false;
  value = result->GetInt();
  return true;
}

bool TKovaParticle::DrawBirth(TBirth& birth, int64_t& interval) {
  if (param_object_) {
    TRunRandom* random = Root() ? &Root()->Random() : nullptr;
    // Without a root every random draw is 0, so each value is its base.
    auto draw = [&](int32_t range) { return random ? random->Below(range) : 0; };
    const TKovaParticleParam& p = *param_object_;
    birth.x = Plus(p.XBase, draw(p.XRange));
    birth.y = Plus(p.YBase, draw(p.YRange));
    interval = int64_t(p.IntervalBase) + draw(p.IntervalRange);
    // Example: a base of 10 and a range of 0 gives 10, then raised to kMinInterval if below it.
    interval = std::max<int64_t>(interval, kMinInterval);
    return true;
  }
  int32_t i = 0;
  const bool timed = Evaluate(delay_expr_, i);
  // When the delay does not evaluate, i stays 0 and the interval becomes kMinInterval, but false
  // is returned so Births uses the frame interval instead.
  interval = std::max<int64_t>(i, kMinInterval);
  int32_t v = 0;
  birth.x = Evaluate(appear_x_, v) ? v : 0;
  v = 0;
  birth.y = Evaluate(appear_y_, v) ? v : 0;
  return timed;
}

void TKovaParticle::Births(int64_t rest) {
  // A birth is owed only when the countdown has fallen below 1.
  if (countdown_ >= 1) return;
  // Every interval is at least kMinInterval ms: birth time owed beyond what kMaxDrawsPerUpdate
  // draws can cover is the oldest, and is skipped.
  const int64_t covered = int64_t(kMaxDrawsPerUpdate) * kMinInterval;
  // At most kMaxDrawsPerUpdate draws can be spent, so owed time beyond that coverage is skipped
  // along with its share of rest.
  if (1 - countdown_ > covered) {
    const int64_t skip = (1 - countdown_) - covered;
    countdown_ += skip;
    rest -= skip;
  }
  TKovaBaseList* root = Root();
  int64_t room = int64_t(kMaxParticles) - particles_.Count();
  if (root) {
    // The room for new particles is limited by the field's maximum, the scene's component limit
    // (records included) and the particle budget.
    room = std::min<int64_t>(room, int64_t(root->ComponentLimit()) - root->GetComponentCount() - RecordCount());
    room = std::min<int64_t>(room, root->Effects().ParticleRoom());
  }
  // At most kMaxBirthsPerUpdate of the births owed are kept; with no room the draws still run, so
  // the clock keeps pace.
  const size_t keep = size_t(std::clamp<int64_t>(room, 0, kMaxBirthsPerUpdate));
  const int64_t t = Interval();
  // The newest births owed, oldest first.
  std::deque<TBirth> owed;
  while (countdown_ < 1) {
    TBirth birth;
    int64_t interval = 0;
    if (DrawBirth(birth, interval)) {
      countdown_ += interval;
      rest -= interval;
    } else {
      countdown_ = t;
      rest -= t;
    }
    // rest is the time left in the pass after this birth, used to move the newborn forward as if
    // it had been born on time.
    birth.rest = rest;
    if (keep == 0) continue;
    // Only the newest keep births survive; older ones fall off the front.
    if (owed.size() == keep) owed.pop_front();
    owed.push_back(birth);
  }
  for (const TBirth& birth : owed) {
    if (BearsRecords()) {
      // The first birth that finds no room ends the pass's births.
      if (!BearRecord(birth)) break;
      continue;
    }
    TKovaParticleImages* p = Bear(birth);
    if (!p) break;
    StartMotion(*p);
    // The newborn catches up with the whole steps of its leftover time.
    if (birth.rest > 0) MoveSteps(*p, birth.rest / t);
    p->ReanchorInPass();
  }
}

TKovaParticleImages* TKovaParticle::Bear(const TBirth& birth) {
  // The records were born first: they become components before this one.
  Reveal();
  TKovaParticleImages* p = particles_.Spawn();
  if (!p) return nullptr;
  p->SetPartMotion(part_motion_);
  try {
    // SetParent throws EListError when the tree is already at its deepest level, and the new
    // particle is then deleted.
    p->SetParent(this);
  } catch (const EListError&) {
    // A field at the deepest place of its tree has no room for particles.
    if (TKovaBaseList* root = Root()) root->DeleteComponent(p);
    return nullptr;
  }
  p->SetLeft(birth.x);
  p->SetTop(birth.y);
  p->SetAlpha(alpha_);
  // Each particle starts with the field's alpha and the field's three parameters.
  for (int32_t i = 0; i < 3; ++i) p->SetParam(i, params_[size_t(i)]);
  if (images_.Count() > 0) p->SetIndex(0);
  return p;
}

void TKovaParticle::StartMotion(TKovaParticleImages& p) { StartOne(p); }

void TKovaParticle::MoveSteps(TKovaParticleImages& p, int64_t n) { MoveOne(p, n, Interval(), GetWidth(), GetHeight()); }

template <class P>
void TKovaParticle::StartOne(P& p) {
  // Every particle is anchored at its centre.
  p.SetOffsetX(p.GetWidth() / 2);
  p.SetOffsetY(p.GetHeight() / 2);
  TKovaBaseList* root = Root();
  auto random = [root] { return root ? root->Random().Real() : 0.0L; };
  switch (p.Kind) {
    case PM_SNOW:
      p.OriginX = p.GetLeft();
      p.OriginY = p.GetTop();
      p.Amplitude = 0;
      // Snow sways at a random speed in [0.02, 0.04); a non-positive or NaN fall speed becomes
      // 0.1.
      p.SwaySpeed = random() * 0.02L + 0.02L;
      if (!(p.Param1 > 0)) p.Param1 = 0.1L;
      // The extra sway amplitude is random up to Param3 - Param2, and only when Param2 < Param3.
      if (p.Param2 < p.Param3) p.Amplitude = random() * (p.Param3 - p.Param2);
      break;
    case PM_STAR: {
      p.OriginX = p.GetLeft();
      p.OriginY = p.GetTop();
      // A star leaves its birth point at a random angle, placed at radius Rate = Param1 + 0.1.
      p.Phase = random() * kPi * 2;
      p.Rate = p.Param1 + 0.1L;
      p.SetLeft(Plus(Nearest(CosExt(p.Phase) * p.Rate), p.OriginX));
      p.SetTop(Plus(Nearest(SinExt(p.Phase) * p.Rate), p.OriginY));
      // The farthest corner of the field from the birth point.
      const int32_t w = GetWidth(), h = GetHeight();
      const long double cx = p.OriginX < w / 2.0L ? w : 0, cy = p.OriginY < h / 2.0L ? h : 0;
      // The star dies once its radius reaches the distance to the farthest field corner.
      p.MaxRadius = std::hypot(std::fabs(cx - p.OriginX), std::fabs(cy - p.OriginY));
      // The angular step Param3 is scaled to a random 70%..100% of itself.
      p.Param3 = random() * (p.Param3 * 0.3L) + p.Param3 * 0.7L;
      break;
    }
    case PM_FLUFF:
      // The fluff's horizontal speed is random between Param2 and Param3.
      p.Param2 = p.Param2 + random() * (p.Param3 - p.Param2);
      p.HorzPos = p.GetLeft();
      p.OriginY = p.GetTop();
      break;
    case PM_TWISTER:
      p.OriginX = p.GetLeft();
      p.Drift = p.GetTop();
      // The twister's amplitude is 95%..100% of half Param2, and its spin rate is 50%..100% of
      // Param3.
      p.Amplitude = random() * (p.Param2 / 2 * 0.05L) + p.Param2 / 2 * 0.95L;
      p.Rate = random() * (p.Param3 * 0.5L) + p.Param3 * 0.5L;
      break;
    default:
      break;
  }
}

template <class P>
void TKovaParticle::MoveOne(P& p, int64_t n, int64_t t, int32_t field_w, int32_t field_h) {
  // Age grows by the time of n steps, held to int32.
  p.Age = ClampToInt32(int64_t(p.Age) + t * n);
  const auto steps = static_cast<long double>(n);
  switch (p.Kind) {
    case PM_SNOW: {
      p.Phase += steps * p.SwaySpeed;
      p.SetLeft(Plus(Nearest(SinExt(p.Phase) * (p.Param2 + p.Amplitude)), p.OriginX));
      p.Drift += steps * p.Param1;
      // The whole part of the drift moves the flake down and the fraction is kept. Example: 0.9 +
      // 0.3 = 1.2 moves it 1 and keeps 0.2.
      if (p.Drift >= 1.0L) {
        const long double k = std::trunc(p.Drift);
        p.SetTop(Plus(p.GetTop(), Held(k, true)));
        p.Drift -= k;
      }
      // A flake dies once its drawn top reaches the field's height; a dead one stays dead.
      if (!p.Dead) p.Dead = field_h <= p.GetDrawTop();
      break;
    }
    case PM_STAR:
      // n steps collapse into one call: the rate grows by Param2 to the power n - 1 before placing
      // and once more after. Example: rate 1, Param2 2, n 3 places at 4 and leaves 8.
      if (n > 1) p.Rate *= std::pow(p.Param2, static_cast<long double>(n - 1));
      // Beyond the coordinates (or no number at all): the particle dies before it is placed.
      if (!(p.Rate <= 2147483647.0L && p.Rate >= -2147483647.0L)) {
        p.Dead = true;
        break;
      }
      p.SetLeft(Plus(Nearest(CosExt(p.Phase) * p.Rate), p.OriginX));
      p.SetTop(Plus(Nearest(SinExt(p.Phase) * p.Rate), p.OriginY));
      p.Rate *= p.Param2;
      if (!p.Dead) p.Dead = p.MaxRadius <= p.Rate;
      p.Phase += p.Param3;
      break;
    case PM_FLUFF: {
      p.HorzPos += steps * p.Param2;
      p.SetLeft(Trunc(p.HorzPos));
      p.Drift += steps;
      // The fluff rises on a parabola: top = OriginY - Param1 * Drift². Example: Param1 0.5 and
      // Drift 4 lift it 8 above its birth row.
      p.SetTop(Plus(p.OriginY, -int64_t(Trunc(p.Param1 * p.Drift * p.Drift))));
      if (!p.Dead) {
        const int64_t left = p.GetDrawLeft(), top = p.GetDrawTop();
        // A fluff dies when it leaves through the side it moves toward, or through the top.
        if (p.Param2 >= 0) {
          p.Dead = field_w <= left || top + p.GetHeight() < 0;
        } else {
          p.Dead = left + p.GetWidth() < 0 || top + p.GetHeight() < 0;
        }
      }
      break;
    }
    case PM_TWISTER: {
      p.Phase += steps * p.Rate;
      // At most one turn is taken off, keeping the phase near [0, 2π].
      if (p.Phase > kTwoPi) p.Phase -= kTwoPi;
      // s runs from 0.5 (side on) to 1 (front).
      long double s = std::fabs(CosExt(p.Phase / 2)) * 0.5L + 0.5L;
      // A phase that is no number turns the particle to its front.
      if (std::isnan(s)) s = 1;
      // The zoom follows s. Example: s 0.75 gives zoom 192 and priority 0; s 1 gives zoom 256 and
      // priority 1000.
      p.SetZoomX(Nearest(s * 256));
      p.SetZoomY(p.GetZoomX());
      p.SetLeft(Plus(Trunc(SinExt(p.Phase) * p.Amplitude * s), p.OriginX));
      // The twister rises by Param1 once per call, whatever the number of steps.
      p.Drift -= p.Param1;
      p.SetTop(Trunc(p.Drift));
      p.SetPriority(Nearest((s - 0.5L) / 0.5L * 2000 - 1000));
      // A twister dies once it is wholly above the field's top.
      if (!p.Dead) p.Dead = int64_t(p.GetDrawTop()) + p.GetHeight() < 0;
      break;
    }
    default:
      // An unknown motion kind dies on its first move.
      p.Dead = true;
      break;
  }
}

// ---- Particles held as records ----

bool TKovaParticle::HasPicture() const {
  // Only the first picture counts, and only when it holds pixels.
  const TKovaImageData* entry = images_.GetItem(0);
  const TCustomDIBX* s = entry ? entry->GetDIB() : nullptr;
  return s && !s->IsEmpty();
}

bool TKovaParticle::BearsRecords() const {
  // Records are used only while not revealing, with no film, at most one picture, no component
  // particles, no children and a field name unchanged since the first record.
  return !revealing_ && !motion_particle_ && images_.Count() <= 1 &&
         particles_.ComponentCount() == 0 && GetControlCount() == 0 &&
         (record_count_ == 0 || record_prefix_ == GetName());
}

int64_t TKovaParticle::TakeNumber() {
  TKovaBaseList* root = Root();
  std::string& name = name_buffer_;
  // The name is built in a reused buffer as \x01 + field name + \x01 + number, the same form
  // Reveal gives to components.
  name.assign(1, '\x01').append(GetName()).push_back('\x01');
  const size_t prefix = name.size();
  // Candidates in rising order: the numbers freed by records, then the ones never used. One that a
  // component holds (a script may name one so) is passed over and tried again next time.
  std::vector<int64_t> passed;
  int64_t k = 0;
  for (;;) {
    if (!free_numbers_.empty()) {
      k = free_numbers_.top();
      free_numbers_.pop();
    } else {
      k = next_number_++;
    }
    name.resize(prefix);
    name.append(std::to_string(k));
    // Without a root, the first candidate is taken untested.
    if (!root || !root->FindChildNamed(root, name, nullptr)) break;
    passed.push_back(k);
  }
  // Numbers passed over go back to the free set, to be tried on a later birth.
  for (int64_t n : passed) free_numbers_.push(n);
  return k;
}

bool TKovaParticle::BearRecord(const TBirth& birth) {
  TKovaBaseList* root = Root();
  // The same scene limits as component particles apply, with this field's records counted as
  // components.
  if (!root || root->GetComponentCount() + int64_t(record_count_) >= root->ComponentLimit() ||
      root->Effects().ParticleRoom() <= 0) {
    return false;
  }
  // A field at the deepest place of its tree has no room for particles.
  int32_t depth = 1;
  // Depth counts the field itself and each ancestor.
  for (const TKovaControl* a = GetParent(); a; a = a->GetParent()) ++depth;
  if (depth > kMaxTreeDepth) return false;
  uint32_t slot = 0;
  // A freed slot is reused before records_ grows, which keeps existing indices in record_order_
  // valid.
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    slot = uint32_t(records_.size());
    records_.emplace_back();
  }
  // The first record fixes the name prefix and registers the field with the root as holding
  // compact particles.
  if (record_count_ == 0) {
    record_prefix_ = GetName();
    Register(true);
  }
  TParticleRecord& r = records_[slot];
  // The slot is reset fully, so nothing of a dead record carries over.
  r = TParticleRecord{};
  r.Live = true;
  r.Serial = next_serial_++;
  r.Number = TakeNumber();
  r.Key = NameKey(r.Number);
  root->Effects().ParticleBorn();
  ++record_count_;
  // The newborn is appended unsorted; SortRecords merges it in before the next draw.
  record_order_.push_back(slot);
  order_stale_ = true;
  r.Kind = part_motion_;
  r.Left = birth.x;
  r.Top = birth.y;
  r.Alpha = alpha_;
  r.Param1 = params_[0];
  r.Param2 = params_[1];
  r.Param3 = params_[2];
  if (const TKovaImageData* entry = images_.GetItem(0)) {
    const TCustomDIBX* s = entry->GetDIB();
    // The size starts as the picture's unzoomed size; ReanchorRecord scales it by the zoom.
    r.Width = s ? s->Width() : 0;
    r.Height = s ? s->Height() : 0;
  }
  // Shown at once: the field's area is redrawn at the end of the pass.
  if (HasPicture()) gathered_ = true;
  StartOne(r);
  if (birth.rest > 0) {
    const int64_t t = Interval();
    // Like a component newborn, the record catches up with the whole steps of its leftover time.
    MoveOne(r, birth.rest / t, t, GetWidth(), GetHeight());
  }
  ReanchorRecord(r);
  records_dead_ |= r.Dead;
  return true;
}

void TKovaParticle::ReanchorRecord(TParticleRecord& r) {
  // Runs once per request and never for a dead record.
  if (!r.Reanchor || r.Dead) return;
  r.Reanchor = false;
  r.Moved = true;
  const TKovaImageData* entry = images_.GetItem(0);
  const TCustomDIBX* s = entry ? entry->GetDIB() : nullptr;
  // Example: a 40-pixel-wide picture at zoom 192 gives a width of 30.
  r.Width = s ? int32_t(int64_t(s->Width()) * r.ZoomX / 256) : 0;
  r.Height = s ? int32_t(int64_t(s->Height()) * r.ZoomY / 256) : 0;
}

void TKovaParticle::InvalidateRecord(const TParticleRecord& r) {
  // A record that draws nothing has nothing to invalidate.
  if (!HasPicture() || !GetVisible()) return;
  NoteHitChange();
  TKovaBase* base = GetBase();
  if (!base) return;
  const int64_t x = int64_t(GetScreenLeft()) - GetScrollX() + r.Left - r.ZoomedOffsetX();
  const int64_t y = int64_t(GetScreenTop()) - GetScrollY() + r.Top - r.ZoomedOffsetY();
  const int32_t left = ClampToInt32(x), top = ClampToInt32(y);
  // The record's screen rectangle, clamped to int32 and clipped to the field before the parent and
  // the base are invalidated.
  TRect area{left, top, ClampToInt32(int64_t(left) + r.Width), ClampToInt32(int64_t(top) + r.Height)};
  if (!ClipToBounds(area)) return;
  InvalidateParent(area);
  base->InvalidateRect(area);
}

void TKovaParticle::DropRecords(bool all) {
  // The dead flag is cleared first; the walk below catches every dead record anyway.
  records_dead_ = false;
  if (record_count_ == 0) return;
  std::vector<uint32_t> going;
  for (uint32_t i = 0; i < records_.size(); ++i) {
    if (records_[i].Live && (all || records_[i].Dead)) going.push_back(i);
  }
  // Dead particles leave in their update order (birth order); a new source or the field's end
  // frees them from the last born to the first.
  std::sort(going.begin(), going.end(), [&](uint32_t a, uint32_t b) {
    // all == true frees from the last born to the first; otherwise dead records go oldest first.
    return all ? records_[a].Serial > records_[b].Serial : records_[a].Serial < records_[b].Serial;
  });
  TKovaBaseList* root = Root();
  for (uint32_t i : going) {
    TParticleRecord& r = records_[i];
    InvalidateRecord(r);
    r.Live = false;
    // The record's number and slot become free for the next birth.
    free_numbers_.push(r.Number);
    free_slots_.push_back(i);
    --record_count_;
    if (root) root->Effects().ParticleGone();
  }
  // record_order_ keeps only live slots.
  std::erase_if(record_order_, [&](uint32_t i) { return !records_[i].Live; });
  // With no records left, all storage and numbering restart from zero and the field unregisters
  // from the root.
  if (record_count_ == 0) {
    records_.clear();
    record_order_.clear();
    free_slots_.clear();
    free_numbers_ = {};
    next_number_ = 0;
    Register(false);
  }
}

void TKovaParticle::SortRecords() {
  // Nothing moved out of order since the last sort.
  if (!order_stale_) return;
  order_stale_ = false;
  // The order so far stands; the newborns at the end are sorted and merged into it.
  auto before = [&](uint32_t a, uint32_t b) {
    const TParticleRecord &ra = records_[a], &rb = records_[b];
    return ra.Priority != rb.Priority ? ra.Priority < rb.Priority : ra.Key < rb.Key;
  };
  // The longest sorted prefix is kept; the rest is sorted and merged in, so the whole order ends
  // by priority and then by name key.
  auto mid = std::is_sorted_until(record_order_.begin(), record_order_.end(), before);
  std::sort(mid, record_order_.end(), before);
  std::inplace_merge(record_order_.begin(), mid, record_order_.end(), before);
}

void TKovaParticle::Reveal() {
  if (record_count_ == 0 || revealing_) return;
  TKovaBaseList* root = Root();
  std::vector<TParticleRecord> taken;
  taken.reserve(record_count_);
  for (const TParticleRecord& r : records_) {
    if (r.Live) taken.push_back(r);
  }
  // Components are spawned in birth order, so their component order matches the records' update
  // order.
  std::sort(taken.begin(), taken.end(),
            [](const TParticleRecord& a, const TParticleRecord& b) { return a.Serial < b.Serial; });
  // The budget holds them already: it is handed to the components.
  if (root) {
    // Each record's budget share is returned here, because Spawn takes it again for the component.
    for (size_t i = 0; i < taken.size(); ++i) root->Effects().ParticleGone();
  }
  // Records are cleared before spawning so nothing sees them twice; revealing_ keeps AddControl
  // and BearsRecords from acting on records during the spawns.
  records_.clear();
  record_order_.clear();
  free_slots_.clear();
  free_numbers_ = {};
  next_number_ = 0;
  record_count_ = 0;
  records_dead_ = false;
  Register(false);
  if (!root) return;
  revealing_ = true;
  const std::string prefix = "\x01" + record_prefix_ + "\x01";
  for (const TParticleRecord& r : taken) {
    // The name rebuilt from the prefix and the record's number is the one the record stood for.
    TKovaParticleImages* p = particles_.Spawn(prefix + std::to_string(r.Number));
    // When Spawn fails, the remaining records are not turned into components.
    if (!p) break;
    p->SetPartMotion(r.Kind);
    // (A dead one takes no new size.)
    p->Dead = r.Dead;
    p->SetParent(this);
    p->SetLeft(r.Left);
    p->SetTop(r.Top);
    p->SetAlpha(r.Alpha);
    if (images_.Count() > 0) p->SetIndex(0);
    p->SetOffsetX(r.OffsetX);
    p->SetOffsetY(r.OffsetY);
    p->SetZoomX(r.ZoomX);
    p->SetZoomY(r.ZoomY);
    p->ReanchorInPass();
    p->SetPriority(r.Priority);
    // The record's motion state (kind, age, phase, drift and the rest) is copied onto the
    // component last, over what the setters above changed.
    static_cast<TParticleMotion&>(*p) = r;
  }
  revealing_ = false;
}

void TKovaParticle::Register(bool on) {
  // Unregistering is safe without registration; registering twice adds the field only once.
  if (!on) {
    if (registered_) registered_->RemoveCompactParts(this);
    registered_ = nullptr;
    return;
  }
  if (registered_) return;
  registered_ = Root();
  if (registered_) registered_->AddCompactParts(this);
}

void TKovaParticle::RevealParts(std::string_view name) {
  const std::string prefix = "\x01" + record_prefix_ + "\x01";
  // An empty name or one under this field's prefix may name a record, so every record is revealed.
  if (name.empty() || name.substr(0, prefix.size()) == prefix) Reveal();
}

void TKovaParticle::AddControl(TKovaControl* c) {
  // A field with another child cannot keep records, so they become components first.
  if (!revealing_ && record_count_ > 0) Reveal();
  TKovaControl::AddControl(c);
}

void TKovaParticle::FreeDIB() { images_.FreeDIBs(); }

void TKovaParticle::RecreateDIB() { images_.RecreateDIBs(); }

// ---- Save form ----

template <class IO, class R>
void TKovaParticle::Transfer(IO& io, R& r) {
  io.Object(r.appear_x_);
  io.Object(r.appear_y_);
  io.Object(r.delay_expr_);
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Byte(r.part_motion_);
  for (auto& p : r.params_) io.Ext(p);
  io.Int(r.alpha_);
  // Streams older than version 104 end here, so pre-roll, idle script, pause and duration keep
  // their current values.
  if (!io.Since(104)) return;
  io.Int(r.pre_roll_);
  io.Str(r.on_idle_);
  io.Bool(r.paused_);
  io.Int(r.duration_);
}

void TKovaParticle::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaParticle::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // After loading, emission restarts from its pre-roll on the next update.
  state_ = 0;
}

}  // namespace kova
