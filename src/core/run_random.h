// The random draws of a running scene: reals in [0, 1) and whole numbers 0 .. n-1 from a seeded
// 64-bit Mersenne twister. Each scene root owns one (the particle fields draw from it); the player
// seeds it from the clock, kovarun and the tests with fixed seeds, so that their runs repeat.
#pragma once

#include <cstdint>
#include <random>

namespace kova {

class TRunRandom {
 public:
  static constexpr uint64_t kDefaultSeed = 0x5EED5A17u;

  explicit TRunRandom(uint64_t seed = kDefaultSeed) : generator_(seed) {}
  void Seed(uint64_t seed) { generator_.seed(seed); }

  // 0 .. n - 1 (the high 32 bits of a draw scaled to n); 0 for n of 0 or less, without a draw.
  int32_t Below(int32_t n) {
    if (n <= 0) return 0;
    const uint64_t draw = generator_() >> 32;
    return static_cast<int32_t>((draw * static_cast<uint64_t>(n)) >> 32);
  }
  // A real in [0, 1) of 53 random bits.
  long double Real() { return static_cast<long double>(generator_() >> 11) * 0x1.0p-53L; }

 private:
  std::mt19937_64 generator_;
};

}  // namespace kova
