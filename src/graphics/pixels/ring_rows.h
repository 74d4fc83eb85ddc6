// The rows of the ring transitions, entries of the pixel tables (ops.h) like the other operations:
// the ring of light (spot) and the ripple, at 15/16 and 32 bits over direct pixel memory. The
// reference forms are written here once, over a pixel access, so that the transitions' per-pixel
// paths (other depths, layers of other sizes) use the very same formulas; the instruction-set
// forms give the same pixels bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/pixels/formats.h"
#include "graphics/pixels/simd_dispatch.h"

namespace kova::pixels {

// ---- The ring of light ----

// What a segment of the ring needs besides its pixels' distances.
struct TSpotArgs {
  int32_t t = 0;                   // the ring position
  const uint32_t* grey = nullptr;  // the pixel values of the greys (k, k, k), k = 0..255
  uint32_t r = 0, g = 0, b = 0;    // the destination's channel masks
  // The greys are the plain greys of the masks (each channel the top bits of k), the masks byte-wide
  // at 32 bits or within the 16-bit word at 15 and 16: the vector rows compute the greys then.
  bool plain = false;
};

// Internal linkage, like the pixel helpers of formats.h: the vector files' copies must never stand
// in for the plain ones.
namespace {

// Per channel of the masks: (p and c) + (x and c), held at c; the channels or-ed (bits outside
// every mask come out 0).
inline uint32_t AddChannels(uint32_t p, uint32_t x, const TSpotArgs& a) {
  const uint32_t r = std::min((p & a.r) + (x & a.r), a.r);
  const uint32_t g = std::min((p & a.g) + (x & a.g), a.g);
  const uint32_t b = std::min((p & a.b) + (x & a.b), a.b);
  return r | g | b;
}

// One pixel at distance d: the new pixel once the crest (d + 256) is reached, else the old one; on
// the ring (d <= t < d + 512) a grey added that rises to white at the crest and falls again.
inline uint32_t SpotPixel(int32_t d, uint32_t old_pixel, uint32_t new_pixel, const TSpotArgs& a) {
  const int32_t u = a.t - d;
  const uint32_t p = u >= 256 ? new_pixel : old_pixel;
  if (u < 0 || u >= 512) return p;
  return AddChannels(p, a.grey[u < 256 ? u : 511 - u], a);
}

}  // namespace

// n pixels of one layer's row p with the ring's grey added: d[m] := AddChannels(p[m], grey[k]) with
// k := k0 + ks x dist[m x dir] (ks and dir 1 or -1; the caller keeps k within 0..255). A run of
// the ring on one side of its crest, its distances walked forward or backward.
using TSpotFn = void (*)(uint8_t* d, const uint8_t* p, const uint16_t* dist, int32_t dir, int32_t n, int32_t k0,
                         int32_t ks, const TSpotArgs& a);

// A span of one spot row: pixels x0 .. x1 - 1 of the destination's row from the same places of a
// layer's row, copied, or with the ring's grey added as by TSpotFn (dist the distance of x0,
// walked by dir; k := k0 + ks x distance).
struct TSpotSpan {
  const uint8_t* from = nullptr;  // the layer's row
  int32_t x0 = 0, x1 = 0;
  const uint16_t* dist = nullptr;  // null: copied
  int32_t dir = 1, k0 = 0, ks = 1;
};

// A whole row of the spot in one call: its spans, apart from one another.
using TSpotRowFn = void (*)(uint8_t* d, const TSpotSpan* spans, int32_t count, const TSpotArgs& a);

// ---- The ripple ----

// The ripple's tables for one quarter of the screen and the surfaces it draws. Entry (i, j) of the
// quarter stands for the pixels (i, j), (w - 1 - i, j), (i, h - 1 - j) and (w - 1 - i, h - 1 - j).
struct TRippleArgs {
  const uint16_t* dist = nullptr;  // qw x qh distances from the centre
  const int32_t* cos_map = nullptr;  // cosine and sine x 65536 of the direction from the centre
  const int32_t* sin_map = nullptr;
  const int32_t* wave = nullptr;  // last + 1 entries, and 7 more readable ones when `vectors`
  int32_t last = 0, t = 0;        // the wave's last entry, the ring position
  int32_t w = 0, h = 0;           // the size the tables were built for
  int32_t hw = 0, hh = 0;         // the centre: w div 2, h div 2
  int32_t qw = 0, qh = 0;         // the quarter: (w + 1) div 2, (h + 1) div 2
  int32_t cw = 0, ch = 0;         // the size all surfaces share (the clipped forms stay inside it)
  TPixelPlane d, o, n;            // destination, old and new pixels (the direct forms)
  // Every displaced radius below 32768: the vector rows hold their products in 32 bits then.
  bool vectors = false;
  // The sources worked out ahead for each value of the wave (TRippleMoves), where kept, else null:
  // for each entry `move_levels` bytes, one for each value, each the source's column less the
  // entry's own in its low four bits and its row less j in its high four, both signed (0 and 0
  // where the source would lie off the screen), and 128 more readable bytes after the last entry's;
  // `move_level` the index of each wave entry's value there (last + 1 of them and 15 more readable).
  const int8_t* moves = nullptr;
  const uint8_t* move_level = nullptr;
  int32_t move_levels = 0;
};

// The ripple's sources worked out ahead for each value its wave takes: the vector rows take them
// from here in place of their products. Kept only where the rows in use take them, and for a wave
// of at most kMaxLevels values whose moves all fit in four bits (the wave's amplitude within about
// 6 pixels), so that the table stays no larger than the cosines' and sines'.
class TRippleMoves {
 public:
  static constexpr int32_t kMaxLevels = 8;

  // For the wave's last + 1 entries over a's quarter tables (dist, cos_map, sin_map, the sizes and
  // `vectors`); left empty where the rows in use do not take them, the wave takes more values or a
  // move does not fit.
  void Build(const TRippleArgs& a, const int32_t* wave);
  // Points a's move fields at the tables (null when empty).
  void Use(TRippleArgs& a) const;
  bool Empty() const { return moves_.empty(); }

 private:
  std::vector<int8_t> moves_;
  std::vector<uint8_t> level_;
  int32_t levels_ = 0;
};

// Where the pixels of a run of ring entries come from in the new layer, as offsets in pixels from
// the start of each pixel's own row (rows of the new layer, walked by its pitch), in the order of
// the pixels in their rows: the run's left pixels of the top row (entries rising), its right
// pixels of the top row (entries falling), and the same two of the bottom row. An entry displaced
// off the screen keeps its own place.
struct TRippleRun {
  int32_t* top_left = nullptr;
  int32_t* top_right = nullptr;
  int32_t* bottom_left = nullptr;
  int32_t* bottom_right = nullptr;
};

// Entries i_begin .. i_end - 1 of quarter row j, all on the ring, into the run's four arrays
// (i_end - i_begin offsets each). The layer's pitch is a whole number of pixels, and the offsets
// fit in 32 bits.
using TRippleSourcesFn = void (*)(const TRippleArgs& a, int32_t j, int32_t i_begin, int32_t i_end,
                                  const TRippleRun& out);

// out[m] := pixel offs[m] of `row` (offsets in pixels, of either sign, all inside the surface).
// At 15 and 16 bits the row and the surface's rows start on 32-bit words, whole ones.
using TRingGatherFn = void (*)(uint8_t* out, const uint8_t* row, const int32_t* offs, int32_t n);

// The entries of a quarter row, begin .. end - 1, whose pixels beyond the ring and behind it a row
// copies from their layers; the others' are left as the destination holds them.
struct TRippleCopies {
  int32_t begin = 0;
  int32_t end = INT32_MAX;
};

// Quarter row j of the ripple, its entries before ia beyond the ring, ia .. ib - 1 on it and the
// rest behind it: the destination's top row j (where j < hh) and its bottom row h - 1 - j, each
// from left to right the old picture's own places, the ring's left run (its entries below hw), the
// new picture's own places, the ring's right run and the old picture again, as RippleEntries gives
// them over the direct pixels; of the old and the new pictures' places only those of the entries
// in `copies`. The sizes are the tables' own (no clipping), the distances fall steadily along each
// quarter row, and the layer's pitch and places are as for TRippleSourcesFn (at 15 and 16 bits on
// 32-bit words); scratch holds 4 x qw offsets.
using TRippleRowsFn = void (*)(const TRippleArgs& a, int32_t j, int32_t ia, int32_t ib, TRippleCopies copies,
                               int32_t* scratch);

namespace {

// Pixels of direct memory, Bytes a pixel.
template <int Bytes>
struct TRippleDirect {
  TPixelPlane d, o, n;
  uint32_t Old(int32_t x, int32_t y) const { return LoadPixel<Bytes>(o.Row(y) + ptrdiff_t(x) * Bytes); }
  uint32_t New(int32_t x, int32_t y) const { return LoadPixel<Bytes>(n.Row(y) + ptrdiff_t(x) * Bytes); }
  void Put(int32_t x, int32_t y, uint32_t v) const { StorePixel<Bytes>(d.Row(y) + ptrdiff_t(x) * Bytes, v); }
};

// The reference form, over any access with Old, New and Put: beyond the ring (k > last) the old
// picture, behind it (k < 0) the new one, each at its own place; on the ring the new picture
// displaced outward by the wave, or at its own place when the displaced place lies off the screen.
// With Clip, what lies outside the shared size is left, and a source outside it is the pixel's own
// place.
template <class Access, bool Clip>
void RippleEntries(const Access& access, const TRippleArgs& args, int32_t j, int32_t i_begin, int32_t i_end) {
  // Locals: the pixel stores may alias any memory, and would make the compiler read the tables
  // through the references again after every pixel.
  const Access a = access;
  const TRippleArgs g = args;
  const auto inside = [&g](int32_t x, int32_t y) { return !Clip || (x < g.cw && y < g.ch); };
  const int32_t y0 = j, y1 = g.h - 1 - j;
  const size_t row = size_t(j) * size_t(g.qw);
  for (int32_t i = i_begin; i < i_end; ++i) {
    const int32_t x0 = i, x1 = g.w - 1 - i;
    const int32_t d = g.dist[row + size_t(i)];
    const int32_t k = g.last + d - g.t;
    if (k > g.last || k < 0) {
      const bool old_side = k > g.last;
      for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        if (inside(x, y)) a.Put(x, y, old_side ? a.Old(x, y) : a.New(x, y));
      }
      continue;
    }
    const int64_t r = int64_t(d) + g.wave[k];
    const int64_t sx = int64_t(g.cos_map[row + size_t(i)]) * r / 65536 + g.hw;
    const int64_t sy = int64_t(g.sin_map[row + size_t(i)]) * r / 65536 + g.hh;
    const bool displaced = sx >= 0 && sx < g.w && sy >= 0 && sy < g.h;
    const int32_t sx0 = displaced ? int32_t(sx) : x0, sy0 = displaced ? int32_t(sy) : y0;
    const int32_t sx1 = g.w - 1 - sx0, sy1 = g.h - 1 - sy0;
    if constexpr (!Clip) {
      a.Put(x0, y0, a.New(sx0, sy0));
      a.Put(x1, y0, a.New(sx1, sy0));
      a.Put(x0, y1, a.New(sx0, sy1));
      a.Put(x1, y1, a.New(sx1, sy1));
    } else {
      const std::pair<int32_t, int32_t> to[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
      const std::pair<int32_t, int32_t> from[4] = {{sx0, sy0}, {sx1, sy0}, {sx0, sy1}, {sx1, sy1}};
      for (int32_t q = 0; q < 4; ++q) {
        const auto [x, y] = to[q];
        if (!inside(x, y)) continue;
        const auto [fx, fy] = from[q];
        a.Put(x, y, inside(fx, fy) ? a.New(fx, fy) : a.New(x, y));
      }
    }
  }
}

}  // namespace

// The moves of quarter row j for each of the `levels` values (TRippleArgs::moves' layout): qw x
// levels bytes at out, which may be overwritten up to 128 bytes past them; false where a move does
// not fit in four bits. Every displaced radius lies below 32768.
using TRippleMovesFn = bool (*)(const TRippleArgs& a, int32_t j, const int32_t* values, int32_t levels, int8_t* out);

// The rows of one instruction set, by bytes per pixel (2 and 4; the other entries are empty).
struct TRingRows {
  TSpotFn spot[5] = {};
  TSpotRowFn spot_row[5] = {};
  TRippleSourcesFn ripple_sources[5] = {};
  TRingGatherFn gather[5] = {};
  TRippleRowsFn ripple_rows[5] = {};
  // Where the ripple rows take their sources from TRippleMoves.
  TRippleMovesFn ripple_moves = nullptr;
};

// The rows of a level: the reference forms for Scalar, the vector forms where the level has them.
TRingRows RingRows(TSimdLevel level);

}  // namespace kova::pixels
