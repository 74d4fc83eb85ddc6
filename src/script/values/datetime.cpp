/*
 * Converts script date-time values (days since 1899-12-30, the fraction as time of day) to and
 * from calendar parts. Decoding shifts the day count to days since 1970-01-01, converts it to a
 * proleptic Gregorian date and derives the weekday.
 */
#include "script/values/datetime.h"

#include <cmath>

#include "platform/clock.h"

namespace kova {
namespace {

// Milliseconds in a day: 24 × 60 × 60 × 1000.
constexpr int64_t kMSecsPerDay = 86400000;
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t kEpochShift = -25569;

// The proleptic Gregorian date of a day count since 1970-01-01.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
  // Works in eras of 400 Gregorian years (146097 days each), with each year starting in March so
  // the leap day falls at the end of the year.
  z += 719468;
  // Floors the division for negative counts, so dates before the shifted origin land in the
  // previous era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they add one to the year.
  y = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
}

}  // namespace

// Example: -1.25 gives day -1 (1899-12-29) and 0.25 of a day, 6:00:00.000, because the time is
// taken from the fraction's magnitude.
TDateParts DecodeDateTime(double t) {
  TDateParts parts;
  // 0001-01-01 is -693593, 9999-12-31 is 2958465.
  if (!std::isfinite(t) || t < -693594.0 || t >= 2958466.0) return parts;
  double whole = std::trunc(t);
  int64_t day = static_cast<int64_t>(whole);
  // Rounding to whole milliseconds can give a full day, e.g. 0.9999999999 rounds to 86400000.
  int64_t ms = std::llround(std::fabs(t - whole) * double(kMSecsPerDay));
  // That full day becomes 0:00 of the day after, counted by raising the day by one.
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    ++day;
  }
  const int64_t unix_days = day + kEpochShift;
  CivilFromDays(unix_days, parts.Year, parts.Month, parts.Day);
  // Thursday is 4 when Sunday is 0; the double modulo keeps negative counts in 0..6. Example: day
  // 0 gives unix_days -25569, which yields 6 and so Week 7 (Saturday), matching TDateParts'
  // defaults.
  const int64_t weekday = ((unix_days + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  parts.Week = static_cast<int32_t>(weekday + 1);
  parts.Hour = static_cast<int32_t>(ms / 3600000);
  parts.Min = static_cast<int32_t>(ms / 60000 % 60);
  parts.Sec = static_cast<int32_t>(ms / 1000 % 60);
  parts.MSec = static_cast<int32_t>(ms % 1000);
  return parts;
}

double DateToValue(int32_t year, int32_t month, int32_t day) {
  // Gives what plat::DayCount gives, with no check of its own.
  return plat::DayCount(year, month, day);
}

double TimeToValue(int32_t hour, int32_t min, int32_t sec, int32_t msec) {
  // Long double keeps the sum of large hours exact before dividing. Example: 12:00:00.000 is
  // 43200000 ms, so the result is 0.5.
  const long double ms = (long double)hour * 3600000 + (long double)min * 60000 + (long double)sec * 1000 + msec;
  return static_cast<double>(ms / (long double)kMSecsPerDay);
}

}  // namespace kova
