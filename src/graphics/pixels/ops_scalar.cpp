// The reference table: every operation in every format as plain C++, and the gathers and walks.
#include <algorithm>
#include <cstring>

#include "graphics/pixels/ops.h"
#include "graphics/pixels/ops_reference.h"

namespace kova::pixels {

namespace {

// Plain copies move whole rows; mirrored rows go pixel by pixel.
template <class F>
void CopyRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, int32_t dir, const TOpArgs& a) {
  // Forward rows are a single byte move, and memmove still gives the right bytes where d and s
  // overlap. Mirrored rows go through the reference row, which reads source pixel i at s + i x
  // dir, so s addresses the first pixel read and the others lie before it.
  if (dir > 0) {
    std::memmove(d, s, size_t(n) * F::kBytes);
    return;
  }
  RowOf<F, OpCopy>(d, s, m, n, dir, a);
}

template <class F>
void FillRow(uint8_t* d, const uint8_t*, const uint8_t*, int32_t n, int32_t, const TOpArgs& a) {
  // The fill ignores dir, the source and the mask. At 8 bits only the colour's low byte is
  // written.
  if constexpr (F::kBytes == 1) {
    std::memset(d, int(a.color & 0xFF), size_t(n));
  } else if constexpr (F::kBytes == 2) {
    const uint16_t v = uint16_t(a.color);
    // A 16-bit colour whose two bytes are equal (for example 0x1212) fills as bytes. Any other
    // colour is copied pixel by pixel, with no 16-bit stores.
    if ((v & 0xFF) == (v >> 8)) {
      std::memset(d, v & 0xFF, size_t(n) * 2);
    } else {
      for (int32_t i = 0; i < n; ++i) std::memcpy(d + 2 * i, &v, 2);
    }
  } else if constexpr (F::kBytes == 4) {
    // Whole 32-bit stores, which rely on the rows being aligned to the pixel size.
    uint32_t* p = reinterpret_cast<uint32_t*>(d);
    std::fill_n(p, n, a.color);
  } else {
    // Other widths (24-bit) store the colour pixel by pixel through the format.
    for (int32_t i = 0; i < n; ++i, d += F::kBytes) F::Store(d, a.color);
  }
}

// Put sets both the row and the block routine of an entry. Blend and Mask also get routines onto a
// copy. Copy and Fill use the special rows above, and every other operation uses the reference
// row.
template <class F>
void SetFormat(TPixelOps& t, TFormat f) {
  PutOver<OverOf<F, OpBlend>>(t, TOp::Blend, f);
  PutOver<OverOf<F, OpMask>>(t, TOp::Mask, f);
  Put<CopyRow<F>>(t, TOp::Copy, f);
  Put<RowOf<F, OpKey>>(t, TOp::Key, f);
  Put<RowOf<F, OpBlend>>(t, TOp::Blend, f);
  Put<RowOf<F, OpTranslucent>>(t, TOp::Translucent, f);
  Put<RowOf<F, OpAdd>>(t, TOp::Add, f);
  Put<RowOf<F, OpMask>>(t, TOp::Mask, f);
  Put<RowOf<F, OpMaskBlend>>(t, TOp::MaskBlend, f);
  Put<RowOf<F, OpMaskAdd>>(t, TOp::MaskAdd, f);
  Put<RowOf<F, OpTable>>(t, TOp::Table, f);
  Put<FillRow<F>>(t, TOp::Fill, f);
  Put<RowOf<F, OpFillBlend>>(t, TOp::FillBlend, f);
  Put<RowOf<F, OpFillAdd>>(t, TOp::FillAdd, f);
  Put<RowOf<F, OpFillSub>>(t, TOp::FillSub, f);
  Put<RowOf<F, OpFillMask>>(t, TOp::FillMask, f);
  Put<RowOf<F, OpCover>>(t, TOp::Cover, f);
}

template <int B>
void Gather(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
  // cols holds pixel indices, not bytes. For example cols[i] = 5 with B = 3 copies bytes 15..17 of
  // row.
  for (int32_t i = 0; i < n; ++i, out += B) std::memcpy(out, row + ptrdiff_t(cols[i]) * B, B);
}

template <int B>
void Walk(uint8_t* out, const uint8_t* base, ptrdiff_t pitch, const TWalk& w, int32_t n) {
  // u and v are 16.16 fixed-point places, kept in 64 bits while du and dv accumulate. For example
  // u = 0x18000 reads column 1.
  int64_t u = w.u, v = w.v;
  for (int32_t i = 0; i < n; ++i, out += B, u += w.du, v += w.dv)
    std::memcpy(out, base + ptrdiff_t(v >> 16) * pitch + ptrdiff_t(u >> 16) * B, B);
}

void HeatRow(uint8_t* row, const uint8_t* below, const uint8_t* below2, const uint8_t* noise, int32_t n,
             const THeatTable& table, uint8_t floor) {
  const uint8_t* heat = table.heat;
  for (int32_t i = 0; i < n; ++i) {
    // The sum of four bytes, at most 1020, indexes heat. below[i - 1] at i = 0 and below[i + 1] at
    // i = n - 1 are read, so below needs a readable cell on each side. The looked-up value less
    // noise is held at floor: for example 10 - 15 with floor 0 gives 0.
    const int32_t v = int32_t(heat[row[i] + below[i - 1] + below[i + 1] + below2[i]]) - noise[i];
    row[i] = uint8_t(std::max(v, int32_t(floor)));
  }
}

void Stream(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }

TPixelOps MakeScalar() {
  TPixelOps t;
  SetFormat<F8>(t, TFormat::P8);
  SetFormat<F555>(t, TFormat::P555);
  SetFormat<F565>(t, TFormat::P565);
  SetFormat<F24>(t, TFormat::P24);
  SetFormat<F32>(t, TFormat::P32);
  SetFormat<F32Bytes>(t, TFormat::P32Bytes);
  // Entries are indexed by bytes per pixel, 1..4; entry 0 is null.
  const TGatherFn gathers[5] = {nullptr, Gather<1>, Gather<2>, Gather<3>, Gather<4>};
  const TWalkFn walks[5] = {nullptr, Walk<1>, Walk<2>, Walk<3>, Walk<4>};
  std::copy_n(gathers, 5, t.gathers);
  std::copy_n(walks, 5, t.walks);
  t.heat_row = HeatRow;
  t.stream = Stream;
  t.rings = RingRows(TSimdLevel::Scalar);
  t.glyphs = GlyphRows(TSimdLevel::Scalar);
  t.masks = MaskRows(TSimdLevel::Scalar);
  t.zooms = ZoomRows(TSimdLevel::Scalar);
  return t;
}

}  // namespace

void THeatTable::Group() {
  grouped = true;
  for (size_t g = 0; g < kHeatGroups; ++g) {
    const uint8_t* v = heat + 8 * g;
    uint8_t bits = 0;
    // Bit j is set where entry j is one above entry j - 1, with 255 to 0 counted as a rise through
    // the uint8_t cast. Any other change clears grouped. When grouped stays true, entry j equals
    // base plus the set bits 1..j: for example 5,6,6,7 gives bits at j = 1 and 3. Bit 0 is never
    // set.
    for (int32_t j = 1; j < 8; ++j) {
      if (v[j] == uint8_t(v[j - 1] + 1)) bits = uint8_t(bits | (1 << j));
      else if (v[j] != v[j - 1]) grouped = false;
    }
    base[g] = v[0];
    steps[g] = bits;
  }
}

const TPixelOps& ScalarPixelOps() {
  // The table is built on the first call only, and C++ initialises a local static once even if
  // first calls race.
  static const TPixelOps table = MakeScalar();
  return table;
}

const TPixelOps& PixelOps(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Avx512: return Avx512PixelOps();
    case TSimdLevel::Avx2: return Avx2PixelOps();
    case TSimdLevel::Sse2: return Sse2PixelOps();
    // Levels without their own table get the reference table.
    default: return ScalarPixelOps();
  }
}

const TPixelOps& PixelOps() { return PixelOps(ActiveSimdLevel()); }

}  // namespace kova::pixels
