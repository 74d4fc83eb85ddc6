/*
 * Exercises TDIBSurface: packing RGB at each depth, the optional 8-bit alpha plane that follows
 * resizes, copies and crops, clamped and masked fills, content-rectangle trimming, rectangle
 * copies and assignment, and stretched output into a raw 32-bit pixel view.
 */
#include "graphics/bitmaps/dib_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace kova {
namespace {

TEST(DibSurface, DepthsAndPackRgb) {
  TDIBSurface s;
  s.SetSize(2, 2, 15);
  EXPECT_EQ(s.StorageBitCount(), 15);
  EXPECT_EQ(s.BitCount(), 16);
  // 5-5-5: 255 >> 3 = 31 << 10 gives 0x7C00, 128 >> 3 = 16 << 5 gives 0x200, 8 >> 3 = 1, total
  // 0x7E01.
  EXPECT_EQ(s.PackRGB(255, 128, 8), 0x7E01u);
  s.SetSize(2, 2, 16);
  EXPECT_EQ(s.StorageBitCount(), 16);
  // 5-6-5: 31 << 11 gives 0xF800, 128 >> 2 = 32 << 5 gives 0x400, blue 1, total 0xFC01.
  EXPECT_EQ(s.PackRGB(255, 128, 8), 0xFC01u);
  s.SetSize(2, 2, 32);
  EXPECT_EQ(s.PackRGB(255, 128, 8), 0xFF8008u);
  s.SetSize(2, 2, 8);  // grey table: the nearest grey by channel distance
  // The summed distance |30 - g| + |40 - g| + |50 - g| is least at the middle value 40.
  EXPECT_EQ(s.PackRGB(30, 40, 50), 40u);
}

TEST(DibSurface, AlphaPlaneFollowsTheImage) {
  TDIBSurface s;
  s.SetSize(3, 2, 32);
  EXPECT_EQ(s.Alpha(), nullptr);
  s.NeedAlpha();
  ASSERT_NE(s.Alpha(), nullptr);
  EXPECT_EQ(s.Alpha()->BitCount(), 8);
  s.FillAlpha();
  EXPECT_EQ(s.Alpha()->GetPixel(2, 1), 255u);
  // Resizing the image resizes the existing alpha plane with it.
  s.SetSize(5, 4, 32);
  EXPECT_EQ(s.Alpha()->Width(), 5);
  EXPECT_EQ(s.Alpha()->Height(), 4);

  TDIB mask;
  mask.SetSize(5, 4, 8);
  mask.SetPixel(4, 3, 77);
  s.SetAlphaFrom(mask);
  EXPECT_EQ(s.Alpha()->GetPixel(4, 3), 77u);

  TDIBSurface part;
  part.SetSize(2, 2, 32);
  part.NeedAlpha();
  // Alpha at (4, 3) of the source lands at (1, 1) of the target.
  part.CopyAlphaRect(s, TRect{3, 2, 5, 4});
  EXPECT_EQ(part.Alpha()->GetPixel(1, 1), 77u);
  s.Clear();
  EXPECT_EQ(s.Alpha(), nullptr);
}

TEST(DibSurface, FillRectClampsAndMasks) {
  TDIBSurface s;
  s.SetSize(4, 3, 15);
  // The rectangle is cut to columns 0 to 1 and rows 1 to 2, and 0xFFFF is masked to 15 bits.
  s.FillRect(TRect{-2, 1, 2, 9}, 0xFFFF);
  EXPECT_EQ(s.GetPixel(0, 1), 0x7FFFu);
  EXPECT_EQ(s.GetPixel(1, 2), 0x7FFFu);
  EXPECT_EQ(s.GetPixel(2, 1), 0u);
  EXPECT_EQ(s.GetPixel(0, 0), 0u);
  TDIBSurface four;
  four.SetSize(3, 1, 4);
  // 0x1E is masked to 4 bits, giving 14.
  four.FillRect(TRect{1, 0, 3, 1}, 0x1E);
  EXPECT_EQ(four.GetPixel(0, 0), 0u);
  EXPECT_EQ(four.GetPixel(2, 0), 14u);
  TDIBSurface deep;
  deep.SetSize(2, 1, 24);
  deep.FillRect(TRect{1, 0, 2, 1}, 0x123456);
  EXPECT_EQ(deep.GetPixel(1, 0), 0x123456u);
}

TEST(DibSurface, ContentRectTrimAndCrop) {
  TDIBSurface s;
  s.SetSize(6, 5, 8);
  s.ColorTable()[3] = {9, 9, 9, 0};
  s.FillRect(TRect{0, 0, 6, 5}, 3);
  // A picture made only of the key colour gives an empty rectangle; key -1 counts every pixel.
  EXPECT_EQ(s.ContentRect(3), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(s.ContentRect(-1), (TRect{0, 0, 6, 5}));
  s.SetPixel(1, 2, 7);
  s.SetPixel(4, 3, 8);
  // Right and bottom are exclusive: pixels (1, 2) and (4, 3) give {1, 2, 5, 4}.
  EXPECT_EQ(s.ContentRect(3), (TRect{1, 2, 5, 4}));
  s.NeedAlpha();
  s.Alpha()->SetPixel(4, 3, 200);
  s.Trim(3);
  EXPECT_EQ(s.Width(), 4);
  EXPECT_EQ(s.Height(), 2);
  EXPECT_EQ(s.GetPixel(0, 0), 7u);
  EXPECT_EQ(s.GetPixel(3, 1), 8u);
  EXPECT_EQ(s.Alpha()->GetPixel(3, 1), 200u);
  EXPECT_EQ(s.ColorTable()[3], (TRGBQuad{9, 9, 9, 0}));  // own table kept
  s.Trim(8);                                                 // nothing to cut away: unchanged
  EXPECT_EQ(s.Width(), 4);

  TDIBSurface flat;
  flat.SetSize(5, 5, 32);
  // An all-zero picture trimmed with key 0 shrinks to 1 x 1, not to nothing.
  flat.Trim(0);
  EXPECT_EQ(flat.Width(), 1);
  EXPECT_EQ(flat.Height(), 1);
}

TEST(DibSurface, CopyRectAndAssignSurface) {
  TDIBSurface src;
  src.SetSize(4, 4, 16);
  src.SetPixel(2, 3, 0xBEEF);
  src.NeedAlpha();
  src.Alpha()->SetPixel(2, 3, 99);
  TDIBSurface dst;
  dst.SetSize(1, 1, 32);
  // The target takes the source depth; the rectangle cut to 1..4 by 2..4 gives 3 x 2, so (2, 3)
  // lands at (1, 1).
  dst.CopyRect(src, TRect{1, 2, 10, 10}, true);  // cut to the source
  EXPECT_EQ(dst.StorageBitCount(), 16);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.Height(), 2);
  EXPECT_EQ(dst.GetPixel(1, 1), 0xBEEFu);
  EXPECT_EQ(dst.Alpha()->GetPixel(1, 1), 99u);

  TDIBSurface copy;
  // The alpha plane is copied, so a later change to src leaves copy unchanged.
  copy.AssignSurface(src);
  src.Alpha()->SetPixel(2, 3, 1);
  EXPECT_EQ(copy.Alpha()->GetPixel(2, 3), 99u);
  EXPECT_EQ(copy.GetPixel(2, 3), 0xBEEFu);
  TDIBSurface plain;
  plain.SetSize(1, 1, 16);
  copy.AssignSurface(plain);
  EXPECT_EQ(copy.Alpha(), nullptr);
}

TEST(DibSurface, StretchToDcConverts) {
  TDIBSurface s;
  s.SetSize(2, 2, 16);
  s.SetPixel(0, 0, 0xF800);
  s.SetPixel(1, 0, 0x001F);
  s.SetPixel(0, 1, 0x07E0);
  std::vector<uint32_t> out(16, 0xDEADBEEF);
  TPixelView dc{reinterpret_cast<uint8_t*>(out.data()), 16, 4, 4, 32};
  // Source row 0 (2 x 1) fills 4 x 2 target pixels; 5-6-5 channels widen to full bytes, and row 2
  // (out[8]) is untouched.
  s.StretchToDC(dc, 0, 0, 4, 2, 0, 0, 2, 1);  // the top row, doubled
  EXPECT_EQ(out[0], 0xFF0000u);
  EXPECT_EQ(out[1], 0xFF0000u);
  EXPECT_EQ(out[2], 0x0000FFu);
  EXPECT_EQ(out[7], 0x0000FFu);
  EXPECT_EQ(out[8], 0xDEADBEEFu);
  s.StretchToDC(dc, 0, 3, 1, 1, 0, 1, 1, 1);
  EXPECT_EQ(out[12], 0x00FF00u);
}

}  // namespace
}  // namespace kova
