// What the effects of one scene may hold at once: the particles in flight of all its particle
// fields and the heat cells of all its fires, counted across the scene and the film players inside
// it. A field asks before it bears a particle and a fire before it makes its field; past the bound
// no particle is born and a fire stays empty, so a page of a few kilobytes cannot make the scene
// cost more memory, or a frame more time, than these numbers allow.
//
// The bounds, and why:
// - kMaxParticles, 10,000 particles (as many as one field may hold): a particle costs about 3 KB
//   with its name and its place in the scene (30 MB at the bound), and its motion and drawing
//   about a microsecond a frame on this machine, more in fields nested deep (a particle asks its
//   ancestors whether it shows); so a scene at the bound stays within a few tens of milliseconds a
//   frame even with fields nested two hundred deep. A full screen of dense snow shows a few
//   thousand.
// - kMaxFireCells, 4,194,304 cells (2048 x 2048): two bytes a cell (the heat and the noise), so
//   8 MB at the bound, and one heat step of the whole area takes about a millisecond; a full-HD
//   screen of fire at one cell a pixel is half of it.
#pragma once

#include <cstdint>

namespace kova {

class TEffectBudget {
 public:
  static constexpr int32_t kMaxParticles = 10000;
  static constexpr int64_t kMaxFireCells = int64_t(1) << 22;

  // The particles in flight and how many more may be born.
  int32_t Particles() const { return particles_; }
  int32_t ParticleRoom() const { return particles_ < particle_limit_ ? particle_limit_ - particles_ : 0; }
  void ParticleBorn() { ++particles_; }
  void ParticleGone() { --particles_; }

  // The fire cells held; TakeFireCells reserves `cells` when they fit (false, nothing taken,
  // when they do not).
  int64_t FireCells() const { return fire_cells_; }
  bool TakeFireCells(int64_t cells) {
    if (cells < 0 || cells > fire_limit_ - fire_cells_) return false;
    fire_cells_ += cells;
    return true;
  }
  void GiveFireCells(int64_t cells) { fire_cells_ -= cells; }

  // Smaller bounds (tests).
  void SetLimits(int32_t particles, int64_t fire_cells) {
    particle_limit_ = particles;
    fire_limit_ = fire_cells;
  }

 private:
  int32_t particles_ = 0;
  int64_t fire_cells_ = 0;
  int32_t particle_limit_ = kMaxParticles;
  int64_t fire_limit_ = kMaxFireCells;
};

}  // namespace kova
