/*
 * Draws the box, reports the rectangles it covers to the clip manager and keeps its record. Draw
 * and BuildFillRects read the same fill colour, border width, border colour and level, so a change
 * to how one treats them must be matched in the other. Setters invalidate only on a real change.
 * The three texts live in a block made on first use and read through kNoTexts while absent.
 * SetOnIdle and LoadFromStream re-evaluate whether the update pass needs the box.
 */
#include "components/widgets/kova_box.h"

#include "components/scene/kova_list.h"
#include "components/scene/kova_motion.h"
#include "core/sjis/sjis.h"
#include "core/sjis/utils.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "graphics/surfaces/dibx.h"

namespace kova {
namespace {

// Fills r with the pixel at the box's level: blend below 255, copy at 255, add above.
void FillAtLevel(TCustomDIBX& target, const TRect& r, uint32_t pixel, int32_t alpha) {
  if (alpha < 255) {
    target.FillRectAlpha(r, pixel, alpha);
  } else if (alpha == 255) {
    target.FillRect(r, pixel);
  } else {
    // The add level starts at 0 above 255: alpha 256 adds at level 0, and 511 adds at level 255.
    target.FillRectAdd(r, pixel, alpha - 256);
  }
}

}  // namespace

const TKovaBox::TTexts TKovaBox::kNoTexts;

// An empty text makes no block, so a box whose texts are all empty keeps none; once the block is
// made, it stays even if its texts are cleared.
void TKovaBox::StoreText(std::string TTexts::*field, const std::string& v) {
  if (!texts_) {
    if (v.empty()) return;
    texts_ = std::make_unique<TTexts>();
  }
  (*texts_).*field = v;
}

TKovaBox::TKovaBox(TKovaObject* owner) : TKovaControl(owner) {
  UsePlainGeometry();
  // Made without an idle handler or a motion: the update pass passes it by.
  UpdateNeedChanged();
}

TKovaBox::~TKovaBox() { Invalidate(); }

void TKovaBox::SetOnIdle(const std::string& v) {
  StoreText(&TTexts::on_idle, v);
  UpdateNeedChanged();
}

void TKovaBox::SetBorderWidth(int32_t v) {
  if (v == border_width_) return;
  border_width_ = v;
  Invalidate();
}

void TKovaBox::SetBorderColor(int32_t v) {
  if (v == border_color_) return;
  border_color_ = v;
  Invalidate();
}

void TKovaBox::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TKovaBox::SetTrackLook(const TShape& shape, int32_t alpha, int32_t border_width, int32_t border_color) {
  // own tells SetShapeKept that the look changes even when the shape does not; the three values
  // are stored only when it reports a change.
  const bool own = alpha != alpha_ || border_width != border_width_ || border_color != border_color_;
  // The box invalidates before any change of its area, so the area the last batch left is kept;
  // its own values weigh nothing in its area, so they are stored after it.
  if (SetShapeKept(shape, own)) {
    alpha_ = alpha;
    border_width_ = border_width;
    border_color_ = border_color;
  }
}

void TKovaBox::SetSource(const std::string& v) {
  if (v == Texts().source) return;
  StoreText(&TTexts::source, v);
  FreeMotion();
  // The old motion is freed first, so a name without ".kmt" leaves the box with no motion.
  if (SjisSameText(GameFileExtension(v), ".kmt")) LoadMotion(v);
}

void TKovaBox::SetRepeat(bool v) {
  if (v == repeat_) return;
  repeat_ = v;
  TKovaMotion* motion = GetMotion();
  // Turning repeat on restarts a motion that has already ended; turning it off leaves a running
  // motion alone.
  if (v && motion && motion->Ended()) RestartMotion();
}

void TKovaBox::Draw() {
  // An invisible box, or a level outside 1..511, skips its children as well as its own drawing.
  if (!GetVisible() || alpha_ <= 0 || alpha_ >= 512) return;
  TCustomDIBX* target = GetTargetDIB();
  if (target) {
    const TRect r = GetBoundsRect();
    const int32_t color = GetColor();
    const int32_t w = border_width_;
    if (w < 1) {
      if (color >= 0) FillAtLevel(*target, r, uint32_t(target->ColorToPixel(color)), alpha_);
    } else {
      if (border_color_ >= 0) {
        const uint32_t pixel = uint32_t(target->ColorToPixel(border_color_));
        if (alpha_ == 255) {
          target->FrameRect(r, w, pixel);
        } else if (alpha_ < 255) {
          target->FrameRectAlpha(r, w, pixel, alpha_);
        } else {
          target->FrameRectAdd(r, w, pixel, alpha_ - 256);
        }
      }
      if (color >= 0) {
        // The inner size is computed in 64 bits so that a wide border cannot overflow it. A border
        // of half the width or height leaves no fill: a box 10 wide with a border of 5 gives 10 -
        // 10 = 0.
        const int64_t inner_w = int64_t(r.Right) - r.Left - 2 * int64_t(w);
        const int64_t inner_h = int64_t(r.Bottom) - r.Top - 2 * int64_t(w);
        if (inner_w > 0 && inner_h > 0) {
          const TRect inner{r.Left + w, r.Top + w, r.Right - w, r.Bottom - w};
          FillAtLevel(*target, inner, uint32_t(target->ColorToPixel(color)), alpha_);
        }
      }
    }
  }
  DrawChildren();
}

void TKovaBox::BuildFillRects(TClipData& clip) {
  if (!GetVisible() || alpha_ < 1 || alpha_ >= 512) return;
  const bool fill = GetColor() >= 0;
  const bool border = border_width_ >= 1 && border_color_ >= 0;
  if (!fill && !border) return;
  const TRect r = GetBoundsRect();
  const int32_t w = border_width_;
  TRect rects[4];
  int count = 0;
  // A border without a colour is not drawn, so only the inner rectangle counts.
  if (w >= 1 && border_color_ < 0) {
    rects[count++] = TRect{r.Left + w, r.Top + w, r.Right - w, r.Bottom - w};
  } else if (fill) {
    rects[count++] = r;
  } else {
    // With a border alone, the top and bottom strips are always reported. The side strips are
    // added only when the height exceeds two border widths.
    rects[count++] = TRect{r.Left, r.Top, r.Right, r.Top + w};
    rects[count++] = TRect{r.Left, r.Bottom - w, r.Right, r.Bottom};
    if (int64_t(r.Bottom) - r.Top > 2 * int64_t(w)) {
      rects[count++] = TRect{r.Left, r.Top, r.Left + w, r.Bottom};
      rects[count++] = TRect{r.Right - w, r.Top, r.Right, r.Bottom};
    }
  }
  for (int i = 0; i < count; ++i) {
    // Only a fully opaque box hides what lies under it; blended and added levels are reported as
    // drawn only.
    if (alpha_ == 255) clip.Add2(rects[i]);
    clip.Add1(rects[i]);
  }
}

template <class IO, class R>
void TKovaBox::Transfer(IO& io, R& r) {
  io.Int(r.border_width_);
  io.Int(r.border_color_);
  io.Int(r.alpha_);
  // Records before version 104 hold only the three numbers, so the texts, flags and pause states
  // keep their current values.
  if (!io.Since(104)) return;
  io.Str(r.Texts().on_idle, [&](auto v) { r.StoreText(&TTexts::on_idle, v); });
  // The source goes through SetSource so that a ".kmt" motion is loaded too.
  io.Str(r.Texts().source, [&](auto v) { r.SetSource(v); });
  io.Bool(r.repeat_);
  io.Bool(r.auto_scrap_);
  io.Str(r.Texts().on_play_end, [&](auto v) { r.StoreText(&TTexts::on_play_end, v); });
  io.Bool(r.paused_);
  io.Bool(r.TKovaControl::GetAniPaused(), [&](auto v) { r.SetAniPaused(v); });
}

void TKovaBox::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaBox::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The loaded idle handler or motion may change whether the update pass needs the box.
  UpdateNeedChanged();
}

}  // namespace kova
