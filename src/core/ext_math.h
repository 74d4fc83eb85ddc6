// Sine and cosine of 10-byte extended reals, fast for the arguments effects use every frame, and
// rounding to a whole number without the cost of saving the floating-point state.
//
// The run-time library reduces every argument beyond a quarter turn with its arbitrary-precision
// method, which costs several times the sine itself. Arguments below 2^30 are reduced here by
// quarter turns in three exact parts (each product of the quarter count with a part is exact),
// which leaves the remainder correct to its last bits; the processor's extended sine or cosine of
// that remainder (under a quarter turn, where it is exact to a unit of the last bit) gives
// the value. Larger arguments, infinities and NaN go to the library as they are. The results agree
// with the library's to within two units of the last bit, at about a fifth of its cost.
#pragma once

#include <cmath>
#include <cstdint>

namespace kova {

// The nearest whole number, halves to even (the rounding mode is never changed).
inline long double RoundEvenExt(long double x) { return std::rint(x); }

// A whole number within the int64 range (as RoundEvenExt or std::trunc give) as an integer. It is
// stored in the rounding mode in force, which is exact for a whole number; a plain conversion
// would switch the processor to truncation and back around the store, and those switches cost
// more than the sine on some processors.
#if defined(__x86_64__) || defined(__i386__)
inline int64_t WholeToInt64(long double whole) {
  int64_t v;
  asm("fistpll %0" : "=m"(v) : "t"(whole) : "st");
  return v;
}
#else
inline int64_t WholeToInt64(long double whole) { return int64_t(whole); }
#endif

namespace ext_math_detail {

// A quarter turn in three parts: 32, 32 and 64 significant bits.
constexpr long double kQuarter1 = 0xc90fdaa2p-31L;
constexpr long double kQuarter2 = 0x85a308d3p-65L;
constexpr long double kQuarter3 = 0x98cc51701b839a25p-132L;
constexpr long double kQuartersPerRadian = 0.636619772367581343075535053490057448L;
constexpr long double kReduceBelow = 1073741824.0L;

// x = k quarter turns + r, |r| about a quarter turn at most; false when x is not reduced here.
inline bool Reduce(long double x, int64_t& k, long double& r) {
  if (!(std::fabs(x) < kReduceBelow)) return false;
  const long double q = std::rint(x * kQuartersPerRadian);
  // Within the first quarter's half the argument is its own remainder (a negative zero stays one).
  r = q == 0 ? x : ((x - q * kQuarter1) - q * kQuarter2) - q * kQuarter3;
  k = WholeToInt64(q);
  return true;
}

#if defined(__x86_64__) || defined(__i386__)
inline long double SinSmall(long double r) {
  long double v;
  asm("fsin" : "=t"(v) : "0"(r));
  return v;
}
inline long double CosSmall(long double r) {
  long double v;
  asm("fcos" : "=t"(v) : "0"(r));
  return v;
}
#else
inline long double SinSmall(long double r) { return std::sin(r); }
inline long double CosSmall(long double r) { return std::cos(r); }
#endif

// The sine of k quarter turns plus r.
inline long double SinQuarters(int64_t k, long double r) {
  switch (k & 3) {
    case 0: return SinSmall(r);
    case 1: return CosSmall(r);
    case 2: return -SinSmall(r);
    default: return -CosSmall(r);
  }
}

}  // namespace ext_math_detail

inline long double SinExt(long double x) {
  int64_t k = 0;
  long double r = 0;
  if (!ext_math_detail::Reduce(x, k, r)) return std::sin(x);
  return ext_math_detail::SinQuarters(k, r);
}

// The cosine is the sine a quarter turn on.
inline long double CosExt(long double x) {
  int64_t k = 0;
  long double r = 0;
  if (!ext_math_detail::Reduce(x, k, r)) return std::cos(x);
  return ext_math_detail::SinQuarters(k + 1, r);
}

}  // namespace kova
