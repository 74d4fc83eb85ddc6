// The ring transitions' rows, the glyph block rows, the mask picks, the copies, the stretched rows'
// gathers and the enlarging stretches' spreads of every instruction set against their reference
// forms, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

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

// Segments of the ring at 5-5-5, 5-6-5 and 8-8-8 masks, with the plain greys (the vector rows'
// own arithmetic) and with greys of another table (the reference row's look-ups), distances
// before, on and behind the ring, and lengths around the vector widths.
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
        a.t = r.Between(-100, 1400);
        a.grey = grey;
        a.r = c.masks[0], a.g = c.masks[1], a.b = c.masks[2];
        a.plain = plain;
        const int32_t n = iter < 70 ? iter : r.Between(0, 200);
        std::vector<int32_t> dist(size_t(n) + 1);
        for (auto& d : dist) d = a.t + r.Between(-600, 300);
        std::vector<uint8_t> o(size_t(n) * 4 + 4), nw(o.size()), d0(o.size());
        for (auto* v : {&o, &nw, &d0}) {
          for (auto& b : *v) b = uint8_t(r.Next());
        }
        // 15-bit pixels keep their top bit clear.
        if (c.masks[0] == 0x7C00) {
          for (size_t i = 1; i < o.size(); i += 2) o[i] &= 0x7F, nw[i] &= 0x7F;
        }
        std::vector<uint8_t> want = d0, got = d0;
        ref.rings.spot[c.bytes](want.data(), o.data(), nw.data(), dist.data(), n, a);
        fast->rings.spot[c.bytes](got.data(), o.data(), nw.data(), dist.data(), n, a);
        ASSERT_EQ(got, want) << c.bytes << " bytes, masks " << std::hex << c.masks[0] << std::dec << ", n " << n
                             << ", t " << a.t << ", plain " << plain;
      }
    }
  }
}

// The ripple's quarter rows over the tables the transition builds (odd and even sizes, rows going
// down and up in memory), split into runs at random places, at every position of the ring.
TEST(RingRows, RippleRowsEqualTheReference) {
  TRandom r;
  const TPixelOps& ref = pixels::ScalarPixelOps();
  for (const TPixelOps* fast : FastTables()) {
    for (int32_t iter = 0; iter < 60; ++iter) {
      const int32_t bytes = iter % 2 ? 4 : 2;
      const int32_t w = r.Between(12, 90), h = r.Between(12, 90);
      const int32_t hw = w / 2, hh = h / 2, qw = (w + 1) / 2, qh = (h + 1) / 2;
      std::vector<uint16_t> dist(size_t(qw) * size_t(qh));
      std::vector<int32_t> cosm(dist.size()), sinm(dist.size());
      for (int32_t j = 0; j < qh; ++j) {
        for (int32_t i = 0; i < qw; ++i) {
          const size_t e = size_t(j) * size_t(qw) + size_t(i);
          const double dx = i - hw, dy = j - hh, angle = std::atan2(dy, dx);
          dist[e] = uint16_t(std::nearbyint(std::hypot(dy, dx)));
          cosm[e] = int32_t(std::nearbyint(std::cos(angle) * 65536.0));
          sinm[e] = int32_t(std::nearbyint(std::sin(angle) * 65536.0));
        }
      }
      std::vector<int32_t> wave(size_t(std::min(hw, hh) * 2 / 3));
      const int32_t q = int32_t(wave.size()) / 4, amplitude = r.Between(1, 40);
      for (size_t k = 0; k < wave.size(); ++k) wave[k] = q ? int32_t(k) % q * amplitude / q : 0;
      wave.resize(wave.size() + 8, 0);
      // Rows of whole 32-bit words, some with room after them.
      const ptrdiff_t row_bytes = (ptrdiff_t(w) * bytes + 3) / 4 * 4 + 4 * r.Between(0, 2);
      const bool up = r.Coin();
      std::vector<uint8_t> planes[3];
      for (auto& p : planes) {
        p.resize(size_t(row_bytes) * size_t(h));
        for (auto& b : p) b = uint8_t(r.Next());
      }
      for (int32_t t = 0; t <= int32_t(std::hypot(hh, hw)) + int32_t(wave.size()); t += r.Between(1, 9)) {
        pixels::TRippleArgs a;
        a.dist = dist.data();
        a.cos_map = cosm.data();
        a.sin_map = sinm.data();
        a.wave = wave.data();
        a.last = int32_t(wave.size()) - 9;
        if (a.last < 0) break;
        a.t = t;
        a.w = a.cw = w, a.h = a.ch = h, a.hw = hw, a.hh = hh, a.qw = qw, a.qh = qh;
        a.vectors = true;
        std::vector<uint8_t> want = planes[0], got = planes[0];
        const auto plane = [&](std::vector<uint8_t>& v) {
          return up ? pixels::TPixelPlane{v.data() + (h - 1) * row_bytes, -row_bytes}
                    : pixels::TPixelPlane{v.data(), row_bytes};
        };
        a.o = plane(planes[1]);
        a.n = plane(planes[2]);
        for (int32_t j = 0; j < qh; ++j) {
          const int32_t split = r.Between(0, qw);
          a.d = plane(want);
          ref.rings.ripple[bytes](a, j, 0, qw);
          a.d = plane(got);
          fast->rings.ripple[bytes](a, j, 0, split);
          fast->rings.ripple[bytes](a, j, split, qw);
        }
        ASSERT_EQ(got, want) << bytes << " bytes, " << w << "x" << h << ", t " << t << ", up " << up;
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
