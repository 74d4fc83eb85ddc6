// Documents drawn with the fake fonts: characters render into the work surfaces and compose onto
// the target (ruby over a run, links and hovered links, rows outside the update rectangle, the
// visible area), and pictures compose at the level of their alpha and the document's.
#include <gtest/gtest.h>

#include <set>

#include "graphics/surfaces/dibx.h"
#include "support/fake_glyph_fonts.h"
#include "text/fonts/font_pixel.h"
#include "text/fonts/glyph_layer_font.h"
#include "text_test_util.h"

namespace kova::test {
namespace {

struct DocRig {
  explicit DocRig(int32_t bits) {
    target.SetSize(64, 48, bits);
    target.Fill(0);
    doc.FontSize = 16;
    doc.WrapWidth = 64;
    doc.PageHeight = 48;
    doc.Target = &target;
    doc.GlyphCache = &cache;
    doc.ScreenBits = bits;
    doc.TextColor = 0xFFFFFF;
    doc.LinkColor = 0xFF0000;   // blue
    doc.HoverColor = 0x0000FF;  // red
  }
  TWdPage& Show(const std::string& text) {
    doc.Parse(text);
    pages.clear();
    doc.Layout(pages);
    TWdPage& page = *pages[0];
    page.Render(false);
    page.SetAlphaAll(255);
    if (doc.UpdateRect == TRect{}) doc.UpdateRect = TRect{0, 0, 64, 48};
    page.Compose();
    return page;
  }
  // The columns holding ink in rows top..bottom - 1.
  std::set<int32_t> InkColumns(int32_t top, int32_t bottom) {
    std::set<int32_t> cols;
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = 0; x < target.Width(); ++x) {
        if (target.GetPixel(x, y)) cols.insert(x);
      }
    }
    return cols;
  }
  FakeGlyphFonts fonts;
  TGlyphLayerFont font{fonts};
  TFontPixelManager cache{font};
  TXrWord doc;
  TDIBX target;
  TPageList pages;
};

std::set<int32_t> Range(int32_t from, int32_t to) {
  std::set<int32_t> s;
  for (int32_t i = from; i <= to; ++i) s.insert(i);
  return s;
}

TEST(DocumentDraw, RubyOverTheRunAtBothDepths) {
  for (int32_t bits : {16, 32}) {
    DocRig rig(bits);
    rig.Show("<RUBY VALUE=ab>XY</RUBY>");
    // Ruby size 8 over a run 32 wide: step 8; 'a' at round(8) - 2 = 6, 'b' at round(24) - 2 = 22,
    // each 2 columns of ink 3 in from its 8-pixel cell. Only the run's first glyph draws them.
    std::set<int32_t> ruby = {9, 10, 25, 26};
    EXPECT_EQ(rig.InkColumns(0, 8), ruby) << bits;
    // The characters sit a ruby size lower, each 6 columns of ink placed in its 16-pixel cell.
    std::set<int32_t> text = Range(5, 10);
    text.merge(Range(21, 26));
    EXPECT_EQ(rig.InkColumns(8, 24), text) << bits;
  }
}

TEST(DocumentDraw, LinksAndHoveredLinks) {
  const struct {
    int32_t bits;
    uint32_t blue, red;  // the pixels a full mask at level 255 leaves over black
  } depths[] = {{16, 0x001E, 0xF000}, {32, 0x0000FE, 0xFE0000}};
  for (const auto& d : depths) {
    DocRig rig(d.bits);
    TWdPage& page = rig.Show("<A HREF=l>X</A>");
    EXPECT_EQ(rig.target.GetPixel(7, 5), d.blue) << d.bits;
    // The link is underlined (row 14 of the cell) across its cell.
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(rig.target.GetPixel(x, 14), d.blue) << x;
    EXPECT_EQ(rig.target.GetPixel(16, 14), 0u);
    // Hovered: drawn again in the hover colour.
    TWdGlyph* g = page.Row(0)->FirstLaidGlyph();
    g->SetHover(1);
    g->Erase();
    g->Render(false);
    rig.target.Fill(0);
    page.Compose();
    EXPECT_EQ(rig.target.GetPixel(7, 5), d.red) << d.bits;
    EXPECT_EQ(rig.target.GetPixel(0, 14), d.red);
    EXPECT_EQ(rig.target.GetPixel(15, 14), d.red);
  }
}

TEST(DocumentDraw, UpdateRectangleAndVisibleArea) {
  {
    DocRig rig(32);
    rig.doc.UpdateRect = TRect{0, 0, 64, 16};
    rig.Show("X<BR>Y");
    EXPECT_FALSE(rig.InkColumns(0, 16).empty());
    EXPECT_TRUE(rig.InkColumns(16, 48).empty());  // the second row is outside the update rectangle
  }
  {
    DocRig rig(32);
    rig.doc.PageHeight = 20;
    rig.doc.OriginX = 8;
    rig.doc.OriginY = 4;
    rig.Show("X<BR>Y");
    // Moved to the origin; the second row (16 .. 32 on the page) is cut at the page height.
    EXPECT_EQ(rig.InkColumns(0, 48), Range(13, 18));
    EXPECT_FALSE(rig.InkColumns(20, 24).empty());
    EXPECT_TRUE(rig.InkColumns(24, 48).empty());
  }
  {
    // A translucent glyph with a border blends the colour surface through the coverage.
    DocRig rig(32);
    TWdPage& page = rig.Show("<FONT BORDER=1 BCOLOR=#0000FF>X</FONT>");
    const uint32_t opaque = rig.target.GetPixel(8, 6);
    EXPECT_NE(opaque, 0u);
    rig.target.Fill(0);
    page.SetAlphaAll(128);
    page.Compose();
    const uint32_t half = rig.target.GetPixel(8, 6);
    EXPECT_NE(half, 0u);
    EXPECT_LT(half & 0xFF, opaque & 0xFF);
  }
}

TEST(DocumentDraw, PictureLevels) {
  const struct {
    int32_t doc_alpha, glyph_alpha, level;  // level 0: not drawn
  } cases[] = {
      {255, 255, 255}, {255, 100, 100}, {128, 255, 127}, {384, 255, 383}, {511, 128, 383}, {0, 255, 0}, {256, 255, 0},
  };
  for (const auto& c : cases) {
    DocRig rig(32);
    FakeImages images;
    images.sizes["p"] = {10, 6};
    rig.doc.Images = &images;
    rig.doc.Alpha = c.doc_alpha;
    rig.doc.Parse("<IMG SRC=p>");
    TPageList pages;
    rig.doc.Layout(pages);
    auto* img = static_cast<TWdImg*>(rig.doc.Glyphs(0));
    ASSERT_EQ(img->Kind(), WK_IMG);
    img->SetAlpha(c.glyph_alpha);
    rig.doc.UpdateRect = TRect{0, 0, 64, 48};
    pages[0]->Compose();
    auto* picture = static_cast<FakePicture*>(img->Pictures.get());
    if (c.level == 0) {
      EXPECT_TRUE(picture->draws.empty()) << c.doc_alpha;
    } else {
      ASSERT_EQ(picture->draws.size(), 1u) << c.doc_alpha;
      EXPECT_EQ(picture->draws[0].level, c.level) << c.doc_alpha << "/" << c.glyph_alpha;
      EXPECT_EQ(picture->draws[0].x, img->AbsX());
    }
  }
}

// A document's numbers may lie anywhere in the 32-bit range (a saved message window's settings):
// rows pushed down by the widest line spacing, an origin at the edge of the range, a page as high
// as can be. Laying out, drawing and finding glyphs hold their sums to the range; the rows, at the
// very edge, are drawn nowhere on the target.
TEST(DocumentDraw, NumbersAtTheEdgeOfTheRange) {
  DocRig rig(32);
  rig.doc.LineSpace = INT32_MAX;
  rig.doc.PageHeight = INT32_MAX;
  rig.doc.OriginX = INT32_MAX - 8;
  rig.doc.OriginY = INT32_MAX - 8;
  TWdPage& page = rig.Show("<RUBY VALUE=ab>X</RUBY><BR>Y<BR>Z");
  EXPECT_EQ(page.RowCount(), 3);
  EXPECT_EQ(page.Row(2)->Y, INT32_MAX);
  EXPECT_EQ(page.GlyphAt(INT32_MAX, INT32_MAX), page.Row(0)->FirstLaidGlyph());
  EXPECT_EQ(page.GlyphAt(INT32_MIN, INT32_MIN), nullptr);
  EXPECT_TRUE(rig.InkColumns(0, 48).empty());
}

// A page rendered after another over the same work surfaces composes exactly as on fresh
// surfaces, whatever the earlier page left there: more text, a border and a shadow, other colours.
TEST(DocumentDraw, APageRenderedAfterAnotherComposesAsOnFreshSurfaces) {
  const char* second = "<FONT COLOR=#00FF00>ab</FONT>c";
  for (int32_t bits : {16, 32}) {
    for (int edges : {0, 1}) {
      DocRig used(bits), fresh(bits);
      used.doc.BorderWidth = used.doc.ShadowWidth = 2;
      // (Both pages fit the page height: the work surfaces keep their size.)
      used.Show("<FONT COLOR=#FF0000 BCOLOR=#0000FF>WWW</FONT>");
      for (DocRig* rig : {&used, &fresh}) {
        rig->doc.BorderWidth = rig->doc.ShadowWidth = edges;
        rig->target.Fill(0x123456);
        rig->Show(second);
      }
      for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
          ASSERT_EQ(used.target.GetPixel(x, y), fresh.target.GetPixel(x, y)) << bits << " " << edges << " " << x << "," << y;
          ASSERT_EQ(used.doc.CoverSurface().GetPixel(x, y), fresh.doc.CoverSurface().GetPixel(x, y)) << x << "," << y;
        }
      }
    }
  }
}

// A page render puts off the draws of characters that draw by whole rows and lie apart from
// everything drawn before them, until the work surfaces are asked for; until then such characters
// compose straight from their glyphs. The surfaces end as drawing each character whole in turn
// leaves them, and the target as composing from those: at both depths, for characters apart
// (plain, edged, in colours, underlined links, a glyph too large for whole rows), characters wider
// than their advance overlapping the next in another colour (from the start, or after characters
// put off), ruby, edged characters after plain ones, a level below 255, a border given after the
// render, and a character drawn again after the page (a link hovered).
TEST(DocumentDraw, DeferredDrawsMatchDrawingEachCharacterInTurn) {
  FakeGlyphFonts::Shape wide{22, 10, 0, 10, 6, {}};
  for (int32_t i = 0; i < 22 * 10; ++i) wide.coverage.push_back(uint8_t((i * 37) % 256));
  FakeGlyphFonts::Shape large{100, 8, 0, 10, 8, std::vector<uint8_t>(800, 200)};
  FakeGlyphFonts::Shape tall{10, 30, 0, 10, 8, std::vector<uint8_t>(300, 160)};  // into the next row
  const std::string apart =
      "<FONT COLOR=#FF0000>X</FONT>Y<A HREF=l>Z</A>a<BR><FONT BORDER=1 SHADOW=1 BCOLOR=#00FF00>XYZ</FONT>L";
  const std::string overlapping =
      "<FONT COLOR=#FF0000>ww</FONT><FONT COLOR=#00FF00>ww</FONT>w<A HREF=l>wX</A>"
      "<FONT COLOR=#0000FF><RUBY VALUE=aaaaaaaaaaaa>X</RUBY></FONT><RUBY VALUE=bbbbbbbbbbbb>Y</RUBY><BR>L";
  const std::string texts[] = {
      apart,
      apart + "ww",
      overlapping,
      overlapping + "<FONT BORDER=1 SHADOW=1 BCOLOR=#0000FF>w</FONT>ww",
      "<FONT COLOR=#FF0000>ww</FONT><FONT BORDER=1 BCOLOR=#00FF00>ww</FONT><A HREF=l>w</A>ww",
      "XY<RUBY VALUE=ab>XY</RUBY>Z<BR><FONT BORDER=2>XY</FONT>",
      "<FONT COLOR=#FF0000>T</FONT>X<BR>XY<BR><FONT BORDER=1>T</FONT>X<BR>XY",
  };
  enum { kPlain, kLevel, kBorderAfter, kHover };
  for (int32_t bits : {16, 32}) {
    for (const std::string& text : texts) {
      for (int change : {kPlain, kLevel, kBorderAfter, kHover}) {
        DocRig deferred(bits), in_turn(bits);
        for (DocRig* rig : {&deferred, &in_turn}) {
          rig->fonts.SetShape('w', wide);
          rig->fonts.SetShape('L', large);
          rig->fonts.SetShape('T', tall);
          rig->Show(text);
        }
        int put_off = 0;
        for (int i = 0; i < deferred.doc.GlyphCount(); ++i) {
          if (auto* c = dynamic_cast<TWdChar*>(deferred.doc.Glyphs(i)); c && deferred.doc.DeferredOf(*c)) ++put_off;
        }
        if (text == apart) {
          // All but the link, the large glyph and the 'a', whose padded rows pass the right edge.
          EXPECT_EQ(put_off, 5) << bits;
        }
        // Each character drawn whole in turn over blank surfaces.
        in_turn.doc.ColorSurface().Fill(0);
        in_turn.doc.CoverSurface().Fill(0);
        for (int i = 0; i < in_turn.doc.GlyphCount(); ++i) in_turn.doc.Glyphs(i)->Render(false);
        for (DocRig* rig : {&deferred, &in_turn}) {
          TWdPage& page = *rig->pages[0];
          if (change == kLevel) page.SetAlphaAll(100);
          if (change == kBorderAfter) rig->doc.BorderWidth = 1;
          if (change == kHover) {
            for (int i = 0; i < rig->doc.GlyphCount(); ++i) {
              TWdGlyph* g = rig->doc.Glyphs(i);
              if (g->GetHref().empty()) continue;
              g->SetHover(1);
              g->Erase();
              g->Render(false);
            }
          }
          rig->target.Fill(0x123456);
          page.Compose();
        }
        const std::string what = std::to_string(bits) + " " + text + " " + std::to_string(change);
        for (int32_t y = 0; y < 48; ++y) {
          for (int32_t x = 0; x < 64; ++x) {
            ASSERT_EQ(deferred.target.GetPixel(x, y), in_turn.target.GetPixel(x, y)) << what << " " << x << "," << y;
          }
        }
        TDIBX& color = deferred.doc.ColorSurface();
        TDIBX& cover = deferred.doc.CoverSurface();
        ASSERT_EQ(color.Width(), in_turn.doc.ColorSurface().Width());
        ASSERT_EQ(color.Height(), in_turn.doc.ColorSurface().Height());
        int64_t inked = 0;
        for (int32_t y = 0; y < color.Height(); ++y) {
          for (int32_t x = 0; x < color.Width(); ++x) {
            const uint32_t m = cover.GetPixel(x, y);
            ASSERT_EQ(m, in_turn.doc.CoverSurface().GetPixel(x, y)) << what << " " << x << "," << y;
            if (m == 0) continue;  // a colour counts only where the coverage is above 0
            ++inked;
            ASSERT_EQ(color.GetPixel(x, y), in_turn.doc.ColorSurface().GetPixel(x, y)) << what << " " << x << "," << y;
          }
        }
        EXPECT_GT(inked, 300) << what;
      }
    }
  }
}

TEST(DocumentDraw, NoGlyphCacheDrawsNothing) {
  DocRig rig(32);
  rig.doc.GlyphCache = nullptr;
  rig.Show("XY");
  EXPECT_TRUE(rig.InkColumns(0, 48).empty());
}

}  // namespace
}  // namespace kova::test
