// The rich-text document: the flat glyph list made from the tag language or a stored glyph list,
// with the style, layout and reveal settings that layout, reveal and drawing use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/budget/memory_budget.h"
#include "core/sjis/string_list.h"
#include "core/streams/stream.h"
#include "core/types.h"
#include "core/work/work_meter.h"
#include "text/document/decorate.h"
#include "text/document/glyph.h"
#include "text/document/page.h"
#include "text/fonts/font_pixel.h"
#include "text/text_ports.h"

namespace kova {

class TCustomDIBX;
class TDIBX;
class TFontPixelManager;
class TGlyphSurfaces;
class TTextFont;

// "ＭＳ ゴシック" in code page 932: the face of text that names none.
inline constexpr char kDefaultFontName[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// The version the glyph list writer writes.
inline constexpr int32_t kGlyphListVersion = 102;

class TXrWord {
 public:
  TXrWord();
  ~TXrWord();
  TXrWord(const TXrWord&) = delete;
  TXrWord& operator=(const TXrWord&) = delete;

  // ---- Settings ----
  int32_t FontSize = 12;
  std::string FontName;       // "ＭＳ ゴシック" in code page 932
  int32_t TextColor = 0;
  int32_t PageHeight = 0;
  int32_t WrapWidth = 0;      // 0: as wide as the widest row (written back by layout)
  int32_t LineSpace = 0;      // pixels between rows
  int32_t OriginX = 0;        // where the text sits on the target surface
  int32_t OriginY = 0;
  TCustomDIBX* Target = nullptr;  // the owner's surface
  uint8_t Paging = 0;         // 1: pages of PageHeight; 0: one page that scrolls
  int32_t LinkColor = 0xFF0000;
  int32_t HoverColor = 0x008000;
  int32_t FadeTime = 1;       // milliseconds a revealed glyph takes to fade in
  int32_t ShadowColor = 0x808080;
  TRect UpdateRect;           // rows outside it are not composed
  int32_t Alpha = 255;        // 0..255 blend, 256..511 additive level for pictures
  uint8_t Paused = 0;
  TTextEventHook EventHook;
  TPoint Caret;               // where the next glyph appears, relative to the origin
  int32_t TextDelay = 0;      // 256 = 1.0; scales every glyph's delay
  uint8_t EventsOn = 0;
  int32_t Quality = 3;        // smoothing level 0..3
  int32_t BorderColor = 0;
  int32_t BorderWidth = 0;
  int32_t ShadowWidth = 0;
  TStringList VarValues;      // name=value lines; when not empty VAR glyphs take their values here
  std::vector<TRect> DirtyRects;  // emptied at every reveal step
  int32_t DecorateBase = 0;

  // ---- Ports to the layers above ----
  TTextScriptPort* Script = nullptr;
  TTextImagePort* Images = nullptr;
  TTextFont* Font = nullptr;
  // The glyph cache characters are drawn from; without one they draw nothing.
  TFontPixelManager* GlyphCache = nullptr;
  // The depth of the work surfaces: the screen's (15 without a screen).
  int32_t ScreenBits = 15;
  // Counts the glyph list (TMemoryBudget::kGlyphBytes a glyph) and the work surfaces in `budget`
  // (nullptr: nothing is counted). A glyph list that would pass the budget raises its error
  // before it grows; work surfaces that would are not made (the page draws nothing).
  void SetBudget(TMemoryBudget* budget) {
    glyph_charge_.SetBudget(budget);
    surface_charge_.SetBudget(budget);
  }
  // Where the glyphs parsed, read, copied, laid out and freed are counted as work (nullptr: not
  // counted).
  TWorkMeter* Work = nullptr;

  // ---- Drawing ----
  // The work surfaces of the page being shown: colour at ScreenBits, coverage at 8 bits. They are
  // complete when handed out: the draws a page render put off (DrawGlyph) are drawn first.
  TDIBX& ColorSurface();
  TDIBX& CoverSurface();
  // Widens the part of the work surfaces drawn into since they were last cleared (everything a
  // page render must clear again).
  void AddDrawn(const TRect& r);
  // Draws a character's glyph into the work surfaces (held ready or not). While a page renders,
  // the glyph `alone` stands for (the only one a character draws) is put off when it draws by
  // whole rows and nothing drawn in the render so far meets its rectangle: it is drawn when the
  // work surfaces are next asked for, and until then the character composes straight from the
  // glyph. A draw that meets one drawn or put off before draws everything put off, and the rest of
  // the render draws at once.
  TRect DrawGlyph(const std::shared_ptr<const TFontPixel>& glyph, const TGlyphDrawArgs& args, TWdChar* alone);
  // The draw of a character still put off, or nullptr.
  const TDeferredGlyph* DeferredOf(const TWdChar& c) const;
  // ColorToPixel of a colour on the colour work surface, remembered while its depth stays.
  int32_t WorkPixel(int32_t color);
  // ColorToPixel of a colour on the target, remembered for one page's compose.
  int32_t TargetPixel(int32_t color);
  struct TPixelMemoEntry {
    int32_t bits = -1;  // the surface's depth; -1: no entry
    int32_t color = 0;
    int32_t pixel = 0;
  };
  // Where the text may appear on the target: the origin, wrap width x page height.
  TRect VisibleRect() const;

  TDecorateList& Decorations() { return decorations_; }
  const TDecorateList& Decorations() const { return decorations_; }

  // ---- The glyph list ----
  int GlyphCount() const { return static_cast<int>(glyphs_.size()); }
  TWdGlyph* Glyphs(int i) const { return i >= 0 && i < GlyphCount() ? glyphs_[size_t(i)].get() : nullptr; }
  // The glyph's position in the list, -1 when it is not in it.
  int IndexOf(const TWdGlyph* g) const;
  void Insert(int index, std::unique_ptr<TWdGlyph> g);
  void InsertGlyphs(int index, std::vector<std::unique_ptr<TWdGlyph>> glyphs);
  TWdGlyph* Append(std::unique_ptr<TWdGlyph> g);
  // Frees glyph `index`.
  void Delete(int index);
  // Frees those of the glyphs that are in the list, in one pass.
  void RemoveGlyphs(const std::vector<TWdGlyph*>& glyphs);
  // Frees every glyph, empties the decorations and the variable values.
  void Clear();
  // A new glyph of the kind (only the low seven bits count); nullptr for an unknown kind.
  std::unique_ptr<TWdGlyph> CreateGlyph(int kind);
  // Appends copies of glyphs first..last of another document (last < 0 or past the end: its last).
  void CopyGlyphs(const TXrWord& source, int first, int last);
  // The number of text positions before the glyph.
  int CharPos(const TWdGlyph* g) const;
  // The glyph at text position p (VAR-made glyphs skipped), -1 past the end.
  int GlyphIndexAtTextPos(int p) const;
  // The glyph before / after g in the list; nullptr across a line break.
  TWdGlyph* PrevGlyph(const TWdGlyph* g) const;
  TWdGlyph* NextGlyph(const TWdGlyph* g) const;

  // ---- Tag language ----
  // Clears the document and fills it from the text (lines separated by CR LF, LF or CR). Raises
  // ETextError for an A tag without HREF; the glyphs made before it stay. A text longer than
  // kMaxTextBytes raises ETextError before anything changes; one of more glyphs than
  // kMaxTextGlyphs raises it and leaves the document empty (text/text_limits.h).
  void Parse(std::string_view text);
  void Parse(const TStringList& lines);

  // ---- Layout ----
  // Lays glyphs first..last out into new pages appended to `pages` (first a glyph index; last a
  // text position, < 0 or past the end = the last glyph), then arranges every page of the list.
  void Layout(TPageList& pages, int first = 0, int last = -1);

  // ---- Stored forms ----
  // Appends a stored glyph list's decorations and glyphs. Raises ETextError for a malformed list;
  // nothing of it is kept then.
  void LoadFromStream(TStream& stream);
  // Writes the glyph list in the current stored form (VAR-made glyphs are left out).
  void SaveToStream(TStream& stream) const;
  void SaveSettings(TStream& stream) const;
  // Reads a settings block written under the save data version `version`.
  void LoadSettings(TStream& stream, int32_t version);

  // ---- Variables and pictures ----
  void ExpandVars(int first = 0, int last = -1);
  void CollapseVars(int first = 0, int last = -1);
  void SuspendImages();
  void ResumeImages();
  void SetFadeTime(int32_t ms) { FadeTime = ms; }

  // The value of a VAR's name: the variable values list when it has lines, else the script.
  std::optional<std::string> VariableText(std::string_view name);
  // The WAIT base of the parser: the script's "@TextDelay", 50 without a script.
  int32_t ScriptTextDelay() const;
  void AddDirty(const TRect& r);

 private:
  friend class TWdPage;
  friend class TWdChar;
  // Takes glyphs about to be freed out of every page of this document (all when `gone` is null).
  void DropFromPages(const std::unordered_set<const TWdGlyph*>* gone);
  void Renumber() const;
  void RangeOf(int& first, int& last) const;
  // Parse's work on a cleared document.
  void ParseTokens(std::string_view text);
  // Raises the budget's error unless `more` glyphs fit; brings the charge to the list's size.
  void CheckGlyphRoom(size_t more) const {
    glyph_charge_.Check(int64_t(glyphs_.size() + more) * TMemoryBudget::kGlyphBytes);
  }
  void SettleGlyphs() { glyph_charge_.Settle(int64_t(glyphs_.size()) * TMemoryBudget::kGlyphBytes); }

  TMemoryCharge glyph_charge_{TMemoryKind::Glyphs};
  TMemoryCharge surface_charge_{TMemoryKind::Glyphs};

  std::vector<std::unique_ptr<TWdGlyph>> glyphs_;
  TDecorateList decorations_;
  mutable bool index_current_ = true;
  std::vector<TWdPage*> pages_;  // live pages laid out from this document
  std::unique_ptr<TDIBX> color_surface_;
  std::unique_ptr<TDIBX> cover_surface_;
  // The work surfaces are 0 outside this rectangle (see AddDrawn).
  TRect drawn_;
  TGlyphSurfaces* open_surfaces_ = nullptr;
  // The draws put off (see DrawGlyph), whether a draw may still be, and the rectangles drawn or put
  // off in the render so far, held as boxes: the rows before the current one, the current row but
  // its last rectangle, and the last (a rectangle left of the last one starts a row).
  std::vector<TDeferredGlyph> deferred_;
  uint32_t deferred_round_ = 0;  // counts the renders and the times the draws put off were drawn
  bool deferring_ = false;
  TRect rows_above_, row_, last_;
  // Draws everything put off into `surfaces` (the work surfaces) and puts nothing off any more.
  void DrawDeferred(TGlyphSurfaces& surfaces);
  // The same into the work surfaces, when no page render holds them.
  void DrawPutOff();
  // Forgets what was put off (a new render).
  void DropDeferred();
  // The work surfaces as they are (the draws put off left out).
  TDIBX& RawColorSurface();
  TDIBX& RawCoverSurface();
  // A few colours as pixels: of the colour work surface (at `bits`), and of the target in the
  // compose under way.
  std::array<TPixelMemoEntry, 4> work_pixels_{};
  std::array<TPixelMemoEntry, 2> target_pixels_{};
};

}  // namespace kova
