/*
 * Turns a font's outline glyphs into coverage bitmaps and keeps them in a bounded cache. GetGlyph
 * looks a glyph up by code, font name, height, style and the manager's current quality in the
 * bucket picked by the code's low byte. On a miss, Make selects the font (the last selection is
 * remembered), asks for the glyph in the quality's format and maps its levels to alpha through
 * GlyphLevelAlpha. The cache list runs from most to least recently used, and the oldest entries
 * are dropped once the glyph count or coverage bytes pass their limits. TFontPixel holds the
 * coverage, a dilated mask for borders built on demand, and Placement, which positions the bitmap
 * in its cell.
 */
#include "text/fonts/font_pixel.h"

#include <algorithm>
#include <cmath>

#include "text/fonts/glyph_stamp.h"

namespace kova {
namespace {

constexpr uint8_t kMonoAlpha[] = {0, 255};
constexpr uint8_t kGrey2Alpha[] = {0, 79, 127, 207, 255};
constexpr uint8_t kGrey4Alpha[] = {0, 43, 55, 67, 79, 91, 103, 115, 159, 171, 183, 195, 207, 219, 231, 243, 255};
constexpr uint8_t kGrey8Alpha[] = {0,   18,  21,  24,  27,  30,  33,  36,  55,  58,  61,  64,  67,  70,  73,  76,  79,
                                   82,  85,  88,  91,  94,  97,  100, 119, 122, 125, 128, 131, 134, 137, 140, 143, 146,
                                   149, 152, 155, 158, 161, 164, 183, 186, 189, 192, 195, 198, 201, 204, 207, 210, 213,
                                   216, 219, 222, 225, 228, 231, 234, 237, 240, 243, 246, 249, 252, 255};
static_assert(sizeof(kGrey8Alpha) == 65);

// Qualities 0, 1 and 2 pick their own formats; any other value, negative or above 3, picks Gray8.
TGlyphFormat FormatOf(int32_t quality) {
  switch (quality) {
    case 0: return TGlyphFormat::Mono;
    case 1: return TGlyphFormat::Gray2;
    case 2: return TGlyphFormat::Gray4;
    default: return TGlyphFormat::Gray8;
  }
}

}  // namespace

// Both arguments are clamped, so a level past the table's end reads its last entry and a negative
// level reads entry 0.
uint8_t GlyphLevelAlpha(int32_t quality, int32_t level) {
  const uint8_t* table = kGrey8Alpha;
  int32_t last = 64;
  switch (std::clamp(quality, 0, 3)) {
    case 0: table = kMonoAlpha, last = 1; break;
    case 1: table = kGrey2Alpha, last = 4; break;
    case 2: table = kGrey4Alpha, last = 16; break;
    default: break;
  }
  return table[std::clamp(level, 0, last)];
}

// ---- TFontPixel ----

TFontPixel::TFontPixel() = default;
TFontPixel::~TFontPixel() = default;

// Negative sizes become 0, and the alpha is resized to width*height, so a short vector is padded
// with zeros. The dilated mask and draw cache are dropped because both were derived from the old
// coverage.
void TFontPixel::SetCoverage(int32_t width, int32_t height, std::vector<uint8_t> alpha) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  coverage_ = std::move(alpha);
  coverage_.resize(size_t(width_) * size_t(height_));
  dilated_border_ = -1;
  dilated_.clear();
  draw_cache_.reset();
}

TGlyphDrawCache& TFontPixel::DrawCache() const {
  if (!draw_cache_) draw_cache_ = std::make_unique<TGlyphDrawCache>();
  return *draw_cache_;
}

// Builds a (width+2b) x (height+2b) mask in which a pixel is 1 when a covered pixel lies within b
// of it on both axes. It is done as two passes, rows then columns, and cached for the last b. A
// later call with another b, or SetCoverage, replaces the returned vector.
const std::vector<uint8_t>& TFontPixel::Dilated(int32_t b) const {
  if (dilated_border_ == b) return dilated_;
  const int32_t w = width_ + 2 * b, h = height_ + 2 * b;
  // Rows first: a pixel is set when a covered pixel of its row lies within b; then columns.
  std::vector<uint8_t> rows(size_t(w) * size_t(height_), 0);
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* in = coverage_.data() + size_t(y) * size_t(width_);
    uint8_t* out = rows.data() + size_t(y) * size_t(w);
    int32_t last = -1;  // last covered column seen, in output columns
    for (int32_t x = 0; x < width_; ++x) {
      if (!in[x]) continue;
      // Input column x lands at output column x+b, so its reach is x..x+2b; starting past `last`
      // writes each output column at most once.
      const int32_t from = std::max(last + 1, x);  // x - b + b
      const int32_t to = x + 2 * b;
      for (int32_t i = from; i <= to; ++i) out[i] = 1;
      last = to;
    }
  }
  dilated_.assign(size_t(w) * size_t(h), 0);
  for (int32_t x = 0; x < w; ++x) {
    int32_t last = -1;
    for (int32_t y = 0; y < height_; ++y) {
      if (!rows[size_t(y) * size_t(w) + size_t(x)]) continue;
      const int32_t from = std::max(last + 1, y), to = y + 2 * b;
      for (int32_t i = from; i <= to; ++i) dilated_[size_t(i) * size_t(w) + size_t(x)] = 1;
      last = to;
    }
  }
  dilated_border_ = b;
  return dilated_;
}

// `free` is the room left in the cell, with the cell's width capped at Height, minus the bitmap
// width. Take A=1, B=8, C=1 and free=6: the shift is (4+1)*6/10 = 3, less LeftBearing and floored
// at 0. When A+C is 0 or A+B+C is not positive, the bitmap is simply centred at free/2.
TPoint TFontPixel::Placement(const TRect& cell, int32_t border) const {
  const int32_t free = ClampToInt32(int64_t(std::min(cell.Width(), Height)) - width_);
  int32_t shift = 0;
  if (LeftBearing + AdvanceRemainder < free) {
    const int64_t a = Abc.A, b = Abc.B, c = Abc.C;
    if (a + c == 0 || a + b + c <= 0) {
      shift = free / 2;
    } else {
      shift = int32_t(std::nearbyint(double(b / 2 + a) * free / double(a + b + c)));
    }
    shift = std::max(0, shift - LeftBearing);
  }
  return TPoint{ClampToInt32(int64_t(cell.Left) + shift + LeftBearing + border),
                ClampToInt32(int64_t(cell.Top) + TopOffset + border)};
}

// TFontPixel::Draw is in font_pixel_draw.cpp.

// ---- TFontPixelManager ----

TFontPixelManager::TFontPixelManager(TTextFont& font) : font_(font) {}
TFontPixelManager::~TFontPixelManager() = default;

// Once smoothed outlines have failed, the quality stays at 0 whatever is asked for.
void TFontPixelManager::SetQuality(int32_t quality) { quality_ = smoothing_failed_ ? 0 : std::clamp(quality, 0, 3); }

// Takes the quality explicitly and leaves the recency order alone, so it can be const.
TFontPixelRef TFontPixelManager::FindGlyph(uint16_t code, const std::string& font_name, int32_t height, uint8_t style,
                                           int32_t quality) const {
  for (const auto& it : buckets_[code & 0xFF]) {
    const TFontPixel& g = **it;
    if (g.Code == code && g.Height == height && g.Style == style && g.Quality == quality && g.FontName == font_name) {
      return *it;
    }
  }
  return nullptr;
}

TFontPixelRef TFontPixelManager::GetGlyph(uint16_t code, const std::string& font_name, int32_t height, uint8_t style) {
  for (const auto& it : buckets_[code & 0xFF]) {
    const TFontPixel& g = **it;
    if (g.Code == code && g.Height == height && g.Style == style && g.Quality == quality_ && g.FontName == font_name) {
      // Splicing moves the node without invalidating the iterators held in the buckets.
      all_.splice(all_.begin(), all_, it);
      return *it;
    }
  }
  auto glyph = std::make_shared<TFontPixel>();
  glyph->Code = code;
  glyph->FontName = font_name;
  glyph->Height = height;
  glyph->Style = style;
  glyph->Quality = quality_;
  Make(*glyph);
  all_.push_front(glyph);
  buckets_[code & 0xFF].push_back(all_.begin());
  coverage_bytes_ += glyph->Coverage().size();
  // The `size() > 1` guard keeps the glyph just made, even when it alone passes the byte limit. It
  // sits at the front, so it is dropped last.
  while (all_.size() > kMaxGlyphs || (coverage_bytes_ > kMaxCoverageBytes && all_.size() > 1)) {
    Drop(std::prev(all_.end()));
  }
  return glyph;
}

// The bucket entry is found by comparing against `it` and the byte count read through it, so both
// happen before the list node is erased.
void TFontPixelManager::Drop(std::list<std::shared_ptr<TFontPixel>>::iterator it) {
  auto& bucket = buckets_[(*it)->Code & 0xFF];
  bucket.erase(std::find(bucket.begin(), bucket.end(), it));
  coverage_bytes_ -= (*it)->Coverage().size();
  all_.erase(it);
}

// font_.Select runs only when the key changes. A failed selection zeroes the outline record and is
// remembered as failed.
bool TFontPixelManager::SelectFont(const std::string& font_name, int32_t height, uint8_t style) {
  const TTextFontKey key{font_name, height, style};
  if (selected_ && key == key_) return select_ok_;
  selected_ = true;
  key_ = key;
  select_ok_ = font_.Select(key);
  outline_ = select_ok_ ? font_.OutlineRecord() : std::array<uint8_t, 212>{};
  return select_ok_;
}

int32_t TFontPixelManager::Advance(uint16_t code, const std::string& font_name, int32_t height, uint8_t style) {
  if (!SelectFont(font_name, height, style)) return std::max(0, height / 2);
  return font_.TextWidth(code);
}

// Without ink (B <= 0) the text width is used. Otherwise negative bearings cannot shrink the cell
// below the ink: A=-2, B=10, C=-3 gives max(5, 10) = 10.
int32_t TFontPixelManager::CellWidth(uint16_t code, const std::string& font_name, int32_t height, uint8_t style) {
  if (!SelectFont(font_name, height, style)) return std::max(0, height / 2);
  const TAbcWidths abc = font_.AbcWidths(code);
  if (abc.B <= 0) return font_.TextWidth(code);
  return std::max(abc.A + abc.B + abc.C, abc.B + std::max(0, abc.A));
}

void TFontPixelManager::Make(TFontPixel& glyph) {
  if (!SelectFont(glyph.FontName, glyph.Height, glyph.Style)) {
    // No outline face at all: an empty glyph that still advances.
    glyph.AdvanceRemainder = std::max(0, glyph.Height / 2);
    return;
  }
  const TTextFontMetrics& m = font_.Metrics();
  bool ok = font_.Glyph(glyph.Code, FormatOf(glyph.Quality), scratch_);
  // A glyph's stored quality follows this fallback, so later lookups at quality 0 find it.
  if (!ok && glyph.Quality != 0) {
    // The platform has no smoothed outlines: mono from now on.
    smoothing_failed_ = true;
    quality_ = 0;
    glyph.Quality = 0;
    ok = font_.Glyph(glyph.Code, TGlyphFormat::Mono, scratch_);
  }
  glyph.Abc = font_.AbcWidths(glyph.Code);
  if (glyph.Style & kStyleUnderline) {
    glyph.UnderlineThickness = std::max(1, m.UnderscoreSize);
    glyph.UnderlineTop = m.Ascent - m.UnderscorePosition;
  }
  if (glyph.Style & kStyleStrikeOut) {
    glyph.StrikeOutThickness = std::max(1, m.StrikeoutSize);
    glyph.StrikeOutTop = m.Ascent - m.StrikeoutPosition;
  }
  // An empty black box still advances, by the text width, or by half the height when no glyph came
  // back.
  if (!ok || scratch_.BlackBoxX <= 0 || scratch_.BlackBoxY <= 0) {
    glyph.AdvanceRemainder = ok ? font_.TextWidth(glyph.Code) : std::max(0, glyph.Height / 2);
    return;
  }
  const int32_t w = scratch_.BlackBoxX, h = scratch_.BlackBoxY;
  std::vector<uint8_t> alpha(size_t(w) * size_t(h));
  // When fewer levels than pixels arrive, the remaining alpha stays 0.
  const size_t n = std::min(alpha.size(), scratch_.Levels.size());
  for (size_t i = 0; i < n; ++i) alpha[i] = GlyphLevelAlpha(glyph.Quality, scratch_.Levels[i]);
  glyph.SetCoverage(w, h, std::move(alpha));
  glyph.LeftBearing = std::max(0, scratch_.OriginX);
  glyph.TopOffset = std::max(0, m.Ascent - scratch_.OriginY);
  // Whatever part of the cell increment lies past the bitmap and its bearing, floored at 0.
  glyph.AdvanceRemainder = std::max(0, scratch_.CellIncX - (w + glyph.LeftBearing));
}

}  // namespace kova
