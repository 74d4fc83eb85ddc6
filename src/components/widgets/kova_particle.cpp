/*
 * Member bodies for the particle field, its particle list, one particle and the shared motion.
 * Setters store their value, and the emitter ranges are made on first request. Updating and the
 * stream record go through the TKovaControl base, so the field's own fields take no part in the
 * saved record here.
 */
#include "components/widgets/kova_particle.h"

namespace kova {

TKovaParticleImages* TParticleImageList::Spawn() { return nullptr; }

// std::erase drops every entry equal to p, so a pointer listed twice goes entirely and an absent
// one changes nothing. The particle itself is not freed, since the list does not own it.
void TParticleImageList::Remove(TKovaParticleImages* p) { std::erase(items_, p); }

TKovaParticleImages::TKovaParticleImages(TKovaObject* owner) : TKovaCustomImages(owner) {}
TKovaParticleImages::~TKovaParticleImages() = default;
TKovaImageList* TKovaParticleImages::GetStateImage() const { return nullptr; }
long double TKovaParticleImages::GetParam(int32_t) const { return 0; }
void TKovaParticleImages::SetParam(int32_t, long double) {}
bool TKovaParticleImages::Update() { return true; }

bool TKovaMotionParticle::StepParticle(TKovaParticleImages&) { return true; }

TKovaParticle::TKovaParticle(TKovaObject* owner) : TKovaControl(owner) {}
TKovaParticle::~TKovaParticle() = default;
void TKovaParticle::SetSource(const std::string& v) { source_ = v; }
void TKovaParticle::SetPartMotion(uint8_t v) { part_motion_ = v; }
long double TKovaParticle::GetParam(int32_t) const { return 0; }
void TKovaParticle::SetParam(int32_t, long double) {}
void TKovaParticle::SetAlpha(int32_t v) { alpha_ = v; }
bool TKovaParticle::GetPlaying() const { return false; }
void TKovaParticle::TakeCommandExpressions(TComComponent&) {}
TKovaParticleParam& TKovaParticle::EmitterParam() {
  // Made on first request, so ParamObject stays nullptr until then. Later calls return the same
  // object with whatever ranges were set on it.
  if (!param_object_) param_object_ = std::make_unique<TKovaParticleParam>();
  return *param_object_;
}
// Stored as is, replacing the default seed.
void TKovaParticle::SetRandomSeed(uint32_t seed) { seed_ = seed; }
bool TKovaParticle::Update() { return TKovaControl::Update(); }
void TKovaParticle::FreeDIB() {}
void TKovaParticle::RecreateDIB() {}
// The record is the control's alone, and LoadFromStream reads it the same way, so the two must
// change together.
void TKovaParticle::SaveToStream(TStream& stream) const { TKovaControl::SaveToStream(stream); }
void TKovaParticle::LoadFromStream(TStream& stream, int32_t version) { TKovaControl::LoadFromStream(stream, version); }

}  // namespace kova
