/*
 * Builds a per-pixel level map from a grey mask picture and drives three transitions with it.
 * MASKFADE keeps TWipeMask's 8-bit mask and rewrites it each step through a ramp indexed by the
 * step value plus each pixel's level, then lets TWipeMask compose. MASKWHITE and MASKBLACK draw
 * straight into the locked pixel memory of Dest and both layers: a second ramp gives each pixel a
 * grey amount, and that grey is added to or subtracted from the old or the new pixel. Prepare must
 * run before Step, because Step draws nothing while the level map does not match Dest's size.
 * MakeImageWipe chooses the class from the kind.
 */
#include "motion/transitions/wipe_images.h"

#include <algorithm>

#include "components/host/image_cache.h"
#include "core/streams/stream.h"
#include "core/vocabulary.h"
#include "graphics/pictures/wexa_frame_list.h"
#include "graphics/surfaces/dibx_draw.h"
#include "motion/transitions/wipe_kinds.h"

namespace kova {

using pixels::TFormat;

void ReadWipeLevelMap(const TWipeEnv& env, const std::string& mask_name, bool reverse, int32_t width,
                      int32_t height, std::vector<int32_t>& level_map) {
  // Negative sizes count as 0. The map is zeroed before any early return, so with no picture every
  // level is 0, which behaves as white.
  const int32_t w = std::max(width, 0), h = std::max(height, 0);
  level_map.assign(size_t(w) * size_t(h), 0);
  IPictureSource* pictures = env.pictures;
  if (!pictures || mask_name.empty() || level_map.empty() || !pictures->PictureExists(mask_name)) return;
  TMemoryStream stream;
  pictures->LoadPicture(stream, mask_name);
  // LoadPicture has just written into the stream, so it is rewound before the frames read it.
  stream.SetPosition(0);
  TWexaFrameList frames(pictures->PictureSeed());
  frames.LoadFromStream(stream, true);
  if (frames.Count() == 0) return;
  TDIBSurface image = frames.GetFrame(0).Surface;
  if (image.Empty()) return;
  // Any other depth is turned into 32-bit 8-8-8 so that UnpackPixel only ever reads one kind of
  // pixel.
  if (image.BitCount() != 32) {
    image.PixelFormat = kFormat888;
    image.SetBitCount(32);
  }
  if (reverse) image.Negative();
  // The picture's grey levels, then repeated over the map from its top-left corner.
  const int32_t iw = image.Width(), ih = image.Height();
  const TDIBPixelFormat& format = image.NowPixelFormat();
  std::vector<int32_t> grey(size_t(iw) * size_t(ih));
  for (int32_t y = 0; y < ih; ++y) {
    for (int32_t x = 0; x < iw; ++x) {
      uint8_t r, g, b;
      UnpackPixel(format, image.GetPixel(x, y), r, g, b);
      // The +1 rounds the average: r=10, g=10, b=11 gives (31+1)/3 = 10.
      grey[size_t(y) * size_t(iw) + size_t(x)] = (int32_t(r) + g + b + 1) / 3;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* src = grey.data() + size_t(y % ih) * size_t(iw);
    int32_t* dst = level_map.data() + size_t(y) * size_t(w);
    // The picture is tiled by the modulo, and each level is shifted into -255 (black) .. 0
    // (white). The image is not empty here, so iw and ih are above 0.
    for (int32_t x = 0; x < w; ++x) dst[x] = src[x % iw] - 255;
  }
}

// ---- MASKFADE ----

void TWipeShadow::Prepare() {
  TWipeMask::Prepare();
  // Ramp index i gives clamp(i - 256, 0, 255).
  for (size_t i = 0; i < Ramp.size(); ++i) Ramp[i] = uint8_t(std::clamp<int32_t>(int32_t(i) - 256, 0, 255));
  ReadWipeLevelMap(Env(), MaskName, Reverse, Dest.Width(), Dest.Height(), LevelMap);
}

bool TWipeShadow::UpdateMask() {
  const int32_t w = Mask.Width(), h = Mask.Height();
  if (LevelMap.size() != size_t(w) * size_t(h)) return false;
  // v runs from 255 to 767, and v + level stays within 0..767 for the 768-entry ramp. At half
  // length v = 511, so a white pixel (index 511) is fully new while a black pixel (index 256)
  // still shows 0.
  const int64_t v = Scaled(512) + 255;
  // When the step value is unchanged, the mask is left alone and false tells TWipeMask::Step to
  // skip composing.
  if (v == LastStep) return false;
  // Ramp values fall between 0 and 255, so the mask is graded and the single-layer pick path must
  // not be used.
  HardMask = false;
  LastStep = v;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = MaskRow(y);
    const int32_t* levels = LevelMap.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) row[x] = Ramp[size_t(v + levels[x])];
  }
  return true;
}

// ---- MASKWHITE and MASKBLACK ----

void TWipeShadowWhite::Prepare() {
  for (size_t i = 0; i < Ramp.size(); ++i) Ramp[i] = uint16_t(std::clamp<int32_t>(int32_t(i) - 256, 0, 511));
  // An 8-bit destination is one grey channel.
  const uint32_t cut = Dest.BitCount() <= 8 ? 0xFFu : 0xFFFFFFFFu;
  // For an 8-bit destination only the low byte is kept, so the grey acts on the single channel.
  for (int32_t k = 0; k < 256; ++k) Grey[size_t(k)] = uint32_t(Dest.ColorToPixel(k * 0x010101)) & cut;
  ReadWipeLevelMap(Env(), MaskName, Reverse, Dest.Width(), Dest.Height(), LevelMap);
}

bool TWipeShadowWhite::Step() {
  if (BeginStep() || Length < 1) return true;
  ClipWhole();
  Compose(false);
  return false;
}

bool TWipeShadowBlack::Step() {
  if (BeginStep() || Length < 1) return true;
  ClipWhole();
  Compose(true);
  return false;
}

namespace {

// The channels of a format, each a mask left in place.
template <TFormat F>
struct TChannels;
template <>
struct TChannels<TFormat::P8> {
  static constexpr uint32_t masks[] = {0xFF};
};
template <>
struct TChannels<TFormat::P555> {
  static constexpr uint32_t masks[] = {0x7C00, 0x03E0, 0x001F};
};
template <>
struct TChannels<TFormat::P565> {
  static constexpr uint32_t masks[] = {0xF800, 0x07E0, 0x001F};
};
template <>
struct TChannels<TFormat::P24> {
  static constexpr uint32_t masks[] = {0xFF0000, 0x00FF00, 0x0000FF};
};
template <>
struct TChannels<TFormat::P32> {
  static constexpr uint32_t masks[] = {0xFF0000, 0x00FF00, 0x0000FF};
};
// The row results of 32 bits take the top byte as a fourth channel.
template <>
struct TChannels<TFormat::P32Bytes> {
  static constexpr uint32_t masks[] = {0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF};
};

struct TShadowRows {
  TWipeLocks::TPlane dst, old_layer, new_layer;
  const int32_t* levels = nullptr;  // the level map, `stride` entries a row
  int32_t stride = 0, width = 0, height = 0;
  const uint16_t* ramp = nullptr;  // already offset by the step value
  const uint32_t* grey = nullptr;
};

template <TFormat F, bool Darken>
void ShadowRows(const TShadowRows& r) {
  constexpr int bytes = pixels::BytesOf(F);
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst.Row(y);
    const uint8_t* o = r.old_layer.Row(y);
    const uint8_t* n = r.new_layer.Row(y);
    const int32_t* levels = r.levels + size_t(y) * size_t(r.stride);
    for (int32_t x = 0; x < r.width; ++x) {
      // The ramp pointer is already offset by the step. From 256 up the new picture is shown, and
      // 511 - k clears it: index 256 gives grey 255 (the white peak) and 511 gives 0.
      uint32_t k = r.ramp[levels[x]];
      const uint8_t* from = o;
      if (k >= 256) {
        from = n;
        k = 511 - k;
      }
      const uint32_t p = pixels::LoadPixel<bytes>(from + ptrdiff_t(x) * bytes);
      const uint32_t g = r.grey[k];
      uint32_t out = 0;
      for (const uint32_t c : TChannels<F>::masks) {
        // Channels are masked in place and summed in 64 bits so the top byte of P32Bytes cannot
        // overflow. For 565 green, 0x0500 + 0x0400 = 0x0900 exceeds 0x07E0 and is clamped to
        // 0x07E0.
        const uint64_t pc = p & c, gc = g & c;
        if constexpr (Darken) {
          out |= pc > gc ? uint32_t(pc - gc) : 0u;
        } else {
          out |= pc + gc > c ? c : uint32_t(pc + gc);
        }
      }
      pixels::StorePixel<bytes>(d + ptrdiff_t(x) * bytes, out);
    }
  }
}

template <bool Darken>
void ShadowRowsOf(TFormat f, const TShadowRows& r) {
  switch (f) {
    case TFormat::P8: return ShadowRows<TFormat::P8, Darken>(r);
    case TFormat::P555: return ShadowRows<TFormat::P555, Darken>(r);
    case TFormat::P565: return ShadowRows<TFormat::P565, Darken>(r);
    case TFormat::P24: return ShadowRows<TFormat::P24, Darken>(r);
    case TFormat::P32: return ShadowRows<TFormat::P32, Darken>(r);
    case TFormat::P32Bytes: return ShadowRows<TFormat::P32Bytes, Darken>(r);
    default: return;
  }
}

}  // namespace

// Direct pixel memory of the three surfaces at every depth, over the part all three cover; the
// level map is read at each pixel's own row and column.
void TWipeShadowWhite::Compose(bool darken) {
  const int32_t w = Dest.Width(), h = Dest.Height();
  if (w <= 0 || h <= 0 || LevelMap.size() != size_t(w) * size_t(h)) return;
  const TFormat f = draw::FormatOf(Dest);
  const int32_t bytes = Dest.BytesPerPixel();
  // All three surfaces must share Dest's pixel size, because the rows are read with one pixel
  // width.
  if (f == TFormat::None || OldLayer.BytesPerPixel() != bytes || NewLayer.BytesPerPixel() != bytes) return;
  TWipeLocks locks;
  TShadowRows r;
  r.dst = locks.Lock(Dest);
  r.old_layer = locks.Lock(OldLayer);
  r.new_layer = locks.Lock(NewLayer);
  if (!locks.Ok()) return;
  r.levels = LevelMap.data();
  r.stride = w;
  // Only the part that all three surfaces cover is drawn. The level map keeps Dest's width as its
  // stride.
  r.width = std::min({w, OldLayer.Width(), NewLayer.Width()});
  r.height = std::min({h, OldLayer.Height(), NewLayer.Height()});
  // The offset runs from 255 to 1023, and with levels -255..0 every index falls within 0..1023. At
  // half length the offset is 639: a white pixel gets k = 383, which means the new picture under
  // grey 128.
  r.ramp = Ramp.data() + (WipeScaled(Position, 768, Length) + 255);
  r.grey = Grey.data();
  if (darken) {
    ShadowRowsOf<true>(f, r);
  } else {
    ShadowRowsOf<false>(f, r);
  }
}

// ---- The family's maker ----

std::unique_ptr<TCustomWipe> MakeImageWipe(int32_t kind, const TWipeEnv& env, TCustomDIBX& dest,
                                           TCustomDIBX& old_layer, TCustomDIBX& new_layer) {
  // Kinds outside this family give nullptr, so the caller can try the other families.
  switch (kind) {
    case WP_MASKFADE: return std::make_unique<TWipeShadow>(env, dest, old_layer, new_layer);
    case WP_MASKWHITE: return std::make_unique<TWipeShadowWhite>(env, dest, old_layer, new_layer);
    case WP_MASKBLACK: return std::make_unique<TWipeShadowBlack>(env, dest, old_layer, new_layer);
    default: return nullptr;
  }
}

}  // namespace kova
