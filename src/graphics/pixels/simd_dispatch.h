// The instruction set the drawing rows use: detected once from the processor, overridable by the
// environment variable KOVA_SIMD (scalar, sse2, avx2 or avx512) and by SetSimdLevel (tests). Every level
// gives the same pixels; only the speed differs. The row routines of each level are the tables of
// pixels/ops.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace kova {

// Avx512: the AVX-512 foundation, byte and word, byte-permute and bit-algorithm instructions.
enum class TSimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The best level this processor runs.
TSimdLevel SupportedSimdLevel();
// The level in use: KOVA_SIMD when set (capped at the supported level), else the supported one.
TSimdLevel ActiveSimdLevel();
// Forces a level (capped at the supported level); returns the level now in use.
TSimdLevel SetSimdLevel(TSimdLevel level);
std::string_view SimdLevelName(TSimdLevel level);

// The size in bytes of the processor's last-level cache as it reports it, 0 where it does not.
// Draws that write far more than this stream their rows past the caches.
size_t LastCacheBytes();

}  // namespace kova
