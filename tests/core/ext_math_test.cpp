// The fast extended sine and cosine against the run-time library's: within two units of the last
// bit wherever they reduce the argument themselves (every quarter, both signs, near the multiples
// of a quarter turn where the reduction cancels most), and the library's own value beyond.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "core/ext_math.h"

namespace kova {
namespace {

// The distance of a from b in units of b's last bit (64-bit mantissa).
long double UnitsApart(long double a, long double b) {
  if (a == b) return 0;
  return std::fabs(a - b) / std::ldexp(1.0L, std::ilogb(b) - 63);
}

TEST(ExtMath, SineAndCosineAgreeWithTheLibraryToTwoUnits) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (const long double scale : {1e-6L, 0.7L, 3.0L, 50.0L, 4000.0L, 1e6L, 1e9L}) {
    SCOPED_TRACE(double(scale));
    for (int i = 0; i < 20000; ++i) {
      const long double x = unit(gen) * scale;
      EXPECT_LE(UnitsApart(SinExt(x), std::sin(x)), 2) << double(x);
      EXPECT_LE(UnitsApart(CosExt(x), std::cos(x)), 2) << double(x);
    }
  }
  // Next to multiples of a quarter turn the value is small and the reduction cancels the most.
  const long double quarter = std::acos(-1.0L) / 2;
  for (int k = -400; k <= 400; ++k) {
    const long double x = k * quarter;
    for (const long double at : {std::nextafter(x, -1e30L), x, std::nextafter(x, 1e30L)}) {
      EXPECT_LE(std::fabs(SinExt(at) - std::sin(at)), 4e-19L * (1 + std::fabs(at))) << k;
      EXPECT_LE(std::fabs(CosExt(at) - std::cos(at)), 4e-19L * (1 + std::fabs(at))) << k;
    }
  }
  EXPECT_TRUE(std::signbit(SinExt(-0.0L)));
  EXPECT_EQ(CosExt(0.0L), 1.0L);
}

TEST(ExtMath, HugeAndNonFiniteArgumentsAreTheLibrarys) {
  for (const long double x : {1e12L, -3e15L, 1e300L}) {
    EXPECT_EQ(SinExt(x), std::sin(x));
    EXPECT_EQ(CosExt(x), std::cos(x));
  }
  EXPECT_TRUE(std::isnan(SinExt(std::numeric_limits<long double>::infinity())));
  EXPECT_TRUE(std::isnan(CosExt(std::numeric_limits<long double>::quiet_NaN())));
}

TEST(ExtMath, RoundingTakesHalvesToEven) {
  for (const auto& [x, r] : {std::pair{0.5L, 0.0L}, {1.5L, 2.0L}, {2.5L, 2.0L}, {-0.5L, -0.0L}, {-1.5L, -2.0L},
                             {2.4999999L, 2.0L}, {-7.75L, -8.0L}}) {
    EXPECT_EQ(RoundEvenExt(x), r) << double(x);
  }
}

TEST(ExtMath, WholeNumbersConvertExactly) {
  for (const long double x : {0.0L, -0.0L, 1.0L, -1.0L, 2147483647.0L, -2147483648.0L, 4294967296.0L,
                              9007199254740993.0L, -9223372036854775807.0L - 1, 9223372036854774784.0L}) {
    EXPECT_EQ(WholeToInt64(x), int64_t(x)) << double(x);
  }
  // Whatever the rounding mode, a whole number converts as truncation would.
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> unit(-1, 1);
  const int saved = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (int i = 0; i < 2000; ++i) {
      const long double whole = std::trunc(unit(gen) * 1e15L);
      EXPECT_EQ(WholeToInt64(whole), int64_t(whole)) << mode << " " << double(whole);
    }
  }
  std::fesetround(saved);
}

}  // namespace
}  // namespace kova
