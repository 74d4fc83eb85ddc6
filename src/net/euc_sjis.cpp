#include "net/euc_sjis.h"

#include <cstring>

namespace kova {

namespace {

constexpr uint8_t kSingleShift2 = 0x8E;
constexpr uint8_t kSingleShift3 = 0x8F;
// The geta mark, the customary stand-in for a character the code page cannot hold.
constexpr uint8_t kGeta[2] = {0x81, 0xAC};

constexpr bool Copied(uint8_t c) { return c < 0x81 || c == 0xFF; }

}  // namespace

void EucToSjis(std::string_view source, std::string& dest) {
  const auto* in = reinterpret_cast<const uint8_t*>(source.data());
  const size_t n = source.size();
  // Every byte gives at most one byte, but a lead at the very end gives two.
  dest.resize(n + 1);
  auto* out = reinterpret_cast<uint8_t*>(dest.data());
  size_t o = 0;
  size_t i = 0;
  while (i < n) {
    // Runs of copied bytes (ASCII text, markup) go in one piece.
    size_t run = i;
    while (run < n && Copied(in[run])) ++run;
    if (run > i) {
      std::memcpy(out + o, in + i, run - i);
      o += run - i;
      i = run;
      if (i == n) break;
    }
    const uint8_t c = in[i];
    const uint8_t next = i + 1 < n ? in[i + 1] : 0;
    if (c == kSingleShift2) {
      out[o++] = next;
      i += 2;
    } else if (c == kSingleShift3) {
      out[o++] = kGeta[0];
      out[o++] = kGeta[1];
      i += 3;
    } else {
      JisToSjis(c & 0x7F, next & 0x7F, out + o);
      o += 2;
      i += 2;
    }
  }
  dest.resize(o);
}

}  // namespace kova
