// PNG and BMP pictures as frames (depth, alpha plane, colour key), telling pictures apart by
// their leading bytes, and loading pictures into drawing surfaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/streams/stream.h"
#include "graphics/bitmaps/dib_surface.h"
#include "graphics/pictures/picture_loader.h"
#include "graphics/pictures/wexa_test_util.h"
#include "graphics/surfaces/dibx.h"
#include "support/bmp_writer.h"
#include "support/png_writer.h"

namespace kova::test {
namespace {

// One decoding expectation: the PNG to build, the bit count the frame's surface must have, its
// pixel values in row-major order, and its alpha plane values. An empty alpha vector means the
// frame must have no alpha plane at all.
struct PngCase {
  const char* name;
  PngDesc desc;
  int32_t bits;
  std::vector<uint32_t> pixels;  // raw values, top row first
  std::vector<uint32_t> alpha;   // empty: no alpha plane
};

// Width and height default to 2 x 1. The samples are channel values given pixel after pixel, so
// colour type 2 at depth 8 takes three per pixel and {255, 0, 0, 1, 2, 3} describes two pixels.
PngDesc Png(int color_type, int depth, std::vector<uint16_t> samples, int32_t w = 2, int32_t h = 1) {
  PngDesc s;
  s.width = w;
  s.height = h;
  s.color_type = color_type;
  s.bit_depth = depth;
  s.samples = std::move(samples);
  return s;
}

TEST(PngFrame, ColourTypes) {
  std::vector<PngCase> cases;
  // Channels pack as R << 16 | G << 8 | B, so the samples (1, 2, 3) read back as 0x010203.
  cases.push_back({"RGB", Png(2, 8, {255, 0, 0, 1, 2, 3}), 24, {0xFF0000, 0x010203}, {}});
  // Only the high byte of each 16-bit sample survives. 0xABCD, 0x1234 and 0x00FF give 0xAB1200; 0,
  // 0xFFFF and 0x8000 give 0x00FF80.
  cases.push_back({"RGB 16-bit keeps the high bytes", Png(2, 16, {0xABCD, 0x1234, 0x00FF, 0, 0xFFFF, 0x8000}), 24,
                   {0xAB1200, 0x00FF80}, {}});
  // Colour type 6 sends the fourth sample of each pixel to the alpha plane (0 and 255), and the
  // colour stays 24-bit.
  cases.push_back({"RGBA", Png(6, 8, {10, 20, 30, 0, 40, 50, 60, 255}), 24, {0x0A141E, 0x28323C}, {0, 255}});
  cases.push_back({"grey", Png(0, 8, {0x40, 0xFF}), 24, {0x404040, 0xFFFFFF}, {}});
  // The 2-bit greys are stretched to the full byte range: 1 becomes 0x55 and 3, the largest 2-bit
  // value, becomes 0xFF. Each grey lands in all three channels.
  cases.push_back({"grey 2-bit widened", Png(0, 2, {1, 3}), 24, {0x555555, 0xFFFFFF}, {}});
  // With colour type 4 the second sample of each pair becomes alpha, so 7 and 200 land in the
  // plane while 0x80 and 0x10 fill R, G and B.
  cases.push_back({"grey + alpha", Png(4, 8, {0x80, 7, 0x10, 200}), 24, {0x808080, 0x101010}, {7, 200}});
  {
    // With no palette alpha the frame keeps its raw 8-bit indices 0 and 2 instead of colours.
    PngDesc s = Png(3, 4, {0, 2});
    s.palette = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}};
    cases.push_back({"palette stays 8-bit", s, 8, {0, 2}, {}});
  }
  {
    PngDesc s = Png(3, 8, {0, 1});
    s.palette = {{{255, 0, 0}}, {{0, 0, 255}}};
    // The value 128 is partial transparency, so the indices are resolved to 24-bit colours and the
    // palette alpha becomes a per-pixel plane. Compare 159, where only 255 and 0 occur and the
    // frame stays 8-bit.
    s.palette_alpha = {128, 255};
    cases.push_back({"palette with partial transparency becomes RGB + alpha", s, 24, {0xFF0000, 0x0000FF}, {128, 255}});
  }
  {
    // Pixel i of the 3 x 3 picture has R = i * 20, G = i, B = 7 and A = i * 30. At i = 8 that is
    // 160 and 240, still within a byte. Interlaced passes must be put back into plain row order.
    PngDesc s = Png(6, 8, {}, 3, 3);
    for (int i = 0; i < 9; ++i) s.samples.insert(s.samples.end(), {uint16_t(i * 20), uint16_t(i), 7, uint16_t(i * 30)});
    s.interlaced = true;
    std::vector<uint32_t> px, alpha;
    for (uint32_t i = 0; i < 9; ++i) {
      px.push_back((i * 20) << 16 | i << 8 | 7);
      alpha.push_back(i * 30);
    }
    cases.push_back({"interlaced RGBA", s, 24, px, alpha});
  }
  // Each case loads into a fresh list and must yield exactly one frame.
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWexaFrameList list;
    LoadBytes(list, BuildPng(c.desc));
    ASSERT_EQ(list.Count(), 1);
    const TWexaFrame& f = list.GetFrame(0);
    EXPECT_EQ(f.Surface.BitCount(), c.bits);
    EXPECT_EQ(PixelsOf(f.Surface), c.pixels);
    // This is an ASSERT so that a missing plane stops the case before Alpha() is dereferenced.
    ASSERT_EQ(f.HasAlpha(), !c.alpha.empty());
    if (f.HasAlpha()) {
      EXPECT_EQ(PixelsOf(*f.Surface.Alpha()), c.alpha);
    }
    // Without a transparent colour the frame keeps key 0, as such pictures always had.
    EXPECT_EQ(f.TransparentIndex, 0);
    EXPECT_EQ(f.TransparentColor, 0);
  }
}

// The key is given as the three 8-bit samples of the first pixel, 0x11, 0x22 and 0x33.
TEST(PngFrame, TransparentColourIsAColourReference) {
  PngDesc rgb = Png(2, 8, {0x11, 0x22, 0x33, 0, 0, 0});
  rgb.key = std::array<uint16_t, 3>{0x11, 0x22, 0x33};
  TWexaFrameList list;
  LoadBytes(list, BuildPng(rgb));
  EXPECT_EQ(list.GetFrame(0).TransparentColor, 0x332211);  // red in the low byte
  EXPECT_EQ(list.GetFrame(0).TransparentIndex, 0x112233);  // the pixel value it names
  // MakeMasks turns the key into alpha: the first pixel matches it and gets 0, while the second,
  // (0, 0, 0), gets 255.
  list.MakeMasks();
  EXPECT_EQ(PixelsOf(*list.GetFrame(0).Surface.Alpha()), (std::vector<uint32_t>{0, 255}));

  // A 16-bit grey key keeps its high byte: 0x8000 becomes 0x80 in all three channels. The list is
  // reused, and frame 0 is expected to be the new picture's.
  PngDesc grey16 = Png(0, 16, {0x8000, 0x1234});
  grey16.key = std::array<uint16_t, 3>{0x8000, 0, 0};
  LoadBytes(list, BuildPng(grey16));
  EXPECT_EQ(list.GetFrame(0).TransparentColor, 0x808080);

  // A palette entry that is wholly transparent names its index.
  PngDesc pal = Png(3, 8, {0, 1});
  pal.palette = {{{9, 8, 7}}, {{1, 2, 3}}};
  // Index 0 is opaque and index 1 fully transparent. There is no partial value, so the frame stays
  // 8-bit and index 1 becomes its key. Entry {1, 2, 3}, with red in the low byte, gives the colour
  // 0x030201.
  pal.palette_alpha = {255, 0};
  LoadBytes(list, BuildPng(pal));
  EXPECT_EQ(list.GetFrame(0).Surface.BitCount(), 8);
  EXPECT_EQ(list.GetFrame(0).TransparentIndex, 1);
  EXPECT_EQ(list.GetFrame(0).TransparentColor, 0x030201);
}

// Each cut must raise EDIBError: at 8 only the PNG signature is left, at 20 the cut falls inside
// the header chunk, and at size - 20 it falls near the end.
TEST(PngFrame, DamagedFilesRaise) {
  const std::vector<uint8_t> good = BuildPng(Png(2, 8, {1, 2, 3, 4, 5, 6}));
  for (size_t cut : {size_t(8), size_t(20), good.size() - 20}) {
    std::vector<uint8_t> part(good.begin(), good.begin() + ptrdiff_t(cut));
    TWexaFrameList list;
    EXPECT_THROW(LoadBytes(list, part), EDIBError) << cut;
  }
  std::vector<uint8_t> bad_crc = good;
  // The offset is 8 signature bytes + 4 length + 4 type + 13 header data = 29, the first byte of
  // that CRC.
  bad_crc[29] ^= 0xFF;  // inside the header chunk's CRC
  TWexaFrameList list;
  EXPECT_THROW(LoadBytes(list, bad_crc), EDIBError);
}

// A plain 24-bit BMP loads with its values unchanged, no alpha plane, and key 0.
TEST(BmpFrame, DepthsAlphaAndKey) {
  BmpFields rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.bit_count = 24;
  rgb.pixels = {0x102030, 0x405060};
  TWexaFrameList list;
  LoadBytes(list, BuildBmp(rgb));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(PixelsOf(list.GetFrame(0).Surface), (std::vector<uint32_t>{0x102030, 0x405060}));
  EXPECT_FALSE(list.GetFrame(0).HasAlpha());
  EXPECT_EQ(list.GetFrame(0).TransparentIndex, 0);
  EXPECT_EQ(list.GetFrame(0).TransparentColor, 0);

  // 32 bits: the fourth byte is the alpha plane and the picture becomes 24-bit...
  BmpFields argb = rgb;
  argb.bit_count = 32;
  // The top bytes 0x80 and 0xFF become the alpha values of the two pixels.
  argb.pixels = {0x80102030, 0xFF405060};
  LoadBytes(list, BuildBmp(argb));
  EXPECT_EQ(list.GetFrame(0).Surface.BitCount(), 24);
  ASSERT_TRUE(list.GetFrame(0).HasAlpha());
  EXPECT_EQ(PixelsOf(*list.GetFrame(0).Surface.Alpha()), (std::vector<uint32_t>{0x80, 0xFF}));
  // ...unless every fourth byte is 0: a plain picture, which would otherwise vanish.
  argb.pixels = {0x00102030, 0x00405060};
  LoadBytes(list, BuildBmp(argb));
  EXPECT_EQ(list.GetFrame(0).Surface.BitCount(), 24);
  EXPECT_FALSE(list.GetFrame(0).HasAlpha());

  BmpFields pal;
  pal.width = 2;
  pal.height = 1;
  pal.bit_count = 8;
  pal.palette = {{{0, 0, 0}}, {{255, 0, 0}}};
  pal.colors_used = 2;
  pal.pixels = {1, 0};
  LoadBytes(list, BuildBmp(pal));
  EXPECT_EQ(list.GetFrame(0).Surface.BitCount(), 8);  // BMP frames are not post-processed
}

// SniffPictureHere classifies bytes held in memory. An untagged layered picture counts as Unknown,
// yet LoadFromFile must still load it.
TEST(PictureKinds, ChosenByContentNotByName) {
  BmpFields bmp;
  bmp.width = 1;
  bmp.height = 1;
  bmp.pixels = {0x010203};
  const std::vector<uint8_t> png = BuildPng(Png(2, 8, {4, 5, 6}, 1, 1));
  const std::vector<uint8_t> wexa = BuildWexa(OneLayer(106, 1, 1, 24, {0x070809}));
  const std::vector<uint8_t> old = BuildWexa(OneLayer(0, 1, 1, 24, {0x0A0B0C}));

  struct Case {
    const std::vector<uint8_t>* bytes;
    TPictureKind kind;
    uint32_t pixel;
  };
  const std::vector<uint8_t> bmp_bytes = BuildBmp(bmp);
  const Case cases[] = {{&bmp_bytes, TPictureKind::Bmp, 0x010203},
                        {&png, TPictureKind::Png, 0x040506},
                        {&wexa, TPictureKind::Wexa, 0x070809},
                        {&old, TPictureKind::Unknown, 0x0A0B0C}};
  // Every file is given a neutral .dat name, so only the bytes can decide the kind.
  const auto dir = std::filesystem::temp_directory_path() / "kova_picture_kinds";
  std::filesystem::create_directories(dir);
  int i = 0;
  for (const Case& c : cases) {
    TMemoryStream s{std::span<const uint8_t>(*c.bytes)};
    EXPECT_EQ(SniffPictureHere(s), c.kind);
    // Any name will do: the file's bytes decide.
    const auto path = dir / ("picture" + std::to_string(i++) + ".dat");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes->data()), std::streamsize(c.bytes->size()));
    TWexaFrameList list;
    list.LoadFromFile(path.string(), false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetFrame(0).Surface.GetPixel(0, 0), c.pixel);
  }
  std::filesystem::remove_all(dir);
}

// Each picture loaded into a 16-bit surface converts to 5-6-5. Red 0xFF >> 3 = 31, shifted by 11,
// gives 0xF800; blue gives 0x001F. The PNG's first pixel has alpha 0, yet its colour is still
// loaded. The 31 passed to LoadFromStream equals desc.seed.
TEST(SurfaceLoading, PicturesTakeTheSurfaceDepth) {
  BmpFields bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.pixels = {0xFF0000, 0x0000FF};
  const std::vector<uint8_t> bmp_bytes = BuildBmp(bmp);
  PngDesc rgba = Png(6, 8, {255, 0, 0, 0, 0, 0, 255, 255});
  const std::vector<uint8_t> png = BuildPng(rgba);
  WexaFileDesc desc = OneLayer(106, 2, 1, 24, {0xFF0000, 0x0000FF});
  desc.permuted = true;
  desc.seed = 31;
  const std::vector<uint8_t> wexa = BuildWexa(desc);

  for (const std::vector<uint8_t>* bytes : {&bmp_bytes, &png, &wexa}) {
    SCOPED_TRACE(bytes == &bmp_bytes ? "BMP" : bytes == &png ? "PNG" : "layered");
    TDIBX surface;
    surface.SetSize(5, 5, 16);
    TMemoryStream s{std::span<const uint8_t>(*bytes)};
    s.SetPosition(3);  // the signatures are looked for at fixed offsets
    surface.LoadFromStream(&s, 31);
    EXPECT_EQ(surface.Width(), 2);
    EXPECT_EQ(surface.BitCount(), 16);
    EXPECT_EQ(surface.GetPixel(0, 0), 0xF800u);
    EXPECT_EQ(surface.GetPixel(1, 0), 0x001Fu);
  }
}

// None of the four loads — junk bytes, an untagged layered picture, a null stream, a missing file
// — may change the 3 x 3 surface or its pixel, and no exception may escape.
TEST(SurfaceLoading, NothingMatchingLeavesTheSurface) {
  // An untagged layered picture has no signature a surface could recognise.
  const std::vector<uint8_t> old = BuildWexa(OneLayer(0, 1, 1, 24, {0x0A0B0C}));
  TDIBX surface;
  surface.SetSize(3, 3, 32);
  surface.SetPixel(1, 1, 0x123456);
  const std::vector<uint8_t> junk = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
  TMemoryStream s{std::span<const uint8_t>(junk)};
  surface.LoadFromStream(&s, 0);
  TMemoryStream o{std::span<const uint8_t>(old)};
  surface.LoadFromStream(&o, 0);
  surface.LoadFromStream(nullptr, 0);
  surface.LoadFromFile("/nonexistent/picture.bmp");
  EXPECT_EQ(surface.Width(), 3);
  EXPECT_EQ(surface.GetPixel(1, 1), 0x123456u);
}

}  // namespace
}  // namespace kova::test
