// EUC-JP text as the engine's Shift-JIS: plain byte arithmetic that checks nothing and never
// fails. Fetched documents pass through it before the script reads them.
//
// A byte below 0x81, and 0xFF, is copied. 0x8E (single shift 2) and the byte after it become that
// byte alone (the half-width katakana code, which is the same in both). 0x8F (single shift 3)
// starts a three-byte character of the supplementary set, which Shift-JIS cannot hold: the three
// bytes become the geta mark (0x81 0xAC), so the text after it stays in step. Any other byte is a
// lead: its low seven bits and those of the byte after it are a JIS X 0208 row and cell, turned
// into Shift-JIS by JisToSjis. A lead (or 0x8E) that ends the text is taken with a 0 byte after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kova {

// The two Shift-JIS bytes of the JIS X 0208 code `row`, `cell` (7-bit values), by the published
// arithmetic on bytes (mod 256).
constexpr void JisToSjis(uint8_t row, uint8_t cell, uint8_t pair[2]) {
  pair[0] = static_cast<uint8_t>(((row + 1) >> 1) + (row < 0x5F ? 0x70 : 0xB0));
  if ((row & 1) != 0) {
    pair[1] = static_cast<uint8_t>(cell + (cell < 0x60 ? 0x1F : 0x20));
  } else {
    pair[1] = static_cast<uint8_t>(cell + 0x7E);
  }
}

// `dest` := the Shift-JIS form of `source` (dest is cleared first; its memory is reused).
void EucToSjis(std::string_view source, std::string& dest);

inline std::string EucToSjis(std::string_view source) {
  std::string dest;
  EucToSjis(source, dest);
  return dest;
}

}  // namespace kova
