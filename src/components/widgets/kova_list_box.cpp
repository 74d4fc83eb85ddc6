/*
 * Shows lines of text as rows of a scrollable list inside a nine-cell tiled picture border, with
 * an optional scroll column and check marks. SetText splits the text into two label lists, normal_
 * for plain rows and hover_ for the hovered row, plus one check flag per line. Setters only record
 * changes and raise needs_layout_; Update runs Layout at most once per call, and Draw renders from
 * the stored geometry. Mouse input moves through the states in mouse_state_ (idle, pressing items,
 * dragging the thumb, holding a scroll part), while keys move the hover index. SelectItem writes
 * the chosen row to the parameter store and queues the select event. Transfer describes the saved
 * record for both saving and loading.
 */
#include "components/widgets/kova_list_box.h"

#include <algorithm>
#include <cmath>

#include "components/host/image_cache.h"
#include "components/scene/kova_base.h"
#include "components/scene/kova_base_list.h"
#include "core/sjis/string_list.h"
#include "core/sjis/utils.h"
#include "core/streams/array_string.h"
#include "core/streams/record_io.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/vocabulary.h"
#include "graphics/surfaces/dibx.h"
#include "script/variables/param_collection.h"
#include "text/text_limits.h"

namespace kova {
namespace {

// Virtual-key codes of the keys the list box reads.
constexpr int32_t kVkPageUp = 33, kVkPageDown = 34, kVkUp = 38, kVkDown = 40;

// The nine border cells are numbered row by row, so cell % 3 is the column and cell / 3 the row.
// Every per-cell getter and setter checks this before indexing the border arrays.
bool ValidCell(int32_t cell) { return cell >= 0 && cell < 9; }

// Saturates a 64-bit intermediate instead of wrapping it. For example, 3000000000 becomes
// INT32_MAX.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Where the first tile of a border cell starts, as the tiling phase: 0 from the near edge, 1
// centred, 2 against the far edge. A picture smaller than the cell repeats with the remainder
// split (or put) before the first whole tile; a larger one is cut at both ends (or the near end).
int32_t TilePhase(uint8_t align, int32_t cell, int32_t picture) {
  // A zero or negative size gives phase 0, which also keeps the modulo below from dividing by
  // zero.
  if (picture <= 0 || cell <= 0) return 0;
  int32_t origin = 0;
  if (align == 1) {
    // With a 30-pixel picture in a 100-pixel cell, 100 % 30 = 10, halved to 5, so the phase is -5;
    // with align 2 it is -10. A 120-pixel picture gives (100 - 120) / 2 = -10, so the phase is 10,
    // or 20 with align 2.
    origin = picture < cell ? (cell % picture) / 2 : (cell - picture) / 2;
  } else if (align == 2) {
    origin = picture < cell ? cell % picture : cell - picture;
  }
  return -origin;
}

// Draws the level the list box's alpha asks for: blend below 255, copy at 255, add above.
void FillAtLevel(TCustomDIBX& target, const TRect& r, int32_t color, int32_t level) {
  // For levels above 255 the add amount is level - 256, so 300 adds 44. Draw caps the level at
  // 511, which adds at most 255.
  const uint32_t pixel = uint32_t(target.ColorToPixel(color));
  if (level < 255) {
    target.FillRectAlpha(r, pixel, level);
  } else if (level == 255) {
    target.FillRect(r, pixel);
  } else {
    target.FillRectAdd(r, pixel, level - 256);
  }
}

// The text without control characters at either end (a trailing byte below 32 is never the
// second byte of a double-byte character, whose second bytes start at 0x40).
std::string TrimControls(const std::string& v) {
  // Only the ends are trimmed, so control bytes between lines stay: "\r\na\r\nb\r\n" becomes
  // "a\r\nb". An all-control or empty string gives "".
  size_t first = 0, last = v.size();
  while (first < last && uint8_t(v[first]) < 32) ++first;
  while (last > first && uint8_t(v[last - 1]) < 32) --last;
  return v.substr(first, last - first);
}

// The largest size, margin, spacing or row count the geometry works with: whatever a script
// stores, the arithmetic on screen positions stays far from overflowing.
constexpr int32_t kGeometryLimit = 1 << 20;

// Every geometry accessor below reads through this clamp, while the raw fields keep what was set
// and are saved unchanged. With the clamp, products such as a font height times a row count stay
// far below the int64 range.
int32_t Limited(int32_t v) { return std::clamp(v, -kGeometryLimit, kGeometryLimit); }

// What the memory budget counts for each item beside its text: its label in both lists.
constexpr int64_t kListItemBytes = 512;

}  // namespace

// The margins, spacing, border width, row count and font height as the geometry uses them, each
// clamped to plus or minus 1048576.
int32_t TKovaCustomListBox::Mx() const { return Limited(margin_x_); }
int32_t TKovaCustomListBox::My() const { return Limited(margin_y_); }
int32_t TKovaCustomListBox::Ls() const { return Limited(line_space_); }
int32_t TKovaCustomListBox::Bw() const { return Limited(border_width_); }
int32_t TKovaCustomListBox::Rows() const { return Limited(row_count_); }
int32_t TKovaCustomListBox::Fh() const { return Limited(normal_.FontHeight); }

// The text charge and both label lists are tied to the root's memory budget only when a root
// exists at construction.
TKovaCustomListBox::TKovaCustomListBox(TKovaObject* owner) : TKovaControl(owner) {
  if (TKovaBaseList* root = Root()) {
    text_charge_.SetBudget(root->Memory());
    normal_.SetMemory(root->Memory());
    hover_.SetMemory(root->Memory());
  }
  // A colour of -1 means no background fill; Draw tests for it.
  SetColor(-1);
  UseGlyphCache();
}

TKovaCustomListBox::~TKovaCustomListBox() {
  // The scroll and check pictures were acquired from the image cache by LoadSizedImage and are
  // released here. The border image lists are not released here.
  Invalidate();
  if (scroll_item_) scroll_item_->Release(&scroll_item_);
  if (check_item_) check_item_->Release(&check_item_);
}

// Re-points both label lists only when the root's glyph cache has changed, so the calls from Draw,
// Layout, the constructor and LoadFromStream cost one compare when nothing changed. Invalidating
// the lists makes them render again with the new cache.
void TKovaCustomListBox::UseGlyphCache() {
  TKovaBaseList* root = Root();
  TFontPixelManager* glyphs = root ? root->GlyphCache() : nullptr;
  if (normal_.Glyphs() != glyphs) {
    normal_.SetGlyphs(glyphs);
    hover_.SetGlyphs(glyphs);
    normal_.Invalidate();
    hover_.Invalidate();
  }
}

// Used by setters that change sizes; Update runs the actual Layout.
void TKovaCustomListBox::Relayout() {
  Invalidate();
  needs_layout_ = true;
}

// ---- Properties ----

void TKovaCustomListBox::SetText(const std::string& v) {
  // The size limits and the budget check all run before any field changes. The equality test is
  // against the untrimmed text, so a value differing only in edge control characters still
  // rebuilds the lists.
  CheckTextBytes(v.size(), kMaxCaptionBytes);
  CheckTextLines(v, kMaxListItems);
  if (v == text_) return;
  TStringList lines;
  // Lines come from the trimmed text, so leading and trailing line breaks produce no empty items.
  // text_ itself keeps the value as given.
  lines.SetText(TrimControls(v));
  // The text is held three times over (the property and both label lists), with an item of each
  // list for each line and, once measured, a character width (four bytes) of each list for each
  // character, at most one a byte. The rendered rows are counted with the glyphs as they render.
  const int64_t bytes = (3 + 2 * 4) * int64_t(v.size()) + int64_t(lines.Count()) * kListItemBytes;
  // For a 10-byte text of 2 lines, the charge is 11 * 10 + 2 * 512 = 1134 bytes. It is checked
  // first and settled only after Invalidate, when the text is committed.
  text_charge_.Check(bytes);
  Invalidate();
  text_ = v;
  text_charge_.Settle(bytes);
  normal_.Clear();
  hover_.Clear();
  for (int i = 0; i < lines.Count(); ++i) {
    normal_.Add()->SetText(lines[i]);
    hover_.Add()->SetText(lines[i]);
  }
  // Every item starts unchecked, and the list scrolls back to its first row. Saved check flags are
  // read after the text for this reason, since this resizes them.
  check_flags_.assign(size_t(lines.Count()), 0);
  top_index_ = 0;
  needs_layout_ = true;
}

// Each generated setter returns early on an unchanged value, runs the parenthesised comma
// expression `both`, invalidates, and marks layout only when `layout` is true. Colour setters pass
// false because colours do not change any size.
#define KOVA_LISTBOX_LABEL_SETTER(Name, Type, expr_field, both, layout) \
  void TKovaCustomListBox::Set##Name(Type v) {                          \
    if (v == expr_field) return;                                        \
    both;                                                               \
    Invalidate();                                                       \
    if (layout) needs_layout_ = true;                                   \
  }

// The face, height and border or shadow widths affect measured widths, so they mark layout. The
// plain colours and the border and shadow widths go to normal_ only, and the Hover variants to
// hover_ only. CheckFontHeight runs before either list changes.
KOVA_LISTBOX_LABEL_SETTER(FontName, const std::string&, normal_.FontName,
                          (normal_.FontName = v, hover_.FontName = v, normal_.Invalidate(), hover_.Invalidate()), true)
KOVA_LISTBOX_LABEL_SETTER(FontHeight, int32_t, normal_.FontHeight,
                          (CheckFontHeight(v), normal_.SetFontHeight(v), hover_.SetFontHeight(v)), true)
KOVA_LISTBOX_LABEL_SETTER(FontColor, int32_t, normal_.Color, (normal_.Color = v, normal_.Invalidate()), false)
KOVA_LISTBOX_LABEL_SETTER(FontBorderColor, int32_t, normal_.BorderColor,
                          (normal_.BorderColor = v, normal_.Invalidate()), false)
KOVA_LISTBOX_LABEL_SETTER(FontShadowColor, int32_t, normal_.ShadowColor,
                          (normal_.ShadowColor = v, normal_.Invalidate()), false)
KOVA_LISTBOX_LABEL_SETTER(FontBorder, int32_t, normal_.BorderWidth, (normal_.BorderWidth = v, normal_.Invalidate()),
                          true)
KOVA_LISTBOX_LABEL_SETTER(FontShadow, int32_t, normal_.ShadowWidth, (normal_.ShadowWidth = v, normal_.Invalidate()),
                          true)
KOVA_LISTBOX_LABEL_SETTER(FontHoverBorder, int32_t, hover_.BorderWidth, (hover_.BorderWidth = v, hover_.Invalidate()),
                          true)
KOVA_LISTBOX_LABEL_SETTER(FontHoverShadow, int32_t, hover_.ShadowWidth, (hover_.ShadowWidth = v, hover_.Invalidate()),
                          true)
KOVA_LISTBOX_LABEL_SETTER(FontHoverBorderColor, int32_t, hover_.BorderColor,
                          (hover_.BorderColor = v, hover_.Invalidate()), false)
KOVA_LISTBOX_LABEL_SETTER(FontHoverShadowColor, int32_t, hover_.ShadowColor,
                          (hover_.ShadowColor = v, hover_.Invalidate()), false)
KOVA_LISTBOX_LABEL_SETTER(LineSpace, int32_t, line_space_, line_space_ = v, true)
KOVA_LISTBOX_LABEL_SETTER(MarginX, int32_t, margin_x_, margin_x_ = v, true)
KOVA_LISTBOX_LABEL_SETTER(MarginY, int32_t, margin_y_, margin_y_ = v, true)
KOVA_LISTBOX_LABEL_SETTER(BorderWidth, int32_t, border_width_, border_width_ = v, true)
KOVA_LISTBOX_LABEL_SETTER(RowCount, int32_t, row_count_, row_count_ = v, true)
KOVA_LISTBOX_LABEL_SETTER(BorderColor, int32_t, border_color_, border_color_ = v, false)
KOVA_LISTBOX_LABEL_SETTER(HAlign, uint8_t, h_align_, h_align_ = v, false)
#undef KOVA_LISTBOX_LABEL_SETTER

void TKovaCustomListBox::SetFontStyle(TFontStyles v) {
  // Only normal_ takes the style; hover_ keeps its own. The style can change widths, so the list
  // is laid out again.
  if (v.bits == normal_.Style) return;
  normal_.Style = v.bits;
  normal_.Invalidate();
  Relayout();
}

void TKovaCustomListBox::SetAntialias(bool v) {
  if (v == GetAntialias()) return;
  // Quality 3 when antialiasing is on, 0 when off, on both lists. Both must render again and be
  // re-measured.
  normal_.Quality = hover_.Quality = v ? 3 : 0;
  normal_.Invalidate();
  hover_.Invalidate();
  Relayout();
}

// The control's alpha is copied into both label lists so rows blend at the same level as the
// frame.
void TKovaCustomListBox::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  normal_.Alpha = hover_.Alpha = v;
  Invalidate();
}

// Out-of-range cells read as 0 or an empty string, and writes to them are ignored.
uint8_t TKovaCustomListBox::GetBorderHAlign(int32_t cell) const { return ValidCell(cell) ? border_halign_[size_t(cell)] : 0; }
uint8_t TKovaCustomListBox::GetBorderVAlign(int32_t cell) const { return ValidCell(cell) ? border_valign_[size_t(cell)] : 0; }

void TKovaCustomListBox::SetBorderHAlign(int32_t cell, uint8_t v) {
  if (!ValidCell(cell) || border_halign_[size_t(cell)] == v) return;
  border_halign_[size_t(cell)] = v;
  Invalidate();
}

void TKovaCustomListBox::SetBorderVAlign(int32_t cell, uint8_t v) {
  if (!ValidCell(cell) || border_valign_[size_t(cell)] == v) return;
  border_valign_[size_t(cell)] = v;
  Invalidate();
}

std::string TKovaCustomListBox::GetBorderSource(int32_t cell) const {
  return ValidCell(cell) ? border_source_[size_t(cell)] : std::string();
}

TPoint TKovaCustomListBox::BorderCellSize(int32_t cell) const {
  return ValidCell(cell) ? border_cell_[size_t(cell)] : TPoint{};
}

// A name that is empty or missing from the cache's source clears the cell's pictures, unlike the
// scroll and check pictures, which keep the old one. The cell size comes from the first picture,
// or 0 by 0 without one, which takes the cell out of the column and row extents.
void TKovaCustomListBox::SetBorderSource(int32_t cell, const std::string& v) {
  if (!ValidCell(cell) || v == border_source_[size_t(cell)]) return;
  const size_t i = size_t(cell);
  Invalidate();
  border_source_[i] = v;
  TKovaImageList& list = border_images_[i];
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  if (cache && cache->Source() && !v.empty() && cache->Source()->PictureExists(v)) {
    list.Load(*cache, &list, v, false);
  } else {
    list.Clear();
  }
  const TKovaImageData* first = list.GetItem(0);
  border_cell_[i] = first ? TPoint{first->GetDIB()->Width(), first->GetDIB()->Height()} : TPoint{};
  needs_layout_ = true;
}

// The new item is acquired before the old one is released, and the old one is released only if it
// differs. Loading the same name again therefore does not drop the item that is being kept. The
// cell is one of `cells` equal slices of the picture's width: a 140-pixel scroll strip of 7 cells
// gives 20-pixel cells.
void TKovaCustomListBox::LoadSizedImage(const std::string& name, TWexaItem*& item, TPoint& cell, int32_t cells) {
  TKovaBaseList* root = Root();
  TWexaCollection* cache = root ? root->ImageCache() : nullptr;
  // A missing file keeps the picture held before.
  if (!cache || !cache->Source() || name.empty() || !cache->Source()->PictureExists(name)) return;
  TWexaItem* acquired = cache->Acquire(&item, name, false, false);
  if (item && item != acquired) item->Release(&item);
  item = acquired;
  cell = TPoint{item->Width / cells, item->Height};
}

// The scroll cell width enters both Layout's width and the row area, so the list is laid out
// again.
void TKovaCustomListBox::SetScrollSource(const std::string& v) {
  if (v == scroll_source_) return;
  Invalidate();
  scroll_source_ = v;
  LoadSizedImage(v, scroll_item_, scroll_cell_, 7);
  needs_layout_ = true;
}

// The check cell width shifts the text right and widens the list, so the list is laid out again.
void TKovaCustomListBox::SetCheckSource(const std::string& v) {
  if (v == check_source_) return;
  Invalidate();
  check_source_ = v;
  LoadSizedImage(v, check_item_, check_cell_, 2);
  needs_layout_ = true;
}

// Clamps to 0..count - rows. With 10 items and 4 rows, 8 becomes 6 and -3 becomes 0. With fewer
// items than rows, the top is always 0.
void TKovaCustomListBox::MoveTop(int32_t v) {
  const int32_t most = GetCount() - Rows();
  const int32_t top = most <= 0 || v < 0 ? 0 : std::min(v, most);
  if (top == top_index_) return;
  top_index_ = top;
  Invalidate();
}

void TKovaCustomListBox::SetTopIndex(int32_t v) { MoveTop(v); }

// Pausing takes focus away when it is on this list or one of its children and asks the root to
// pick focus again. Unpausing with nothing focused also asks for a new pick.
void TKovaCustomListBox::SetPaused(bool v) {
  if (v == paused_) return;
  paused_ = v;
  Invalidate();
  TKovaBaseList* root = Root();
  if (!root) return;
  TKovaControl* focus = root->FocusControl();
  if (v) {
    if (focus && (focus == this || ContainsControl(focus))) {
      root->SetFocusControl(nullptr);
      root->RequestFocusRecalc(true);
    }
  } else if (!focus) {
    root->RequestFocusRecalc(true);
  }
}

bool TKovaCustomListBox::GetItemChecked(int32_t i) const {
  return i >= 0 && size_t(i) < check_flags_.size() && check_flags_[size_t(i)] != 0;
}

// Out-of-range indices and unchanged values are ignored.
void TKovaCustomListBox::SetItemChecked(int32_t i, bool v) {
  if (i < 0 || size_t(i) >= check_flags_.size() || (check_flags_[size_t(i)] != 0) == v) return;
  check_flags_[size_t(i)] = v;
  Invalidate();
}

// Any change of the hover index also clears index_ to -1.
void TKovaCustomListBox::SetHoverIndex(int32_t v) {
  if (v == hover_index_) return;
  hover_index_ = v;
  index_ = -1;
  Invalidate();
}

// ---- Geometry ----

int32_t TKovaCustomListBox::LeftWidth() const {
  // Each side's extent is the largest of its three cells; a cell without a picture counts 0.
  return std::max({border_cell_[0].X, border_cell_[3].X, border_cell_[6].X});
}
int32_t TKovaCustomListBox::RightWidth() const {
  return std::max({border_cell_[2].X, border_cell_[5].X, border_cell_[8].X});
}
int32_t TKovaCustomListBox::TopHeight() const {
  return std::max({border_cell_[0].Y, border_cell_[1].Y, border_cell_[2].Y});
}
int32_t TKovaCustomListBox::BottomHeight() const {
  return std::max({border_cell_[6].Y, border_cell_[7].Y, border_cell_[8].Y});
}

// Both lists are measured, and the wider of their widest rows is used, since hover borders and
// shadows can be wider. Rows taken are min(row count, items). With font height 16, 4 rows, spacing
// 2, border 1, top and bottom cells of 8 and margin 3, the height is 64 + 6 + 2 + 16 + 6 = 94.
// Negative margins could make a total negative, so it is floored at 0. The position is kept.
void TKovaCustomListBox::Layout() {
  UseGlyphCache();
  normal_.Measure();
  hover_.Measure();
  normal_.Invalidate();
  hover_.Invalidate();
  const int64_t scroll = Scrolls() ? scroll_cell_.X : 0;
  const int64_t width = int64_t(std::max(normal_.MaxWidth(), hover_.MaxWidth())) + 2 * int64_t(Bw()) +
                        LeftWidth() + RightWidth() + 2 * int64_t(Mx()) + scroll + check_cell_.X;
  // No rows (an empty list, no row count) take no line spacing either.
  const int64_t rows = std::max(0, std::min(Rows(), GetCount()));
  const int64_t height = int64_t(Fh()) * rows + std::max<int64_t>(rows - 1, 0) * Ls() +
                         2 * int64_t(Bw()) + TopHeight() + BottomHeight() + 2 * int64_t(My());
  SetBounds(GetLeft(), GetTop(), std::max(0, Clamp32(width)), std::max(0, Clamp32(height)));
  needs_layout_ = false;
  Invalidate();
}

// Left cells end at the inner edge of the left column: with lw 10 and a 6-pixel cell, Left is
// r.Left + 4. Middle cells span between the columns, and right cells start where the right column
// starts. Only the vertical extent is clamped into r. When the top row is taller than r, the
// bottom row collapses and clamps to an empty rect.
TRect TKovaCustomListBox::PartRect(int32_t cell, const TRect& r) const {
  if (!ValidCell(cell)) return TRect{};
  const TPoint size = border_cell_[size_t(cell)];
  const int32_t lw = LeftWidth(), rw = RightWidth(), th = TopHeight(), bh = BottomHeight();
  TRect out;
  switch (cell % 3) {
    case 0: out.Left = r.Left + lw - size.X; out.Right = out.Left + size.X; break;
    case 1: out.Left = r.Left + lw; out.Right = r.Right - rw; break;
    default: out.Left = r.Right - rw; out.Right = out.Left + size.X; break;
  }
  switch (cell / 3) {
    case 0: out.Top = r.Top + th - size.Y; out.Bottom = out.Top + size.Y; break;
    case 1: out.Top = r.Top + th; out.Bottom = r.Bottom - bh; break;
    default:
      if (th <= r.Height()) {
        out.Top = r.Bottom - bh;
        out.Bottom = out.Top + size.Y;
      } else {
        out.Top = out.Bottom = 0;
      }
      break;
  }
  out.Top = std::clamp(out.Top, r.Top, r.Bottom);
  out.Bottom = std::clamp(out.Bottom, r.Top, r.Bottom);
  return out;
}

// The row area leaves out the borders, margins and scroll column, then grows by half the spacing
// (at most the margin) above and below, so the gaps between rows hit a row. For example, with row
// tops at 100, spacing 4 and font height 16, y 115 gives top_index_ and y 120 gives top_index_ +
// 1. The result is not compared with the item count here; SelectItem checks HoverIsItem.
int32_t TKovaCustomListBox::ItemAt(TPoint p) const {
  const TRect r = GetBoundsRect();
  const int32_t half = std::min(Ls() / 2, My());
  TRect area{r.Left + LeftWidth() + Bw(), r.Top + TopHeight() + Bw() + My(),
             r.Right - RightWidth() - Bw() - (Scrolls() ? scroll_cell_.X : 0),
             r.Bottom - BottomHeight() - Bw() - My()};
  area.Top -= half;
  area.Bottom += half;
  if (!PointInRect(p, area)) return -1;
  int32_t index = top_index_ - 1;
  int64_t line_top = int64_t(area.Top) + half - Ls() / 2;
  for (int64_t n = 0; n <= int64_t(Rows()); ++n) {
    if (line_top > p.Y) break;
    ++index;
    line_top += int64_t(Fh()) + Ls();
  }
  return index;
}

// The thumb travels the track between the up and down cells less its own height, h - 3 * cell.
// With h 200, cells of 20, range 6 and top 3, the travel is 140 * 3 / 6 = 70, below the up cell.
int32_t TKovaCustomListBox::ThumbTop() const {
  const TRect r = GetBoundsRect();
  const int32_t cell = scroll_cell_.Y;
  const int64_t h = int64_t(GetHeight()) - 2 * int64_t(Bw()) - TopHeight() - BottomHeight();
  const int64_t range = GetCount() - Rows();
  const int64_t travel = range > 0 ? (h - 3 * int64_t(cell)) * top_index_ / range : 0;
  return Clamp32(int64_t(r.Top) + TopHeight() + Bw() + cell + travel);
}

// The inverse of ThumbTop. y is the thumb's centre (MouseMove subtracts the grip offset taken from
// the centre), hence the extra cell / 2. With a span of 140 and range 6, a centre 70 pixels down
// the track gives ratio 0.5 and top 3.
int32_t TKovaCustomListBox::TopIndexAt(int32_t y) const {
  const int32_t cell = scroll_cell_.Y;
  const int64_t h = int64_t(GetHeight()) - 2 * int64_t(Bw()) - TopHeight() - BottomHeight();
  const int64_t span = h - 3 * int64_t(cell);
  // A column too short for its three cells has no track to map from.
  if (span <= 0) return top_index_;
  const int64_t range = GetCount() - Rows();
  if (range <= 0) return 0;
  const double ratio =
      double(int64_t(y) - GetBoundsRect().Top - Bw() - TopHeight() - cell - cell / 2) / double(span);
  // Halves round to the even neighbour.
  const double top = std::nearbyint(double(range) * ratio);
  return int32_t(std::clamp<double>(top, 0, double(range)));
}

// The column sits against the right border column. The track parts fill the space between the
// buttons above and below the thumb, so they become empty when the thumb touches a button.
TKovaCustomListBox::TScrollRects TKovaCustomListBox::ScrollRects() const {
  const TRect r = GetBoundsRect();
  const int32_t cw = scroll_cell_.X, ch = scroll_cell_.Y;
  const int32_t right = r.Right - RightWidth();
  const int32_t left = right - cw;
  TScrollRects s;
  s.Up = TRect{left, r.Top + TopHeight(), right, r.Top + TopHeight() + ch};
  s.Down = TRect{left, r.Bottom - BottomHeight() - ch, right, r.Bottom - BottomHeight()};
  const int32_t thumb = ThumbTop();
  s.Thumb = TRect{left, thumb, right, thumb + ch};
  s.TrackAbove = TRect{left, s.Up.Bottom, right, thumb};
  s.TrackBelow = TRect{left, thumb + ch, right, s.Down.Top};
  return s;
}

// ---- Update ----

bool TKovaCustomListBox::Update() {
  // Layout is deferred to here, so several setters in one frame lay out once. Border animations
  // advance by the frame delta unless animation is paused. The result is always false.
  if (needs_layout_) Layout();
  if (!GetAniPaused()) {
    TKovaBaseList* root = Root();
    const int32_t delta = root ? root->FrameDelta() : 0;
    bool changed = false;
    for (TKovaImageList& list : border_images_) changed |= list.Step(delta);
    if (changed) Invalidate();
  }
  return false;
}

// ---- Mouse ----

void TKovaCustomListBox::StartHold(int32_t state) {
  // repeat_left_ must be 0 before HoldStep, so the first step fires at once. It is then set to
  // kRepeatDelay, overwriting the interval HoldStep added, so the second step waits the longer
  // delay.
  TKovaBaseList* root = Root();
  mouse_state_ = state;
  repeat_clock_ = root ? root->GameClock() : 0;
  repeat_left_ = 0;
  HoldStep();
  repeat_left_ = kRepeatDelay;
}

// When paused, the list does no scrolling or selection and passes the press on. Otherwise a press
// counts as a press on the items unless it lands on a scroll part. drag_offset_ is the pointer's
// distance from the thumb centre, so the thumb keeps its grip point while dragged. Bit 4 of
// ButtonBits is cleared again in MouseLUp.
void TKovaCustomListBox::MouseLDown() {
  if (paused_) {
    TKovaControl::MouseLDown();
    return;
  }
  TKovaBase* base = GetBase();
  if (!base) return;
  const TPoint p = base->MousePos();
  mouse_state_ = kPressItems;
  if (Scrolls()) {
    const TScrollRects s = ScrollRects();
    if (PointInRect(p, s.Thumb)) {
      mouse_state_ = kDragThumb;
      drag_offset_ = p.Y - (s.Thumb.Top + scroll_cell_.Y / 2);
    } else if (PointInRect(p, s.Up)) {
      StartHold(kHoldUp);
    } else if (PointInRect(p, s.Down)) {
      StartHold(kHoldDown);
    } else if (PointInRect(p, s.TrackAbove)) {
      StartHold(kHoldPageUp);
    } else if (PointInRect(p, s.TrackBelow)) {
      StartHold(kHoldPageDown);
    }
  }
  base->ButtonBits |= 4;
  base->LeftClick = false;
}

// Only the four hold states step. lit records whether the pointer is still over the held part;
// moving off stops the moves and the pressed look without ending the hold.
void TKovaCustomListBox::HoldStep() {
  if (mouse_state_ < kHoldUp || mouse_state_ > kHoldPageDown) return;
  TKovaBase* base = GetBase();
  TKovaBaseList* root = Root();
  if (!base || !root) return;
  const TPoint p = base->MousePos();
  const TScrollRects s = ScrollRects();
  const bool button = mouse_state_ <= kHoldDown;
  const TRect& over = mouse_state_ == kHoldUp     ? s.Up
                      : mouse_state_ == kHoldDown ? s.Down
                      : mouse_state_ == kHoldPageUp ? s.TrackAbove
                                                    : s.TrackBelow;
  bool& lit = button ? button_lit_ : page_lit_;
  const bool now = PointInRect(p, over);
  if (now != lit) {
    lit = now;
    Invalidate();
  }
  // The countdown drops by the game-clock time since the last call. It fires at most one step per
  // call, however long the gap was, and then adds one interval.
  repeat_left_ = Clamp32(int64_t(repeat_left_) - (int64_t(root->GameClock()) - repeat_clock_));
  repeat_clock_ = root->GameClock();
  if (repeat_left_ >= 1) return;
  repeat_left_ += kRepeatInterval;
  if (!lit) return;
  // Up and down steps stop at the ends; page steps move by Rows and rely on MoveTop's clamp.
  switch (mouse_state_) {
    case kHoldUp:
      if (top_index_ >= 1) MoveTop(top_index_ - 1);
      break;
    case kHoldDown:
      if (GetCount() > top_index_ + Rows()) MoveTop(top_index_ + 1);
      break;
    case kHoldPageUp: MoveTop(top_index_ - Rows()); break;
    default: MoveTop(top_index_ + Rows()); break;
  }
}

void TKovaCustomListBox::MouseCancel() {
  // Continues the hold's lit tracking and repeat timing while the list is not paused.
  if (!paused_) HoldStep();
}

void TKovaCustomListBox::MouseMove() {
  if (paused_) {
    TKovaControl::MouseMove();
    return;
  }
  TKovaBase* base = GetBase();
  if (!base) return;
  const TPoint p = base->MousePos();
  // While the thumb is dragged, the hover does not change.
  if (mouse_state_ == kDragThumb) {
    MoveTop(TopIndexAt(p.Y - drag_offset_));
    return;
  }
  // Hover follows the pointer only when idle or pressing on items, not while a scroll part is
  // held.
  if (mouse_state_ == kIdle || mouse_state_ == kPressItems) {
    SetHoverIndex(ItemAt(p));
    TKovaControl::MouseMove();
  }
}

void TKovaCustomListBox::MouseOut(TKovaControl* next) {
  // The hover is left alone when paused or when GetIgnoreMouse() is 1.
  if (!paused_ && GetIgnoreMouse() != 1 && hover_index_ != -1) {
    hover_index_ = -1;
    Invalidate();
  }
  TKovaControl::MouseOut(next);
}

void TKovaCustomListBox::MouseLUp() {
  if (paused_) {
    mouse_state_ = kIdle;
    TKovaControl::MouseLUp();
    return;
  }
  // The state is read before the reset, so a release only selects when the press began on the
  // items, not on the scroll column.
  const int32_t state = mouse_state_;
  mouse_state_ = kIdle;
  button_lit_ = page_lit_ = false;
  Invalidate();
  if (TKovaBase* base = GetBase()) base->ButtonBits &= uint8_t(~4u);
  if (!GetEventLock() && state == kPressItems && hover_index_ >= 0) SelectItem();
}

// ---- Keys ----

void TKovaCustomListBox::KeyRepeat(int32_t key) {
  // The four keys are applied in turn to a local copy. From -1 (nothing hovered), Up and PageUp
  // jump to the last item, and Down and PageDown to the first. Afterwards the list scrolls just
  // enough to show the row: with 4 rows and top 0, hovering item 5 moves the top to 2. With no
  // items only the base handler runs.
  TKovaBaseList* root = Root();
  const int32_t count = GetCount();
  if (root && count > 0) {
    int32_t h = hover_index_;
    if (root->GetKeyRepeat(kVkUp)) {
      if (h >= 1) {
        --h;
      } else if (h == -1) {
        h = count - 1;
      }
    }
    if (root->GetKeyRepeat(kVkDown)) {
      if (h == -1) {
        h = 0;
      } else if (h < count - 1) {
        ++h;
      }
    }
    if (root->GetKeyRepeat(kVkPageUp)) {
      if (h > 0) {
        h = std::max(0, h - Rows());
      } else if (h == -1) {
        h = count - 1;
      }
    }
    if (root->GetKeyRepeat(kVkPageDown)) {
      if (h == -1) {
        h = 0;
      } else if (h >= 0 && h < count - 1) {
        // Pages down by Rows without passing the last item: from 8 of 10 with 4 rows, it goes to
        // 9.
        h = Clamp32(std::min<int64_t>(count - 1, int64_t(h) + Rows()));
      }
    }
    if (h != hover_index_) {
      SetHoverIndex(h);
      if (h < top_index_) {
        MoveTop(h);
      } else if (int64_t(h) >= int64_t(top_index_) + Rows()) {
        MoveTop(Clamp32(int64_t(h) - Rows() + 1));
      }
    }
  }
  TKovaControl::KeyRepeat(key);
}

// ---- Selection ----

void TKovaCustomListBox::SetSelection(const std::string& text, int32_t index) {
  // Without a root or a store, nothing is recorded.
  TKovaBaseList* root = Root();
  if (TParamCollection* store = root ? root->Store() : nullptr) {
    store->SelStr = text;
    store->SelIndex = index;
  }
}

// The text comes from the normal_ label, which holds the trimmed line, not a slice of text_. The
// event is queued only when a handler is set and none is already waiting, with the text and
// decimal index as its parameters.
void TKovaCustomListBox::SelectItem() {
  if (!HoverIsItem()) return;
  index_ = hover_index_;
  const std::string text = normal_.Items(index_)->Text;
  SetSelection(text, index_);
  if (!on_select_.empty() && !EventQueued(PR_ONSELECT)) {
    TArrayString params;
    params.Add(text);
    params.Add(std::to_string(index_));
    QueueEvent(on_select_, PR_ONSELECT, &params);
  }
}

// ---- Drawing ----

void TKovaCustomListBox::Draw() {
  // The list is not drawn with no target, zero alpha, an empty size or bounds outside the clip,
  // but its children are always drawn. A level above 511 is capped so the add amount stays at or
  // below 255.
  TCustomDIBX* target = GetTargetDIB();
  const TRect r = GetBoundsRect();
  if (target && alpha_ > 0 && GetWidth() > 0 && GetHeight() > 0 &&
      !IsRectEmpty(IntersectRects(r, target->GetClipRect()))) {
    UseGlyphCache();
    const int32_t level = std::min(alpha_, 511);
    normal_.Target = hover_.Target = target;
    const int32_t bw = Bw();
    // The frame is drawn only when it fits the width and its colour is not -1. The inner area then
    // shrinks by the width, with a negative width taken as 0.
    if (bw > 0 && border_color_ != -1 && bw <= r.Width()) {
      const uint32_t pixel = uint32_t(target->ColorToPixel(border_color_));
      if (level < 255) {
        target->FrameRectAlpha(r, bw, pixel, level);
      } else if (level == 255) {
        target->FrameRect(r, bw, pixel);
      } else {
        target->FrameRectAdd(r, bw, pixel, level - 256);
      }
    }
    const TRect inner{r.Left + std::max(bw, 0), r.Top + std::max(bw, 0), r.Right - std::max(bw, 0),
                      r.Bottom - std::max(bw, 0)};
    if (!IsRectEmpty(inner)) {
      // The clip is narrowed to the inner area for the parts and restored afterwards. The order
      // puts the background under the border pictures, then the scroll column, with the rows last
      // and on top.
      const TRect saved = target->ClipRect;
      const TRect clip = IntersectRects(target->GetClipRect(), inner);
      if (!IsRectEmpty(clip)) {
        target->ClipRect = clip;
        if (GetColor() != -1) FillAtLevel(*target, inner, GetColor(), level);
        DrawBorderCells(*target, inner, level);
        DrawScrollColumn(*target, level);
        DrawRows(*target, inner, level);
        target->ClipRect = saved;
      }
    }
  }
  DrawChildren();
}

// Each cell draws its current animation frame, using frame 0 while the index is negative. The
// centre cell gives up the scroll column's width when the column shows and menu_state_ is 0. Only
// middle-column cells get a horizontal phase and only middle-row cells a vertical one, so corners
// tile from their origin.
void TKovaCustomListBox::DrawBorderCells(TCustomDIBX& target, const TRect& inner, int32_t level) {
  for (int32_t cell = 0; cell < 9; ++cell) {
    const TKovaImageList& list = border_images_[size_t(cell)];
    const TKovaImageData* data = list.GetItem(std::max(0, list.Index()));
    if (!data) continue;
    TRect rect = PartRect(cell, inner);
    if (cell == 4 && Scrolls() && menu_state_ == 0) rect.Right -= scroll_cell_.X;
    if (IsRectEmpty(rect)) continue;
    const TWexaItemFrame& frame = data->CacheFrame();
    const TRect src = frame.Surface().BoundsRect();
    int32_t phase_x = 0, phase_y = 0;
    if (cell % 3 == 1) phase_x = TilePhase(border_halign_[size_t(cell)], rect.Width(), src.Width());
    if (cell / 3 == 1) phase_y = TilePhase(border_valign_[size_t(cell)], rect.Height(), src.Height());
    frame.DrawTiled(target, rect, src, phase_x, phase_y, false, false, level);
  }
}

// The strip's cells are, left to right: up, up pressed, down, down pressed, track, track pressed
// and thumb. The pressed cells show only while the held part is still under the pointer. The thumb
// is drawn last, over the track.
void TKovaCustomListBox::DrawScrollColumn(TCustomDIBX& target, int32_t level) {
  if (menu_state_ != 0 || !Scrolls() || !scroll_item_ || scroll_item_->GetFrameCount() == 0) return;
  const int32_t cw = scroll_cell_.X, ch = scroll_cell_.Y;
  if (cw <= 0 || ch <= 0) return;
  const TWexaItemFrame& frame = scroll_item_->Frame(0);
  auto cell = [&](int32_t i) { return TRect{i * cw, 0, (i + 1) * cw, ch}; };
  const TScrollRects s = ScrollRects();
  const bool held_up = mouse_state_ == kHoldUp && button_lit_;
  const bool held_down = mouse_state_ == kHoldDown && button_lit_;
  frame.DrawTiled(target, s.Up, cell(held_up ? 1 : 0), 0, 0, false, false, level);
  frame.DrawTiled(target, s.Down, cell(held_down ? 3 : 2), 0, 0, false, false, level);
  frame.DrawTiled(target, s.TrackAbove, cell(mouse_state_ == kHoldPageUp && page_lit_ ? 5 : 4), 0, 0, false, false,
                  level);
  frame.DrawTiled(target, s.TrackBelow, cell(mouse_state_ == kHoldPageDown && page_lit_ ? 5 : 4), 0, 0, false, false,
                  level);
  frame.DrawTiled(target, s.Thumb, cell(6), 0, 0, false, false, level);
}

// Row i starts at top + i * (font height + spacing). The loop stops after Rows rows, at the last
// item, or below the inner area.
void TKovaCustomListBox::DrawRows(TCustomDIBX& target, const TRect& inner, int32_t level) {
  const int32_t lw = LeftWidth();
  const int32_t left = inner.Left + lw + Mx();
  const int32_t text_left = left + check_cell_.X;
  const int32_t top = inner.Top + TopHeight() + My();
  const int32_t avail = inner.Right - RightWidth() - Mx() - text_left - (Scrolls() ? scroll_cell_.X : 0);
  const int32_t half = std::min(Ls() / 2, My());
  const int32_t fh = Fh();
  const int32_t hover_fill = HoverFillColor();
  const bool checks = check_item_ && check_item_->GetFrameCount() > 0 && check_cell_.X > 0 && check_cell_.Y > 0;
  const int32_t count = GetCount();
  for (int32_t i = 0; i < Rows() && int64_t(top_index_) + i < count; ++i) {
    const int32_t item = top_index_ + i;
    const int64_t y64 = int64_t(top) + int64_t(i) * (int64_t(fh) + Ls());
    if (y64 > inner.Bottom) break;
    const int32_t y = Clamp32(y64);
    const bool hovered = item == hover_index_;
    // The hover fill reaches half the spacing (at most the margin) above and below the row, like
    // the hit area in ItemAt.
    if (hovered && hover_fill != -1) {
      const TRect fill{inner.Left + lw + 1, y - half, inner.Left + lw + 1 + avail + check_cell_.X + 2 * Mx() - 2,
                       y + fh + half};
      if (!IsRectEmpty(fill)) FillAtLevel(target, fill, hover_fill, level);
    }
    TXrLabelDIB* label = (hovered ? hover_ : normal_).Items(item);
    if (label) {
      int32_t x = text_left;
      // Centred text with 100 pixels available and a 60-pixel label starts 20 pixels in;
      // right-aligned text starts 40 pixels in.
      if (h_align_ == 1) {
        x = text_left + (avail - label->Width) / 2;
      } else if (h_align_ == 2) {
        x = text_left + avail - label->Width;
      }
      label->Draw(x, y);
    }
    // Cell 1 of the check strip marks a hovered row. The mark is centred on the font height: with
    // height 16 and a 10-pixel mark, it is 3 pixels down.
    if (checks && check_flags_[size_t(item)]) {
      const int32_t c = hovered ? 1 : 0;
      const TRect src{c * check_cell_.X, 0, (c + 1) * check_cell_.X, check_cell_.Y};
      check_item_->Frame(0).Draw(target, left, y + (fh - check_cell_.Y) / 2, src, false, false, level);
    }
  }
}

// ---- Surfaces ----

void TKovaCustomListBox::FreeDIB() {
  // Only the border image lists are freed here.
  for (TKovaImageList& list : border_images_) list.FreeDIBs();
}

// The label lists are invalidated so their rows render again on the next draw.
void TKovaCustomListBox::RecreateDIB() {
  for (TKovaImageList& list : border_images_) list.RecreateDIBs();
  normal_.Invalidate();
  hover_.Invalidate();
  Invalidate();
}

// ---- Save form ----

template <class IO, class R>
void TKovaCustomListBox::Transfer(IO& io, R& r) {
  // One sequence is both written and read. On load, each callback runs its setter, so the text is
  // split, pictures are loaded and layout is flagged as when a script sets the property. The text
  // must come before the check flags because SetText sizes check_flags_, which the loop below
  // walks.
  io.Versioned(r.normal_);
  io.Versioned(r.hover_);
  io.Str(r.text_, [&](auto v) { r.SetText(v); });
  io.Int(r.line_space_, [&](auto v) { r.SetLineSpace(v); });
  io.Int(r.alpha_, [&](auto v) { r.SetAlpha(v); });
  io.Int(r.margin_x_, [&](auto v) { r.SetMarginX(v); });
  io.Int(r.margin_y_, [&](auto v) { r.SetMarginY(v); });
  io.Int(r.border_width_, [&](auto v) { r.SetBorderWidth(v); });
  io.Int(r.border_color_, [&](auto v) { r.SetBorderColor(v); });
  io.Int(r.row_count_, [&](auto v) { r.SetRowCount(v); });
  // The label lists' alpha was stored with them; the control's own follows the field.
  for (int32_t cell = 0; cell < 9; ++cell) {
    const size_t i = size_t(cell);
    io.Str(r.border_source_[i], [&](auto v) { r.SetBorderSource(cell, v); });
    io.Byte(r.border_halign_[i], [&](auto v) { r.SetBorderHAlign(cell, v); });
    io.Byte(r.border_valign_[i], [&](auto v) { r.SetBorderVAlign(cell, v); });
  }
  io.Str(r.scroll_source_, [&](auto v) { r.SetScrollSource(v); });
  io.Str(r.check_source_, [&](auto v) { r.SetCheckSource(v); });
  // The top index is read into a local and applied only after the text, row count and flags are
  // loaded, because SetTopIndex clamps it with GetCount and Rows.
  int32_t top = r.top_index_;
  io.Int(top);
  // Records older than 104 carry one more byte, which is read and discarded.
  if (io.Before(104)) {
    uint8_t dropped = 0;
    io.Byte(dropped);
  }
  io.Byte(r.h_align_, [&](auto v) { r.SetHAlign(v); });
  for (auto& flag : r.check_flags_) io.Byte(flag, [&](auto v) { flag = v != 0; });
  if constexpr (IO::kLoading) r.SetTopIndex(top);
  // These fields are read directly, with no setter side effects.
  io.Str(r.on_select_);
  io.Bool(r.paused_, [&](auto v) { r.SetPaused(v); });
  io.Int(r.index_);
  io.Int(r.menu_state_);
}

void TKovaCustomListBox::SaveToStream(TStream& stream) const {
  // The base control's record comes first in the stream, then the list's own.
  TKovaControl::SaveToStream(stream);
  TRecordSaver io(stream);
  Transfer(io, *this);
}

void TKovaCustomListBox::LoadFromStream(TStream& stream, int32_t version) {
  TKovaControl::LoadFromStream(stream, version);
  // The label lists are pointed at the scene's glyph cache before any setter runs during the load.
  UseGlyphCache();
  TRecordLoader io(stream, version);
  Transfer(io, *this);
}

}  // namespace kova
