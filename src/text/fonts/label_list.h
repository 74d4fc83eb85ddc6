// The label cache of list boxes and menus: one-line texts in one font setting, each kept as a
// pre-rendered pair of surfaces (colour and coverage) drawn glyph by glyph from the glyph cache.
// A label is measured with the font's character spacing, rendered again only when its text
// changed or the target's depth differs, and drawn onto the list's target surface. The surfaces
// kept are counted in a memory budget with the glyphs: a label whose surfaces do not fit lets the
// other labels' surfaces go (they render again when drawn), and draws nothing when even that
// leaves too little room.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/budget/memory_budget.h"
#include "core/streams/stream.h"
#include "graphics/surfaces/dibx.h"

namespace kova {

class TFontPixelManager;
class TXrLabelList;

// "ＭＳ Ｐゴシック" in code page 932: the face of a new label list.
inline constexpr char kLabelFontName[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

class TXrLabelDIB {
 public:
  explicit TXrLabelDIB(TXrLabelList& owner) : owner_(owner) {}
  ~TXrLabelDIB();
  TXrLabelDIB(const TXrLabelDIB&) = delete;
  TXrLabelDIB& operator=(const TXrLabelDIB&) = delete;

  TDIBX ColorSurface;
  TDIBX CoverSurface;
  std::string Text;
  uint8_t Dirty = 1;
  int32_t Height = 0;  // measured
  int32_t Width = 0;
  std::vector<int32_t> CharWidths;  // one per character of Text

  // Assigns the text; the label becomes dirty only when it differs.
  void SetText(const std::string& text);
  // Draws the text into the label's surfaces (measuring it first when it has not been measured).
  void Render();
  // Draws the label onto the list's target with its top-left at (x, y).
  void Draw(int32_t x, int32_t y);
  // The bytes of the surfaces kept.
  int64_t SurfaceBytes() const;
  // Lets the surfaces go; the label renders again when drawn.
  void FreeSurfaces();

 private:
  TXrLabelList& owner_;
};

class TXrLabelList {
 public:
  // `glyphs` (may be nullptr: labels then measure 0 and draw nothing) must outlive the list.
  explicit TXrLabelList(TFontPixelManager* glyphs = nullptr) : glyphs_(glyphs) {}
  TXrLabelList(const TXrLabelList&) = delete;
  TXrLabelList& operator=(const TXrLabelList&) = delete;

  int32_t Quality = 3;
  TCustomDIBX* Target = nullptr;
  int32_t BorderWidth = 0;
  int32_t Alpha = 255;  // levels above 255 draw at 255
  int32_t FontHeight = 12;
  std::string FontName = kLabelFontName;
  int32_t Color = 0xFFFFFF;
  int32_t BorderColor = 0;
  uint8_t Style = 0;
  std::array<uint8_t, 212> Metrics{};  // the font's outline metrics, as last measured or loaded
  int32_t ShadowWidth = 0;
  int32_t ShadowColor = 0;

  TFontPixelManager* Glyphs() const { return glyphs_; }
  void SetGlyphs(TFontPixelManager* glyphs) { glyphs_ = glyphs; }
  // The budget the labels' surfaces are counted in (nullptr: none).
  void SetMemory(TMemoryBudget* memory) { charge_.SetBudget(memory); }
  // The bytes of the labels' surfaces.
  int64_t SurfaceBytes() const { return surface_bytes_; }

  // A new empty label, appended.
  TXrLabelDIB* Add();
  // Label i; nullptr out of range.
  TXrLabelDIB* Items(int i) const;
  int Count() const { return int(labels_.size()); }
  void Clear() { labels_.clear(); }
  // A label's surfaces go from `old_bytes` to `new_bytes`: true when that fits the budget, after
  // the other labels' surfaces went when it did not at first; false (nothing changed) when it
  // still does not.
  bool Resize(const TXrLabelDIB& label, int64_t old_bytes, int64_t new_bytes);
  // The widest measured label (0 when there is none).
  int32_t MaxWidth() const;
  void SetFontHeight(int32_t height);
  // Every label dirty.
  void Invalidate();
  // Measures every label: its height and the widths of its characters.
  void Measure();
  // Measures one label.
  void MeasureLabel(TXrLabelDIB& label);

  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, int32_t version);

 private:
  TFontPixelManager* glyphs_;
  int64_t surface_bytes_ = 0;
  TMemoryCharge charge_{TMemoryKind::Glyphs};  // the surfaces', at surface_bytes_
  std::vector<std::unique_ptr<TXrLabelDIB>> labels_;
};

}  // namespace kova
