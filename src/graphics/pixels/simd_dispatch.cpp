/*
 * Picks the instruction-set level the pixel rows run at and reports the last-level cache size,
 * both read from CPUID on x86 and falling back to Scalar and 0 elsewhere. SupportedSimdLevel
 * detects once and keeps the result. The active level lives in one atomic built on first use from
 * KOVA_SIMD, capped at the supported level. SetSimdLevel later overwrites that atomic.
 * LastCacheBytes is also computed once.
 */
#include "graphics/pixels/simd_dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kova {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The AVX-512 rows need the processor's instructions (leaf 7: foundation, byte and word, the
// 256-bit forms, byte permutes, bit algorithms) and the system's saving of the mask and 512-bit registers (XCR0: the
// SSE, AVX, mask and both upper register states).
bool Avx512Usable() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Without OSXSAVE, executing xgetbv below would fault, so the check must come first.
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  if (!(b & bit_AVX512F) || !(b & bit_AVX512BW) || !(b & bit_AVX512VL) || !(c & bit_AVX512VBMI) ||
      !(c & bit_AVX512BITALG)) {
    return false;
  }
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 0xE6u) == 0xE6u;
}

// The largest data or unified cache of the deterministic cache leaf `leaf` (4, or 0x8000001D).
size_t LargestCache(unsigned leaf) {
  size_t largest = 0;
  for (unsigned i = 0; i < 16; ++i) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, i, a, b, c, d);
    const unsigned type = a & 31;
    // Type 0 marks the end of the cache list, so later subleaves are not read.
    if (type == 0) break;
    if (type == 2) continue;  // instructions
    // Four fields, each stored minus one, are multiplied; for example, fields 15, 0, 63 and 8191
    // give 16*1*64*8192 = 8388608 bytes.
    const size_t bytes = size_t((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (size_t(c) + 1);
    largest = bytes > largest ? bytes : largest;
  }
  return largest;
}
#endif

TSimdLevel Detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // AVX-512 is reported only together with AVX2, since the AVX-512 rows also run AVX2 code for
  // their tails.
  if (__builtin_cpu_supports("avx2") && Avx512Usable()) return TSimdLevel::Avx512;
  if (__builtin_cpu_supports("avx2")) return TSimdLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return TSimdLevel::Sse2;
#endif
  return TSimdLevel::Scalar;
}

TSimdLevel Cap(TSimdLevel level) {
  const TSimdLevel best = SupportedSimdLevel();
  // For example, asking for Avx512 on an Avx2 processor yields Avx2.
  return int(level) > int(best) ? best : level;
}

TSimdLevel FromEnvironment() {
  const char* v = std::getenv("KOVA_SIMD");
  // An unset or unrecognised value falls through to the supported level.
  if (v) {
    if (std::strcmp(v, "scalar") == 0) return Cap(TSimdLevel::Scalar);
    if (std::strcmp(v, "sse2") == 0) return Cap(TSimdLevel::Sse2);
    if (std::strcmp(v, "avx2") == 0) return Cap(TSimdLevel::Avx2);
    if (std::strcmp(v, "avx512") == 0) return Cap(TSimdLevel::Avx512);
  }
  return SupportedSimdLevel();
}

std::atomic<int>& Active() {
  // The environment is read only on the first call to ActiveSimdLevel or SetSimdLevel.
  static std::atomic<int> level{int(FromEnvironment())};
  return level;
}

}  // namespace

TSimdLevel SupportedSimdLevel() {
  static const TSimdLevel level = Detect();
  return level;
}

TSimdLevel ActiveSimdLevel() { return TSimdLevel(Active().load(std::memory_order_relaxed)); }

TSimdLevel SetSimdLevel(TSimdLevel level) {
  const TSimdLevel capped = Cap(level);
  Active().store(int(capped), std::memory_order_relaxed);
  return capped;
}

size_t LastCacheBytes() {
  static const size_t bytes = [] {
    size_t v = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Leaf 4 is queried only if the processor's highest basic leaf reaches it; the extended leaf
    // is checked separately and the larger result wins.
    if (__get_cpuid_max(0, nullptr) >= 4) v = LargestCache(4);
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x8000001Du) {
      const size_t ext = LargestCache(0x8000001Du);
      v = ext > v ? ext : v;
    }
#endif
    return v;
  }();
  return bytes;
}

std::string_view SimdLevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Sse2: return "sse2";
    case TSimdLevel::Avx2: return "avx2";
    case TSimdLevel::Avx512: return "avx512";
    // The default case covers Scalar and any value outside the enum.
    default: return "scalar";
  }
}

}  // namespace kova
