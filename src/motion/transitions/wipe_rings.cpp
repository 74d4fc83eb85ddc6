#include "motion/transitions/wipe_rings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/vocabulary.h"
#include "graphics/pixels/formats.h"
#include "graphics/pixels/ops.h"
#include "graphics/pixels/ring_rows.h"
#include "graphics/surfaces/dibx.h"
#include "graphics/surfaces/dibx_draw.h"
#include "motion/transitions/wipe_kinds.h"

namespace kova {

namespace {

using draw::TPlane;

// The nearest integer, halves to even (the rounding of the tables' formulas).
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The bytes per pixel of the direct memory path (2 or 4), or 0 when the pixels go through
// GetPixel/SetPixel: the destination at 15, 16 or 32 bits and both layers stored at its depth.
int32_t DirectBytes(TCustomDIBX& dest, TCustomDIBX& old_layer, TCustomDIBX& new_layer) {
  const int32_t bits = dest.BitCount();
  if (bits != 15 && bits != 16 && bits != 32) return 0;
  const int32_t storage = dest.StorageBitCount();
  if (old_layer.StorageBitCount() != storage || new_layer.StorageBitCount() != storage) return 0;
  return storage == 16 ? 2 : storage == 32 ? 4 : 0;
}

// The size the destination, both layers and a table of (w, h) all cover.
struct TCommon {
  int32_t w = 0, h = 0;
  static TCommon Of(const TCustomWipe& wipe, int32_t w, int32_t h) {
    return TCommon{std::max(0, std::min({w, wipe.Dest.Width(), wipe.OldLayer.Width(), wipe.NewLayer.Width()})),
                   std::max(0, std::min({h, wipe.Dest.Height(), wipe.OldLayer.Height(), wipe.NewLayer.Height()}))};
  }
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The first place in [0, n) where pred turns false (it holds up to there and fails from there on),
// looked for from a guess outward in growing steps: a row's places lie near the row before's.
template <class Pred>
int32_t FirstFailing(const uint16_t* q, int32_t n, int32_t guess, Pred pred) {
  guess = std::clamp(guess, 0, n);
  int32_t lo = 0, hi = n;  // the place lies in [lo, hi]
  if (guess < n && pred(q[guess])) {
    lo = guess + 1;
    for (int32_t step = 1;; step *= 2) {
      const int32_t probe = lo + step - 1;
      if (probe >= n) break;
      if (!pred(q[probe])) {
        hi = probe;
        break;
      }
      lo = probe + 1;
    }
  } else {
    hi = guess;
    for (int32_t step = 1;; step *= 2) {
      const int32_t probe = hi - step;
      if (probe < 0) break;
      if (pred(q[probe])) {
        lo = probe + 1;
        break;
      }
      hi = probe;
    }
  }
  return int32_t(std::partition_point(q + lo, q + hi, pred) - q);
}

// ---- Spot ----

// A row's spans in order, seven at most.
struct TSpotSpans {
  pixels::TSpotSpan at[7];
  int32_t count = 0;
};

// The common part of the screen row by row. Along a row the distances fall to the centre column
// and rise again (or the other way round when reversed), so the row is at most seven spans: before
// the ring the old picture and behind it the new one, copied; on the ring the old picture up to the
// crest and the new one after it, each through the pixel table's row with its distances walked
// from the quarter's row.
template <int Bytes>
void SpotDirect(const TPlane& d, const TPlane& o, const TPlane& n, const uint16_t* quarter, int32_t map_w,
                int32_t map_h, bool reverse, const TCommon& c, const pixels::TSpotArgs& a) {
  const pixels::TSpotRowFn row = pixels::PixelOps().rings.spot_row[Bytes];
  const int32_t cx = map_w / 2, cy = map_h / 2, qw = cx + 1;
  const int64_t t = a.t;
  // The columns from the centre (0 .. cx) where the ring's parts begin: bounds[0 .. 2] split them
  // into the parts in the order they meet the centre's column outward.
  int32_t bounds[3] = {};
  // The rows in the order of the destination's memory, so that its writes and the reads of each
  // layer run forward from one row into the next.
  const bool upward = d.pitch < 0;
  TSpotSpans spans;
  // The grey's step on each side of the crest: k = k0 + ks x distance.
  const int32_t inner_k0 = reverse ? a.t : 511 - a.t, inner_ks = reverse ? -1 : 1;
  const int32_t outer_k0 = reverse ? 511 - a.t : a.t, outer_ks = -inner_ks;
  for (int32_t i = 0; i < c.h; ++i) {
    const int32_t y = upward ? c.h - 1 - i : i;
    const uint16_t* q = quarter + ptrdiff_t(std::abs(y - cy)) * qw;
    // The next row's bounds lie near these: its distances there are fetched now.
    const uint16_t* next = quarter + ptrdiff_t(std::abs(y + (upward ? -1 : 1) - cy)) * qw;
    for (int32_t bound : bounds) __builtin_prefetch(next + std::min(bound, qw - 1));
    if (!reverse) {  // rising: behind the ring, behind the crest, before the crest, before the ring
      bounds[0] = FirstFailing(q, qw, bounds[0], [t](uint16_t v) { return v + 512 <= t; });
      bounds[1] = FirstFailing(q, qw, bounds[1], [t](uint16_t v) { return v + 256 <= t; });
      bounds[2] = FirstFailing(q, qw, bounds[2], [t](uint16_t v) { return v <= t; });
    } else {  // falling: the same parts the other way round
      bounds[0] = FirstFailing(q, qw, bounds[0], [t](uint16_t v) { return v > t; });
      bounds[1] = FirstFailing(q, qw, bounds[1], [t](uint16_t v) { return v + 256 > t; });
      bounds[2] = FirstFailing(q, qw, bounds[2], [t](uint16_t v) { return v + 512 > t; });
    }
    // The parts from the centre outward: copied, ring behind the crest, ring before it, copied;
    // the inner layer (the new picture, the old one when reversed) in the first two, the outer one
    // in the others. On the old side of the crest k = t - d, on the new one k = 511 - (t - d).
    const uint8_t* inner = reverse ? o.Row(y) : n.Row(y);
    const uint8_t* outer = reverse ? n.Row(y) : o.Row(y);
    // Where the parts meet left of the centre column (x = cx - b for b >= 1) and right of it
    // (x = cx + b for b >= 0).
    int32_t left[3], right[3];
    for (int32_t k = 0; k < 3; ++k) {
      left[k] = cx + 1 - std::max(bounds[k], 1);
      right[k] = cx + bounds[k];
    }
    spans.count = 0;
    const auto put = [&](const uint8_t* from, int32_t x0, int32_t x1, const uint16_t* dist = nullptr, int32_t dir = 1,
                         int32_t k0 = 0, int32_t ks = 1) {
      x1 = std::min(x1, c.w);
      if (x0 < x1) spans.at[spans.count++] = pixels::TSpotSpan{from, x0, x1, dist, dir, k0, ks};
    };
    put(outer, 0, left[2]);
    put(outer, left[2], left[1], q + std::max(bounds[2], 1) - 1, -1, outer_k0, outer_ks);
    put(inner, left[1], left[0], q + std::max(bounds[1], 1) - 1, -1, inner_k0, inner_ks);
    put(inner, left[0], right[0]);
    put(inner, right[0], right[1], q + bounds[0], 1, inner_k0, inner_ks);
    put(outer, right[1], right[2], q + bounds[1], 1, outer_k0, outer_ks);
    put(outer, right[2], c.w);
    row(d.Row(y), spans.at, spans.count, a);
  }
}

// ---- Ripple ----

// The quarter's distances are summed up per block of this many entries of a row.
constexpr int32_t kRippleBlock = 64;

// Pixel access of the ripple: direct memory, or GetPixel/SetPixel.
template <int Bytes>
struct TDirectAccess : pixels::TRippleDirect<Bytes> {
  // count pixels of row y from x, from the old or the new layer's same place.
  void Copy(bool old_layer, int32_t x, int32_t y, int32_t count) const {
    std::memcpy(this->d.Row(y) + ptrdiff_t(x) * Bytes, (old_layer ? this->o : this->n).Row(y) + ptrdiff_t(x) * Bytes,
                size_t(count) * Bytes);
  }
};

struct TPixelAccess {
  TCustomDIBX* d = nullptr;
  TCustomDIBX* o = nullptr;
  TCustomDIBX* n = nullptr;
  uint32_t Old(int32_t x, int32_t y) const { return o->GetPixel(x, y); }
  uint32_t New(int32_t x, int32_t y) const { return n->GetPixel(x, y); }
  void Put(int32_t x, int32_t y, uint32_t v) const { d->SetPixel(x, y, v); }
  void Copy(bool old_layer, int32_t x, int32_t y, int32_t count) const {
    for (int32_t i = x; i < x + count; ++i) Put(i, y, old_layer ? Old(i, y) : New(i, y));
  }
};

// Entries i0 .. i1 - 1 of quarter row j, and their mirrors, from one layer's own places; with
// Clip, what lies outside the common size is left.
template <typename Access, bool Clip>
void RippleCopy(const Access& a, const pixels::TRippleArgs& g, bool old_layer, int32_t i0, int32_t i1, int32_t j) {
  const int32_t ys[2] = {j, g.h - 1 - j};
  const int32_t xs[2][2] = {{i0, i1}, {g.w - i1, g.w - i0}};
  for (int32_t y : ys) {
    if (Clip && y >= g.ch) continue;
    for (const auto& span : xs) {
      const int32_t from = span[0], to = Clip ? std::min(span[1], g.cw) : span[1];
      if (from < to) a.Copy(old_layer, from, y, to - from);
    }
  }
}

// The quarter row by row and block by block: a block wholly beyond the ring (k > last: d > t) is
// the old picture, one wholly behind it (k < 0) the new one, each at its own place; the others go
// through the reference form over the access.
template <typename Access, bool Clip>
void RippleQuarters(const Access& access, const pixels::TRippleArgs& args, const int32_t* block_lo,
                    const int32_t* block_hi) {
  const Access a = access;
  const pixels::TRippleArgs g = args;
  const int32_t blocks = (g.qw + kRippleBlock - 1) / kRippleBlock;
  for (int32_t j = 0; j < g.qh; ++j) {
    for (int32_t b = 0; b < blocks; ++b) {
      const int32_t i_begin = b * kRippleBlock;
      int32_t i_end = std::min(g.qw, i_begin + kRippleBlock);
      const size_t at = size_t(j) * size_t(blocks) + size_t(b);
      if (block_lo[at] > g.t || block_hi[at] < g.t - g.last) {
        // With the following blocks copied from the same layer, in one copy a span.
        const bool old_layer = block_lo[at] > g.t;
        for (; b + 1 < blocks; ++b) {
          const size_t next = at + size_t(b + 1 - i_begin / kRippleBlock);
          const bool copied = block_lo[next] > g.t || block_hi[next] < g.t - g.last;
          if (!copied || (block_lo[next] > g.t) != old_layer) break;
          i_end = std::min(g.qw, i_end + kRippleBlock);
        }
        RippleCopy<Access, Clip>(a, g, old_layer, i_begin, i_end, j);
      } else {
        pixels::RippleEntries<Access, Clip>(a, g, j, i_begin, i_end);
      }
    }
  }
}

// The whole screen row by row, each written once. Along a quarter row the distances fall toward the
// centre column, so its entries beyond the ring, on it and behind it are three runs; a screen row
// is the old picture's run, the ring's left run, the new picture's (across the centre), the ring's
// right run and the old picture's again. The top half's row y stands for quarter row y, the bottom
// half's row y for quarter row h - 1 - y; the left half's column x for entry x, the right half's for
// entry w - 1 - x (where the middle column or row of an odd size belongs to both, it takes the right
// or the bottom form). The pixel table's row draws both screen rows of a quarter row.
//
// behind[j] is quarter row j's first entry behind the ring, written back for the next step. With
// `kept`, the destination holds the picture of a position at or before this one, over the same
// layers, whose rows' first entries behind the ring were behind[j]: its entries beyond the ring are
// beyond it still, and those behind it are behind it still, so only the ring and the entries it
// has passed since are drawn.
template <int Bytes>
void RippleRuns(const pixels::TRippleArgs& g, bool kept, std::vector<int32_t>& behind, std::vector<int32_t>& buffer) {
  const pixels::TRippleRowsFn rows = pixels::PixelOps().rings.ripple_rows[Bytes];
  buffer.resize(4 * size_t(g.qw));
  behind.resize(size_t(g.qh));
  const int32_t t = g.t, near = g.t - g.last;
  int32_t ia = 0, ib = 0;
  for (int32_t j = 0; j < g.qh; ++j) {
    const uint16_t* dist = g.dist + size_t(j) * size_t(g.qw);
    ia = FirstFailing(dist, g.qw, ia, [t](uint16_t v) { return v > t; });
    ib = FirstFailing(dist, g.qw, ib, [near](uint16_t v) { return v >= near; });
    const pixels::TRippleCopies copies = kept ? pixels::TRippleCopies{ia, std::max(ib, behind[size_t(j)])}
                                              : pixels::TRippleCopies{0, g.qw};
    rows(g, j, ia, ib, copies, buffer.data());
    behind[size_t(j)] = ib;
  }
}

template <typename T>
void SumUpBlocks(const std::vector<T>& table, int32_t w, int32_t h, int32_t block, std::vector<int32_t>& lo,
                 std::vector<int32_t>& hi) {
  const int32_t blocks = (w + block - 1) / block;
  lo.assign(size_t(blocks) * size_t(std::max(h, 0)), 0);
  hi.assign(lo.size(), 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t b = 0; b < blocks; ++b) {
      const T* first = table.data() + size_t(y) * size_t(w) + size_t(b * block);
      const auto [mn, mx] = std::minmax_element(first, first + std::min(block, w - b * block));
      lo[size_t(y) * size_t(blocks) + size_t(b)] = int32_t(*mn);
      hi[size_t(y) * size_t(blocks) + size_t(b)] = int32_t(*mx);
    }
  }
}

// ---- Crack ----

// A generator of the transition's own when the environment brings none (splitmix64, fixed seed).
constexpr uint64_t kCrackSeed = 0x6B6F7661u;

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The chips' time scale is held here: far beyond it every chip has left any surface, and the
// products of the rise and fall stay within 64 bits.
constexpr int64_t kMaxChipTime = int64_t(1) << 24;

int64_t ChipRise(int64_t e) { return e * (5 * e - 1500) / 1000; }

// The crack picture is made in bands of rows of about this many bytes, each staying in the cache
// while the chips are drawn over it.
constexpr int64_t kCrackBandBytes = 256 << 10;

}  // namespace

// ---- Greys ----

const std::array<uint32_t, 256>& TWipeGreys::For(const TCustomDIBX& surface) {
  const int32_t bits = surface.BitCount();
  const std::array<uint32_t, 3> masks{surface.RedMask(), surface.GreenMask(), surface.BlueMask()};
  if (bits != bits_ || masks != masks_) {
    bits_ = bits;
    masks_ = masks;
    // Channels of 1 to 8 contiguous bits.
    plain_ = true;
    for (uint32_t m : masks) {
      plain_ = plain_ && m != 0 && std::popcount(m) <= 8 && (m >> std::countr_zero(m)) == (1u << std::popcount(m)) - 1;
    }
    for (int32_t k = 0; k < 256; ++k) {
      values_[size_t(k)] = uint32_t(surface.ColorToPixel(k * 0x010101));
      uint32_t plain = 0;
      for (uint32_t m : masks) {
        if (m) plain |= (uint32_t(k) >> (8 - std::min(std::popcount(m), 8))) << std::countr_zero(m);
      }
      plain_ = plain_ && values_[size_t(k)] == plain;
    }
  }
  return values_;
}

// ---- Spot ----

TWipeSpot::TWipeSpot(const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer, TCustomDIBX& new_layer)
    : TCustomWipe(env, dest, old_layer, new_layer) {
  BuildMap();
}

void TWipeSpot::SetReverse(bool reverse) {
  const bool same_size = map_width_ == std::max(0, Dest.Width()) && map_height_ == std::max(0, Dest.Height());
  if (same_size && reverse == Reverse) return;
  Reverse = reverse;
  if (!same_size) {
    BuildMap();
    return;
  }
  // The distances from the corners are those from the centre taken from the greatest.
  const int32_t reach = Radius - 512;
  for (int32_t& d : DistMap) d = reach - d;
  for (uint16_t& d : quarter_) d = uint16_t(reach - d);
}

void TWipeSpot::BuildMap() {
  map_width_ = std::max(0, Dest.Width());
  map_height_ = std::max(0, Dest.Height());
  const int32_t cx = map_width_ / 2, cy = map_height_ / 2;
  const int32_t reach = RoundEven(std::hypot(double(cy), double(cx)));
  Radius = reach + 512;
  DistMap.assign(size_t(map_width_) * size_t(map_height_), 0);
  for (int32_t y = 0; y < map_height_; ++y) {
    int32_t* row = DistMap.data() + ptrdiff_t(y) * map_width_;
    for (int32_t x = 0; x < map_width_; ++x) {
      const int32_t r = RoundEven(std::hypot(double(std::abs(y - cy)), double(std::abs(x - cx))));
      row[x] = Reverse ? reach - r : r;
    }
  }
  // The quarter from the centre: the distance of (cx +- b, cy +- a) at entry a x (cx + 1) + b, the
  // rows rising (falling when reversed) from the centre outward. Kept where every distance fits in
  // 16 bits, the map's own entries (the bottom right quarter holds them all).
  quarter_.clear();
  if (reach > 65535 || map_width_ == 0 || map_height_ == 0) return;
  const int32_t qw = cx + 1;
  quarter_.resize(size_t(qw) * size_t(cy + 1));
  bool ordered = true;
  for (int32_t a = 0; a <= cy; ++a) {
    for (int32_t b = 0; b <= cx; ++b) {
      // Entry (cx + b, cy + a) of the map, or (cx - b, cy - a) where the map ends before it.
      const int32_t x = cx + b < map_width_ ? cx + b : cx - b, y = cy + a < map_height_ ? cy + a : cy - a;
      const int32_t d = DistMap[size_t(y) * size_t(map_width_) + size_t(x)];
      quarter_[size_t(a) * size_t(qw) + size_t(b)] = uint16_t(d);
      if (b > 0) {
        const int32_t before = quarter_[size_t(a) * size_t(qw) + size_t(b) - 1];
        ordered = ordered && (Reverse ? d <= before : d >= before);
      }
    }
  }
  if (!ordered) quarter_.clear();
}

bool TWipeSpot::Step() {
  if (BeginStep()) return true;
  const TCommon c = TCommon::Of(*this, map_width_, map_height_);
  if (c.Empty()) return false;
  pixels::TSpotArgs a;
  a.t = int32_t(int64_t(Position) * Radius / Length);
  a.grey = greys_.For(Dest).data();
  a.r = Dest.RedMask();
  a.g = Dest.GreenMask();
  a.b = Dest.BlueMask();
  const int32_t bytes = DirectBytes(Dest, OldLayer, NewLayer);
  if (bytes && !quarter_.empty()) {
    draw::TDrawScope scope(Dest, bytes == 2 ? pixels::TFormat::P565 : pixels::TFormat::P32, &OldLayer, &NewLayer);
    if (!scope.Ok()) return false;
    // The vector rows compute the greys from the masks: only for the plain greys of byte-wide
    // channels at 32 bits, of channels within the 16-bit word at 15 and 16 bits.
    const uint32_t all = a.r | a.g | a.b;
    const auto byte_wide = [](uint32_t m) { return m == 0xFF || m == 0xFF00 || m == 0xFF0000; };
    const bool bytes_wide = byte_wide(a.r) && byte_wide(a.g) && byte_wide(a.b) && all == 0xFFFFFF;
    a.plain = greys_.Plain() && (bytes == 4 ? bytes_wide : all <= 0xFFFF);
    if (bytes == 2) {
      SpotDirect<2>(scope.dst, scope.src, scope.mask, quarter_.data(), map_width_, map_height_, Reverse, c, a);
    } else {
      SpotDirect<4>(scope.dst, scope.src, scope.mask, quarter_.data(), map_width_, map_height_, Reverse, c, a);
    }
    return false;
  }
  for (int32_t y = 0; y < c.h; ++y) {
    for (int32_t x = 0; x < c.w; ++x) {
      const int32_t d = DistMap[size_t(y) * size_t(map_width_) + size_t(x)];
      Dest.SetPixel(x, y, pixels::SpotPixel(d, OldLayer.GetPixel(x, y), NewLayer.GetPixel(x, y), a));
    }
  }
  return false;
}

// ---- Ripple ----

TWipeRipple::TWipeRipple(const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer, TCustomDIBX& new_layer)
    : TCustomWipe(env, dest, old_layer, new_layer) {
  width_ = std::max(0, Dest.Width());
  height_ = std::max(0, Dest.Height());
  hw_ = width_ / 2;
  hh_ = height_ / 2;
  qw_ = (width_ + 1) / 2;
  qh_ = (height_ + 1) / 2;
  const size_t count = size_t(qw_) * size_t(qh_);
  DistMap.resize(count);
  CosMap.resize(count);
  SinMap.resize(count);
  for (int32_t j = 0; j < qh_; ++j) {
    for (int32_t i = 0; i < qw_; ++i) {
      const int32_t dx = i - hw_, dy = j - hh_;
      const size_t e = size_t(j) * size_t(qw_) + size_t(i);
      const int32_t dist = RoundEven(std::hypot(double(std::abs(dy)), double(std::abs(dx))));
      DistMap[e] = uint16_t(std::min(dist, 65535));
      const double angle = std::atan2(double(dy), double(dx));
      CosMap[e] = RoundEven(std::cos(angle) * 65536.0);
      SinMap[e] = RoundEven(std::sin(angle) * 65536.0);
    }
  }
  SumUpBlocks(DistMap, qw_, qh_, kRippleBlock, block_lo_, block_hi_);
  ordered_ = true;
  for (size_t e = 1; e < count; ++e) ordered_ = ordered_ && (e % size_t(qw_) == 0 || DistMap[e] <= DistMap[e - 1]);
  Wave.assign(size_t(std::min(hw_, hh_) * 2 / 3), 0);
  SetParam(0, 5);
}

void TWipeRipple::SetParam(int32_t index, int32_t value) {
  TCustomWipe::SetParam(index, value);
  if (index != 0) return;
  const int32_t q = int32_t(Wave.size() / 4);
  int64_t wave_max = 0;
  for (size_t n = 0; n < Wave.size(); ++n) {
    Wave[n] = q < 1 ? 0 : Clamp32(int64_t(int32_t(n) % q) * value / q);
    wave_max = std::max(wave_max, std::abs(int64_t(Wave[n])));
  }
  padded_wave_ = Wave;
  padded_wave_.resize(Wave.size() + 8, 0);
  const int32_t dist_max = DistMap.empty() ? 0 : *std::max_element(DistMap.begin(), DistMap.end());
  displaced_max_ = wave_max + dist_max;
  moves_built_ = false;
}

pixels::TRippleArgs TWipeRipple::TableArgs() const {
  pixels::TRippleArgs g;
  g.dist = DistMap.data();
  g.cos_map = CosMap.data();
  g.sin_map = SinMap.data();
  g.wave = padded_wave_.data();
  g.last = int32_t(Wave.size()) - 1;
  g.w = width_, g.h = height_, g.hw = hw_, g.hh = hh_, g.qw = qw_, g.qh = qh_;
  // The vector rows where their products stay within 32 bits.
  g.vectors = displaced_max_ < 32768;
  return g;
}

void TWipeRipple::BuildMoves() {
  if (moves_built_) return;
  moves_.Build(TableArgs(), Wave.data());
  moves_built_ = true;
}

void TWipeRipple::Prepare() { BuildMoves(); }

int32_t TWipeRipple::Reach() const { return RoundEven(std::hypot(double(hh_), double(hw_))) + int32_t(Wave.size()); }

bool TWipeRipple::Step() {
  // What the last step drew may be kept over unchanged layers; every path but the rows' own below
  // leaves nothing to keep.
  const bool layers_changed = TakeLayersChanged();
  const bool drawn = std::exchange(drawn_.valid, false) && !layers_changed;
  if (BeginStep()) return true;
  const int32_t t = int32_t(int64_t(Position) * Reach() / Length);
  const TCommon c = TCommon::Of(*this, width_, height_);
  if (c.Empty()) return false;
  pixels::TRippleArgs g = TableArgs();
  g.t = t;
  g.cw = c.w, g.ch = c.h;
  const bool clip = c.w != width_ || c.h != height_;
  const int32_t* lo = block_lo_.data();
  const int32_t* hi = block_hi_.data();
  if (const int32_t bytes = DirectBytes(Dest, OldLayer, NewLayer)) {
    draw::TDrawScope scope(Dest, bytes == 2 ? pixels::TFormat::P565 : pixels::TFormat::P32, &OldLayer, &NewLayer);
    if (!scope.Ok()) return false;
    g.d = scope.dst, g.o = scope.src, g.n = scope.mask;
    const TDirectAccess<2> a2{{g.d, g.o, g.n}};
    const TDirectAccess<4> a4{{g.d, g.o, g.n}};
    if (clip) {
      bytes == 2 ? RippleQuarters<TDirectAccess<2>, true>(a2, g, lo, hi) : RippleQuarters<TDirectAccess<4>, true>(a4, g, lo, hi);
      return false;
    }
    // Row by row where every source offset in pixels fits in 32 bits and the rows fall steadily
    // toward the centre (at 16 bits, with the new layer's rows on 32-bit words).
    const int64_t span = std::abs(int64_t(g.n.pitch)) * height_ + int64_t(width_) * bytes;
    const bool words = bytes == 4 || (reinterpret_cast<uintptr_t>(g.n.base) | uintptr_t(g.n.pitch)) % 4 == 0;
    BuildMoves();
    moves_.Use(g);
    if (ordered_ && words && g.n.pitch % bytes == 0 && span < (int64_t(1) << 31)) {
      const bool kept = drawn && t >= drawn_.t && drawn_.SamePlanes(g);
      bytes == 2 ? RippleRuns<2>(g, kept, drawn_.behind, run_) : RippleRuns<4>(g, kept, drawn_.behind, run_);
      drawn_.valid = true;
      drawn_.t = t;
      drawn_.d = g.d, drawn_.o = g.o, drawn_.n = g.n;
    } else {
      bytes == 2 ? RippleQuarters<TDirectAccess<2>, false>(a2, g, lo, hi)
                 : RippleQuarters<TDirectAccess<4>, false>(a4, g, lo, hi);
    }
    return false;
  }
  RippleQuarters<TPixelAccess, true>(TPixelAccess{&Dest, &OldLayer, &NewLayer}, g, lo, hi);
  return false;
}

// ---- Crack ----

TWipeCrackDraw::TPlace TWipeCrackDraw::PlaceAt(int64_t t) const {
  const int64_t p0 = Wipe->Params[0];
  TPlace place{p0 * Col, p0 * Row, false};
  if (t >= Delay) {
    const int64_t e = std::min(t - Delay, kMaxChipTime);
    place.x += e * SpeedX / 100;
    place.y += ChipRise(e);
    place.gone = place.y >= Wipe->Dest.Height();
  }
  return place;
}

bool TWipeCrackDraw::Draw(int64_t t) {
  TWipeCrack& w = *Wipe;
  const int64_t p0 = w.Params[0];
  const int64_t left = p0 * Col, top = p0 * Row;
  const TPlace place = PlaceAt(t);
  // The cell, cut to the surface's right and bottom edges.
  const TRect src{Clamp32(left), Clamp32(top), Clamp32(std::min<int64_t>(left + p0, w.Dest.Width())),
                  Clamp32(std::min<int64_t>(top + p0, w.Dest.Height()))};
  w.Dest.Draw(Clamp32(place.x), Clamp32(place.y), w.OldLayer, src, false, false, false);
  return place.gone;
}

TWipeCrack::TWipeCrack(const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer, TCustomDIBX& new_layer)
    : TCustomWipe(env, dest, old_layer, new_layer), own_state_(kCrackSeed) {}

TWipeCrack::~TWipeCrack() = default;

uint32_t TWipeCrack::Random(uint32_t range) {
  if (range == 0) return 0;
  if (Env().random) return Env().random(range) % range;
  // Uniform without bias: draws in the last incomplete multiple of the range are drawn again.
  const uint32_t limit = uint32_t(-range) % range;
  for (;;) {
    const uint32_t v = uint32_t(SplitMix(own_state_) >> 32);
    if (v >= limit) return v % range;
  }
}

void TWipeCrack::SetParam(int32_t index, int32_t value) {
  if (index == 1) {
    Params[1] = std::max(value, 0);
    const int64_t p1 = Params[1];
    TotalDelay = Clamp32(std::max<int64_t>(int64_t(Pieces.size()) - 1, 0) * p1);
    for (size_t k = 0; k < Pieces.size(); ++k) {
      // A chip that has fallen off is gone for good.
      if (Pieces[k]) Pieces[k]->Delay = Clamp32(p1 * int64_t(k));
    }
    return;
  }
  if (index != 0) return;
  Pieces.clear();
  Params[0] = value < 17 ? 16 : value;
  const int64_t p0 = Params[0], p1 = Params[1];
  const int64_t w = std::max(0, Dest.Width()), h = std::max(0, Dest.Height());
  const int64_t cols = (w + p0 - 1) / p0, rows = (h + p0 - 1) / p0;
  // The first time at which a chip leaving the top row is below the bottom edge.
  int64_t e = 0;
  while (h > ChipRise(e)) e = std::max<int64_t>(e + 1, 300);
  FallTime = Clamp32(e);
  const int64_t count = cols * rows;
  std::vector<int32_t> cells(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) cells[size_t(i)] = int32_t(i);
  Pieces.reserve(size_t(count));
  for (int64_t k = 0; k < count; ++k) {
    // The chip's cell first, then its speed.
    const size_t pick = Random(uint32_t(cells.size()));
    auto chip = std::make_unique<TWipeCrackDraw>();
    chip->Wipe = this;
    chip->Delay = Clamp32(p1 * k);
    chip->Col = int32_t(cells[pick] % cols);
    chip->Row = int32_t(cells[pick] / cols);
    chip->SpeedX = int32_t(Random(200)) - 100;
    cells.erase(cells.begin() + ptrdiff_t(pick));
    Pieces.push_back(std::move(chip));
  }
  TotalDelay = Clamp32(std::max<int64_t>(count - 1, 0) * p1);
}

bool TWipeCrack::Step() {
  if (BeginStep()) return true;
  const int64_t t = (int64_t(FallTime) + TotalDelay) * Position / Length;
  ClipWhole();
  if (ComposeBands(t)) return false;
  // The new picture with the chips still waiting over it, in place; then the moving ones, the last
  // started drawn first.
  Dest.Assign(NewLayer);
  for (const auto& chip : Pieces) {
    if (chip && t < chip->Delay) chip->Draw(t);
  }
  for (size_t k = Pieces.size(); k-- > 0;) {
    auto& chip = Pieces[k];
    if (chip && t >= chip->Delay && chip->Draw(t)) chip.reset();
  }
  return false;
}

bool TWipeCrack::ComposeBands(int64_t t) {
  const int32_t w = Dest.Width(), h = Dest.Height();
  const int32_t bytes = DirectBytes(Dest, OldLayer, NewLayer);
  if (!bytes || OldLayer.Width() != w || OldLayer.Height() != h || NewLayer.Width() != w || NewLayer.Height() != h ||
      Dest.IsEmpty() || &Dest == &OldLayer || &Dest == &NewLayer)
    return false;
  draw::TDrawScope scope(Dest, bytes == 2 ? pixels::TFormat::P565 : pixels::TFormat::P32, &OldLayer, &NewLayer);
  if (!scope.Ok()) return false;
  const int64_t p0 = Params[0];
  const int64_t cols = (int64_t(w) + p0 - 1) / p0, rows = (int64_t(h) + p0 - 1) / p0;
  waiting_.assign(size_t(cols * rows), 0);
  moving_.clear();
  const draw::TBox screen{0, 0, w, h};
  for (size_t k = Pieces.size(); k-- > 0;) {
    auto& chip = Pieces[k];
    if (!chip) continue;
    if (t < chip->Delay) {
      if (chip->Col < cols && chip->Row < rows) waiting_[size_t(chip->Row * cols + chip->Col)] = 1;
      continue;
    }
    // The cell cut to the surface's edges, at the chip's place, clipped there.
    const TWipeCrackDraw::TPlace place = chip->PlaceAt(t);
    const int64_t left = p0 * chip->Col, top = p0 * chip->Row;
    const draw::TBox at =
        draw::TBox{place.x, place.y, place.x + std::min(p0, w - left), place.y + std::min(p0, h - top)}.Cut(screen);
    if (!at.Empty()) {
      moving_.push_back(TSpan{int32_t(at.l), int32_t(at.t), int32_t(at.r), int32_t(at.b),
                              int32_t(left + at.l - place.x), int32_t(top + at.t - place.y)});
    }
    if (place.gone) chip.reset();
  }
  // Bottom-up storage is walked bottom to top, in rising addresses (the prefetchers' best case).
  const bool upward = scope.dst.pitch < 0;
  const pixels::TBlockFn copy = scope.Block(pixels::TOp::Copy);
  const int32_t band = int32_t(std::max<int64_t>(1, kCrackBandBytes / (int64_t(w) * bytes)));
  const int32_t bands = (h + band - 1) / band;
  int64_t cell_row = -1;
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t y0 = (upward ? bands - 1 - b : b) * band, y1 = std::min(h, y0 + band);
    for (int32_t k = y0; k < y1; ++k) {
      const int32_t y = upward ? y1 - 1 - (k - y0) : k;
      if (y / p0 != cell_row) {
        // The cell row's runs of cells alike, each from its layer.
        cell_row = y / p0;
        const uint8_t* cells = waiting_.data() + size_t(cell_row * cols);
        runs_.clear();
        for (int64_t c = 0; c < cols;) {
          int64_t end = c + 1;
          while (end < cols && cells[end] == cells[c]) ++end;
          const int64_t from = c * p0 * bytes, to = std::min<int64_t>(w, end * p0) * bytes;
          runs_.push_back(TRun{ptrdiff_t(from), size_t(to - from), cells[c] != 0});
          c = end;
        }
      }
      uint8_t* row = scope.dst.Row(y);
      const uint8_t* old_row = scope.src.Row(y);
      const uint8_t* new_row = scope.mask.Row(y);
      for (const TRun& run : runs_) std::memcpy(row + run.from, (run.old ? old_row : new_row) + run.from, run.bytes);
    }
    // The moving chips' parts in the band over it, in their drawing order.
    for (const TSpan& s : moving_) {
      const int32_t top = std::max(s.top, y0), bottom = std::min(s.bottom, y1);
      if (top >= bottom) continue;
      const int32_t first = upward ? bottom - 1 : top;
      pixels::TBlock block;
      block.d = scope.dst.Row(first) + ptrdiff_t(s.left) * bytes;
      block.s = scope.src.Row(s.sy + first - s.top) + ptrdiff_t(s.sx) * bytes;
      block.d_pitch = upward ? -scope.dst.pitch : scope.dst.pitch;
      block.s_pitch = upward ? -scope.src.pitch : scope.src.pitch;
      block.n = s.right - s.left;
      block.rows = bottom - top;
      copy(block, pixels::TOpArgs{});
    }
  }
  return true;
}

// ---- Maker ----

std::unique_ptr<TCustomWipe> MakeRingWipe(int32_t kind, const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer,
                                          TCustomDIBX& new_layer) {
  switch (kind) {
    case WP_SPOT: return std::make_unique<TWipeSpot>(env, dest, old_layer, new_layer);
    case WP_RIPPLE: return std::make_unique<TWipeRipple>(env, dest, old_layer, new_layer);
    case WP_CRACK: return std::make_unique<TWipeCrack>(env, dest, old_layer, new_layer);
    default: return nullptr;
  }
}

}  // namespace kova
