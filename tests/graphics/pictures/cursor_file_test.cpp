// Windows pointer files: every depth of bitmap image with its AND mask, PNG images, the choice
// among several images, icon directories, animated pointers, and damaged files of every kind.
#include "graphics/pictures/cursor_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/messages.h"
#include "graphics/bitmaps/graphics_errors.h"
#include "support/cursor_writer.h"
#include "support/png_writer.h"

namespace kova::test {
namespace {

using Bytes = std::vector<uint8_t>;

TCursorPicture Read(const Bytes& bytes) { return ReadCursorFile(bytes); }

// A width x height image of one colour at 32 bits, opaque.
CursorImage Plain(int32_t width, int32_t height, uint32_t argb, uint16_t hot_x = 0, uint16_t hot_y = 0) {
  CursorImage c;
  c.width = width;
  c.height = height;
  c.pixels.assign(size_t(width) * size_t(height), argb);
  c.hot_x = hot_x;
  c.hot_y = hot_y;
  return c;
}

// Images 3 x 2 (an odd width, so rows are padded; two rows, so their order shows), top row first.
CursorImage Image3x2(uint16_t bits, std::vector<uint32_t> pixels, std::vector<uint8_t> mask = {},
                     std::vector<uint32_t> palette = {}) {
  CursorImage c;
  c.width = 3;
  c.height = 2;
  c.bits = bits;
  c.pixels = std::move(pixels);
  c.mask = std::move(mask);
  c.palette = std::move(palette);
  return c;
}

struct DepthCase {
  const char* name;
  CursorImage image;
  std::vector<uint32_t> expected;  // 0xAARRGGBB, top row first
};

// The colour rows of each depth, and the AND mask: 0 opaque, 1 over black transparent, 1 over
// another colour (the screen inverted there) black.
TEST(CursorFile, EveryDepthWithItsMask) {
  std::vector<uint32_t> sixteen(16);
  for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x100010;
  std::vector<uint32_t> two_hundred(200);
  for (uint32_t i = 0; i < 200; ++i) two_hundred[i] = i << 8;
  std::vector<DepthCase> cases;
  cases.push_back({"1 bit, the first pixel in the top bit",
                   Image3x2(1, {0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 1}, {0x000000, 0xFFFFFF}),
                   {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0}});
  cases.push_back({"4 bits, the first pixel in the high half", Image3x2(4, {1, 2, 15, 0, 7, 3}, {}, sixteen),
                   {0xFF100010, 0xFF200020, 0xFFF000F0, 0xFF000000, 0xFF700070, 0xFF300030}});
  cases.push_back({"8 bits, an index past the table is black",
                   Image3x2(8, {0, 199, 250, 5, 6, 7}, {1, 0, 0, 0, 0, 0}, two_hundred),
                   {0, 0xFF00C700, 0xFF000000, 0xFF000500, 0xFF000600, 0xFF000700}});
  cases.push_back({"24 bits", Image3x2(24, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0}, {0, 0, 0, 0, 1, 1}),
                   {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFF000000, 0}});
  cases.push_back({"32 bits with alpha: the mask is not used",
                   Image3x2(32, {0xFF102030, 0x80405060, 0x00708090, 0x01A0B0C0, 0xFFD0E0F0, 0x00000000},
                            {1, 1, 0, 0, 1, 0}),
                   {0xFF102030, 0x80405060, 0, 0x01A0B0C0, 0xFFD0E0F0, 0}});
  cases.push_back({"32 bits without alpha: the mask decides",
                   Image3x2(32, {0x102030, 0x405060, 0, 0xA0B0C0, 0xD0E0F0, 0x010101}, {0, 0, 1, 0, 0, 1}),
                   {0xFF102030, 0xFF405060, 0, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000}});
  {
    CursorImage unmasked = Image3x2(32, {0x80FFFFFF, 0xFF000001, 0, 0, 0, 0x40102030});
    unmasked.write_mask = false;
    cases.push_back({"32 bits without mask rows", unmasked, {0x80FFFFFF, 0xFF000001, 0, 0, 0, 0x40102030}});
  }
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCursorPicture picture = Read(BuildCursor({c.image}));
    EXPECT_EQ(picture.image.width, 3);
    EXPECT_EQ(picture.image.height, 2);
    EXPECT_EQ(picture.image.pixels, c.expected);
  }
}

// A PNG image keeps its alpha; a palette PNG's transparent colour is transparent.
TEST(CursorFile, PngImages) {
  PngDesc rgba;
  rgba.width = 2;
  rgba.height = 2;
  rgba.color_type = 6;
  rgba.samples = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 10};
  CursorImage png;
  png.width = 2;
  png.height = 2;
  png.png = BuildPng(rgba);
  png.hot_x = 1;
  png.hot_y = 1;
  TCursorPicture picture = Read(BuildCursor({png}));
  EXPECT_EQ(picture.image.pixels, (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0, 0x0A010203}));
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{1, 1}));

  PngDesc keyed;
  keyed.width = 3;
  keyed.height = 1;
  keyed.color_type = 3;
  keyed.samples = {0, 1, 0};
  keyed.palette = {{{0, 0, 0}}, {{0x12, 0x34, 0x56}}};
  keyed.palette_alpha = {0, 255};
  png.png = BuildPng(keyed);
  png.width = 3;
  png.height = 1;
  picture = Read(BuildCursor({png}));
  EXPECT_EQ(picture.image.pixels, (std::vector<uint32_t>{0, 0xFF123456, 0}));
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{1, 0}));  // the hot spot is kept inside the image
}

// Of several images: the largest up to 32 x 32, then the deepest; when all are bigger, the
// smallest; entries whose bytes lie outside the file or cannot be read are passed over.
TEST(CursorFile, ChoosesThePointerSizedDeepestImage) {
  CursorImage deep32 = Plain(32, 32, 0xFF0000FF, 3, 4);
  CursorImage shallow32 = Plain(32, 32, 0, 5, 6);
  shallow32.bits = 4;
  shallow32.palette = {0xFF0000};
  CursorImage small = Plain(16, 16, 0xFF00FF00, 1, 1);
  CursorImage big = Plain(48, 48, 0xFFFFFFFF, 7, 7);
  TCursorPicture picture = Read(BuildCursor({small, shallow32, big, deep32}));
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{3, 4}));
  EXPECT_EQ(picture.image.width, 32);
  EXPECT_EQ(picture.image.pixels.front(), 0xFF0000FFu);

  picture = Read(BuildCursor({Plain(64, 64, 0xFF111111, 9, 9), big, Plain(256, 256, 0xFF222222)}));
  EXPECT_EQ(picture.image.width, 48);
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{7, 7}));

  // The better image's entry points past the end, and an unreadable image (16 bits) comes first.
  CursorImage sixteen_bits = Plain(32, 32, 0, 2, 2);
  sixteen_bits.bits = 16;
  Bytes file = BuildCursor({sixteen_bits, small, deep32});
  file[CursorEntryAt(2) + 15] = 0xF0;
  picture = Read(file);
  EXPECT_EQ(picture.image.width, 16);
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{1, 1}));
}

// An icon directory is a pointer whose hot spot is its centre; an animated pointer shows its
// first frame with that frame's hot spot.
TEST(CursorFile, IconsAndAnimatedPointers) {
  TCursorPicture picture = Read(BuildCursor({Plain(10, 6, 0xFF123456, 1, 1)}, 1));
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{5, 3}));

  const Bytes first = BuildCursor({Plain(8, 8, 0xFFAA0000, 2, 5)});
  const Bytes second = BuildCursor({Plain(8, 8, 0xFF00AA00, 6, 1)});
  picture = Read(BuildAnimatedCursor({first, second}));
  EXPECT_EQ(picture.image.pixels, std::vector<uint32_t>(64, 0xFFAA0000));
  EXPECT_EQ(picture.hot_spot, (plat::TPoint{2, 5}));
}

void ExpectRefused(const Bytes& bytes, const std::string& what) {
  try {
    ReadCursorFile(bytes);
    ADD_FAILURE() << what << ": read";
  } catch (const EDIBError& e) {
    EXPECT_EQ(e.Message(), MsgText(TMsg::CursorInvalid)) << what;
  }
}

TEST(CursorFile, TruncatedFilesAreRefusedAtEveryLength) {
  const Bytes cursor = BuildCursor({Image3x2(24, {1, 2, 3, 4, 5, 6})});
  const Bytes animated = BuildAnimatedCursor({cursor, cursor});
  for (size_t n = 0; n < cursor.size(); ++n) ExpectRefused(Bytes(cursor.begin(), cursor.begin() + ptrdiff_t(n)), "cursor " + std::to_string(n));
  for (size_t n = 0; n < animated.size(); ++n) {
    Bytes cut(animated.begin(), animated.begin() + ptrdiff_t(n));
    ExpectRefused(cut, "animated " + std::to_string(n));
  }
}

// Sizes, counts, depths and offsets a pointer file cannot hold are refused, each at once.
TEST(CursorFile, AbsurdFieldsAreRefused) {
  const Bytes good = BuildCursor({Plain(4, 4, 0xFF000000)});
  const size_t image = CursorEntryAt(1);  // the image's header
  auto with = [&](size_t at, std::vector<uint8_t> value) {
    Bytes b = good;
    for (size_t i = 0; i < value.size(); ++i) b.at(at + i) = value[i];
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"not reserved 0", with(0, {1})},
      {"type 3", with(2, {3})},
      {"no entries", with(4, {0, 0})},
      {"65535 entries", with(4, {0xFF, 0xFF})},
      {"image offset past the end", with(CursorEntryAt(0) + 12, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"image size past the end", with(CursorEntryAt(0) + 8, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"header of 12 bytes", with(image, {12})},
      {"header longer than the image", with(image, {0, 0, 1})},
      {"width 0", with(image + 4, {0, 0, 0, 0})},
      {"width 257", with(image + 4, {1, 1, 0, 0})},
      {"width negative", with(image + 4, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"height 1", with(image + 8, {1, 0, 0, 0})},
      {"height 2 x 300", with(image + 8, {0x58, 0x02, 0, 0})},
      {"height negative", with(image + 8, {0xF8, 0xFF, 0xFF, 0xFF})},
      {"16 bits", with(image + 14, {16})},
      {"0 bits", with(image + 14, {0})},
      {"compressed", with(image + 16, {1})},
      {"a colour table of 1000", with(image + 32, {0xE8, 0x03})},
  };
  for (const Case& c : cases) ExpectRefused(c.bytes, c.name);

  PngDesc large;
  large.width = 300;
  large.height = 1;
  large.color_type = 2;
  large.samples.assign(900, 0);
  CursorImage png;
  png.png = BuildPng(large);
  ExpectRefused(BuildCursor({png}), "a PNG image of 300 pixels");

  const Bytes frame = BuildCursor({Plain(2, 2, 0xFF000000)});
  Bytes animated = BuildAnimatedCursor({frame});
  Bytes no_frames = animated;
  const std::string text(no_frames.begin(), no_frames.end());
  no_frames.at(text.find("fram")) = 'x';
  ExpectRefused(no_frames, "an animated pointer without its frame list");
  Bytes no_icon = animated;
  no_icon.at(text.find("icon")) = 'x';
  ExpectRefused(no_icon, "a frame list without frames");
  Bytes huge_chunk = animated;
  for (size_t i = 0; i < 4; ++i) huge_chunk.at(text.find("anih") + 4 + i) = 0xFF;
  ExpectRefused(huge_chunk, "a chunk longer than the file");
  Bytes riff_frame = animated;  // a frame that is itself an animated pointer
  ExpectRefused(BuildAnimatedCursor({riff_frame}), "a frame that is not a pointer file");
  ExpectRefused(Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'}, "an empty animated pointer");
}

// A PNG image damaged after its header raises the PNG reader's error.
TEST(CursorFile, ADamagedPngImageRaises) {
  PngDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.samples.assign(48, 7);
  CursorImage png;
  png.png = BuildPng(desc);
  png.png.resize(png.png.size() - 20);
  EXPECT_THROW(ReadCursorFile(BuildCursor({png})), EDIBError);
}

}  // namespace
}  // namespace kova::test
