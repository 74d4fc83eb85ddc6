/*
 * Simulates a fire as an 8-bit heat field whose bottom rows are held at full heat. On each step,
 * every inner cell takes a new value from the rows below it, a noise table and a heat table
 * derived from the power setting. Cold cells are drawn as transparent. Update builds the field
 * while state_ is 0 and otherwise runs one step per 40 ms of frame time; Draw adds the field onto
 * the target through a grey table, scaled by the zoom. The field's cells are charged to the
 * scene's effect budget for as long as they are held.
 */
#include "components/effects/kova_fire.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "graphics/pixels/ops.h"

namespace kova {
namespace {

constexpr int32_t kStepMs = 40;
constexpr uint8_t kCold = 16;
constexpr uint8_t kHot = 254;

// OrigSize * zoom / 256, truncated toward zero, held to 0 .. int32 max.
int32_t Zoomed(int32_t size, int32_t zoom) {
  // Example: size 100 at zoom 384 gives 150, while zoom 256 keeps the original size.
  const int64_t v = int64_t(size) * zoom / 256;
  return int32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

TKovaFire::TKovaFire(TKovaObject* owner) : TKovaControl(owner) {
  field_.SetSize(8, 8, 8);
  field_.TransparentColor = kCold;
  BuildCooling();
}

TKovaFire::~TKovaFire() {
  Invalidate();
  HoldCells(0);
}

// The cells held so far are given back before the new count is taken, so a failed take leaves
// nothing held and answers false. Without a root, only a request for zero succeeds.
bool TKovaFire::HoldCells(int64_t cells) {
  TKovaBaseList* root = Root();
  if (!root) return cells == 0;
  TEffectBudget& budget = root->Effects();
  budget.GiveFireCells(held_cells_);
  held_cells_ = 0;
  if (!budget.TakeFireCells(cells)) return false;
  held_cells_ = cells;
  return true;
}

void TKovaFire::BuildCooling() {
  const double c = cooling_constant_ < 0 ? 0.0001 : cooling_constant_;
  for (int32_t i = 0; i < 1024; ++i) {
    const double t = (1023 - i) / 1023.0;
    // Example: at the constant 4.2175 (power 128), i = 1023 gives t = 0, and 1023 / 4.2175 rounds
    // to 243; i = 0 gives 0.
    const double d = c - 0.05 * t * t * t;
    // A divisor of 0 or below would give no cooling at all (or a negative heat): the hottest value.
    const double v = d > 0 ? std::min(std::round(i / d), double(kHot)) : double(kHot);
    cooling_[size_t(i)] = uint8_t(v);
  }
  heat_stale_ = true;
}

void TKovaFire::SetPower(int32_t v) {
  if (v == power_) return;
  power_ = std::clamp(v, 0, 255);
  // The constant is 5.5 at power 0 and about 2.945 at power 255; a smaller divisor yields hotter
  // cooling values.
  cooling_constant_ = (128.0 - double(v)) / 128.0 * 1.2825 + 4.2175;
  BuildCooling();
}

void TKovaFire::Resize() {
  TKovaControl::SetWidth(Zoomed(orig_width_, zoom_x_));
  TKovaControl::SetHeight(Zoomed(orig_height_, zoom_y_));
}

void TKovaFire::SetOrigWidth(int32_t v) {
  if (v == orig_width_) return;
  // Invalidating before and after the resize repaints both the old and the new bounds. Setting
  // state_ to 0 makes the next Update rebuild the field at the new size.
  Invalidate();
  orig_width_ = v;
  Resize();
  Invalidate();
  state_ = 0;
}

void TKovaFire::SetOrigHeight(int32_t v) {
  if (v == orig_height_) return;
  Invalidate();
  orig_height_ = v;
  Resize();
  Invalidate();
  state_ = 0;
}

void TKovaFire::SetZoomX(int32_t v) {
  v = std::max(v, 1);
  if (v == zoom_x_) return;
  Invalidate();
  zoom_x_ = v;
  Resize();
  Invalidate();
}

void TKovaFire::SetZoomY(int32_t v) {
  v = std::max(v, 1);
  if (v == zoom_y_) return;
  Invalidate();
  zoom_y_ = v;
  Resize();
  Invalidate();
}

void TKovaFire::Initialise() {
  // A field beyond the scene's pixel budget or its fire area (or of no cells) stays empty and never
  // steps.
  const bool allowed = SceneSurfaceSizeAllowed(orig_width_, orig_height_) &&
                       HoldCells(int64_t(orig_width_) * orig_height_);
  if (!allowed) HoldCells(0);
  const int32_t w = allowed ? orig_width_ : 0, h = allowed ? orig_height_ : 0;
  if (field_.Width() != w || field_.Height() != h || field_.BitCount() != 8) field_.SetSize(w, h, 8);
  field_.TransparentColor = kCold;
  noise_x_ = noise_y_ = 0;
  noise_.resize(size_t(w) * size_t(h));
  for (uint8_t& n : noise_) n = uint8_t((random_.Raw() >> 16) % 9);
  column_wrap_.resize(size_t(2) * size_t(w));
  // The doubled wrap tables let an index up to twice the size wrap without a division; for
  // example, width 5 maps index 6 to column 1.
  for (size_t i = 0; i < column_wrap_.size(); ++i) column_wrap_[i] = int32_t(i % size_t(w));
  row_wrap_.resize(size_t(2) * size_t(h));
  for (size_t i = 0; i < row_wrap_.size(); ++i) row_wrap_[i] = int32_t(i % size_t(h));
  // No floor value lies below kCold, so cooled cells never fall under the transparent colour.
  for (size_t i = 0; i < floor_.size(); ++i) floor_[i] = uint8_t(std::max<size_t>(i, kCold));
  heat_stale_ = true;
  for (int32_t y = 0; y < h; ++y) std::memset(field_.PixelAddress(0, y), kCold, size_t(w));
  state_ = 1;
}

void TKovaFire::Step() {
  const int32_t w = field_.Width(), h = field_.Height();
  if (state_ != 1 || w <= 0 || h <= 0 || noise_.size() != size_t(w) * size_t(h)) return;
  noise_y_ = row_wrap_[size_t(noise_y_ + 1)];
  if (noise_y_ % 8 == 0) noise_x_ = column_wrap_[size_t(noise_x_ + 1)];
  // The bottom four rows, or every row when there are fewer, are reset to full heat on each step
  // as the fire's source.
  for (int32_t y = std::max(0, h - 4); y < h; ++y) std::memset(field_.PixelAddress(0, y), kHot, size_t(w));
  // Rows below the hot ones need three rows; cells between the edge columns need three columns.
  if (h < 3 || w < 3) return;
  if (heat_stale_) {
    // The heat table is rebuilt only after BuildCooling or Initialise has marked it stale.
    for (size_t i = 0; i < pixels::kHeatEntries; ++i) heat_.heat[i] = floor_[cooling_[i]];
    heat_.Group();
    heat_stale_ = false;
  }
  const pixels::THeatRowFn heat_row = pixels::PixelOps().heat_row;
  // Cell x takes the noise of column noise_x_ + x, wrapping at the width: the cells 1 .. split - 1
  // read the noise row from column shift + 1 on, the cells split .. w - 2 from its start.
  const int32_t shift = ((noise_x_ % w) + w) % w, split = std::min(w - 1, w - shift);
  uint8_t* const top = field_.PixelAddress(0, 0);
  const ptrdiff_t pitch = field_.Pitch();
  for (int32_t y = 0; y <= h - 3; ++y) {
    uint8_t* row = top + y * pitch;
    const uint8_t* below = row + pitch;
    const uint8_t* below2 = below + pitch;
    const uint8_t* noise = noise_.data() + size_t(row_wrap_[size_t(y + 1 + noise_y_)]) * size_t(w);
    heat_row(row + 1, below + 1, below2 + 1, noise + shift + 1, split - 1, heat_, kCold);
    if (split < w - 1) {
      heat_row(row + split, below + split, below2 + split, noise + (split + shift - w), w - 1 - split, heat_, kCold);
    }
  }
}

bool TKovaFire::Update() {
  const bool done = TKovaControl::Update();
  if (state_ == 0) {
    // The first Update after a change only builds the field; no step runs in that frame.
    Initialise();
    Invalidate();
    return done;
  }
  if (GetAniPaused()) return done;
  const TKovaBaseList* root = Root();
  // Frame deltas are not negative; a bad one must not run the count backwards.
  elapsed_ += std::max(root ? root->FrameDelta() : 0, 0);
  if (elapsed_ >= kStepMs) {
    // At most one step runs per Update and the remainder is kept; for example, a 95 ms delta gives
    // one step and carries 15 ms.
    elapsed_ %= kStepMs;
    Step();
    Invalidate();
  }
  return done;
}

void TKovaFire::Draw() {
  if (!GetVisible()) return;
  TCustomDIBX* target = GetTargetDIB();
  if (target && field_.Width() > 0 && field_.Height() > 0) {
    const int32_t bits = target->BitCount();
    if (bits == 15 || bits == 16 || bits == 32) {
      // The grey table is rebuilt only when the target's depth differs from the last depth drawn
      // to.
      if (table_bits_ != bits) {
        // The grey level i as a pixel of the target's format.
        table_.resize(256);
        for (uint32_t i = 0; i < 256; ++i) table_[i] = uint32_t(target->ColorToPixel(int32_t((i << 16) | (i << 8) | i)));
        table_bits_ = bits;
      }
      const TRect r = GetBoundsRect();
      if (zoom_x_ == 256 && zoom_y_ == 256) {
        target->DrawTableAdd(r.Left, r.Top, field_, field_.BoundsRect(), kCold + 1, false, false, 255, table_);
      } else {
        target->StretchDrawTableAdd(r, field_, field_.BoundsRect(), kCold + 1, false, false, 255, table_);
      }
    }
  }
  // Children are drawn even when the field is empty or the target's depth is not 15, 16 or 32.
  DrawChildren();
}

template <class IO, class R>
void TKovaFire::Transfer(IO& io, R& r) {
  io.Int(r.power_, [&](auto v) { r.SetPower(v); });
  io.Int(r.orig_width_);
  io.Int(r.orig_height_);
  io.Int(r.zoom_x_, [&](auto v) { r.SetZoomX(v); });
  if (!io.Since(104)) return;
  io.Str(r.on_idle_);
  io.Bool(r.paused_);
  io.Int(r.zoom_y_, [&](auto v) { r.SetZoomY(v); });
}

void TKovaFire::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaFire::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // After loading, the bounds are recomputed from the loaded sizes and zooms, the step clock is
  // cleared and the field is rebuilt on the next Update.
  Resize();
  state_ = 0;
  elapsed_ = 0;
}

}  // namespace kova
