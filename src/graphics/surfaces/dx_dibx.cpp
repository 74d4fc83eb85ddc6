// The display-format drawing surface over a display buffer.
#include "graphics/surfaces/dx_dibx.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics/bitmaps/palette_index.h"

namespace kova {

namespace {

// std::countr_zero of 0 is 32, so an absent mask gives shift 0 instead.
int32_t LowZeroBits(uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }

// Bytes of the pixel x within a row at `bits` bits per pixel.
ptrdiff_t ByteOffset(int32_t x, int32_t bits) {
  // Sub-byte depths give the byte holding pixel x: at 4 bits pixel 5 lies in byte 2, at 1 bit
  // pixel 13 in byte 1; other depths round up to whole bytes, so 15 bits takes 2 bytes per pixel.
  switch (bits) {
    case 1: return x >> 3;
    case 4: return x >> 1;
    default: return ptrdiff_t(x) * ((bits + 7) / 8);
  }
}

}  // namespace

TDxDIBX::TDxDIBX(IDisplaySurfaceFactory* factory) : factory_(factory) { ResetColorCache(); }

std::unique_ptr<TDxDIBX> TDxDIBX::CreateFromSurface(IDisplayBuffer& buffer) {
  // With no factory, SetSize never replaces this buffer, and owns_ false makes ReleaseSurface
  // leave it attached; the caller keeps the buffer alive.
  auto s = std::make_unique<TDxDIBX>(nullptr);
  s->owns_ = false;
  s->Attach(&buffer);
  return s;
}

TDxDIBX::~TDxDIBX() { ReleaseDC(); }

void TDxDIBX::Attach(IDisplayBuffer* buffer) {
  surface_ = buffer;
  // Size, pitch and format are copied once here; the accessors below read this copy, not the
  // buffer.
  description_ = TDescription{buffer->Width(), buffer->Height(), buffer->Pitch(), buffer->Format()};
  TCustomDIBX::SetSize(description_.width, description_.height, description_.format.BitCount);
}

void TDxDIBX::Detach() {
  // The held view's lock is released before the surface is dropped, keeping the old buffer's lock
  // count balanced; resetting owned_ then destroys a buffer this surface made.
  ReleaseDC();
  surface_ = nullptr;
  owned_.reset();
  description_ = TDescription{};
}

void TDxDIBX::ResetColorCache() const {
  // -1 marks empty slots; ColorToPixel never stores a negative colour, so they never match.
  cache_colors_.fill(-1);
  cache_pixels_.fill(0);
  cache_next_ = 0;
}

bool TDxDIBX::IsEmpty() const { return !surface_ || description_.width < 1 || description_.height < 1; }

int32_t TDxDIBX::BitCount() const {
  const TDisplayFormat& f = description_.format;
  // A 16-bit format with green mask 0x3E0 reports 15 bits (5-5-5); StorageBitCount still gives 16.
  return f.BitCount == 16 && f.GreenMask == 0x3E0 ? 15 : f.BitCount;
}

uint32_t TDxDIBX::RedMask() const {
  // Palette formats with a surface report 8-8-8 masks, so RedShift, GreenShift and BlueShift come
  // out 16, 8 and 0.
  return description_.format.BitCount <= 8 && surface_ ? 0xFF0000 : description_.format.RedMask;
}
uint32_t TDxDIBX::GreenMask() const {
  return description_.format.BitCount <= 8 && surface_ ? 0xFF00 : description_.format.GreenMask;
}
uint32_t TDxDIBX::BlueMask() const {
  return description_.format.BitCount <= 8 && surface_ ? 0xFF : description_.format.BlueMask;
}
ptrdiff_t TDxDIBX::Pitch() const { return description_.pitch; }
int32_t TDxDIBX::BlueShift() const { return LowZeroBits(BlueMask()); }
int32_t TDxDIBX::GreenShift() const { return LowZeroBits(GreenMask()); }
int32_t TDxDIBX::RedShift() const { return LowZeroBits(RedMask()); }
int32_t TDxDIBX::Height() const { return description_.height; }
int32_t TDxDIBX::Width() const { return description_.width; }
int32_t TDxDIBX::StorageBitCount() const { return description_.format.BitCount; }

uint8_t* TDxDIBX::Address(uint8_t* base, int32_t x, int32_t y) const {
  return base + ptrdiff_t(y) * description_.pitch + ByteOffset(x, description_.format.BitCount);
}

uint32_t TDxDIBX::GetPixel(int32_t x, int32_t y) const {
  // Out-of-range coordinates, an empty surface or a failed lock read as 0; the lock is held only
  // for this one read.
  if (IsEmpty() || x < 0 || y < 0 || x >= description_.width || y >= description_.height) return 0;
  uint8_t* base = surface_->Lock();
  if (!base) return 0;
  const uint32_t v = ReadViewPixel(base + ptrdiff_t(y) * description_.pitch, x, description_.format.BitCount);
  surface_->Unlock();
  return v;
}

void TDxDIBX::SetPixel(int32_t x, int32_t y, uint32_t value) {
  if (IsEmpty() || x < 0 || y < 0 || x >= description_.width || y >= description_.height) return;
  uint8_t* base = surface_->Lock();
  if (!base) return;
  WriteViewPixel(base + ptrdiff_t(y) * description_.pitch, x, description_.format.BitCount, value);
  surface_->Unlock();
}

void TDxDIBX::SetSize(int32_t width, int32_t height, int32_t bit_count) {
  // Without a factory there is no buffer to make, so only the colour cache and the base size
  // change.
  if (!factory_) {
    ResetColorCache();
    TCustomDIBX::SetSize(width, height, bit_count);
    return;
  }
  // The old buffer is dropped and the base size zeroed first, so a failed creation throws with the
  // surface left empty rather than holding the old buffer.
  Detach();
  TCustomDIBX::SetSize(0, 0, 0);
  std::unique_ptr<IDisplayBuffer> buffer = factory_->CreateOffscreen(width, height, bit_count);
  if (!buffer) Raise<EDisplaySurfaceError>(TMsg::DisplayCreateSurfaceFailed);
  owned_ = std::move(buffer);
  owns_ = true;
  Attach(owned_.get());
  ResetColorCache();
}

// Unlike GetPixel, a non-null result leaves the buffer locked; the caller must pair it with
// Unlock.
uint8_t* TDxDIBX::PixelAddress(int32_t x, int32_t y) {
  if (IsEmpty() || x < 0 || y < 0 || x >= description_.width || y >= description_.height) return nullptr;
  uint8_t* base = surface_->Lock();
  return base ? Address(base, x, y) : nullptr;
}

pixels::TPixelPlane TDxDIBX::LockPlane() {
  if (IsEmpty()) return {};
  uint8_t* base = surface_->Lock();
  // A non-null plane leaves the buffer locked until Unlock.
  return base ? pixels::TPixelPlane{base, description_.pitch} : pixels::TPixelPlane{};
}

void TDxDIBX::Unlock() {
  if (surface_) surface_->Unlock();
}

TPixelView TDxDIBX::GetDC() {
  // Repeated GetDC calls return the same view and take only one lock, which a single ReleaseDC
  // undoes.
  if (dc_held_) return dc_;
  if (IsEmpty()) return TPixelView{};
  uint8_t* base = surface_->Lock();
  if (!base) return TPixelView{};
  dc_ = TPixelView{base, description_.pitch, description_.width, description_.height, BitCount(),
                   surface_->Palette(), surface_->PaletteCount()};
  dc_held_ = true;
  return dc_;
}

void TDxDIBX::ReleaseDC() {
  if (!dc_held_) return;
  dc_held_ = false;
  dc_ = TPixelView{};
  if (surface_) surface_->Unlock();
}

int32_t TDxDIBX::ConvertColor(uint32_t color) const {
  // Red is the low byte of the colour and blue bits 16 to 23.
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (description_.format.BitCount <= 8) {
    // Palette depths map to the nearest of at most 256 entries; without a palette the result is
    // index 0.
    const int32_t n = surface_ ? std::min(surface_->PaletteCount(), 256) : 0;
    if (n <= 0) return 0;
    TPaletteEntry entries[256];
    const TRGBQuad* pal = surface_->Palette();
    for (int32_t i = 0; i < n; ++i) entries[i] = TPaletteEntry{pal[i].Red, pal[i].Green, pal[i].Blue, 0};
    return NearestPaletteIndex(entries, color, n);
  }
  // Each channel keeps its top bits, placed at its mask.
  auto place = [](uint32_t c8, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    const int32_t width = std::popcount(mask);
    // At 5-6-5, red 0xFF keeps its top 5 bits, 31, placed at bit 11 as 0xF800; green 0x80 at width
    // 6 becomes 32, placed at bit 5 as 0x400. Channels wider than 8 bits shift left instead.
    const uint32_t v = width >= 8 ? c8 << (width - 8) : c8 >> (8 - width);
    return (v << std::countr_zero(mask)) & mask;
  };
  const TDisplayFormat& f = description_.format;
  return int32_t(place(r, f.RedMask) | place(g, f.GreenMask) | place(b, f.BlueMask));
}

int32_t TDxDIBX::ColorToPixel(int32_t color) const {
  // Negative colours are never converted or cached and give -1.
  if (color < 0) return -1;
  // The cache lookup is a linear scan, so a repeated colour skips ConvertColor and its palette
  // search.
  for (size_t i = 0; i < cache_colors_.size(); ++i) {
    if (cache_colors_[i] == color) return cache_pixels_[i];
  }
  const int32_t pixel = ConvertColor(uint32_t(color));
  cache_colors_[size_t(cache_next_)] = color;
  cache_pixels_[size_t(cache_next_)] = pixel;
  // Slots are filled round-robin: after 16 new colours the next one overwrites slot 0, the oldest.
  cache_next_ = (cache_next_ + 1) % 16;
  return pixel;
}

void TDxDIBX::ReleaseSurface() {
  // A borrowed buffer from CreateFromSurface stays attached.
  if (!owns_) return;
  Detach();
  TCustomDIBX::SetSize(0, 0, 0);
}

void TDxDIBX::Clear() {
  Detach();
  TCustomDIBX::Clear();
}

void TDxDIBX::GetPalette(std::span<TRGBQuad> entries) const {
  if (!surface_ || surface_->PaletteCount() == 0) return;
  GetPaletteEntries(entries, 0, surface_->PaletteCount());
}

void TDxDIBX::GetPaletteEntries(std::span<TRGBQuad> entries, int32_t start, int32_t count) const {
  if (!surface_ || !surface_->Palette() || start < 0 || count <= 0) return;
  // At most count entries are copied, cut to the palette entries after start and to the span's
  // size; none are copied when that leaves nothing.
  const int32_t n = std::min({count, surface_->PaletteCount() - start, int32_t(entries.size())});
  if (n <= 0) return;
  std::copy_n(surface_->Palette() + start, n, entries.begin());
}

void TDxDIBX::SetPalette(std::span<const TRGBQuad> entries) {
  if (!surface_ || surface_->PaletteCount() == 0) return;
  // As many entries as both the palette and the span hold are written from index 0.
  const int32_t n = std::min(surface_->PaletteCount(), int32_t(entries.size()));
  SetPaletteEntries(entries, 0, n);
}

void TDxDIBX::SetPaletteEntries(std::span<const TRGBQuad> entries, int32_t start, int32_t count) {
  if (!surface_ || surface_->PaletteCount() == 0 || count <= 0) return;
  // A count longer than the span, or entries the buffer cannot fit from start, throw rather than
  // return quietly.
  if (size_t(count) > entries.size() || !surface_->SetPaletteEntries(entries.first(size_t(count)), start))
    Raise<EDisplaySurfaceError>(TMsg::DisplayPaletteSetFailed);
}

}  // namespace kova
