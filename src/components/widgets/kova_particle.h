// The particle field: small pictures born at intervals inside a rectangle, moved by one of four
// built-in motions (swaying snow, a radial star burst, rising fluff, a tornado) and gone when they
// leave the field. Every particle in flight is a hidden child component of the field that shows the
// field's shared picture set, or plays the field's one motion file over its own lifetime.
//
// The field simulates in fixed steps of the frame interval and carries the rest of each frame's
// time over. Scripts give it position and interval expressions; a film's particle track gives it
// random ranges instead (TKovaParticleParam).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/scene/kova_motion.h"
#include "components/widgets/kova_images.h"
#include "core/vocabulary.h"
#include "script/parser.h"

namespace kova {

class TKovaParticle;
class TKovaParticleImages;

// Random ranges of a film-driven field: a new particle is born at (XBase + Random(XRange),
// YBase + Random(YRange)) and the next one IntervalBase + Random(IntervalRange) ms later.
class TKovaParticleParam {
 public:
  int32_t XBase = 0, YBase = 0, XRange = 0, YRange = 0, IntervalBase = 0, IntervalRange = 0;
};

// The particles in flight, in birth order; it does not own them (the root container does).
class TParticleImageList {
 public:
  explicit TParticleImageList(TKovaParticle& owner) : owner_(owner) {}

  TKovaParticle& Owner() const { return owner_; }
  // A new particle in the owner's root container, named, shared motion attached, appended.
  TKovaParticleImages* Spawn();
  TKovaParticleImages* Items(int32_t i) const { return items_.at(size_t(i)); }
  int32_t Count() const { return int32_t(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // Removes the particle when present.
  void Remove(TKovaParticleImages* p);
  void Clear() { items_.clear(); }

 private:
  TKovaParticle& owner_;
  std::vector<TKovaParticleImages*> items_;
};

// One particle: an image set showing the field's pictures, never saved.
class TKovaParticleImages : public TKovaCustomImages {
 public:
  explicit TKovaParticleImages(TKovaObject* owner);
  ~TKovaParticleImages() override;

  TKovaImageList* GetStateImage() const override;
  bool GetRepeat() const override { return true; }
  uint8_t GetCompoType() const override { return KT_NONE; }
  uint8_t GetPartMotion() const override { return Kind; }
  void SetPartMotion(uint8_t v) override { Kind = v; }
  long double GetParam(int32_t i) const override;
  void SetParam(int32_t i, long double v) override;
  bool Update() override;

  long double Param1 = 0, Param2 = 0, Param3 = 0;
  long double HorzPos = 0, Drift = 0, Amplitude = 0, SwaySpeed = 0, Phase = 0, Rate = 0;
  int32_t OriginX = 0, OriginY = 0;
  uint8_t Kind = 0;
  int32_t Age = 0;
  long double MaxRadius = 0;
  TParticleImageList* List = nullptr;
  bool Dead = false;
};

// The field's motion file, re-targeted to each particle in turn and stepped by its age.
class TKovaMotionParticle : public TKovaMotion {
 public:
  using TKovaMotion::TKovaMotion;
  // True when the film is over for the current target.
  bool StepParticle(TKovaParticleImages& particle);
};

class TKovaParticle : public TKovaControl {
 public:
  explicit TKovaParticle(TKovaObject* owner);
  ~TKovaParticle() override;

  uint8_t GetCompoType() const override { return KT_PARTICLE; }

  std::string GetSource() const override { return source_; }
  void SetSource(const std::string& v) override;
  uint8_t GetPartMotion() const override { return part_motion_; }
  void SetPartMotion(uint8_t v) override;
  long double GetParam(int32_t i) const override;
  void SetParam(int32_t i, long double v) override;
  int32_t GetAlpha() const override { return alpha_; }
  void SetAlpha(int32_t v) override;
  int32_t GetIndex() const override { return pre_roll_; }
  void SetIndex(int32_t v) override { pre_roll_ = v; }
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

  // The seed of the draws of births and motions (fixed by default, so runs repeat).
  void SetRandomSeed(uint32_t seed);

  int32_t State() const { return state_; }
  int32_t Countdown() const { return countdown_; }
  int32_t Accumulator() const { return accumulator_; }
  TKovaImageList& Images() { return images_; }
  TParticleImageList& Particles() { return particles_; }
  TKovaMotionParticle* MotionParticle() const { return motion_particle_.get(); }

  bool Update() override;
  void FreeDIB() override;
  void RecreateDIB() override;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream, int32_t version) override;

 private:
  int32_t state_ = 0;
  TKovaParser appear_x_, appear_y_, delay_expr_;
  std::unique_ptr<TKovaParticleParam> param_object_;
  std::string source_;
  TKovaImageList images_;
  TParticleImageList particles_{*this};
  uint8_t part_motion_ = 0;
  std::array<long double, 3> params_{};
  int32_t alpha_ = 0;
  int32_t countdown_ = 0;
  int32_t accumulator_ = 0;
  int32_t pre_roll_ = 0;
  std::string on_idle_;
  bool paused_ = false;
  int32_t duration_ = 0;
  std::unique_ptr<TKovaMotionParticle> motion_particle_;
  uint32_t seed_ = 0x5EED5A17u;
};

}  // namespace kova
