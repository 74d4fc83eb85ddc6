#include "net/euc_sjis.h"

#include <cstring>

namespace kova {

namespace {

constexpr uint8_t kSingleShift2 = 0x8E;
constexpr uint8_t kSingleShift3 = 0x8F;
// The geta mark, the customary stand-in for a character the code page cannot hold.
constexpr uint8_t kGeta[2] = {0x81, 0xAC};

constexpr bool Copied(uint8_t c) { return c < 0x81 || c == 0xFF; }

// JisToSjis as two lookups: the lead by row, the trail by the row's parity and the cell.
struct TJisTables {
  uint8_t lead[128] = {};
  uint8_t trail[2][128] = {};
};

constexpr TJisTables MakeJisTables() {
  TJisTables t;
  for (int v = 0; v < 128; ++v) {
    uint8_t pair[2] = {};
    JisToSjis(uint8_t(v), 0, pair);
    t.lead[v] = pair[0];
    JisToSjis(0, uint8_t(v), pair);
    t.trail[0][v] = pair[1];
    JisToSjis(1, uint8_t(v), pair);
    t.trail[1][v] = pair[1];
  }
  return t;
}

constexpr TJisTables kJis = MakeJisTables();
static_assert(kJis.lead[0x24] == 0x82 && kJis.trail[0][0x22] == 0xA0);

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
    // Eight ASCII bytes at a time, then byte by byte to the run's end.
    for (uint64_t word; run + 8 <= n; run += 8) {
      std::memcpy(&word, in + run, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
    }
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
      out[o] = kJis.lead[c & 0x7F];
      out[o + 1] = kJis.trail[c & 1][next & 0x7F];
      o += 2;
      i += 2;
    }
  }
  dest.resize(o);
}

}  // namespace kova
