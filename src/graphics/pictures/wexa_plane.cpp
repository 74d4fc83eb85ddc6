/*
 * Turns a plane's stored bytes into bitmap rows. TPlaneBytes hands out either raw bytes or zlib
 * output on demand, inflating straight into the destination, and it keeps track of how much is
 * consumed. DecodePlane picks a layout: plain rows, rows placed in the order TXrRandom gives for
 * the seed, or tiles. Tiles first read a table of 8-byte records, which may be permuted by the
 * same generator. Each tile is then read inline, copied from another tile of the same plane, or
 * copied from a plane that the caller's source returns. Size checks against MaxRemaining run
 * before large reads or allocations.
 */
#include "graphics/pictures/wexa_plane.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/xr_random.h"
#include "graphics/bitmaps/graphics_errors.h"
#include "graphics/pictures/picture_budget.h"

namespace kova {
namespace {

[[noreturn]] void Corrupt() { Raise<EDIBError>(TMsg::PictureCorrupt); }

int32_t Le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

struct TPlaneBytes::TInflater {
  z_stream z{};
  bool ended = false;
  TInflater() {
    // A failed init raises from the constructor, so the destructor's inflateEnd never runs on a
    // stream that was not initialised.
    if (inflateInit(&z) != Z_OK) Raise<EZDecompressionError>(TMsg::DecompressError);
  }
  ~TInflater() { inflateEnd(&z); }
};

TPlaneBytes::TPlaneBytes(std::span<const uint8_t> stored, bool zlib) : stored_(stored) {
  if (zlib) {
    inflater_ = std::make_unique<TInflater>();
    inflater_->z.next_in = const_cast<Bytef*>(stored_.data());
    // No input is handed to zlib yet; the first Read feeds it from stored_ as needed.
    inflater_->z.avail_in = 0;
  }
}

TPlaneBytes::~TPlaneBytes() = default;

void TPlaneBytes::Read(uint8_t* dest, size_t count) {
  if (count == 0) return;
  if (!inflater_) {
    // position_ never exceeds stored_.size(), so the subtraction cannot wrap.
    if (count > stored_.size() - position_) Corrupt();
    std::memcpy(dest, stored_.data() + position_, count);
    position_ += count;
    return;
  }
  z_stream& z = inflater_->z;
  if (inflater_->ended) Corrupt();
  while (count > 0) {
    // zlib counts in uInt, so large reads are split into pieces of at most 2^30 bytes.
    const uInt chunk = uInt(std::min<size_t>(count, size_t(1) << 30));
    z.next_out = dest;
    z.avail_out = chunk;
    while (z.avail_out > 0) {
      // Input is fed only once zlib has used up the previous piece; position_ then counts bytes
      // given to zlib, not bytes it has consumed.
      if (z.avail_in == 0 && position_ < stored_.size()) {
        const size_t give = std::min<size_t>(stored_.size() - position_, size_t(1) << 30);
        z.next_in = const_cast<Bytef*>(stored_.data() + position_);
        z.avail_in = uInt(give);
        position_ += give;
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        inflater_->ended = true;
        // The stream ended before filling this read, so the data are shorter than the layout
        // needs.
        if (z.avail_out > 0) Corrupt();  // the plane is shorter than its layout
        break;
      }
      // Z_BUF_ERROR with no input left and nothing more to give means the data end before the
      // output the plane needs.
      if (rc == Z_BUF_ERROR && z.avail_in == 0 && position_ >= stored_.size()) Corrupt();  // cut short
      if (rc != Z_OK && rc != Z_BUF_ERROR) Raise<EZDecompressionError>(TMsg::DecompressError);
    }
    dest += chunk;
    count -= chunk;
  }
}

uint64_t TPlaneBytes::MaxRemaining() const {
  if (!inflater_) return stored_.size() - position_;
  // Once the zlib stream has ended, no further bytes can be read.
  if (inflater_->ended) return 0;
  // Deflate never expands more than 1032 to 1; the margin covers output zlib still holds.
  return (uint64_t(stored_.size() - position_) + inflater_->z.avail_in) * 1032 + 65536;
}

namespace {

void DecodeRows(TPlaneBytes& bytes, TDIB& target) {
  const size_t stride = size_t(target.WidthBytes());
  for (int32_t y = 0; y < target.Height(); ++y) bytes.Read(target.RowAddress(y), stride);
}

// Stored row i is row Next() of the plane.
void DecodeScrambled(TPlaneBytes& bytes, uint32_t seed, TDIB& target) {
  const size_t stride = size_t(target.WidthBytes());
  // Checked before any row is read, so a short plane fails at once instead of after part of it has
  // been scattered.
  if (uint64_t(stride) * uint64_t(target.Height()) > bytes.MaxRemaining()) Corrupt();
  TXrRandom order(seed);
  // Next() yields the target row for each stored row in turn, drawn from 0..Height-1.
  order.SetRange(target.Height());
  for (int32_t i = 0; i < target.Height(); ++i) bytes.Read(target.RowAddress(order.Next()), stride);
}

struct TTileRecord {
  int32_t A = 0;
  int32_t B = 0;
};

// Copies a w x h pixel rectangle at (x, y) of `from` to the same place of `to`, in whole bytes.
void CopyTile(const TDIB& from, TDIB& to, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  const int64_t bits = to.BitCount();
  // Offsets are in whole bytes: at 24 bits, x 5 starts at byte 15, and w 3 copies 9 bytes; at 1
  // bit, w 10 copies (10+7)/8 = 2 bytes.
  const size_t src_byte = size_t(int64_t(sx) * bits / 8);
  const size_t dst_byte = size_t(int64_t(x) * bits / 8);
  const size_t count = size_t((int64_t(w) * bits + 7) / 8);
  for (int32_t r = 0; r < h; ++r)
    std::memmove(to.RowAddress(y + r) + dst_byte, from.RowAddress(sy + r) + src_byte, count);
}

void DecodeTiled(TPlaneBytes& bytes, const TPlaneLayout& layout, TDIB& target, const TTilePlaneSource& source) {
  const int32_t width = target.Width(), height = target.Height();
  const int32_t tw = layout.TileWidth, th = layout.TileHeight;
  // Tiles round up to cover the edges: width 100 with tiles of 32 gives 4 columns, the last one 4
  // pixels wide.
  const int64_t tiles_x = (int64_t(width) + tw - 1) / tw;
  const int64_t tiles_y = (int64_t(height) + th - 1) / th;
  const int64_t n = tiles_x * tiles_y;
  // Each record takes 8 stored bytes, so an impossible tile count fails here before the budget is
  // charged.
  if (uint64_t(n) * 8 > bytes.MaxRemaining()) Corrupt();

  // The table is charged to the load before it is made, and grows only as its records arrive, so
  // data that end early (or inflate to less than they claimed) never cost the whole table.
  const uint64_t table_bytes = uint64_t(n) * sizeof(TTileRecord) * (layout.PermutedTiles ? 2 : 1);
  if (layout.Budget) layout.Budget->Charge(table_bytes);
  // Gives back the charge when the function leaves, including when a later read raises.
  struct TRelease {
    TPictureBudget* budget;
    uint64_t bytes;
    ~TRelease() {
      if (budget) budget->Release(bytes);
    }
  } release{layout.Budget, table_bytes};

  std::vector<TTileRecord> table;
  {
    constexpr int64_t kChunk = 8192;
    // Records are read in chunks of at most 8192, so the raw buffer never holds more than 64 KiB.
    std::vector<uint8_t> raw(static_cast<size_t>(std::min(n, kChunk)) * 8);
    std::vector<TTileRecord> stored;  // permuted tables: in stored order until all are read
    std::vector<TTileRecord>& into = layout.PermutedTiles ? stored : table;
    for (int64_t done = 0; done < n;) {
      const int64_t take = std::min(n - done, kChunk);
      bytes.Read(raw.data(), size_t(take) * 8);
      for (int64_t i = 0; i < take; ++i) into.push_back({Le32(&raw[size_t(i) * 8]), Le32(&raw[size_t(i) * 8 + 4])});
      done += take;
    }
    if (layout.PermutedTiles) {
      table.resize(size_t(n));
      TXrRandom order(layout.Seed);
      order.SetRange(int32_t(n));
      // Stored record i belongs to tile order.Next(), which undoes the permutation into row-major
      // tile order.
      for (int64_t i = 0; i < n; ++i) table[size_t(order.Next())] = stored[size_t(i)];
    }
  }

  const int64_t bits = target.BitCount();
  size_t k = 0;
  for (int64_t ty = 0; ty < tiles_y; ++ty) {
    for (int64_t tx = 0; tx < tiles_x; ++tx) {
      const TTileRecord rec = table[k++];
      const int32_t x = int32_t(tx * tw), y = int32_t(ty * th);
      // Edge tiles are clipped to the plane: x 96 in a 100-wide plane gives w 4.
      const int32_t w = std::min(tw, width - x), h = std::min(th, height - y);
      // A of -1 means the tile's pixels follow inline, row by row.
      if (rec.A == -1) {
        const size_t at = size_t(int64_t(x) * bits / 8);
        const size_t count = size_t((int64_t(w) * bits + 7) / 8);
        for (int32_t r = 0; r < h; ++r) bytes.Read(target.RowAddress(y + r) + at, count);
      } else if (rec.A == -2) {
        // A of -2 copies tile B of this same plane, which must lie within the table.
        if (rec.B < 0 || rec.B >= n) Corrupt();
        // Tile B sits in row-major order: with 4 tiles across, B 5 gives column 1, row 1.
        const int32_t sx = int32_t(rec.B % tiles_x * tw), sy = int32_t(rec.B / tiles_x * th);
        if (int64_t(sx) + w > width || int64_t(sy) + h > height) Corrupt();
        CopyTile(target, target, x, y, sx, sy, w, h);
      } else {
        // Any other record names a plane (A, B) that the source supplies; it must be a different
        // bitmap of the same depth that covers this tile.
        const TDIB& from = source(rec.A, rec.B);
        if (&from == &target || from.BitCount() != target.BitCount() || x + w > from.Width() ||
            y + h > from.Height())
          Corrupt();
        CopyTile(from, target, x, y, x, y, w, h);
      }
    }
  }
}

}  // namespace

void DecodePlane(TPlaneBytes& bytes, const TPlaneLayout& layout, TDIB& target, const TTilePlaneSource& source) {
  // An empty bitmap reads nothing from the bytes.
  if (target.Empty()) return;
  switch (layout.Order) {
    case TPlaneOrder::Rows: DecodeRows(bytes, target); break;
    case TPlaneOrder::Scrambled: DecodeScrambled(bytes, layout.Seed, target); break;
    case TPlaneOrder::Tiled:
      // Tile sides below 1 would make the tile counts above divide by zero or go negative.
      if (layout.TileWidth < 1 || layout.TileHeight < 1) Corrupt();
      DecodeTiled(bytes, layout, target, source);
      break;
  }
}

}  // namespace kova
