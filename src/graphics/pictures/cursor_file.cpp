// Every field is read from the file's bytes after its bounds were checked: an image's header is
// probed first (its size, depth and where its parts lie, all inside the entry's bytes) and only
// the one image chosen is decoded, so a directory of many entries costs one small decode.
#include "graphics/pictures/cursor_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/errors.h"
#include "core/streams/stream.h"
#include "graphics/bitmaps/dib_surface.h"
#include "graphics/bitmaps/graphics_errors.h"
#include "graphics/bitmaps/pixel_view.h"
#include "graphics/pictures/png_loader.h"

namespace kova {
namespace {

using TBytes = std::span<const uint8_t>;

// The pointer size of the desktops the games were made for.
constexpr int32_t kPreferredSide = 32;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void Invalid() { Raise<EDIBError>(TMsg::CursorInvalid); }

// Fields at checked offsets.
uint16_t Le16(TBytes b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(TBytes b, size_t at) { return uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16; }
uint32_t Be32(TBytes b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
bool Tagged(TBytes b, size_t at, const char* tag) { return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0; }

size_t RowBytes(int32_t width, int32_t bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// One image as its own header describes it.
struct TImageShape {
  int32_t width = 0, height = 0;
  int32_t bits = 0;  // 32 for a PNG image
  bool png = false;
  // A bitmap's colour table (its length in entries), colour rows and mask, as offsets in the image.
  size_t table = 0, rows = 0, mask = 0;
  uint32_t colours = 0;
  bool has_mask = true;
};

// The image's shape; nothing when its header cannot be read or describes an image not drawn here.
std::optional<TImageShape> Probe(TBytes image) {
  TImageShape s;
  if (image.size() >= 8 && std::memcmp(image.data(), kPngSignature, 8) == 0) {
    // A PNG file's first chunk is its header: width and height at 16 and 20.
    if (image.size() < 24 || !Tagged(image, 12, "IHDR")) return std::nullopt;
    const uint32_t w = Be32(image, 16), h = Be32(image, 20);
    if (w < 1 || w > uint32_t(kMaxCursorSide) || h < 1 || h > uint32_t(kMaxCursorSide)) return std::nullopt;
    s.width = int32_t(w);
    s.height = int32_t(h);
    s.bits = 32;
    s.png = true;
    return s;
  }
  if (image.size() < 40) return std::nullopt;
  const uint32_t header = Le32(image, 0);
  const int32_t width = int32_t(Le32(image, 4)), both = int32_t(Le32(image, 8)), bits = Le16(image, 14);
  const uint32_t compression = Le32(image, 16), used = Le32(image, 32);
  if (header < 40 || header > image.size() || compression != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  // The height counts the colour rows and the mask's; bottom-up rows only.
  if (width < 1 || width > kMaxCursorSide || both < 2 || both / 2 > kMaxCursorSide) return std::nullopt;
  // A deep bitmap may still carry a table (of the colours it uses most) before its rows.
  const uint32_t colours = used != 0 ? used : bits <= 8 ? 1u << bits : 0;
  if (colours > 256) return std::nullopt;
  s.width = width;
  s.height = both / 2;
  s.bits = bits;
  s.colours = colours;
  s.table = header;
  s.rows = s.table + size_t(colours) * 4;
  s.mask = s.rows + RowBytes(width, bits) * size_t(s.height);
  if (image.size() < s.mask) return std::nullopt;
  // A 32-bit image may leave its mask out: its alpha is its mask.
  if (image.size() - s.mask < RowBytes(width, 1) * size_t(s.height)) {
    if (bits != 32) return std::nullopt;
    s.has_mask = false;
  }
  return s;
}

// True when `a` is the better pointer: the larger up to the preferred size, else the smaller;
// then the deeper.
bool Better(const TImageShape& a, const TImageShape& b) {
  const int32_t sa = std::max(a.width, a.height), sb = std::max(b.width, b.height);
  const bool fits_a = sa <= kPreferredSide, fits_b = sb <= kPreferredSide;
  if (fits_a != fits_b) return fits_a;
  if (sa != sb) return fits_a ? sa > sb : sa < sb;
  return a.bits > b.bits;
}

plat::TImageArgb DecodeBitmap(TBytes image, const TImageShape& s) {
  plat::TImageArgb out{s.width, s.height, std::vector<uint32_t>(size_t(s.width) * size_t(s.height))};
  auto colour = [&](uint32_t index) -> uint32_t {
    if (index >= s.colours) return 0;
    const size_t at = s.table + size_t(index) * 4;  // blue, green, red, reserved
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16;
  };
  const size_t row_bytes = RowBytes(s.width, s.bits);
  bool any_alpha = false;
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* row = image.data() + s.rows + size_t(s.height - 1 - y) * row_bytes;
    uint32_t* to = out.pixels.data() + size_t(y) * size_t(s.width);
    for (int32_t x = 0; x < s.width; ++x) {
      const uint32_t raw = ReadViewPixel(row, x, s.bits);
      to[x] = s.bits <= 8 ? colour(raw) : raw;
      any_alpha |= (raw >> 24) != 0;
    }
  }
  if (any_alpha) {
    for (uint32_t& p : out.pixels)
      if ((p >> 24) == 0) p = 0;
    return out;
  }
  const size_t mask_bytes = RowBytes(s.width, 1);
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* row = s.has_mask ? image.data() + s.mask + size_t(s.height - 1 - y) * mask_bytes : nullptr;
    uint32_t* to = out.pixels.data() + size_t(y) * size_t(s.width);
    for (int32_t x = 0; x < s.width; ++x) {
      const uint32_t rgb = to[x] & 0xFFFFFF;
      const bool masked = row && ReadPackedPixel(row, x, 1) != 0;
      to[x] = !masked ? 0xFF000000 | rgb : rgb == 0 ? 0 : 0xFF000000;
    }
  }
  return out;
}

plat::TImageArgb DecodePng(TBytes image, const TImageShape& s) {
  TSpanStream stream(image);
  TDIBSurface picture;
  const TPngInfo info = ReadPng(stream, picture);
  if (picture.Width() != s.width || picture.Height() != s.height) Invalid();
  plat::TImageArgb out{s.width, s.height, std::vector<uint32_t>(size_t(s.width) * size_t(s.height))};
  const TPixelView view = picture.View();
  const TDIBSurface* alpha = picture.Alpha();
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      const uint32_t raw = picture.GetPixel(x, y);
      const uint32_t a = alpha ? alpha->GetPixel(x, y) & 0xFF : info.HasKey && raw == info.KeyPixel ? 0 : 0xFF;
      out.pixels[size_t(y) * size_t(s.width) + size_t(x)] = a == 0 ? 0 : a << 24 | ViewPixelToRgb(view, raw);
    }
  }
  return out;
}

TCursorPicture ReadDirectory(TBytes file) {
  if (file.size() < 6 || Le16(file, 0) != 0) Invalid();
  const uint16_t type = Le16(file, 2), count = Le16(file, 4);
  if ((type != 1 && type != 2) || count == 0 || file.size() < 6 + size_t(count) * 16) Invalid();
  std::optional<TImageShape> best;
  size_t best_entry = 0;
  TBytes best_image;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 6 + i * 16;
    const uint32_t size = Le32(file, entry + 8), offset = Le32(file, entry + 12);
    if (offset > file.size() || size > file.size() - offset) continue;
    const TBytes image = file.subspan(offset, size);
    const std::optional<TImageShape> shape = Probe(image);
    if (shape && (!best || Better(*shape, *best))) {
      best = shape;
      best_entry = entry;
      best_image = image;
    }
  }
  if (!best) Invalid();
  TCursorPicture out;
  out.image = best->png ? DecodePng(best_image, *best) : DecodeBitmap(best_image, *best);
  const int32_t hot_x = type == 2 ? Le16(file, best_entry + 4) : best->width / 2;
  const int32_t hot_y = type == 2 ? Le16(file, best_entry + 6) : best->height / 2;
  out.hot_spot = plat::TPoint{std::min(hot_x, best->width - 1), std::min(hot_y, best->height - 1)};
  return out;
}

// The bytes of the first "icon" chunk in the "fram" list of an animated pointer.
TBytes FirstAniFrame(TBytes file) {
  if (file.size() < 12 || !Tagged(file, 8, "ACON")) Invalid();
  // A RIFF size beyond the file is held to the file.
  const size_t end = std::min(file.size(), size_t(8) + Le32(file, 4));
  size_t at = 12;
  while (end >= 8 && at <= end - 8) {
    const size_t body = at + 8, size = Le32(file, at + 4);
    if (size > end - body) Invalid();
    if (Tagged(file, at, "LIST") && size >= 4 && Tagged(file, body, "fram")) {
      const size_t list_end = body + size;
      size_t sub = body + 4;
      while (sub + 8 <= list_end) {
        const size_t n = Le32(file, sub + 4);
        if (n > list_end - (sub + 8)) Invalid();
        if (Tagged(file, sub, "icon")) return file.subspan(sub + 8, n);
        sub += 8 + n + (n & 1);
      }
    }
    at = body + size + (size & 1);
  }
  Invalid();
}

}  // namespace

TCursorPicture ReadCursorFile(std::span<const uint8_t> bytes) {
  return ReadDirectory(Tagged(bytes, 0, "RIFF") ? FirstAniFrame(bytes) : bytes);
}

}  // namespace kova
