/*
 * Works on the composited surface of a single frame. MakeMask builds an alpha plane from the
 * colour key. CopyToDIBX and the two alpha copies hand the picture, or its alpha plane, to drawing
 * surfaces. GetOpaqueRect crops the surface to its visible area and shifts Rects1 and Rects2 to
 * match, so it changes the frame and is not just a query.
 */
#include "graphics/pictures/wexa_frame.h"

#include <algorithm>
#include <cstring>

#include "core/sjis/utils.h"
#include "graphics/surfaces/dibx.h"

namespace kova {

void TWexaFrame::MakeMask() {
  // A frame that already has alpha, or is empty, is left alone, so a second call does nothing.
  if (HasAlpha() || Surface.Empty()) return;
  Surface.NeedAlpha();
  // Without a key (TransparentIndex below 0) the plane stays fully opaque.
  Surface.FillAlpha();
  if (TransparentIndex < 0) return;
  TDIBSurface& alpha = *Surface.Alpha();
  const int32_t bits = Surface.BitCount();
  for (int32_t y = 0; y < Surface.Height(); ++y) {
    const uint8_t* row = Surface.RowAddress(y);
    uint8_t* mask = alpha.RowAddress(y);
    for (int32_t x = 0; x < Surface.Width(); ++x)
      if (int64_t(ReadViewPixel(row, x, bits)) == TransparentIndex) mask[x] = 0;
  }
}

void TWexaFrame::CopyToDIBX(TCustomDIBX& target) const {
  const int32_t w = Surface.Width(), h = Surface.Height();
  target.SetSize(w, h, target.BitCount());
  const int32_t bits = Surface.BitCount();
  if (!Surface.Empty() && !target.IsEmpty()) {
    // Fast path: the bytes are copied directly and the fourth byte is zeroed, so B,G,R = 10,20,30
    // becomes 10,20,30,0.
    if ((bits == 24 || bits == 32) && target.BitCount() == 32) {
      if (uint8_t* top = target.PixelAddress(0, 0)) {
        const ptrdiff_t pitch = target.Pitch();
        for (int32_t y = 0; y < h; ++y) {
          const uint8_t* from = Surface.RowAddress(y);
          uint8_t* to = top + ptrdiff_t(y) * pitch;
          if (bits == 24) {
            for (int32_t x = 0; x < w; ++x, from += 3, to += 4) {
              to[0] = from[0];
              to[1] = from[1];
              to[2] = from[2];
              to[3] = 0;
            }
          } else {
            for (int32_t x = 0; x < w; ++x) {
              uint32_t v;
              std::memcpy(&v, from + 4 * x, 4);
              // Keeps the low 24 bits of the pixel word and clears its top byte.
              v &= 0xFFFFFF;
              std::memcpy(to + 4 * x, &v, 4);
            }
          }
        }
        target.Unlock();
      }
    } else {
      // Every other pair of depths is drawn through the target's DC at 1:1 scale, and that drawing
      // does the conversion.
      const TPixelView dc = target.GetDC();
      if (dc.Bits) Surface.StretchToDC(dc, 0, 0, w, h, 0, 0, w, h);
      target.ReleaseDC();
    }
  }
  // Only TDIBX targets are unshared; the rectangle lists are assigned afterwards whatever the
  // target's type.
  if (auto* memory = dynamic_cast<TDIBX*>(&target)) memory->Unshare();
  target.Rects1 = Rects1;
  target.Rects2 = Rects2;
}

void TWexaFrame::CopyAlphaToDIBX(TDIBX& target) const {
  const TDIBSurface* alpha = Surface.Alpha();
  if (!alpha) return;
  target.SetSize(alpha->Width(), alpha->Height(), 8);
  TDIBSurface& to = target.Surface();
  if (to.Empty()) return;
  // Each row copies Width bytes, so the padding at the end of a row is not copied.
  for (int32_t y = 0; y < alpha->Height(); ++y)
    std::memcpy(to.RowAddress(y), alpha->RowAddress(y), size_t(alpha->Width()));
}

void TWexaFrame::CopyAlphaToSurface(TDIBSurface& target) const {
  const TDIBSurface* alpha = Surface.Alpha();
  if (!alpha) return;
  target.PixelFormat = MakeDIBPixelFormat(8, 8, 8);
  target.SetSize(alpha->Width(), alpha->Height(), 8);
  if (target.Empty()) return;
  for (int32_t y = 0; y < alpha->Height(); ++y)
    std::memcpy(target.RowAddress(y), alpha->RowAddress(y), size_t(alpha->Width()));
}

namespace {

// Keeps the rectangles that meet `r`, cut to it and moved to its origin.
void CutRects(std::vector<TRect>& rects, const TRect& r) {
  std::vector<TRect> kept;
  kept.reserve(rects.size());
  for (const TRect& rect : rects) {
    // Example: rect {5,5,20,20} with r {10,10,30,30} meets it at {10,10,20,20}, which is stored as
    // {0,0,10,10}.
    if (!RectsOverlap(rect, r)) continue;
    const TRect c = IntersectRects(rect, r);
    kept.push_back(TRect{c.Left - r.Left, c.Top - r.Top, c.Right - r.Left, c.Bottom - r.Top});
  }
  rects = std::move(kept);
}

}  // namespace

TRect TWexaFrame::GetOpaqueRect() {
  const TRect whole{0, 0, Surface.Width(), Surface.Height()};
  TRect r;
  if (const TDIBSurface* alpha = Surface.Alpha()) {
    r = alpha->ContentRect(0);
  } else if (TransparentColor < 0) {
    return whole;
  } else {
    r = Surface.ContentRect(TransparentIndex);
  }
  // A frame with no visible pixels becomes a 1×1 crop at the origin, so the surface never becomes
  // empty.
  if (r.Left >= r.Right || r.Top >= r.Bottom) r = TRect{0, 0, 1, 1};
  if (r == whole || Surface.Empty()) return whole;
  // The crop and both rectangle cuts use the same `r`, so the rectangles line up with the new
  // origin.
  Surface.Crop(r);
  CutRects(Rects1, r);
  CutRects(Rects2, r);
  return r;
}

}  // namespace kova
