// The script engine's bounds as a person meets them: hostile pages of a few hundred bytes, each
// run by the kovarun program, end with the system's error or a bounded result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/streams/stream_records.h"
#include "kovarun/page_game_test.h"
#include "script/interpreter/call_man.h"
#include "script/project.h"
#include "script/test_game.h"
#include "script/values/data_budget.h"
#include "support/game_tree.h"
#include "support/page_writer.h"
#include "support/script_cost_fixtures.h"

namespace kova::test {
namespace {

class KovarunBoundsTest : public PageGameTest {};

// A page that calls itself after a comment fails at the call depth with the system's error, and
// the calls made return in turn.
TEST_F(KovarunBoundsTest, ASelfCallingPageStopsAtTheCallDepth) {
  const Played p = Play("calls", SelfCallPage("start.ksb"), 20);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(Occurrences(p.err, Format(MsgTextUtf8(TMsg::CallTooDeep), kMaxCallDepth)), 1u) << p.err;
  EXPECT_NE(p.err.find("20 frames run"), std::string::npos) << p.err;
}

// Arrays past the script data budget are refused with the system's error, one command at a time,
// and the page goes on to its end; arrays within it are made.
TEST_F(KovarunBoundsTest, ArraysPastTheBudgetAreRefused) {
  const std::string refused = Format(MsgTextUtf8(TMsg::ScriptDataTooLarge), static_cast<int32_t>(kScriptDataBudget));
  struct Case {
    const char* what;
    uint8_t type;
    int32_t count, elements;
    size_t refusals;
  };
  const Case cases[] = {
      {"4 string arrays of 16,777,216", 4, 4, 1 << 24, 4},
      {"8 integer arrays of 16,777,216", 1, 8, 1 << 24, 8},
      // An eighth of the budget each: seven fit, the five others are refused.
      {"12 integer arrays of an eighth of the budget", 1, 12, int32_t(kScriptDataBudget / 32), 5},
      {"2 string arrays of 65,536", 4, 2, 1 << 16, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Played p = Play("arrays" + std::to_string(n++), BigArraysPage(c.type, c.count, c.elements), 30);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(Occurrences(p.err, refused), c.refusals) << p.err;
    EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;
  }
}

// Tables that would pass the budget stop growing (the database functions answer False), and a
// status table at the budget saved twice leaves a save file within it.
TEST_F(KovarunBoundsTest, TablesStopGrowingAtTheBudget) {
  Played p = Play("doubling", SelfInsertPage(26), 8);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;

  p = Play("wide", WideRecordsPage(false, 15, 65535, 1000, 0), 9);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;

  p = Play("status", WideRecordsPage(true, 15, 65535, 200, 2), 10);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;
  const std::vector<uint8_t> save = GameTree::ReadHostFile(tree.Path("status/save.dat"));
  EXPECT_GT(save.size(), size_t(kScriptDataBudget) / 2);
  EXPECT_LT(save.size(), size_t(kScriptDataBudget) + (size_t(1) << 20));
}

// A game holding more than half the budget loads a save it wrote while it runs (the save takes the
// place of the game's own data) and goes on from there to its end.
TEST_F(KovarunBoundsTest, ABigGameLoadsItsOwnSave) {
  const Played p = Play("reload", ReloadBigGamePage(5000000), 100);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err.find(MsgTextUtf8(TMsg::SaveDataUnusable)), std::string::npos) << p.err;
  EXPECT_NE(p.err.find("terminated"), std::string::npos) << p.err;
  TVrFileCollection save;
  save.OpenEx(tree.Path("reload/save.dat"), true, TVrPlacement::Plain);
  ASSERT_NE(save.FindItem("GAMESAVEDATA3"), nullptr);
  TMemoryStream entry;
  save.ReadFile(entry, "GAMESAVEDATA3");
  entry.SetPosition(4);
  EXPECT_EQ(ReadStreamString(entry), "end k=2");
}

// A project asking for a screen past the bound does not open; the largest screen allowed plays.
TEST_F(KovarunBoundsTest, AScreenPastTheBoundIsRefused) {
  ProjectBuilder huge = TestGameProject();
  huge.screen_width = 8192;
  huge.screen_height = 8192;
  Played p = Play("huge", BoxFlipsPage(8192, 8192), 100, huge);
  EXPECT_EQ(p.status, 1) << p.err;
  EXPECT_NE(p.err.find(Format(MsgTextUtf8(TMsg::ScreenTooLarge), kMaxScreenSide, static_cast<int32_t>(kMaxScreenPixels))),
            std::string::npos)
      << p.err;

  ProjectBuilder largest = TestGameProject();
  largest.screen_width = 4096;
  largest.screen_height = 2048;
  p = Play("largest", BoxFlipsPage(4096, 2048), 4, largest);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.err.find("4 frames run"), std::string::npos) << p.err;
}

}  // namespace
}  // namespace kova::test
