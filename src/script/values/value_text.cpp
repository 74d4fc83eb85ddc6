/*
 * Converts between script text and numbers. The integer parser takes leading spaces, a sign, and
 * decimal or hexadecimal ($, x or 0x) digits; the float parser checks a plain decimal shape before
 * from_chars reads it. The non-Try parsers answer 0 when parsing fails. FloatToScriptStr writes
 * integral values below 1e15 as integers and others with 15 significant digits through
 * LayoutGeneralFloat, and FloatToScriptInt truncates and keeps the low 32 bits.
 */
#include "script/values/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace kova {
namespace {

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TryParseScriptInt(std::string_view s, int32_t& out) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < n && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it fails, e.g. "-" or "$".
  if (i >= n) return false;
  uint64_t value = 0;
  if (hex) {
    for (; i < n; ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return false;
      value = value * 16 + static_cast<uint64_t>(d);
      // Hex takes any 32-bit pattern, so "$FFFFFFFF" gives -1, and a minus negates in two's
      // complement: "-$1" also gives -1.
      if (value > 0xFFFFFFFFull) return false;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    if (negative) bits = 0u - bits;
    out = static_cast<int32_t>(bits);
    return true;
  }
  for (; i < n; ++i) {
    if (!IsDigit(s[i])) return false;
    value = value * 10 + static_cast<uint64_t>(s[i] - '0');
    // Up to 2^31 is let through so "-2147483648" parses; the check below rejects 2147483648
    // without a minus.
    if (value > 0x80000000ull) return false;
  }
  if (!negative && value > 0x7FFFFFFFull) return false;
  // Negating in uint32_t keeps -2^31 from overflowing a signed negation.
  out = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : static_cast<int32_t>(value);
  return true;
}

int32_t ParseScriptInt(std::string_view s) {
  int32_t v = 0;
  return TryParseScriptInt(s, v) ? v : 0;
}

bool TryParseScriptFloat(std::string_view s, long double& out) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  // Validate the shape first: from_chars alone would accept "inf", "nan" and hexadecimal forms.
  size_t i = b;
  if (i < e && (s[i] == '-' || s[i] == '+')) ++i;
  const size_t mantissa = i;
  size_t digits = 0;
  bool point = false;
  for (; i < e; ++i) {
    if (IsDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A mantissa needs one digit: "5." and ".5" pass, "." and "-." fail.
  if (digits == 0) return false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < e && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < e && IsDigit(s[i])) ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" fail.
    if (exp_digits == 0) return false;
  }
  // Anything left over, such as "1x" or an inner space, fails; outer spaces were trimmed above.
  if (i != e) return false;
  // from_chars takes no "+" and is locale-independent.
  const char* first = s.data() + mantissa;
  const char* last = s.data() + e;
  long double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // A result out of range, or not finite, fails rather than storing infinity.
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
  // A character before the mantissa means a sign was given; only '-' negates.
  out = (mantissa > b && s[b] == '-') ? -v : v;
  return true;
}

long double ParseScriptFloat(std::string_view s) {
  long double v = 0;
  return TryParseScriptFloat(s, v) ? v : 0.0L;
}

size_t IntToChars(int32_t n, char* buf) {
  // Twelve bytes hold the eleven characters of "-2147483648", so the conversion cannot run short.
  auto [ptr, ec] = std::to_chars(buf, buf + 12, n);
  (void)ec;
  return static_cast<size_t>(ptr - buf);
}

std::string IntToScriptStr(int32_t n) {
  char buf[12];
  return std::string(buf, IntToChars(n, buf));
}

std::string LayoutGeneralFloat(bool negative, std::string_view digits, int exponent) {
  const int nd = static_cast<int>(digits.size());
  // No digits gives "0".
  if (nd == 0) return "0";
  std::string out;
  out.reserve(static_cast<size_t>(nd) + 24);
  if (negative) out += '-';
  // Exponents -4 to 14 are written in fixed form: digits "123" give "12.3" at exponent 1, "12300"
  // at 4 and "0.0123" at -2.
  if (exponent >= -4 && exponent < 15) {
    if (exponent >= 0) {
      for (int k = 0; k <= exponent; ++k) out += k < nd ? digits[static_cast<size_t>(k)] : '0';
      if (nd > exponent + 1) {
        out += '.';
        out.append(digits.substr(static_cast<size_t>(exponent + 1)));
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out.append(digits);
    }
    return out;
  }
  // Otherwise one digit, the rest after a point, then E and the exponent: "15" at 20 gives
  // "1.5E20", at -7 "1.5E-7".
  out += digits[0];
  if (nd > 1) {
    out += '.';
    out.append(digits.substr(1));
  }
  out += 'E';
  if (exponent < 0) out += '-';
  out += std::to_string(exponent < 0 ? -exponent : exponent);
  return out;
}

std::string FloatToScriptStr(long double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  // Integral values below 1e15 fit int64_t exactly and are written without a point: 42.0 gives
  // "42".
  if (std::fabs(x) < 1e15L && x == std::trunc(x)) {
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), static_cast<int64_t>(x));
    (void)ec;
    return std::string(buf, ptr);
  }
  // 15 significant digits, rounded by the C library from the full extended value.
  char buf[64];
  // One digit before the point and fourteen after make 15 significant digits; 0.1 gives
  // "1.00000000000000e-01", whose zeros are stripped to digits "1" at exponent -1, laid out as
  // "0.1".
  std::snprintf(buf, sizeof(buf), "%.14Le", x);
  const bool negative = buf[0] == '-';
  char digits[16];
  int nd = 0;
  const char* p = buf;
  while (*p && *p != 'e' && *p != 'E') {
    if (IsDigit(*p) && nd < 15) digits[nd++] = *p;
    ++p;
  }
  int exponent = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
  while (nd > 1 && digits[nd - 1] == '0') --nd;

  return LayoutGeneralFloat(negative, std::string_view(digits, static_cast<size_t>(nd)), exponent);
}

int32_t FloatToScriptInt(long double x) {
  // Not-a-number fails the comparison too. The processor answers its "integer indefinite" for
  // these, whose low 32 bits are 0.
  if (!(std::fabs(x) < 9223372036854775808.0L)) return 0;
  const int64_t t = static_cast<int64_t>(x);
  // Truncation toward zero, then the low 32 bits: -1.9 gives -1, and 4294967297.5 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

}  // namespace kova
