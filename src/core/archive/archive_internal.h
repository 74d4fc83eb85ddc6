// Helpers shared by the archive reader and writer (not part of the public interface).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/streams/stream.h"
#include "core/streams/stream_records.h"

namespace kova::archive_detail {

// The seed of the keystreams that scramble directory names and offsets (TXrRandom's).
inline constexpr uint32_t kKeySeed = 1436280957u;

// The name keystream: byte k of the names, counted through all names, is XORed with the low byte of
// the generator's k-th value. The low byte of state * 5 + seed depends only on the low byte of the
// state, and with an odd seed it runs through all 256 values: the keystream repeats every 256
// bytes. It is kept as one period, followed by its first 7 bytes again for word-wide loads.
inline constexpr size_t kNameKeyPeriod = 256;
inline constexpr std::array<uint8_t, kNameKeyPeriod + 7> kNameKeys = [] {
  std::array<uint8_t, kNameKeyPeriod + 7> keys{};
  uint32_t state = 0;
  for (size_t k = 0; k < kNameKeyPeriod; ++k) {
    state = state * 5u + kKeySeed;
    keys[k] = static_cast<uint8_t>(state);
  }
  for (size_t k = 0; k < 7; ++k) keys[kNameKeyPeriod + k] = keys[k];
  return keys;
}();

// The name keystream from its start.
class TNameKeystream {
 public:
  // XORs the next `n` bytes of the keystream into `bytes`.
  void Apply(char* bytes, size_t n) noexcept { Copy(bytes, bytes, n); }
  // Writes the `n` bytes at `from` XORed with the next `n` bytes of the keystream to `to` (the
  // same place, or one that does not overlap it).
  void Copy(const char* from, char* to, size_t n) noexcept {
    for (; n >= 8; from += 8, to += 8, n -= 8) {
      uint64_t word, key;
      std::memcpy(&word, from, 8);
      std::memcpy(&key, &kNameKeys[at_], 8);
      word ^= key;
      std::memcpy(to, &word, 8);
      at_ = (at_ + 8) % kNameKeyPeriod;
    }
    for (; n > 0; ++from, ++to, --n) {
      *to = static_cast<char>(static_cast<uint8_t>(*from) ^ kNameKeys[at_]);
      at_ = (at_ + 1) % kNameKeyPeriod;
    }
  }

 private:
  size_t at_ = 0;
};

// Block sizes of chunked copies and of streamed inflation.
inline constexpr int64_t kCopyBlock = 1 << 20;
inline constexpr int64_t kInflateBlock = 256 << 10;

// Reads exactly `count` bytes or raises EReadError.
void ReadExact(TStream& source, void* buffer, int64_t count);
// Copies exactly `count` bytes from the source's position to dest's position, in blocks (in one
// piece when either side lies in memory), folding them into *crc when given. Raises EReadError
// when the source ends first (a memory dest is then restored to its old size).
void CopyExact(TStream& dest, TStream& source, int64_t count, uint32_t* crc);
// Inflates the zlib stream held in the next `count` bytes of the source into dest at its position,
// in blocks. Raises EReadError when the source ends first and EZDecompressionError on bad data or
// data that end before the zlib stream does (a memory dest is then restored to its old size).
// Entries declare no inflated size: inflating past `limit` bytes raises EZDecompressionError
// too, before more than that is held.
void InflateExact(TStream& dest, TStream& source, int64_t count, int64_t limit = kMaxInflatedSize);

}  // namespace kova::archive_detail
