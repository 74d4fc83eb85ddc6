// The memory budget of what a game makes, as a person meets it: pages of a few kilobytes that make
// thousands of captions of long texts or of long names, memos of long texts, captions of growing
// font heights, a thousand message windows of long pages, image components of tiny pictures that
// decode large and many movies of one large video, each run by the kovarun program at the real
// bounds. What passes a bound is
// refused with the system's error, one command at a time, and the game goes on to its end; saves
// of what fits stay within the bound of a slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/budget/memory_budget.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/vocabulary.h"
#include "kovarun/page_game_test.h"
#include "script/project.h"
#include "script/test_game.h"
#include "support/costs/memory_cost_fixtures.h"
#include "support/game_tree.h"
#include "support/video_writer.h"
#include "text/text_limits.h"

namespace kova::test {
namespace {

constexpr int32_t kImgNew = 9, kMesNew = 10;

// The message of a kind's refusal, as standard error shows it.
std::string Refusal(TMsg msg, TMemoryKind kind) {
  return Format(MsgTextUtf8(msg), static_cast<int32_t>(TMemoryBudget().Bound(kind)));
}

class KovarunMemoryTest : public PageGameTest {};

// Captions of 60,000 bytes each: those that fit the texts' budget are made, each one past it is
// refused, and two saves of them hold the texts within the bound of a slot.
TEST_F(KovarunMemoryTest, CaptionsPastTheTextBudgetAreRefusedAndTheirSavesStayBounded) {
  const std::string text(60000, 'A');
  const int64_t each = int64_t(text.size()) + 64;  // the text and its one line
  const int32_t fit = int32_t(TMemoryBudget::kLimits[size_t(TMemoryKind::Texts)] / each);
  const int32_t count = fit + 40;
  const Played p = Play("captions", CaptionsPage(count, text, 0, 2, 16), 400);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(Occurrences(p.err, Refusal(TMsg::MemoryTextsFull, TMemoryKind::Texts)), 40u) << p.err.substr(0, 2000);
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err.substr(0, 2000);
  const std::vector<uint8_t> save = GameTree::ReadHostFile(tree.Path("captions/save.dat"));
  // Both slots hold every caption made (the text compresses well, so the bound is on the slots
  // as written, not on the file).
  EXPECT_FALSE(save.empty());
  EXPECT_LT(save.size(), size_t(2 * kMaxSaveSlotBytes));
}

// Captions whose names are 60,000 bytes long: a name is counted with its component, so those
// that fit the components' budget are made and each one past it is refused.
TEST_F(KovarunMemoryTest, ComponentsOfLongNamesPastTheBudgetAreRefused) {
  const int32_t name_bytes = 60000;
  // The name is held by the component, the scene's name index and a hint of it; "nnn...n" & i
  // has at most three digits here.
  const int64_t each = TMemoryBudget::kComponentBytes + 3 * HeldTextBytes(size_t(name_bytes) + 3);
  const int32_t fit = int32_t(TMemoryBudget::kLimits[size_t(TMemoryKind::Components)] / each);
  const Played p = Play("names", NamedCaptionsPage(fit + 30, name_bytes, 16), fit + 60);
  EXPECT_EQ(p.status, 0) << p.err.substr(0, 2000);
  EXPECT_EQ(Occurrences(p.err, Refusal(TMsg::MemoryComponentsFull, TMemoryKind::Components)), 30u)
      << p.err.substr(0, 2000);
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err.substr(0, 2000);
}

// Memos given texts of 60,000 bytes: the texts are counted (the field's and its painting's
// copy), so those that fit the texts' budget are made and each one past it is refused.
TEST_F(KovarunMemoryTest, MemosOfLongTextsPastTheBudgetAreRefused) {
  const std::string text(60000, 'A');
  const int32_t fit = int32_t(TMemoryBudget::kLimits[size_t(TMemoryKind::Texts)] / (2 * HeldTextBytes(text.size())));
  const Played p = Play("memos", MemosPage(fit + 30, text, 16), fit + 60);
  EXPECT_EQ(p.status, 0) << p.err.substr(0, 2000);
  EXPECT_EQ(Occurrences(p.err, Refusal(TMsg::MemoryTextsFull, TMemoryKind::Texts)), 30u) << p.err.substr(0, 2000);
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err.substr(0, 2000);
}

// Captions of a hundred kanji at font heights 8, 9, ...: heights past the bound are refused, and
// so are the captions whose rendered text does not fit the glyphs' budget; the game goes on.
TEST_F(KovarunMemoryTest, CaptionsOfGrowingFontHeightsStopAtTheBounds) {
  std::string kanji;
  for (int k = 0; k < 100; ++k) kanji += "\x8a\xbf";  // 漢
  const int32_t count = 560;                          // heights 8 .. 567
  // A failed command ends its frame's script step: a frame for each refusal.
  const Played p = Play("heights", CaptionsPage(count, kanji, 8, 0, 16), count + 20);
  EXPECT_EQ(p.status, 0) << p.err.substr(0, 2000);
  const std::string too_tall = Format(MsgTextUtf8(TMsg::FontTooLarge), kMaxFontHeight);
  EXPECT_EQ(Occurrences(p.err, too_tall), size_t(count + 8 - 1 - kMaxFontHeight)) << p.err.substr(0, 2000);
  EXPECT_GT(Occurrences(p.err, Refusal(TMsg::MemoryGlyphsFull, TMemoryKind::Glyphs)), 0u) << p.err.substr(0, 2000);
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err.substr(0, 2000);
}

// Message windows each given a page of 20,000 characters: the glyph lists that fit the glyphs'
// budget are made, the texts past it are refused.
TEST_F(KovarunMemoryTest, MessageWindowsPastTheGlyphBudgetAreRefused) {
  const int32_t chars = 20000;
  const Played p = Play("windows", MessageWindowsPage(30, LettersText(chars), 16), 60);
  EXPECT_EQ(p.status, 0) << p.err.substr(0, 2000);
  const size_t refused = Occurrences(p.err, Refusal(TMsg::MemoryGlyphsFull, TMemoryKind::Glyphs));
  // Each window holds 20,500 glyphs twice (the compiled text it reads, kept for a rebuild, and
  // its own document), 10.5 MB: four fit.
  EXPECT_EQ(refused, 26u) << p.err.substr(0, 2000);
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err.substr(0, 2000);
}

// Image components each showing its own copy of a picture of a hundred bytes that decodes to
// 16 MB: the scene holds the pictures that fit the pictures' budget, the others are refused
// before they are decoded.
TEST_F(KovarunMemoryTest, PicturesPastTheSceneBudgetAreRefused) {
  const std::vector<uint8_t> picture = BlankLayeredPicture(2000, 2000);
  ASSERT_LT(picture.size(), 200u);
  constexpr int32_t kCount = 30;
  for (int32_t i = 0; i < kCount; ++i) tree.WriteFile("images/p" + std::to_string(i) + ".wxa", picture);
  const Played p = Play("images", ImagesPage(kCount, 16), kCount + 20);
  EXPECT_EQ(p.status, 0) << p.err;
  // A load needs room for the frame as stored (24 bits) and its copy at the screen's 32 bits;
  // the copy stays.
  const int64_t stored = int64_t(2000) * 2000 * 3, copy = int64_t(2000) * 2000 * 4;
  int64_t fit = 0;
  for (int64_t held = 0; held + stored + copy <= TMemoryBudget().Bound(TMemoryKind::Pictures); held += copy) ++fit;
  EXPECT_EQ(Occurrences(p.err, Refusal(TMsg::MemoryPicturesFull, TMemoryKind::Pictures)), size_t(kCount - fit))
      << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;
}

// Forty movies of one 1920 x 1080 video: the videos that fit the videos' budget play, the others
// show nothing and end at once, and the refusal is said once for the video's name.
TEST_F(KovarunMemoryTest, VideosPastTheBudgetShowNothing) {
  VideoSpec spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.sound = false;
  spec.colours = {0x204080};
  spec.pictures_per_colour = 4;
  const std::vector<uint8_t> clip = VideoBytes(spec);
  if (clip.empty()) GTEST_SKIP() << "the media library has no WMV encoder";
  tree.WriteFile("movies/big.wmv", std::string(clip.begin(), clip.end()));
  const Played p = Play("movies", MoviesPage(40, "big.wmv", 100), 20);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(Occurrences(p.err, Refusal(TMsg::MemoryVideosFull, TMemoryKind::Videos)), 1u) << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;
}

// A game of the usual kind on a screen of 1600 x 1200 stays well inside the budget: a
// background of the screen's size, a full-screen message window showing a page of 2,000
// characters and a few hundred captions are all made, and nothing is refused.
TEST_F(KovarunMemoryTest, AGameOfTheUsualKindOnALargeScreenIsNotRefused) {
  ProjectBuilder project = TestGameProject();
  project.screen_width = 1600;
  project.screen_height = 1200;
  tree.WriteFile("usual/bg.wxa", BlankLayeredPicture(1600, 1200));
  tree.WriteFile("usual/captions.ksb", CaptionsPage(300, "\x82\xa0\x82\xa2\x82\xa4 caption", 0, 0, 500).Bytes());
  PageWriter start;
  start.Component(kImgNew, {{PR_NAME, Value(S("bg"))}, {PR_SOURCE, Value(S("bg.wxa"))}});
  start.Component(kMesNew, {{PR_NAME, Value(S("mes"))}, {PR_WIDTH, Value(I(1600))}, {PR_HEIGHT, Value(I(1200))}});
  start.TextIns(LettersText(2000), Value(S("mes")), NoResult(), NoResult());
  start.Call("captions.ksb");  // it ends the game
  const Played p = Play("usual", start, 60, project);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err.find("多すぎます"), std::string::npos) << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;
}

}  // namespace
}  // namespace kova::test
