// The scene parts' work surfaces and colour tables.
#include <gtest/gtest.h>

#include "components/assembly/scene_parts.h"

namespace kova {
namespace {

// Without a host the tables are 15-bit, so grey 255 is 0x7FFF. With a 565 host, 255 becomes 0xFFFF
// and 128 becomes red 128 >> 3 = 16, green 128 >> 2 = 32 and blue 16.
TEST(ScenePartsTest, ColourTablesFollowTheScreenDepth) {
  TSceneParts early;  // before the screen exists: depth 15
  EXPECT_EQ(early.Grey16Table[255], 0x7FFFu);
  EXPECT_EQ(early.Pixel16Table[255], 0x7FFFu);  // the palette's white, 5-5-5
  EXPECT_EQ(early.Grey32Table[128], 0x808080u);

  THeadlessSceneHost host(kDisplay565);
  TSceneParts globals(TSceneInputs{.host = &host});
  EXPECT_EQ(globals.Grey16Table[255], 0xFFFFu);
  EXPECT_EQ(globals.Pixel16Table[255], 0xFFFFu);
  EXPECT_EQ(globals.Grey16Table[128], (16u << 11) | (32u << 5) | 16u);
}

// The pattern surface is a 15-bit checkerboard of white and 0. The backdrop is 32 pixels wide,
// with light grey at the corners and darker grey at x = 20. The scene root uses the same pattern
// surface object, not a copy.
TEST(ScenePartsTest, WorkSurfaces) {
  TSceneParts globals;
  TDIBX& pattern = globals.PatternSurface();
  EXPECT_EQ(pattern.BitCount(), 15);
  EXPECT_EQ(pattern.GetPixel(0, 0), 0x7FFFu);
  EXPECT_EQ(pattern.GetPixel(1, 0), 0u);
  EXPECT_EQ(pattern.GetPixel(1, 1), 0x7FFFu);
  TDIBX& backdrop = globals.BackdropSurface();
  EXPECT_EQ(backdrop.Width(), 32);
  EXPECT_EQ(backdrop.GetPixel(0, 0), uint32_t(backdrop.ColorToPixel(0xC0C0C0)));
  EXPECT_EQ(backdrop.GetPixel(20, 0), uint32_t(backdrop.ColorToPixel(0x808080)));
  EXPECT_EQ(backdrop.GetPixel(31, 31), uint32_t(backdrop.ColorToPixel(0xC0C0C0)));
  EXPECT_EQ(globals.Root().PatternSurface(), &pattern);
}

}  // namespace
}  // namespace kova
