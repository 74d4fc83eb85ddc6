// The memory drawing surface: the surface interface answered from an owned TDIBSurface.
#include <algorithm>
#include <cstring>

#include "graphics/surfaces/dibx.h"

namespace kova {

namespace {

// Counts set bits by clearing the lowest one per pass. For example, 0xF800 gives 5.
int32_t MaskWidth(uint32_t mask) {
  int32_t n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

}  // namespace

// A new surface starts as 1×1 at 15 bits.
TDIBX::TDIBX() : surface_(std::make_unique<TDIBSurface>()) { surface_->SetSize(1, 1, 15); }

TDIBX::~TDIBX() = default;

int32_t TDIBX::BitCount() const { return surface_->StorageBitCount(); }

// Asking for the count already reported changes nothing.
void TDIBX::SetBitCount(int32_t bit_count) {
  if (bit_count == BitCount()) return;
  // 15 bits means 555 channels stored in 16-bit pixels. 16 selects 565, and any other count
  // selects the 888 format with that count.
  if (bit_count == 15) {
    surface_->PixelFormat = kFormat555;
    surface_->SetBitCount(16);
  } else {
    surface_->PixelFormat = bit_count == 16 ? kFormat565 : kFormat888;
    surface_->SetBitCount(bit_count);
  }
}

uint32_t TDIBX::RedMask() const { return surface_->NowPixelFormat().RBitMask; }
uint32_t TDIBX::GreenMask() const { return surface_->NowPixelFormat().GBitMask; }
uint32_t TDIBX::BlueMask() const { return surface_->NowPixelFormat().BBitMask; }
ptrdiff_t TDIBX::Pitch() const { return surface_->NextLine(); }
uint32_t TDIBX::GetPixel(int32_t x, int32_t y) const { return surface_->GetPixel(x, y); }
void TDIBX::SetPixel(int32_t x, int32_t y, uint32_t value) { surface_->SetPixel(x, y, value); }
// Shifts assume blue in the low bits, with green and then red above it. For 565, green shifts 5
// and red shifts 11.
int32_t TDIBX::BlueShift() const { return 0; }
int32_t TDIBX::GreenShift() const { return MaskWidth(BlueMask()); }
int32_t TDIBX::RedShift() const { return MaskWidth(GreenMask()) + MaskWidth(BlueMask()); }
int32_t TDIBX::StorageBitCount() const { return surface_->BitCount(); }

void TDIBX::SetSize(int32_t width, int32_t height, int32_t bit_count) {
  surface_->SetSize(width, height, bit_count);
  // The base class gets the size the surface actually took, which may differ from the one asked
  // for.
  TCustomDIBX::SetSize(surface_->Width(), surface_->Height(), bit_count);
}

uint8_t* TDIBX::PixelAddress(int32_t x, int32_t y) {
  const TDIBSurface& s = *surface_;
  // Out-of-range coordinates and an empty surface give nullptr.
  if (s.Empty() || y < 0 || y >= s.Height() || x < 0 || x >= s.Width()) return nullptr;
  uint8_t* row = surface_->TopRow() + ptrdiff_t(y) * s.NextLine();
  switch (s.BitCount()) {
    // Sub-byte formats return the byte holding the pixel. For example, x = 13 at 4 bits is byte 6.
    // Unlisted bit counts give nullptr.
    case 1: return row + (x >> 3);
    case 4: return row + (x >> 1);
    case 8: return row + x;
    case 16: return row + 2 * ptrdiff_t(x);
    case 24: return row + 3 * ptrdiff_t(x);
    case 32: return row + 4 * ptrdiff_t(x);
    default: return nullptr;
  }
}

pixels::TPixelPlane TDIBX::LockPlane() {
  // PixelAddress(0, 0) and Pitch without the calls: the storage holds at least the reported size.
  const TDIBSurface& s = *surface_;
  // A zero-sized or empty surface gives a default plane.
  if (width_ == 0 || height_ == 0 || s.Empty()) return {};
  return {surface_->TopRow(), s.NextLine()};
}

TPixelView TDIBX::GetDC() { return surface_->View(); }

int32_t TDIBX::ColorToPixel(int32_t color) const {
  // Negative colours map to -1. At 8 bits or fewer, the colour passes through as a palette index.
  if (color < 0) return -1;
  if (BitCount() <= 8) return color;
  const uint32_t c = uint32_t(color);
  // Red is the low byte and blue is byte 2. Each channel keeps its top bits. In 565, r = 0xFF, g =
  // 0x80, b = 0 gives 0xF800 | 0x400 = 0xFC00.
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  const int32_t rw = MaskWidth(RedMask()), gw = MaskWidth(GreenMask()), bw = MaskWidth(BlueMask());
  // A channel mask that is empty or wider than 8 bits yields 0.
  if (rw == 0 || gw == 0 || bw == 0 || rw > 8 || gw > 8 || bw > 8) return 0;
  return int32_t(((r >> (8 - rw)) << (gw + bw)) | ((g >> (8 - gw)) << bw) | (b >> (8 - bw)));
}

void TDIBX::Fill(uint32_t color) {
  TDIBSurface& s = *surface_;
  if (s.Empty()) return;
  uint8_t* bits = s.PixelData();
  const size_t size = s.Size();
  switch (s.BitCount()) {
    // At 1 bit, any non-zero colour sets every bit. At 4 bits, the low nibble fills both halves of
    // each byte, so 3 becomes 0x33.
    case 1: std::memset(bits, color ? 0xFF : 0, size); break;
    case 4: std::memset(bits, int((color & 15) | ((color & 15) << 4)), size); break;
    case 8: std::memset(bits, int(color & 0xFF), size); break;
    case 16: {
      const uint16_t v = uint16_t(color);
      // Writes whole 2-byte slots only, so an odd trailing byte of the storage stays as it was.
      for (size_t i = 0; i + 1 < size; i += 2) std::memcpy(bits + i, &v, 2);
      break;
    }
    // 24- and 32-bit surfaces go through the generic rectangle fill.
    default: FillRect(BoundsRect(), color); break;
  }
}

void TDIBX::Clear() {
  TCustomDIBX::Clear();
  // An empty surface is recreated at 8×8 and 8 bits. Otherwise only the dimensions change and the
  // bit count stays.
  if (surface_->Empty()) {
    surface_->SetSize(8, 8, 8);
  } else {
    surface_->SetWidth(8);
    surface_->SetHeight(8);
  }
}

void TDIBX::GetPalette(std::span<TRGBQuad> entries) const { GetPaletteEntries(entries, 0, 256); }

void TDIBX::GetPaletteEntries(std::span<TRGBQuad> entries, int32_t start, int32_t count) const {
  if (start < 0 || count <= 0 || start >= 256) return;
  // count is clamped to the table's end and the span's size. With start 250 and count 10, 6
  // entries are copied.
  count = std::min({count, 256 - start, int32_t(entries.size())});
  std::copy_n(surface_->ColorTable().begin() + start, count, entries.begin());
}

void TDIBX::SetPalette(std::span<const TRGBQuad> entries) { SetPaletteEntries(entries, 0, 256); }

void TDIBX::SetPaletteEntries(std::span<const TRGBQuad> entries, int32_t start, int32_t count) {
  if (start < 0 || count <= 0 || start >= 256) return;
  count = std::min({count, 256 - start, int32_t(entries.size())});
  std::copy_n(entries.begin(), count, surface_->ColorTable().begin() + start);
}

void TDIBX::StretchToDC(const TPixelView& dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                        int32_t sy, int32_t sw, int32_t sh) {
  surface_->StretchToDC(dc, x, y, w, h, sx, sy, sw, sh);
}

void TDIBX::AssignSurface(const TDIBSurface& source, TCustomDIBX* alpha_target) {
  // Copying skips self-assignment. After a copy the alpha of this surface is freed rather than
  // kept.
  if (&source != surface_.get()) {
    surface_->AssignSurface(source);
    surface_->FreeAlpha();
  }
  // The source's alpha goes to alpha_target when both exist.
  if (source.Alpha() && alpha_target) alpha_target->AssignSurface(*source.Alpha(), nullptr);
  // Resyncs the base size with the storage after the copy.
  TCustomDIBX::SetSize(surface_->Width(), surface_->Height(), BitCount());
}

}  // namespace kova
