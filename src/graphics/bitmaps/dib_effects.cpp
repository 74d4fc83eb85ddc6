// Whole-image effects of a bitmap: greyscale, box blur and negative.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/bitmaps/dib.h"

namespace kova {
namespace {

// The colours of every pixel as $RRGGBB, top row first.
std::vector<uint32_t> PixelColors(const TDIB& dib) {
  // The colours are read before the caller re-makes the bitmap, since MakeImage may reuse and zero
  // this buffer.
  const TPixelView view = dib.View();
  std::vector<uint32_t> out(size_t(dib.Width()) * size_t(dib.Height()));
  for (int32_t y = 0; y < view.Height; ++y) {
    const uint8_t* row = view.Row(y);
    uint32_t* o = out.data() + size_t(y) * size_t(view.Width);
    for (int32_t x = 0; x < view.Width; ++x) o[x] = ViewPixelToRgb(view, ReadViewPixel(row, x, view.BitCount));
  }
  return out;
}

// 2^bits greys: the index's bits repeated down to bit 0, so the last entry is white.
void SetGreyTable(TColorTable& table, int32_t bits) {
  // Example at 4 bits: index 5 gives 0x50, and OR-ing it with 0x05 gives 0x55. At 1 bit, index 1
  // fills out from 0x80 to 0xFF.
  for (int32_t i = 0; i < (1 << bits); ++i) {
    uint32_t v = uint32_t(i) << (8 - bits);
    for (int32_t s = bits; s < 8; s += bits) v |= v >> s;
    table[size_t(i)] = {uint8_t(v), uint8_t(v), uint8_t(v), 0};
  }
}

// Writes a pixel of grey level `grey` (or, above 8 bits, of the given channels).
void PutGrey(TPixelView& view, const TDIBPixelFormat& format, uint8_t* row, int32_t x, uint32_t r,
             uint32_t g, uint32_t b) {
  switch (view.BitCount) {
    // Each palette depth takes the index that SetGreyTable gave the matching grey: a threshold at
    // 1 bit, the high nibble at 4 bits, and the level itself at 8 bits.
    case 1: WriteViewPixel(row, x, 1, r >= 128 ? 1 : 0); break;
    case 4: WriteViewPixel(row, x, 4, r >> 4); break;
    case 8: row[x] = uint8_t(r); break;
    default: WriteViewPixel(row, x, view.BitCount, PackPixel(format, r, g, b)); break;
  }
}

}  // namespace

void TDIB::Greyscale(int32_t bit_count) {
  if (Empty()) return;
  const std::vector<uint32_t> colors = PixelColors(*this);
  // At 16 bits and above, the format is chosen here, and PutGrey packs with now_format_.
  MakeImage(width_, height_, bit_count, FormatFor(bit_count), true);
  if (bit_count <= 8) SetGreyTable(color_table_, bit_count);
  uint8_t red[256], green[256], blue[256];
  for (int i = 0; i < 256; ++i) {
    // The three weights add up to 1.0, and at 255 their rounded parts are 91 + 103 + 61 = 255, so
    // a grey never passes 255.
    red[i] = uint8_t(std::nearbyint(i * 0.3588));
    green[i] = uint8_t(std::nearbyint(i * 0.402));
    blue[i] = uint8_t(std::nearbyint(i * 0.2392));
  }
  TPixelView view = View();
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = view.Row(y);
    const uint32_t* c = colors.data() + size_t(y) * size_t(width_);
    for (int32_t x = 0; x < width_; ++x) {
      uint32_t grey = uint32_t(red[c[x] >> 16 & 0xFF]) + green[c[x] >> 8 & 0xFF] + blue[c[x] & 0xFF];
      PutGrey(view, now_format_, row, x, grey, grey, grey);
    }
  }
}

void TDIB::Blur(int32_t bit_count, int32_t amount) {
  if (Empty() || amount == 0) return;
  // Only the size of amount counts, so a negative amount blurs like a positive one. Widening to 64
  // bits keeps the most negative int from overflowing.
  const int64_t a64 = amount < 0 ? -int64_t(amount) : amount;
  const int32_t w = width_, h = height_;
  // A radius larger than the image adds no pixels, and this cap also keeps x + a + 1 within range.
  const int32_t a = int32_t(std::min<int64_t>(a64, std::max(w, h)));
  const std::vector<uint32_t> colors = PixelColors(*this);
  MakeImage(w, h, bit_count, FormatFor(bit_count), true);
  if (bit_count <= 8) SetGreyTable(color_table_, bit_count);
  TPixelView view = View();

  // Column sums of the rows inside the window, moved down one row at a time.
  std::vector<uint32_t> cr(size_t(w), 0), cg(size_t(w), 0), cb(size_t(w), 0);
  auto add_row = [&](int32_t y, int sign) {
    const uint32_t* c = colors.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      // With sign -1, unsigned wrap-around subtracts exactly the amount a row added earlier.
      cr[size_t(x)] += uint32_t(sign) * (c[x] >> 16 & 0xFF);
      cg[size_t(x)] += uint32_t(sign) * (c[x] >> 8 & 0xFF);
      cb[size_t(x)] += uint32_t(sign) * (c[x] & 0xFF);
    }
  };
  // This is the window for row 0: rows 0 through a, cut at the bottom edge.
  for (int32_t y = 0; y <= std::min(a, h - 1); ++y) add_row(y, 1);
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) {
      // Moving down one row adds the row that enters at y + a and drops the row that leaves at y -
      // a - 1.
      if (y + a < h) add_row(y + a, 1);
      if (y - a - 1 >= 0) add_row(y - a - 1, -1);
    }
    const int64_t rows = std::min(h - 1, y + a) - std::max(0, y - a) + 1;
    uint64_t sr = 0, sg = 0, sb = 0;
    for (int32_t x = 0; x <= std::min(a, w - 1); ++x) {
      sr += cr[size_t(x)];
      sg += cg[size_t(x)];
      sb += cb[size_t(x)];
    }
    uint8_t* row = view.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      // The window is clipped at every edge. Example: on a 5x5 image with a = 1, the corner pixel
      // averages 2 rows by 2 columns, so 4 pixels.
      const uint64_t count = uint64_t(rows * (std::min(w - 1, x + a) - std::max(0, x - a) + 1));
      if (bit_count <= 8) {
        // Palette depths get the mean of the three channel averages, which matches the grey table
        // set above.
        uint32_t g = uint32_t((sr + sg + sb) / count / 3);
        PutGrey(view, now_format_, row, x, g, g, g);
      } else {
        PutGrey(view, now_format_, row, x, uint32_t(sr / count), uint32_t(sg / count), uint32_t(sb / count));
      }
      // After pixel x is written, the column entering at x + a + 1 is added and column x - a is
      // dropped, so the sums fit the window of x + 1.
      if (x + a + 1 < w) {
        sr += cr[size_t(x + a + 1)];
        sg += cg[size_t(x + a + 1)];
        sb += cb[size_t(x + a + 1)];
      }
      if (x - a >= 0) {
        sr -= cr[size_t(x - a)];
        sg -= cg[size_t(x - a)];
        sb -= cb[size_t(x - a)];
      }
    }
  }
}

void TDIB::Negative() {
  if (Empty()) return;
  // Above 8 bits every stored byte is inverted; inverting every bit turns each channel field v
  // into its maximum minus v.
  if (bit_count_ > 8) {
    uint8_t* p = PixelData();
    const size_t n = Size();
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(~p[i]);
    return;
  }
  // Palette pixels stay as they are; all 256 table entries are inverted, not only the ones in use.
  for (TRGBQuad& q : color_table_) {
    q.Red = uint8_t(~q.Red);
    q.Green = uint8_t(~q.Green);
    q.Blue = uint8_t(~q.Blue);
  }
}

}  // namespace kova
