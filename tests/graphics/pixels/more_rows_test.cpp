// The ring transitions' rows, the glyph block rows, the mask picks, the copies, the stretched rows'
// gathers and the enlarging stretches' spreads of every instruction set against their reference
// forms, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "graphics/pixels/ops.h"
#include "graphics/pixels/simd_dispatch.h"

namespace kova {
namespace {

using pixels::TPixelOps;

struct TRandom {
  std::mt19937 gen{777};
  uint32_t Next() { return uint32_t(gen()); }
  int32_t Between(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
  bool Coin() { return Next() % 2 == 1; }
};

std::vector<const TPixelOps*> FastTables() {
  std::vector<const TPixelOps*> out;
  for (TSimdLevel level : {TSimdLevel::Sse2, TSimdLevel::Avx2, TSimdLevel::Avx512}) {
    if (level <= SupportedSimdLevel()) out.push_back(&pixels::PixelOps(level));
  }
  return out;
}

// The grey (k, k, k) of channel masks, each channel the top bits of k.
uint32_t PlainGrey(uint32_t k, const uint32_t (&masks)[3]) {
  uint32_t v = 0;
  for (uint32_t m : masks) v |= (k >> (8 - std::popcount(m))) << std::countr_zero(m);
  return v;
}

// Runs of the ring at 5-5-5, 5-6-5 and 8-8-8 masks, with the plain greys (the vector rows' own
// arithmetic) and with greys of another table (the reference row's look-ups), distances walked
// both ways, greys rising and falling with them, and lengths around the vector widths.
TEST(RingRows, SpotRowsEqualTheReference) {
  struct TCase {
    int32_t bytes;
    uint32_t masks[3];
  };
  const TCase cases[] = {{2, {0x7C00, 0x3E0, 0x1F}}, {2, {0xF800, 0x7E0, 0x1F}}, {4, {0xFF0000, 0xFF00, 0xFF}}};
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (const TCase& c : cases) {
      for (int32_t iter = 0; iter < 400; ++iter) {
        const bool plain = iter % 4 != 0;
        uint32_t grey[256];
        for (uint32_t k = 0; k < 256; ++k) grey[k] = plain ? PlainGrey(k, c.masks) : r.Next() & 0xFFFF;
        pixels::TSpotArgs a;
        a.grey = grey;
        a.r = c.masks[0], a.g = c.masks[1], a.b = c.masks[2];
        a.plain = plain;
        const int32_t n = iter < 70 ? iter : r.Between(0, 200);
        const int32_t dir = r.Coin() ? 1 : -1, ks = r.Coin() ? 1 : -1;
        // k = k0 + ks x d within 0..255 for every distance d.
        const int32_t k0 = ks < 0 ? r.Between(255, 3000) : r.Between(-3000, 0);
        std::vector<uint16_t> dist(size_t(n) + 1);
        for (auto& d : dist) d = uint16_t(ks < 0 ? k0 - r.Between(0, 255) : r.Between(0, 255) - k0);
        const uint16_t* walk = dir > 0 ? dist.data() : dist.data() + std::max(n - 1, 0);
        std::vector<uint8_t> p(size_t(n) * 4 + 4), d0(p.size());
        for (auto* v : {&p, &d0}) {
          for (auto& b : *v) b = uint8_t(r.Next());
        }
        // 15-bit pixels keep their top bit clear.
        if (c.masks[0] == 0x7C00) {
          for (size_t i = 1; i < p.size(); i += 2) p[i] &= 0x7F;
        }
        std::vector<uint8_t> want = d0, got = d0;
        ref.rings.spot[c.bytes](want.data(), p.data(), walk, dir, n, k0, ks, a);
        fast->rings.spot[c.bytes](got.data(), p.data(), walk, dir, n, k0, ks, a);
        ASSERT_EQ(got, want) << c.bytes << " bytes, masks " << std::hex << c.masks[0] << std::dec << ", n " << n
                             << ", dir " << dir << ", ks " << ks << ", plain " << plain;
        // In place: no pixel may take the grey twice.
        std::vector<uint8_t> own = p;
        fast->rings.spot[c.bytes](own.data(), own.data(), walk, dir, n, k0, ks, a);
        std::copy(p.begin() + ptrdiff_t(n) * c.bytes, p.end(), want.begin() + ptrdiff_t(n) * c.bytes);
        ASSERT_EQ(own, want) << "in place, " << c.bytes << " bytes, n " << n << ", dir " << dir << ", ks " << ks;
      }
    }
  }
}

// Whole spot rows: copies and ring runs of both layers side by side, of every length from none to
// several vectors, with plain greys and with another table's.
TEST(RingRows, SpotWholeRowsEqualTheReference) {
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (int32_t iter = 0; iter < 300; ++iter) {
      const int32_t bytes = iter % 2 ? 4 : 2;
      const bool wide_green = iter % 4 < 2;  // 5-6-5 or 5-5-5 at 16 bits
      const uint32_t masks[3] = {bytes == 4 ? 0xFF0000u : wide_green ? 0xF800u : 0x7C00u,
                                 bytes == 4 ? 0xFF00u : wide_green ? 0x7E0u : 0x3E0u, bytes == 4 ? 0xFFu : 0x1Fu};
      const bool plain = iter % 3 != 0;
      uint32_t grey[256];
      for (uint32_t k = 0; k < 256; ++k) grey[k] = plain ? PlainGrey(k, masks) : r.Next() & 0xFFFF;
      pixels::TSpotArgs a;
      a.grey = grey;
      a.r = masks[0], a.g = masks[1], a.b = masks[2];
      a.plain = plain;
      const int32_t spans = r.Between(1, 7);
      std::vector<int32_t> at{0};
      for (int32_t s = 0; s < spans; ++s) at.push_back(at.back() + r.Between(0, s % 2 ? 40 : 9));
      const int32_t w = at.back();
      std::vector<uint8_t> layers[2], d0(size_t(w) * bytes + 4);
      for (auto* v : {&layers[0], &layers[1], &d0}) {
        v->resize(d0.size());
        for (auto& b : *v) b = uint8_t(r.Next());
        // 15-bit pixels keep their top bit clear.
        if (bytes == 2 && !wide_green) {
          for (size_t i = 1; i < v->size(); i += 2) (*v)[i] &= 0x7F;
        }
      }
      std::vector<std::vector<uint16_t>> dists(static_cast<size_t>(spans));
      std::vector<pixels::TSpotSpan> row(static_cast<size_t>(spans));
      for (int32_t s = 0; s < spans; ++s) {
        pixels::TSpotSpan& span = row[size_t(s)];
        span.from = layers[r.Coin()].data();
        span.x0 = at[size_t(s)];
        span.x1 = at[size_t(s) + 1];
        if (r.Coin()) continue;  // copied
        const int32_t n = span.x1 - span.x0;
        span.dir = r.Coin() ? 1 : -1;
        span.ks = r.Coin() ? 1 : -1;
        span.k0 = span.ks < 0 ? r.Between(255, 3000) : r.Between(-3000, 0);
        auto& dist = dists[size_t(s)];
        dist.resize(size_t(n) + 1);
        for (auto& v : dist) v = uint16_t(span.ks < 0 ? span.k0 - r.Between(0, 255) : r.Between(0, 255) - span.k0);
        span.dist = span.dir > 0 ? dist.data() : dist.data() + std::max(n - 1, 0);
      }
      std::vector<uint8_t> want = d0, got = d0;
      ref.rings.spot_row[bytes](want.data(), row.data(), spans, a);
      fast->rings.spot_row[bytes](got.data(), row.data(), spans, a);
      ASSERT_EQ(got, want) << bytes << " bytes, iteration " << iter << ", plain " << plain << ", 5-6-5 " << wide_green;
    }
  }
}

// The tables the ripple builds for a w x h screen, its wave rising to `amplitude` pixels (with the
// 8 further entries the vector rows may read), and the arguments over them; no wave for a screen
// too small for one.
// With `steps`, the wave a staircase of that many steps rising to the amplitude (few values, for the
// sources worked out ahead for each value, kept in `moves` where they fit).
struct TRippleTables {
  std::vector<uint16_t> dist;
  std::vector<int32_t> cosm, sinm, wave;
  pixels::TRippleMoves moves;
  pixels::TRippleArgs args;
};
TRippleTables RippleTables(int32_t w, int32_t h, int32_t amplitude, int32_t steps = 0) {
  TRippleTables t;
  pixels::TRippleArgs& a = t.args;
  a.w = a.cw = w, a.h = a.ch = h, a.hw = w / 2, a.hh = h / 2, a.qw = (w + 1) / 2, a.qh = (h + 1) / 2;
  t.dist.resize(size_t(a.qw) * size_t(a.qh));
  t.cosm.resize(t.dist.size());
  t.sinm.resize(t.dist.size());
  for (int32_t j = 0; j < a.qh; ++j) {
    for (int32_t i = 0; i < a.qw; ++i) {
      const size_t e = size_t(j) * size_t(a.qw) + size_t(i);
      const double dx = i - a.hw, dy = j - a.hh, angle = std::atan2(dy, dx);
      t.dist[e] = uint16_t(std::nearbyint(std::hypot(dy, dx)));
      t.cosm[e] = int32_t(std::nearbyint(std::cos(angle) * 65536.0));
      t.sinm[e] = int32_t(std::nearbyint(std::sin(angle) * 65536.0));
    }
  }
  t.wave.resize(size_t(std::min(a.hw, a.hh) * 2 / 3));
  const int32_t q = int32_t(t.wave.size()) / 4;
  for (size_t k = 0; k < t.wave.size(); ++k) {
    t.wave[k] = !q ? 0 : steps ? int32_t(k) % q * steps / q * amplitude / steps : int32_t(k) % q * amplitude / q;
  }
  a.last = int32_t(t.wave.size()) - 1;
  if (!t.wave.empty()) t.wave.resize(t.wave.size() + 8, 0);
  a.dist = t.dist.data();
  a.cos_map = t.cosm.data();
  a.sin_map = t.sinm.data();
  a.wave = t.wave.data();
  a.vectors = true;
  if (steps) {
    t.moves.Build(a, t.wave.data());
    t.moves.Use(a);
  }
  return t;
}

// Quarter row j at ring position a.t: entries beyond the ring (d > t) up to the first, on it up to
// the second.
std::pair<int32_t, int32_t> RingRun(const pixels::TRippleArgs& a, int32_t j) {
  int32_t ia = 0, ib = 0;
  for (int32_t i = 0; i < a.qw; ++i) {
    const int32_t d = a.dist[size_t(j) * size_t(a.qw) + size_t(i)];
    if (d > a.t) ia = ib = i + 1;
    if (d >= a.t - a.last && d <= a.t) ib = i + 1;
  }
  return {ia, ib};
}

// The sources worked out ahead are kept for a wave of at most eight values whose moves fit in four
// bits, and only then (and only where the rows in use take them).
TEST(RingRows, RippleMovesKeptForSmallWaves) {
  const bool taken = pixels::PixelOps().rings.ripple_moves != nullptr;
  struct TCase {
    int32_t amplitude, steps;
    bool kept;
  };
  for (const TCase c : {TCase{5, 0, true}, TCase{-6, 0, true}, TCase{6, 8, true}, TCase{9, 0, false},
                        TCase{40, 2, false}, TCase{-40, 2, false}}) {
    const TRippleTables t = RippleTables(1280, 720, c.amplitude, c.steps);
    pixels::TRippleMoves moves;
    moves.Build(t.args, t.wave.data());
    EXPECT_EQ(!moves.Empty(), c.kept && taken) << c.amplitude << ", " << c.steps << " steps";
  }
}

// The ripple's ring runs over the tables the transition builds (odd and even sizes, rows going
// down and up in memory), at every position of the ring; then their pixels gathered.
TEST(RingRows, RippleRowsEqualTheReference) {
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (int32_t iter = 0; iter < 60; ++iter) {
      const int32_t bytes = iter % 2 ? 4 : 2;
      const int32_t w = r.Between(12, 90), h = r.Between(12, 90);
      TRippleTables tables = RippleTables(w, h, r.Between(1, 40));
      pixels::TRippleArgs& a = tables.args;
      const int32_t hw = a.hw, hh = a.hh, qh = a.qh;
      // Rows of whole 32-bit words, some with room after them.
      const ptrdiff_t row_bytes = (ptrdiff_t(w) * bytes + 3) / 4 * 4 + 4 * r.Between(0, 2);
      const bool up = r.Coin();
      std::vector<uint8_t> plane(size_t(row_bytes) * size_t(h));
      for (auto& b : plane) b = uint8_t(r.Next());
      a.n = up ? pixels::TPixelPlane{plane.data() + (h - 1) * row_bytes, -row_bytes}
               : pixels::TPixelPlane{plane.data(), row_bytes};
      if (a.last < 0) continue;
      for (int32_t t = 0; t <= int32_t(std::hypot(hh, hw)) + int32_t(tables.wave.size()); t += r.Between(1, 9)) {
        a.t = t;
        for (int32_t j = 0; j < qh; ++j) {
          // The ring run: distances from t - last to t.
          const auto [begin, end] = RingRun(a, j);
          const size_t len = size_t(end - begin);
          std::vector<int32_t> want(4 * len + 4, -7), got = want;
          const auto run = [len](std::vector<int32_t>& v) {
            return pixels::TRippleRun{v.data(), v.data() + len, v.data() + 2 * len, v.data() + 3 * len};
          };
          ref.rings.ripple_sources[bytes](a, j, begin, end, run(want));
          fast->rings.ripple_sources[bytes](a, j, begin, end, run(got));
          ASSERT_EQ(got, want) << bytes << " bytes, " << w << "x" << h << ", t " << t << ", j " << j;
          // Each offset names a pixel of the layer from its own row: the top row j, the bottom row
          // h - 1 - j.
          for (size_t m = 0; m < len; ++m) {
            for (int32_t part = 0; part < 4; ++part) {
              const uint8_t* own = a.n.Row(part < 2 ? j : h - 1 - j);
              const ptrdiff_t at = own - plane.data() + ptrdiff_t(want[size_t(part) * len + m]) * bytes;
              ASSERT_TRUE(at >= 0 && at < ptrdiff_t(plane.size()) && at % row_bytes < ptrdiff_t(w) * bytes) << m;
            }
          }
          // The gathers of the top row's left run.
          const uint8_t* row = a.n.Row(j);
          std::vector<uint8_t> out_want(len * size_t(bytes) + 2, 0x5C), out_got = out_want;
          ref.rings.gather[bytes](out_want.data(), row, want.data(), int32_t(len));
          fast->rings.gather[bytes](out_got.data(), row, want.data(), int32_t(len));
          ASSERT_EQ(out_got, out_want);
        }
      }
    }
  }
}

// Whole quarter rows of the ripple (its copies, both rows, both runs) into a destination over the
// tables the transition builds: sizes around the vector rows' stretches of 32 and 16 pixels (at
// either depth), odd middles, rows going down and up in memory, waves up to 40 pixels outward or
// inward (sources beyond the stretches), at every position of the ring, some rows copying a window
// of their entries only; from iteration 48, waves of a few steps, their sources worked out ahead for
// each step.
TEST(RingRows, RippleQuarterRowsEqualTheReference) {
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (int32_t iter = 0; iter < 72; ++iter) {
      const int32_t bytes = iter % 2 ? 4 : 2;
      const int32_t w = iter < 4 ? 31 + iter : iter < 12 ? 15 + (iter - 4) / 2 : r.Between(12, 160);
      const int32_t h = r.Between(12, 120);
      const int32_t steps = iter < 48 ? 0 : r.Between(1, pixels::TRippleMoves::kMaxLevels);
      const int32_t amplitude = (iter >= 48       ? r.Between(1, 6)
                                 : iter % 5 == 0 ? r.Between(9, 40)
                                                 : r.Between(1, 8)) *
                                (iter % 3 == 2 ? -1 : 1);
      TRippleTables tables = RippleTables(w, h, amplitude, steps);
      if (tables.wave.empty()) continue;
      ASSERT_EQ(tables.moves.Empty(), steps == 0 || !pixels::PixelOps().rings.ripple_moves);
      pixels::TRippleArgs& a = tables.args;
      const int32_t hw = a.hw, hh = a.hh, qw = a.qw, qh = a.qh;
      // The destination's rows of whole 32-bit words, some with room after them; the layers' rows
      // each followed by guard bytes that the sanitizer, where it runs, holds off limits, so that a
      // read before a row or past its end is caught.
      const ptrdiff_t row_bytes = (ptrdiff_t(w) * bytes + 3) / 4 * 4 + 4 * r.Between(0, 2);
      const ptrdiff_t used = ptrdiff_t(w) * bytes, layer_row = (used + 7) / 8 * 8 + 8;
      const bool up = r.Coin();
      std::vector<uint8_t> layers(size_t(layer_row) * size_t(h) * 2), want(size_t(row_bytes) * size_t(h));
      for (auto& b : layers) b = uint8_t(r.Next());
      for (auto& b : want) b = uint8_t(r.Next());
      std::vector<uint8_t> got = want;
      for (size_t y = 0; y < 2 * size_t(h); ++y) {
        ASAN_POISON_MEMORY_REGION(layers.data() + ptrdiff_t(y) * layer_row + used, size_t(layer_row - used));
      }
      struct TGuards {
        std::vector<uint8_t>& v;
        ~TGuards() { ASAN_UNPOISON_MEMORY_REGION(v.data(), v.size()); }
      } guards{layers};
      const auto plane = [&](uint8_t* base, ptrdiff_t pitch) {
        return up ? pixels::TPixelPlane{base + (h - 1) * pitch, -pitch} : pixels::TPixelPlane{base, pitch};
      };
      a.o = plane(layers.data(), layer_row);
      a.n = plane(layers.data() + layer_row * h, layer_row);
      std::vector<int32_t> scratch(4 * size_t(qw));
      for (int32_t t = 0; t <= int32_t(std::hypot(hh, hw)) + int32_t(tables.wave.size()); t += r.Between(1, 9)) {
        a.t = t;
        for (int32_t j = 0; j < qh; ++j) {
          const auto [ia, ib] = RingRun(a, j);
          // Every third row copies the entries of a window only, as a step after another does.
          pixels::TRippleCopies copies;
          if (r.Between(0, 2) == 0) {
            copies.begin = r.Between(0, qw);
            copies.end = r.Between(copies.begin, qw);
          }
          a.d = plane(want.data(), row_bytes);
          ref.rings.ripple_rows[bytes](a, j, ia, ib, copies, scratch.data());
          a.d = plane(got.data(), row_bytes);
          fast->rings.ripple_rows[bytes](a, j, ia, ib, copies, scratch.data());
        }
        ASSERT_EQ(got, want) << bytes << " bytes, " << w << "x" << h << (up ? " up" : "") << ", wave " << amplitude
                             << ", t " << t;
      }
    }
  }
}

// Plain glyphs (any coverage) and stamps (written masks of 0 and 255, colours 0 outside them) over
// blocks of 15/16- and
// 32-bit pixels and their coverage bytes.
TEST(GlyphRows, BlockRowsEqualTheReference) {
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (int32_t iter = 0; iter < 200; ++iter) {
      const int32_t bytes = iter % 2 ? 4 : 2;
      const bool stamp = iter % 4 >= 2;
      const int32_t stride = pixels::kGlyphBlock * r.Between(1, 6), rows = r.Between(1, 5);
      const ptrdiff_t pitch = ptrdiff_t(stride + r.Between(0, 9)) * bytes, cover_pitch = stride + r.Between(0, 9);
      std::vector<uint8_t> color(size_t(pitch) * size_t(rows)), cover(size_t(cover_pitch) * size_t(rows));
      std::vector<uint8_t> set(color.size()), alpha(cover.size());
      for (auto* v : {&color, &cover, &set}) {
        for (auto& b : *v) b = uint8_t(r.Next());
      }
      for (auto& b : alpha) {
        const uint32_t k = r.Next() % 3;
        b = k == 0 ? 0 : stamp || k == 1 ? 255 : uint8_t(r.Next());
      }
      // A stamp's colours are 0 where its mask is.
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < stride; ++x) {
          if (!alpha[size_t(y * cover_pitch + x)]) std::memset(&set[size_t(y * pitch + x * bytes)], 0, size_t(bytes));
        }
      }
      std::vector<uint8_t> want_color = color, want_cover = cover, got_color = color, got_cover = cover;
      pixels::TGlyphBlocks b;
      b.color_pitch = pitch;
      b.cover_pitch = cover_pitch;
      b.set = set.data();
      b.set_pitch = pitch;
      b.alpha = alpha.data();
      b.alpha_pitch = cover_pitch;
      b.stride = stride;
      b.rows = rows;
      b.color_value = r.Next();
      const auto run = [&](const TPixelOps& ops, std::vector<uint8_t>& c, std::vector<uint8_t>& m) {
        b.color = c.data();
        b.cover = m.data();
        (stamp ? ops.glyphs.stamp : ops.glyphs.plain)[bytes](b);
      };
      run(ref, want_color, want_cover);
      run(*fast, got_color, got_cover);
      ASSERT_EQ(got_color, want_color) << bytes << " bytes, stamp " << stamp << ", stride " << stride;
      ASSERT_EQ(got_cover, want_cover) << bytes << " bytes, stamp " << stamp << ", stride " << stride;
    }
  }
}

// The picks of a hard mask take each pixel whole from the old or the new row: the reference form
// equals the mask rule onto a copy for masks of 0 and 255, and every level's form equals the
// reference, over lengths around the vector widths, masks of runs and of single values, and
// mask values other than 255 that still take the new pixel.
TEST(MaskRows, PicksEqualTheMaskRule) {
  TRandom r;
  const pixels::TMaskRows ref = pixels::ScalarPixelOps().masks;
  for (const auto& [bytes, format] : {std::pair{2, pixels::TFormat::P565}, std::pair{4, pixels::TFormat::P32}}) {
    const pixels::TOverFn rule = pixels::ScalarPixelOps().Over(pixels::TOp::Mask, format);
    for (int32_t iter = 0; iter < 200; ++iter) {
      const int32_t n = iter < 80 ? iter : r.Between(0, 300);
      std::vector<uint8_t> o(size_t(n) * 4 + 4), s(o.size()), m(size_t(n) + 1);
      for (auto& v : o) v = uint8_t(r.Next());
      for (auto& v : s) v = uint8_t(r.Next());
      for (int32_t x = 0; x < n;) {
        const int32_t run = r.Coin() ? 1 : r.Between(1, 40);
        const uint8_t v = r.Coin() ? 255 : 0;
        for (int32_t k = 0; k < run && x < n; ++k) m[size_t(x++)] = v;
      }
      std::vector<uint8_t> want(o.size(), 0xA5), got(want);
      rule(want.data(), o.data(), s.data(), m.data(), n, pixels::TOpArgs{});
      ref.pick[bytes](got.data(), o.data(), s.data(), m.data(), n);
      ASSERT_EQ(0, std::memcmp(want.data(), got.data(), size_t(n) * size_t(bytes))) << bytes << " bytes, n " << n;
      // Any value but 0 takes the new pixel.
      for (auto& v : m) v = v != 0 ? uint8_t(r.Between(1, 255)) : 0;
      ref.pick[bytes](want.data(), o.data(), s.data(), m.data(), n);
      for (const TPixelOps* fast : FastTables()) {
        std::fill(got.begin(), got.end(), 0x5A);
        fast->masks.pick[bytes](got.data(), o.data(), s.data(), m.data(), n);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), size_t(n) * size_t(bytes))) << bytes << " bytes, n " << n;
      }
    }
  }
}

// The weighed mixes of a mask row that repeats across equal the mask rule onto a copy, at every
// level and format that has them: periods of one group and of many, rows shorter than a period,
// runs of 0 and 255 beside graded values (a pixel copied whole keeps its top byte, a blended one
// at P32 loses it), pixels equal in both rows with and without skip_equal, and the rows' ends.
TEST(MaskRows, WeighedMixesEqualTheMaskRule) {
  TRandom r;
  const pixels::TFormat formats[] = {pixels::TFormat::P555, pixels::TFormat::P565, pixels::TFormat::P32,
                                     pixels::TFormat::P32Bytes};
  for (const TPixelOps* fast : FastTables()) {
    for (pixels::TFormat f : formats) {
      if (!fast->masks.mix[size_t(f)]) continue;
      const int32_t bytes = pixels::BytesOf(f), group = fast->masks.group;
      const pixels::TOverFn rule = pixels::ScalarPixelOps().Over(pixels::TOp::Mask, f);
      for (int32_t iter = 0; iter < 300; ++iter) {
        const int32_t period = std::lcm(r.Between(1, 60), group);
        const int32_t n = iter < 60 ? iter : r.Between(0, 400);
        std::vector<uint8_t> m(size_t(std::max(n, period)));
        for (int32_t x = 0; x < period;) {
          const int32_t run = r.Between(1, 12), kind = r.Between(0, 2);
          for (int32_t k = 0; k < run && x < period; ++k, ++x)
            m[size_t(x)] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(r.Between(1, 254));
        }
        for (size_t x = size_t(period); x < m.size(); ++x) m[x] = m[x - size_t(period)];
        std::vector<uint8_t> o(size_t(n) * size_t(bytes) + 4), s(o.size());
        for (auto& v : o) v = uint8_t(r.Next());
        for (auto& v : s) v = uint8_t(r.Next());
        for (int32_t i = 0; i < n; ++i) {
          if (r.Between(0, 5) == 0) std::memcpy(&s[size_t(i * bytes)], &o[size_t(i * bytes)], size_t(bytes));
        }
        std::vector<uint8_t> plan(pixels::PlanBytes(period, bytes) + 64);
        uint8_t* aligned = plan.data() + (-reinterpret_cast<uintptr_t>(plan.data()) & 63);
        fast->masks.weigh[size_t(f)](aligned, m.data(), std::min(n, period));
        for (uint8_t equal : {0, 1}) {
          pixels::TOpArgs a;
          a.skip_equal = equal;
          std::vector<uint8_t> want(o.size(), 0xA5), got(o.size(), 0x5A);
          rule(want.data(), o.data(), s.data(), m.data(), n, a);
          fast->masks.mix[size_t(f)](got.data(), o.data(), s.data(), m.data(), aligned, period, n, equal,
                                     uint8_t(iter % 2));
          ASSERT_EQ(0, std::memcmp(want.data(), got.data(), size_t(n) * size_t(bytes)))
              << "format " << int(f) << ", n " << n << ", period " << period << ", equal " << int(equal);
        }
      }
    }
  }
}

// The 32-bit copy rows against memmove for destinations at every distance from their source within
// a page and beyond (copied from either end depending on it), overlapping or not.
TEST(PixelOpsCopy, RowsEqualMemmoveAtEveryDistance) {
  TRandom r;
  std::vector<uint32_t> base(8192);
  for (auto& v : base) v = r.Next();
  for (const TPixelOps* fast : FastTables()) {
    for (pixels::TFormat f : {pixels::TFormat::P32, pixels::TFormat::P32Bytes}) {
      const pixels::TRowFn copy = fast->Row(pixels::TOp::Copy, f);
      for (int32_t iter = 0; iter < 300; ++iter) {
        const int32_t n = r.Between(100, 1500), from = r.Between(0, 2000);
        const int32_t to = iter % 3 == 0 ? from + r.Between(-40, 40) : r.Between(0, 8192 - n);
        if (to < 0 || to + n > 8192) continue;
        std::vector<uint32_t> want = base, got = base;
        std::memmove(want.data() + to, want.data() + from, size_t(n) * 4);
        copy(reinterpret_cast<uint8_t*>(got.data() + to), reinterpret_cast<const uint8_t*>(got.data() + from), nullptr,
             n, 1, pixels::TOpArgs{});
        ASSERT_EQ(got, want) << "n " << n << " from " << from << " to " << to;
      }
    }
  }
}

// Stretched rows' gathers over the column tables of magnified, reduced and mirrored stretches (runs
// of near columns, the vector gathers' case) against the reference gathers.
TEST(PixelOpsGather, StretchColumnsEqualTheReference) {
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (int32_t iter = 0; iter < 300; ++iter) {
      const int32_t width = r.Between(1, 300), n = r.Between(0, 700);
      // Columns stepping by a 16.16 ratio from 1/8 to 2, forward or mirrored, within the row.
      const int64_t step = r.Between(8192, 131072);
      const bool mirror = r.Coin();
      std::vector<int32_t> cols(size_t(n) + 1);
      int64_t u = int64_t(r.Between(0, width - 1)) << 16;
      for (auto& c : cols) {
        c = int32_t(u >> 16);
        u = mirror ? (u < step ? int64_t(width - 1) << 16 : u - step) : (u + step) % (int64_t(width) << 16);
      }
      std::vector<uint32_t> row(static_cast<size_t>(width));
      for (auto& v : row) v = r.Next();
      for (int32_t bytes : {1, 2, 3, 4}) {
        std::vector<uint8_t> want(size_t(n) * 4 + 4, 7), got = want;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(row.data());
        ref.gathers[bytes](want.data(), p, cols.data(), n);
        fast->gathers[bytes](got.data(), p, cols.data(), n);
        ASSERT_EQ(got, want) << bytes << " bytes, width " << width << ", n " << n << ", step " << step;
      }
    }
  }
}

// Enlarging stretches' rows over columns that hold or rise by one: runs of one column from single
// pixels to whole rows, lengths around the vector widths, source rows narrower than a vector, and
// source and output rows of exactly the size read and written (out-of-bounds access shows under
// the sanitizer), against the reference spreads.
TEST(ZoomRows, SpreadsEqualTheReference) {
  TRandom r;
  const pixels::TZoomRows ref = pixels::ScalarPixelOps().zooms;
  for (int32_t iter = 0; iter < 400; ++iter) {
    const int32_t n = iter < 80 ? iter : r.Between(0, 900), first = r.Coin() ? 0 : r.Between(0, 40);
    const int32_t longest = r.Coin() ? 1 : r.Between(1, 60);
    std::vector<int32_t> cols(static_cast<size_t>(n));
    int32_t c = first, run = 0;
    for (auto& v : cols) {
      if (run >= r.Between(1, longest)) {
        ++c;
        run = 0;
      }
      v = c;
      ++run;
    }
    ASSERT_TRUE(pixels::Spreads(cols.data(), n));
    const size_t width = n > 0 ? size_t(cols.back()) + 1 : 0;
    for (int32_t bytes : {2, 4}) {
      std::vector<uint8_t> row(width * size_t(bytes));
      for (auto& v : row) v = uint8_t(r.Next());
      std::vector<uint8_t> want(size_t(n) * size_t(bytes)), got(want.size());
      ref.spread[bytes](want.data(), row.data(), cols.data(), n);
      for (const TPixelOps* fast : FastTables()) {
        std::fill(got.begin(), got.end(), 0x5A);
        fast->zooms.spread[bytes](got.data(), row.data(), cols.data(), n);
        ASSERT_EQ(got, want) << bytes << " bytes, n " << n << ", longest run " << longest;
      }
    }
  }
  // Columns that fall, skip one or stay put with a jump between are not a spread.
  const std::vector<std::pair<std::vector<int32_t>, bool>> cases = {
      {{}, true}, {{5}, true}, {{3, 3, 4, 5, 5}, true}, {{3, 2}, false}, {{3, 5}, false}, {{0, 1, 1, 9}, false}};
  for (const auto& [cols, spreads] : cases) EXPECT_EQ(spreads, pixels::Spreads(cols.data(), int32_t(cols.size())));
}

}  // namespace
}  // namespace kova
