/*
 * Draws text from a sheet picture of fixed-size cells. Each character of the text is looked up in
 * the map text, and its place there picks a cell, counted row by row across the sheet. Setting the
 * text or map charges both texts to the memory budget and rebuilds the rows of cell indices.
 * Layout sizes the control from the rows and cell size, and Draw walks the rows with their
 * alignment. The sheet is the current frame of a list loaded from the image cache and stepped at
 * each update.
 */
#include "components/widgets/kova_cg_label.h"

#include <algorithm>
#include <unordered_map>

#include "components/scene/kova_base_list.h"
#include "core/sjis/sjis.h"
#include "core/sjis/string_list.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "graphics/surfaces/dibx.h"
#include "text/text_limits.h"

namespace kova {
namespace {

// Clamps a size into 0..INT32_MAX, so a huge text gets the largest width rather than a wrapped
// one.
int32_t Fit(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// Cells placed farther out than this lie off every surface and are not drawn.
constexpr int64_t kFar = int64_t(1) << 24;

}  // namespace

namespace {

// What the memory budget counts for the label's texts: both texts, and a cell of the rows (four
// bytes) for each byte of the text.
int64_t TextsBytes(const std::string& text, const std::string& map) {
  // Example: a 10-byte text and a 100-byte map give 50 + 100 = 150 bytes.
  return 5 * int64_t(text.size()) + int64_t(map.size());
}

}  // namespace

TKovaCGLabel::TKovaCGLabel(TKovaObject* owner) : TKovaControl(owner) {
  // Without a root, no budget is given to the charge.
  if (TKovaBaseList* root = Root()) text_charge_.SetBudget(root->Memory());
}

TKovaCGLabel::~TKovaCGLabel() {
  Invalidate();
  images_.Clear();
}

// ---- Properties ----

void TKovaCGLabel::SetSource(const std::string& v) {
  if (v == source_) return;
  Invalidate();
  source_ = v;
  images_.Clear();
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  if (!v.empty() && cache) images_.Load(*cache, this, v, false);
  // The first frame is shown; a name that loads nothing leaves the list empty, and Draw then draws
  // nothing.
  if (images_.Count() > 0) images_.SetIndex(0);
  Invalidate();
}

void TKovaCGLabel::SetText(const std::string& v) {
  CheckTextBytes(v.size(), kMaxCaptionBytes);
  if (v == text_) return;
  // The new total is checked against the budget before the text is replaced, and settled after it.
  text_charge_.Check(TextsBytes(v, map_text_));
  text_ = v;
  text_charge_.Settle(TextsBytes(text_, map_text_));
  RebuildRows();
  Layout();
}

void TKovaCGLabel::SetMapText(const std::string& v) {
  CheckTextBytes(v.size(), kMaxCaptionBytes);
  if (v == map_text_) return;
  text_charge_.Check(TextsBytes(text_, v));
  map_text_ = v;
  text_charge_.Settle(TextsBytes(text_, map_text_));
  RebuildRows();
  // The map decides which cells are drawn but not the size, so a redraw is enough.
  Invalidate();
}

void TKovaCGLabel::SetGlyphWidth(int32_t v) {
  // A cell is at least 1 by 1, which keeps the divisions in Draw valid.
  v = std::max(v, 1);
  if (v == glyph_width_) return;
  glyph_width_ = v;
  Layout();
}

void TKovaCGLabel::SetGlyphHeight(int32_t v) {
  v = std::max(v, 1);
  if (v == glyph_height_) return;
  glyph_height_ = v;
  Layout();
}

void TKovaCGLabel::SetLineSpace(int32_t v) {
  if (v == line_space_) return;
  line_space_ = v;
  Layout();
}

void TKovaCGLabel::SetHAlign(uint8_t v) {
  if (v == h_align_) return;
  h_align_ = v;
  Invalidate();
}

void TKovaCGLabel::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

int32_t TKovaCGLabel::GetOrigWidth() const {
  const TKovaImageData* frame = CurrentFrame();
  const TCustomDIBX* s = frame ? frame->GetDIB() : nullptr;
  return s ? s->Width() : 0;
}

int32_t TKovaCGLabel::GetOrigHeight() const {
  const TKovaImageData* frame = CurrentFrame();
  const TCustomDIBX* s = frame ? frame->GetDIB() : nullptr;
  return s ? s->Height() : 0;
}

// ---- Rows and layout ----

void TKovaCGLabel::RebuildRows() {
  rows_.clear();
  TStringList lines;
  lines.SetText(text_);
  rows_.reserve(size_t(lines.Count()));
  // Each character's cell is looked up in the map once.
  std::unordered_map<uint32_t, int32_t> cells;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    std::vector<int32_t>& row = rows_.emplace_back();
    for (size_t at = 0; at < line.size();) {
      // A lead byte takes its trail byte with it (a lead byte at the end stands alone).
      const size_t n = IsSjisLeadByte(line[at]) && at + 1 < line.size() ? 2 : 1;
      // Single bytes key as their own value, and a two-byte character as 0x10000 plus its two
      // bytes, so the two never collide: bytes 0x82 0x40 give 0x18240.
      const uint32_t key = n == 2 ? 0x10000u | uint32_t(uint8_t(line[at])) << 8 | uint8_t(line[at + 1]) : uint8_t(line[at]);
      auto [it, added] = cells.try_emplace(key, 0);
      // The position found in the map, less 1, is the cell index; Draw skips any index below 0.
      if (added) it->second = int32_t(SjisPos(std::string_view(line).substr(at, n), map_text_)) - 1;
      row.push_back(it->second);
      at += n;
    }
  }
}

void TKovaCGLabel::Layout() {
  size_t widest = 0;
  for (const std::vector<int32_t>& row : rows_) widest = std::max(widest, row.size());
  const int64_t count = int64_t(rows_.size());
  int64_t height = int64_t(glyph_height_) * count;
  // Line space falls only between rows: 3 rows of height 16 with space 4 give 48 + 8 = 56.
  if (count >= 2) height += int64_t(line_space_) * (count - 1);
  Invalidate();
  // The width is the widest row's length times the cell width; Draw aligns the shorter rows within
  // it.
  SetWidth(Fit(int64_t(glyph_width_) * int64_t(widest)));
  SetHeight(Fit(height));
  Invalidate();
}

// ---- Drawing and update ----

void TKovaCGLabel::Draw() {
  TCustomDIBX* target = GetTargetDIB();
  const TKovaImageData* frame = CurrentFrame();
  const TCustomDIBX* sheet = frame ? frame->GetDIB() : nullptr;
  if (!target || GetWidth() == 0 || GetHeight() == 0 || !sheet || alpha_ <= 0) return;
  // A sheet narrower (or lower) than one cell has no cells.
  const int32_t columns = sheet->Width() / glyph_width_;
  if (columns < 1) return;
  // Indices at or past the cell count are skipped: a 64 by 32 sheet with 16 by 16 cells has 4
  // columns and 8 cells.
  const int64_t cells = int64_t(sheet->Height() / glyph_height_) * columns;
  const int32_t left = GetScreenLeft();
  int64_t y = GetScreenTop();
  for (const std::vector<int32_t>& row : rows_) {
    const int64_t line_width = int64_t(row.size()) * glyph_width_;
    int64_t x = left;
    if (h_align_ == 1) {
      // An h_align of 1 centres, 0 aligns left, and any other value aligns right.
      x += (GetWidth() - line_width) / 2;
    } else if (h_align_ != 0) {
      x += GetWidth() - line_width;
    }
    for (int32_t index : row) {
      // Positions are kept in 64 bits and drawn only within kFar, so the int32 casts below stay in
      // range.
      if (index >= 0 && index < cells && x >= -kFar && x <= kFar && y >= -kFar && y <= kFar) {
        const int32_t sx = (index % columns) * glyph_width_, sy = (index / columns) * glyph_height_;
        frame->DrawAt(*target, int32_t(x), int32_t(y), TRect{sx, sy, sx + glyph_width_, sy + glyph_height_}, false,
                      false, alpha_);
      }
      x += glyph_width_;
    }
    // A negative line space moves the next row up over this one.
    y += int64_t(glyph_height_) + line_space_;
  }
  DrawChildren();
}

bool TKovaCGLabel::Update() {
  // Frames step only while the control is not finished and its animation is not paused; a frame
  // change redraws.
  const bool finished = TKovaControl::Update();
  if (!finished && !GetAniPaused()) {
    TKovaBaseList* root = Root();
    if (images_.Step(root ? root->FrameDelta() : 0)) Invalidate();
  }
  return finished;
}

// ---- Save form ----

template <class IO, class R>
void TKovaCGLabel::Transfer(IO& io, R& r) {
  io.Str(r.source_, [&](auto v) { r.SetSource(v); });
  io.Str(r.text_);
  io.Str(r.map_text_);
  // A damaged record cannot give a cell below 1 x 1.
  io.Int(r.glyph_width_, [&](auto v) { r.glyph_width_ = std::max(v, 1); });
  io.Int(r.glyph_height_, [&](auto v) { r.glyph_height_ = std::max(v, 1); });
  io.Int(r.line_space_);
  io.Bool(r.paused_);
  io.Byte(r.h_align_);
  io.Int(r.alpha_);
  // The idle handler is in records from version 125 on.
  if (io.Since(125)) io.Str(r.on_idle_);
}

void TKovaCGLabel::SaveToStream(TStream& stream) const {
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaCGLabel::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  TRecordLoader io(stream, version);
  Transfer(io, *this);
  // The loaded text and map bypass the setters, so the charge, the rows and the size are brought
  // up to date here; the charge is settled without a check.
  text_charge_.Settle(TextsBytes(text_, map_text_));
  RebuildRows();
  Layout();
}

}  // namespace kova
