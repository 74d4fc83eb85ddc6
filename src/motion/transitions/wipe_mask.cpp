#include "motion/transitions/wipe_mask.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "graphics/surfaces/dibx_draw.h"

namespace kova {

using pixels::TFormat;
using pixels::TOp;

namespace {

// The value every one of the n values of a mask row holds, or -1 where they differ (found at the
// first value that differs).
int32_t UniformLevel(const uint8_t* m, int32_t n) {
  if (n <= 0 || (n > 1 && std::memcmp(m, m + 1, size_t(n - 1)) != 0)) return -1;
  return m[0];
}

// The most bytes of weighed mask rows a composition keeps beside the rows it streams through, and
// the longest period it weighs.
constexpr size_t kPlanBudget = size_t(8) << 10;
constexpr int64_t kPlanPeriod = 480;

}  // namespace

// ---- Locks ----

TWipeLocks::~TWipeLocks() {
  for (int i = count_ - 1; i >= 0; --i) locked_[i]->Unlock();
}

TWipeLocks::TPlane TWipeLocks::Lock(TCustomDIBX& s) {
  if (!ok_) return {};
  for (int i = 0; i < count_; ++i) {
    if (locked_[i] == &s) return planes_[i];
  }
  uint8_t* p = count_ < kMax && !s.IsEmpty() ? s.PixelAddress(0, 0) : nullptr;
  if (!p) {
    ok_ = false;
    return {};
  }
  locked_[count_] = &s;
  planes_[count_] = TPlane{p, s.Pitch()};
  return planes_[count_++];
}

// ---- TWipeMask ----

TWipeMask::TWipeMask(const TWipeEnv& env, TCustomDIBX& dest, TCustomDIBX& old_layer, TCustomDIBX& new_layer)
    : TCustomWipe(env, dest, old_layer, new_layer) {}

TWipeMask::~TWipeMask() = default;

void TWipeMask::SetParam(int32_t index, int32_t value) {
  if (index == 0) Params[0] = std::max(value, 2);
  if (index == 1) Params[1] = std::max(value, 1);
}

void TWipeMask::Prepare() {
  Mask.SetSize(Dest.Width(), std::max(MaskHeight(), 0), 8);
  Mask.FillRect(Mask.BoundsRect(), 0);
  LastStep = -1;
}

bool TWipeMask::MaskFits() {
  return Mask.BitCount() == 8 && !Mask.IsEmpty() && Mask.Width() == Dest.Width() && Mask.Height() == MaskHeight();
}

bool TWipeMask::Step() {
  if (BeginStep() || Length < 1) return true;
  if (!MaskFits() || !UpdateMask()) return false;
  const int32_t storage = Dest.StorageBitCount();
  const int32_t bytes = Dest.BytesPerPixel();
  if (FastPath && (storage == 16 || storage == 32) && draw::FormatOf(Dest) != TFormat::None &&
      OldLayer.BytesPerPixel() == bytes && NewLayer.BytesPerPixel() == bytes) {
    ComposeDirect();
  } else {
    ComposeThroughSurfaces();
  }
  return false;
}

// The rule of Assign then DrawMask, row by row: the old layer's row (the part inside Dest), then
// the new layer's row through the mask row (the part inside Dest), both by the pixel operations
// of Dest's format with DrawMask's arguments.
void TWipeMask::ComposeDirect() {
  TWipeLocks locks;
  const TWipeLocks::TPlane d = locks.Lock(Dest);
  const TWipeLocks::TPlane o = locks.Lock(OldLayer);
  const TWipeLocks::TPlane n = locks.Lock(NewLayer);
  const TWipeLocks::TPlane m = locks.Lock(Mask);
  const TFormat f = draw::FormatOf(Dest);
  if (!locks.Ok() || f == TFormat::None) return;
  const pixels::TPixelOps& ops = pixels::PixelOps();
  const pixels::TRowFn copy = ops.Row(TOp::Copy, f);
  const pixels::TRowFn blend = ops.Row(TOp::Mask, f);
  const pixels::TOverFn over = ops.Over(TOp::Mask, f);
  const pixels::TOverFn fade = ops.Over(TOp::Blend, f);
  // A hard mask (only 0 and 255) takes each pixel whole from one layer: the same pixels as the
  // mask rule, with nothing to blend.
  const pixels::TPickFn pick_row = ops.masks.pick[pixels::BytesOf(f)];
  const pixels::TPickFn pick = HardMask ? pick_row : nullptr;
  pixels::TOpArgs a;
  a.skip_equal = DrawResultRule(Dest) == TDrawRule::Row;
  const int32_t w = Dest.Width(), h = Dest.Height(), mh = Mask.Height();
  const int32_t copy_w = &OldLayer == &Dest ? 0 : std::min(OldLayer.Width(), w);
  const int32_t copy_h = std::min(OldLayer.Height(), h);
  const int32_t mix_w = std::min(NewLayer.Width(), w);
  const int32_t mix_h = std::min(NewLayer.Height(), h);
  // Where both layers are drawn, the copy and the mask go in one pass (with three distinct
  // surfaces); the rest of the row as before.
  const int32_t both_w = &NewLayer == &Dest || &NewLayer == &OldLayer ? 0 : std::min(copy_w, mix_w);
  const int32_t bytes = pixels::BytesOf(f);
  // A graded mask whose rows repeat across Dest (a blind's stripes) is weighed once a step, one
  // period of each mask row, where the instruction set has the rows for it: the weights then stay
  // in the nearest cache while the layers stream past.
  const pixels::TMixFn mix = pick || both_w <= 0 ? nullptr : ops.masks.mix[size_t(f)];
  const int64_t period = MaskPeriod() > 0 ? std::lcm(int64_t(MaskPeriod()), int64_t(ops.masks.group)) : 0;
  uint8_t* plans = nullptr;
  size_t plan_bytes = 0;
  // A destination larger than the last cache is written past it, keeping the layers cached.
  const size_t cache = LastCacheBytes();
  const uint8_t stream = cache > 0 && size_t(w) * size_t(h) * size_t(bytes) > cache;
  if (mix && period > 0 && period <= kPlanPeriod &&
      size_t(mh) * pixels::PlanBytes(int32_t(period), bytes) <= kPlanBudget) {
    plan_bytes = pixels::PlanBytes(int32_t(period), bytes);
    plans_.resize(size_t(mh) * plan_bytes + 64);
    plans = plans_.data() + (-reinterpret_cast<uintptr_t>(plans_.data()) & 63);
    const int32_t weighed = int32_t(std::min<int64_t>(period, both_w));
    for (int32_t y = 0; y < mh; ++y) ops.masks.weigh[size_t(f)](plans + size_t(y) * plan_bytes, m.Row(y), weighed);
  }
  // The level of each mask row where one holds it across (found once a step, not once a row).
  if (both_w > 0) {
    levels_.resize(size_t(mh));
    for (int32_t y = 0; y < mh; ++y) levels_[size_t(y)] = UniformLevel(m.Row(y), both_w);
  }
  // Rows in the order of rising addresses of Dest (bottom-up storage from the last row); my is the
  // mask row of row y.
  const bool upward = d.pitch < 0;
  int32_t my = upward ? (h - 1) % mh : 0;
  for (int32_t i = 0; i < h; ++i, my = upward ? (my > 0 ? my : mh) - 1 : (my + 1 < mh ? my + 1 : 0)) {
    const int32_t y = upward ? h - 1 - i : i;
    uint8_t* row = d.Row(y);
    const bool copied = y < copy_h && copy_w > 0, mixed = y < mix_h && mix_w > 0;
    if (copied && mixed && both_w > 0) {
      const uint8_t* mask_row = m.Row(my);
      const int32_t level = levels_[size_t(my)];
      if ((level == 0 || level == 255) && pick_row) {
        // A row of one picture (read forward, only that picture's row).
        pick_row(row, o.Row(y), n.Row(y), mask_row, both_w);
      } else if (level > 0 && level < 255 && fade) {
        // A row of one weight (a band of a blind across): the fade's row at that level.
        pixels::TOpArgs faded = a;
        faded.level = uint32_t(level);
        fade(row, o.Row(y), n.Row(y), nullptr, both_w, faded);
      } else if (pick) {
        pick(row, o.Row(y), n.Row(y), mask_row, both_w);
      } else if (plans) {
        mix(row, o.Row(y), n.Row(y), mask_row, plans + size_t(my) * plan_bytes, int32_t(period), both_w,
            a.skip_equal, stream);
      } else {
        over(row, o.Row(y), n.Row(y), mask_row, both_w, a);
      }
      const ptrdiff_t at = ptrdiff_t(both_w) * bytes;
      if (copy_w > both_w) copy(row + at, o.Row(y) + at, nullptr, copy_w - both_w, 1, a);
      if (mix_w > both_w) blend(row + at, n.Row(y) + at, mask_row + both_w, mix_w - both_w, 1, a);
      continue;
    }
    if (copied) copy(row, o.Row(y), nullptr, copy_w, 1, a);
    if (mixed) blend(row, n.Row(y), m.Row(my), mix_w, 1, a);
  }
}

void TWipeMask::ComposeThroughSurfaces() {
  ClipWhole();
  Dest.Assign(OldLayer);
  TCustomDIBX* mask = &Mask;
  const int32_t w = Mask.Width(), h = Dest.Height(), mh = Mask.Height();
  if (mh != h) {
    full_mask_.SetSize(w, h, 8);
    if (full_mask_.Width() != w || full_mask_.Height() != h) return;
    for (int32_t y = 0; y < h; ++y) std::memcpy(full_mask_.Surface().RowAddress(y), MaskRow(y % mh), size_t(w));
    mask = &full_mask_;
  }
  Dest.DrawMask(0, 0, NewLayer, NewLayer.BoundsRect(), false, false, *mask);
}

}  // namespace kova
