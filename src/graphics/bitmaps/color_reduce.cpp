/*
 * Converts a picture into an image of another bit depth, choosing the method by the target's
 * depth. For 1-, 4- and 8-bit targets it numbers the source's colours directly when they fit the
 * entry limit, and otherwise builds a median-cut palette over the 5-6-5 cells the picture uses in
 * an 8-bit work image, then packs that down. For 16 bits it truncates each channel or, for
 * dithered 24- or 32-bit sources, rounds it with serpentine Floyd-Steinberg error diffusion; 24
 * and 32 bits copy the colour. Diffuse serves both dithered paths through a callback that writes
 * the pixel and returns the colour it chose. The target must already have the source's size, its
 * depth and, for 16 bits, its channel shifts and positions.
 */
#include "graphics/bitmaps/color_reduce.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace kova {
namespace {

// A max_index of 0 is read as 255, and the count is capped to what the depth can hold: (0, 4)
// gives min(256, 16) = 16, (9, 8) gives 10, and (2, 1) gives min(3, 2) = 2.
int32_t EntryLimit(uint8_t max_index, int32_t bits) {
  const int32_t wanted = (max_index == 0 ? 255 : max_index) + 1;
  return std::min(wanted, 1 << bits);
}

// Palette entries hold blue, green, red and a zero byte, so the low byte of $RRGGBB goes first.
void SetEntry(TFastDIB& dst, int32_t i, uint32_t rgb) {
  dst.Colors[size_t(i)] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

// Serpentine Floyd-Steinberg over the source's colours. `quantise(x, y, v)` receives the corrected
// channels (0..255, red first), writes the pixel and returns the colour it stands for as $RRGGBB.
template <class Quantise>
void Diffuse(const TFastDIB& src, Quantise quantise) {
  const int32_t w = src.Width, h = src.Height;
  if (w <= 0 || h <= 0) return;
  // Two rows of error sums with one spare pixel at each end, so error sent to x-1 or x+1 at the
  // edges lands in padding and not out of bounds.
  std::vector<int32_t> a(size_t(w + 2) * 3), b(size_t(w + 2) * 3);
  int32_t* cur = a.data();
  int32_t* next = b.data();
  auto load = [&](int32_t* buf, int32_t y) {
    std::fill(buf, buf + size_t(w + 2) * 3, 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = src.PixelRgb(y, x);
      // Channels are kept at 16 times their value so the 7, 3, 5 and 1 sixteenths of an error add
      // up as whole numbers: 200 is stored as 3200, and an error of 5 adds 35 to the next pixel,
      // about 2.2 once divided.
      buf[(x + 1) * 3 + 0] = int32_t(c >> 16 & 0xFF) * 16;
      buf[(x + 1) * 3 + 1] = int32_t(c >> 8 & 0xFF) * 16;
      buf[(x + 1) * 3 + 2] = int32_t(c & 0xFF) * 16;
    }
  };
  load(cur, 0);
  for (int32_t y = 0; y < h; ++y) {
    if (y + 1 < h) {
      load(next, y + 1);
    } else {
      // The last row's error for the row below goes into a cleared buffer that is never read.
      std::fill(next, next + size_t(w + 2) * 3, 0);
    }
    // Even rows run left to right and odd rows right to left; dir mirrors which neighbours receive
    // the error.
    const int32_t dir = (y & 1) ? -1 : 1;
    for (int32_t k = 0; k < w; ++k) {
      const int32_t x = dir > 0 ? k : w - 1 - k;
      int32_t v[3];
      // Gathered error can push a channel out of 0..255, so it is clamped first, and the error
      // passed on is then measured from the clamped value.
      for (int c = 0; c < 3; ++c) v[c] = std::clamp(cur[(x + 1) * 3 + c] / 16, 0, 255);
      const uint32_t q = quantise(x, y, v);
      const int32_t qc[3] = {int32_t(q >> 16 & 0xFF), int32_t(q >> 8 & 0xFF), int32_t(q & 0xFF)};
      for (int c = 0; c < 3; ++c) {
        // The error is taken against the colour the callback returned, so the callback must return
        // what it actually wrote.
        const int32_t e = v[c] - qc[c];
        // Adds whole errors times 7, 3, 5 and 1 into the ×16 buffers, which makes them sixteenths
        // once read back.
        cur[(x + 1 + dir) * 3 + c] += e * 7;
        next[(x + 1 - dir) * 3 + c] += e * 3;
        next[(x + 1) * 3 + c] += e * 5;
        next[(x + 1 + dir) * 3 + c] += e;
      }
    }
    // The filled next row becomes current; the old one is cleared and reloaded on the next turn.
    std::swap(cur, next);
  }
}

// memcpy writes the 16-bit value in host byte order without needing an aligned uint16_t access.
void Put16(TFastDIB& dst, int32_t y, int32_t x, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(dst.Scanline(y) + 2 * x, &w, 2);
}

// Truncation to the channel widths through three tables.
void Plain16(TFastDIB& dst, const TFastDIB& src) {
  // Each table turns an 8-bit value into its truncated field in place; with RShr 3 and RPos 11,
  // red 200 becomes 25 << 11.
  uint32_t rt[256], gt[256], bt[256];
  for (uint32_t v = 0; v < 256; ++v) {
    rt[v] = (v >> dst.RShr) << dst.RPos;
    gt[v] = (v >> dst.GShr) << dst.GPos;
    bt[v] = (v >> dst.BShr) << dst.BPos;
  }
  for (int32_t y = 0; y < dst.Height; ++y)
    for (int32_t x = 0; x < dst.Width; ++x) {
      const uint32_t c = src.PixelRgb(y, x);
      Put16(dst, y, x, rt[c >> 16 & 0xFF] | gt[c >> 8 & 0xFF] | bt[c & 0xFF]);
    }
}

// One channel of the dithered 16-bit conversion: the top bits, raised by one step when the dropped
// bits are at least half a step (and the top is not yet full).
uint32_t Quantise(int32_t v, int32_t shr) {
  // With shr 3: 205 keeps 25 and its dropped bits 5 exceed 3, giving 26; 203 drops 3 and stays 25;
  // 255 keeps 31, already full, and stays 31.
  const int32_t width = 8 - shr;
  int32_t q = v >> shr;
  if ((v & ((1 << shr) - 1)) > (1 << shr) / 2 - 1 && q < (1 << width) - 1) ++q;
  return uint32_t(q);
}

void Dithered16(TFastDIB& dst, const TFastDIB& src) {
  Diffuse(src, [&](int32_t x, int32_t y, const int32_t* v) {
    const uint32_t qr = Quantise(v[0], dst.RShr), qg = Quantise(v[1], dst.GShr), qb = Quantise(v[2], dst.BShr);
    Put16(dst, y, x, qr << dst.RPos | qg << dst.GPos | qb << dst.BPos);
    // Shifts each kept value back to 8 bits so the error counts against what the 16-bit pixel can
    // show: 26 at shr 3 stands for 208.
    return (qr << dst.RShr) << 16 | (qg << dst.GShr) << 8 | (qb << dst.BShr);
  });
}

void Plain24(TFastDIB& dst, const TFastDIB& src) {
  for (int32_t y = 0; y < dst.Height; ++y) {
    uint8_t* row = dst.Scanline(y);
    for (int32_t x = 0; x < dst.Width; ++x) {
      const uint32_t c = src.PixelRgb(y, x);
      // Stored as blue, green, red, three bytes per pixel.
      row[3 * x] = uint8_t(c);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c >> 16);
    }
  }
}

void Plain32(TFastDIB& dst, const TFastDIB& src) {
  for (int32_t y = 0; y < dst.Height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dst.Scanline(y));
    for (int32_t x = 0; x < dst.Width; ++x) row[x] = src.PixelRgb(y, x);
  }
}

// Colours numbered in order of first appearance (rows from the top, pixels from the left).
void DirectIndexed(TFastDIB& dst, const TFastDIB& src) {
  std::unordered_map<uint32_t, uint8_t> index;
  const int32_t limit = 1 << dst.Bpp;
  // Runs of a single colour reuse last_index and skip the hash lookup.
  uint32_t last_color = 0xFFFFFFFF;
  uint8_t last_index = 0;
  for (int32_t y = 0; y < dst.Height; ++y)
    for (int32_t x = 0; x < dst.Width; ++x) {
      const uint32_t c = src.PixelRgb(y, x);
      if (c != last_color) {
        auto it = index.find(c);
        if (it == index.end()) {
          const int32_t next = int32_t(index.size());
          // Past the limit, a new colour is given the last entry without changing that entry's
          // colour; FastQuant only comes here when the colour count fits the limit.
          const uint8_t i = uint8_t(next < limit ? next : limit - 1);
          if (next < limit) SetEntry(dst, i, c);
          it = index.emplace(c, i).first;
        }
        last_color = c;
        last_index = it->second;
      }
      dst.SetPixels8(y, x, last_index);
    }
}

// Entry 0 is the first pixel's colour, entry 1 the first colour that differs from it; pixels of
// the entry-1 colour get bit 1. A single colour fills both entries and every bit stays 0.
void Direct1(TFastDIB& dst, const TFastDIB& src) {
  if (dst.Width <= 0 || dst.Height <= 0) return;
  const uint32_t first = src.PixelRgb(0, 0);
  uint32_t second = first;
  bool found = false;
  for (int32_t y = 0; y < dst.Height && !found; ++y)
    for (int32_t x = 0; x < dst.Width && !found; ++x) {
      const uint32_t c = src.PixelRgb(y, x);
      if (c != first) {
        second = c;
        found = true;
      }
    }
  // Any third colour would get bit 0; FastQuant only sends pictures with fewer than three colours
  // here.
  SetEntry(dst, 0, first);
  SetEntry(dst, 1, second);
  for (int32_t y = 0; y < dst.Height; ++y)
    for (int32_t x = 0; x < dst.Width; ++x)
      dst.SetPixels8(y, x, found && src.PixelRgb(y, x) == second ? 1 : 0);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue as r << 11 | g << 5 | b, 0..65535: $FF8040
// gives 31, 32 and 8, which is cell 64520.
int32_t Cell(uint32_t rgb) { return int32_t((rgb >> 19 & 31) << 11 | (rgb >> 10 & 63) << 5 | (rgb >> 3 & 31)); }

// Inclusive bounds in cell coordinates.
struct TBox {
  int32_t lo[3], hi[3];  // red 0..31, green 0..63, blue 0..31
};

void Shrink(TBox& box, const std::vector<uint8_t>& marked) {
  // Starts empty, with every lo above its range and every hi at -1; a box holding no marked cell
  // keeps hi[0] at -1.
  TBox out{{32, 64, 32}, {-1, -1, -1}};
  for (int32_t r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int32_t g = box.lo[1]; g <= box.hi[1]; ++g) {
      // The run of 32 blue cells for this red and green, packed as in Cell.
      const uint8_t* run = marked.data() + (r << 11 | g << 5);
      for (int32_t b = box.lo[2]; b <= box.hi[2]; ++b) {
        if (!run[b]) continue;
        out.lo[0] = std::min(out.lo[0], r);
        out.hi[0] = std::max(out.hi[0], r);
        out.lo[1] = std::min(out.lo[1], g);
        out.hi[1] = std::max(out.hi[1], g);
        out.lo[2] = std::min(out.lo[2], b);
        out.hi[2] = std::max(out.hi[2], b);
      }
    }
  box = out;
}

// The median-cut palette of the 5-6-5 cells that the picture uses, mapped into the 8-bit `work`
// image (one index per pixel) with or without error diffusion. Returns the entry count.
int32_t BuildPalette(TFastDIB& work, const TFastDIB& src, bool dither, int32_t max_entries) {
  const int32_t w = src.Width, h = src.Height;
  std::vector<uint8_t> marked(65536, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) marked[size_t(Cell(src.PixelRgb(y, x)))] = 1;

  std::vector<TBox> boxes;
  boxes.push_back(TBox{{0, 0, 0}, {31, 63, 31}});
  Shrink(boxes[0], marked);
  // Only an empty picture marks no cell; it gets no entries, and work is left unwritten.
  if (boxes[0].hi[0] < 0) return 0;
  while (int32_t(boxes.size()) < max_entries) {
    // best_extent starts at 1, so only a side spanning at least 3 cells is split; ties go to the
    // earlier box, then to red before green before blue.
    int32_t best_box = -1, best_axis = 0, best_extent = 1;
    for (int32_t i = 0; i < int32_t(boxes.size()); ++i)
      for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t extent = boxes[size_t(i)].hi[axis] - boxes[size_t(i)].lo[axis];
        if (extent > best_extent) {
          best_extent = extent;
          best_box = i;
          best_axis = axis;
        }
      }
    // No box can be split further, so there are fewer entries than allowed.
    if (best_box < 0) break;
    // upper is a copy and the push_back comes last, so the reference is not used after a
    // reallocation.
    TBox& chosen = boxes[size_t(best_box)];
    TBox upper = chosen;
    // lo 4 and hi 20 give mid 12: halves 4..12 and 13..20. A shrunk box has marked cells at both
    // ends of the axis, so neither half can come out empty.
    const int32_t mid = (chosen.lo[best_axis] + chosen.hi[best_axis]) >> 1;
    chosen.hi[best_axis] = mid;
    upper.lo[best_axis] = mid + 1;
    Shrink(chosen, marked);
    Shrink(upper, marked);
    boxes.push_back(upper);
  }
  const int32_t count = int32_t(boxes.size());
  std::vector<uint32_t> palette(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TBox& b = boxes[size_t(i)];
    // Box centre scaled back to 8 bits: red 10..12 gives 22 × 4 = 88, which is cell 11 times 8;
    // green's sum is doubled because its cells are 4 wide.
    palette[size_t(i)] = uint32_t((b.lo[0] + b.hi[0]) * 4) << 16 | uint32_t((b.lo[1] + b.hi[1]) * 2) << 8 |
                         uint32_t((b.lo[2] + b.hi[2]) * 4);
    SetEntry(work, i, palette[size_t(i)]);
  }

  constexpr uint16_t kUnset = 0xFFFF;
  // The boxes do not overlap, so each cell inside a box maps to exactly one entry; cells outside
  // every box stay kUnset.
  std::vector<uint16_t> map(65536, kUnset);
  for (int32_t i = 0; i < count; ++i) {
    const TBox& b = boxes[size_t(i)];
    for (int32_t r = b.lo[0]; r <= b.hi[0]; ++r)
      for (int32_t g = b.lo[1]; g <= b.hi[1]; ++g)
        for (int32_t bl = b.lo[2]; bl <= b.hi[2]; ++bl) map[size_t(r << 11 | g << 5 | bl)] = uint16_t(i);
  }
  // Each pixel's own cell is marked and so lies inside some box; the map always has an entry for
  // it.
  if (!dither) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) work.SetPixels8(y, x, uint8_t(map[size_t(Cell(src.PixelRgb(y, x)))]));
    return count;
  }
  Diffuse(src, [&](int32_t x, int32_t y, const int32_t* v) {
    const uint32_t rgb = uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | uint32_t(v[2]);
    // Corrected colours can fall in cells no box holds; these get the nearest entry once, and the
    // slot then serves every later colour in that cell.
    uint16_t& slot = map[size_t(Cell(rgb))];
    if (slot == kUnset) {
      int32_t best = count - 1, best_d = 0x7FFFFFFF;
      // Scanning downward with a strict < lets the lowest index win a tie.
      for (int32_t i = count - 1; i >= 0; --i) {
        const uint32_t p = palette[size_t(i)];
        const int32_t dr = v[0] - int32_t(p >> 16 & 0xFF), dg = v[1] - int32_t(p >> 8 & 0xFF),
                      db = v[2] - int32_t(p & 0xFF);
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
          best_d = d;
          best = i;
        }
      }
      slot = uint16_t(best);
    }
    work.SetPixels8(y, x, uint8_t(slot));
    return palette[slot];
  });
  return count;
}

// Palette builder into an 8-bit work image, then packed into the target's depth.
void ViaPalette(TFastDIB& dst, const TFastDIB& src, bool dither, int32_t max_entries) {
  // An 8-bit target serves as its own work image.
  if (dst.Bpp == 8) {
    BuildPalette(dst, src, dither, max_entries);
    return;
  }
  TFastDIB work;
  work.SetSize(src.Width, src.Height, 0, 8);
  BuildPalette(work, src, dither, max_entries);
  // Copies only 2^Bpp entries; EntryLimit capped the palette to that, so every index fits.
  for (int32_t i = 0; i < (1 << dst.Bpp); ++i) dst.Colors[size_t(i)] = work.Colors[size_t(i)];
  for (int32_t y = 0; y < dst.Height; ++y)
    for (int32_t x = 0; x < dst.Width; ++x) dst.SetPixels8(y, x, work.Pixels8(y, x));
}

}  // namespace

// Converts src into dst at dst's depth; dithering applies to the palette and 16-bit paths only,
// and max_index bounds the palette entries.
void FastQuant(TFastDIB& dst, const TFastDIB& src, bool dither, uint8_t max_index) {
  // A size mismatch leaves dst unchanged.
  if (dst.Width != src.Width || dst.Height != src.Height) return;
  switch (dst.Bpp) {
    case 1:
      // Two colours or fewer go in directly; more are cut down to a two-entry palette.
      if (src.ColorCount() < 3) {
        Direct1(dst, src);
      } else {
        ViaPalette(dst, src, dither, EntryLimit(2, 1));
      }
      break;
    case 4: {
      const int32_t limit = EntryLimit(max_index, 4);
      // An 8-bit source always goes through the palette for a 4-bit target, however few colours it
      // has.
      if (src.Bpp != 8 && src.ColorCount() <= limit) {
        DirectIndexed(dst, src);
      } else {
        ViaPalette(dst, src, dither, limit);
      }
      break;
    }
    case 8: {
      const int32_t limit = EntryLimit(max_index, 8);
      if (src.ColorCount() <= limit) {
        DirectIndexed(dst, src);
      } else {
        ViaPalette(dst, src, dither, limit);
      }
      break;
    }
    case 16:
      // Only 24- and 32-bit sources are dithered; others are truncated.
      if (dither && (src.Bpp == 24 || src.Bpp == 32)) {
        Dithered16(dst, src);
      } else {
        Plain16(dst, src);
      }
      break;
    case 24: Plain24(dst, src); break;
    case 32: Plain32(dst, src); break;
    // Any other depth leaves dst unchanged.
    default: break;
  }
}

}  // namespace kova
