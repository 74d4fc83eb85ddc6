// The unscaled blits of the drawing surface: copy with an optional key, through an 8-bit mask,
// translucent, additive, and the mask forms of the last two.
#include <algorithm>

#include "graphics/surfaces/dibx.h"
#include "graphics/surfaces/dibx_draw.h"

namespace kova {

using draw::TBlit;
using draw::TFormat;
using draw::TOp;
using draw::TOpArgs;

namespace {

// Holds an alpha or add level to 0..255, so 300 gives 255. Every caller returns early on 0 or
// below, so only the upper bound matters there.
uint32_t Level(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// The set-up shared by the six blits: a drawable destination and a source of its pixel size.
bool SetUp(TCustomDIBX& dst, int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
           bool mirror_y, TCustomDIBX* mask, TFormat& f, TBlit& b) {
  // f is written before any check, so callers have the format even when nothing is drawn.
  f = draw::FormatOf(dst);
  // A source must have as many bytes per pixel as the destination's format. For example, a 24-bit
  // source onto a 32-bit destination draws nothing.
  if (f == TFormat::None || source.BytesPerPixel() != pixels::BytesOf(f)) return false;
  return draw::PrepareBlit(dst, x, y, source, src_rect, mirror_x, mirror_y, mask, b);
}

// True when the destination's results follow the row rule. This decides skip_equal for the mask
// draws and the key handling of DrawAlpha.
bool RowRule(const TCustomDIBX& dst) { return DrawResultRule(dst) == TDrawRule::Row; }

}  // namespace

void TCustomDIBX::Draw(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                       bool mirror_x, bool mirror_y) {
  TFormat f;
  TBlit b;
  if (!SetUp(*this, x, y, source, src_rect, mirror_x, mirror_y, nullptr, f, b)) return;
  TOpArgs a;
  // The key is copied even when negative. It is only read when keyed is chosen.
  a.key = uint32_t(source.TransparentColor);
  // A negative TransparentColor means the source has no key, so Copy is used even if transparent
  // was asked for.
  const bool keyed = transparent && source.TransparentColor >= 0;
  draw::DrawBlit(*this, f, &source, nullptr, b, keyed ? TOp::Key : TOp::Copy, a);
}

void TCustomDIBX::DrawMask(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
                           bool mirror_y, TCustomDIBX& mask) {
  TFormat f;
  TBlit b;
  if (!SetUp(*this, x, y, source, src_rect, mirror_x, mirror_y, &mask, f, b)) return;
  TOpArgs a;
  // Only under the row rule may pixels equal to the destination be skipped.
  a.skip_equal = RowRule(*this);
  draw::DrawBlit(*this, f, &source, &mask, b, TOp::Mask, a);
}

void TCustomDIBX::DrawAlpha(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool transparent,
                            bool mirror_x, bool mirror_y, int32_t alpha) {
  // A level of 0 or below returns before clipping and locking, so no surface is touched.
  if (alpha <= 0) return;
  TFormat f;
  TBlit b;
  if (!SetUp(*this, x, y, source, src_rect, mirror_x, mirror_y, nullptr, f, b)) return;
  TOpArgs a;
  a.level = Level(alpha);
  // The row results honour the key only when asked; the per-pixel results always do.
  a.keyed = (transparent || !RowRule(*this)) && source.TransparentColor >= 0;
  a.key = uint32_t(source.TransparentColor);
  // Blend always allows skipping pixels equal to the destination, unlike the mask draws.
  a.skip_equal = true;
  draw::DrawBlit(*this, f, &source, nullptr, b, TOp::Blend, a);
}

void TCustomDIBX::DrawMaskAlpha(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect,
                                bool mirror_x, bool mirror_y, TCustomDIBX& mask, int32_t alpha) {
  if (alpha <= 0) return;
  TFormat f;
  TBlit b;
  if (!SetUp(*this, x, y, source, src_rect, mirror_x, mirror_y, &mask, f, b)) return;
  TOpArgs a;
  a.level = Level(alpha);
  a.skip_equal = RowRule(*this);
  draw::DrawBlit(*this, f, &source, &mask, b, TOp::MaskBlend, a);
}

// The unnamed bool is ignored. Whether the key applies depends only on the source's
// TransparentColor.
void TCustomDIBX::DrawAdd(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool,
                          bool mirror_x, bool mirror_y, int32_t level) {
  if (level <= 0) return;
  TFormat f;
  TBlit b;
  if (!SetUp(*this, x, y, source, src_rect, mirror_x, mirror_y, nullptr, f, b)) return;
  TOpArgs a;
  // Grey planes add without the level (256: the source unscaled).
  a.level = f == TFormat::P8 ? 256 : Level(level);
  // Add honours any key the source has, even without being asked to.
  a.keyed = source.TransparentColor >= 0;
  a.key = uint32_t(source.TransparentColor);
  draw::DrawBlit(*this, f, &source, nullptr, b, TOp::Add, a);
}

void TCustomDIBX::DrawMaskAdd(int32_t x, int32_t y, TCustomDIBX& source, const TRect& src_rect, bool mirror_x,
                              bool mirror_y, TCustomDIBX& mask, int32_t level) {
  if (level <= 0) return;
  TFormat f;
  TBlit b;
  if (!SetUp(*this, x, y, source, src_rect, mirror_x, mirror_y, &mask, f, b)) return;
  TOpArgs a;
  // The mask add takes no key and keeps the level even on 8-bit planes, unlike DrawAdd.
  a.level = Level(level);
  draw::DrawBlit(*this, f, &source, &mask, b, TOp::MaskAdd, a);
}

}  // namespace kova
