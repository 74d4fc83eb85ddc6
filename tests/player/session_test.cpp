// The session: its frame step with the script's time budget, what its script engine reaches (the
// real millisecond clock, the frame's date, the installed fonts), the mailbox of the worker
// threads, the main-thread check, and two sessions side by side in one process.
#include "player/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/vocabulary.h"
#include "platform/clock.h"
#include "script/ports/script_ports.h"
#include "script/test_game.h"
#include "script/values/datetime.h"
#include "support/fake_platform.h"
#include "support/frame_driver.h"
#include "support/game_tree.h"
#include "support/glyph_list_writer.h"

namespace kova::test {
namespace {

using E = ExprBuilder;

ExprBuilder Inc(std::string_view var) { return Step(var, E::Plus, I(1)); }

// Pages that never give the frame back by themselves.
struct Endless {
  const char* what;
  PageWriter page;
};

std::vector<Endless> EndlessPages() {
  std::vector<Endless> pages(2);
  pages[0].what = "a jump to itself";
  pages[0].page.Calc(Inc("n")).Jump("p.ksb", 0);
  pages[1].what = "a While without a wait";
  pages[1].page.While(Yes(), 3).Calc(Inc("n")).WhileLoop(NoResult(), 0);
  return pages;
}

TEST(SessionStep, AScriptThatNeverWaitsGivesTheFrameBackAndGoesOn) {
  for (Endless& e : EndlessPages()) {
    SCOPED_TRACE(e.what);
    FrameDriver d;
    d.callman.SetTimeBudget(20);
    d.SetInt("n", 0);
    d.AddPage("p.ksb", e.page);
    d.callman.Start("p.ksb");
    ASSERT_TRUE(d.session.Step(16));
    EXPECT_TRUE(d.callman.OutOfTime());
    const int32_t after_one = d.Int("n");
    EXPECT_GT(after_one, 0);
    // The next frame resumes where the script was: the count goes on from there.
    ASSERT_TRUE(d.session.Step(16));
    EXPECT_GT(d.Int("n"), after_one);
    EXPECT_EQ(d.session.Clock().GameClock, 32);
    // A close request is served, and a frame limit ends the run.
    EXPECT_EQ(d.session.Run(2, 16), 2);
    EXPECT_EQ(d.session.StopReason(), TStopReason::FramesRunOut);
  }
  FrameDriver d;
  d.callman.SetTimeBudget(20);
  d.AddPage("p.ksb", EndlessPages()[0].page);
  d.callman.Start("p.ksb");
  ASSERT_TRUE(d.session.Step(16));
  d.session.RequestClose();
  EXPECT_FALSE(d.session.Step(16));
  EXPECT_EQ(d.session.StopReason(), TStopReason::Closed);
  EXPECT_FALSE(d.session.Step(16));  // a stopped session runs nothing more
  EXPECT_EQ(d.session.Clock().GameClock, 32);
}

// Recorded input goes through the session's one way in at the start of its frame, before the
// scene's input step: a press recorded for frame 2 runs its handler in frame 2.
TEST(SessionInput, RecordedInputReachesTheSceneAtTheStartOfItsFrame) {
  FrameDriver d(true);
  PageWriter handler;
  handler.VarNew("clicked", 1, Value(I(1)));
  d.AddPage("h.ksb", handler);
  PageWriter main;
  main.Component(int32_t(TCommandKind::BoxNew), {{PR_NAME, Value(S("b"))},
                                                 {PR_WIDTH, Value(I(10))},
                                                 {PR_HEIGHT, Value(I(10))},
                                                 {PR_ONLBTNDOWN, Value(S("h.kss"))}});
  main.While(Yes(), 4);
  main.Indent(1).Wait(NoResult(), Value(I(16)));
  main.Indent(0).WhileLoop(NoResult(), 1);
  d.AddPage("main.ksb", main);
  d.session.SceneRoot().SetWidth(64);  // the screen an open game would have
  d.session.SceneRoot().SetHeight(48);
  d.callman.Start("main.ksb");
  std::string error;
  ASSERT_TRUE(d.input.Parse("2 ldown 5 5", error)) << error;
  d.Frame();
  EXPECT_FALSE(d.Has("clicked"));
  d.Frame();
  EXPECT_EQ(d.Int("clicked"), 1);
}

TEST(SessionStep, RealTimeStepsDropLongGaps) {
  FrameDriver d;
  d.session.StepRealTime();  // the first step only starts the clock
  EXPECT_EQ(d.session.Clock().FrameDelta, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  d.session.StepRealTime();
  EXPECT_GE(d.session.Clock().FrameDelta, 5);
  d.session.Clock().LastFrameTime -= 5000;  // as after a long pause
  d.session.StepRealTime();
  EXPECT_EQ(d.session.Clock().FrameDelta, 0);
}

TEST(SessionHost, ServesTheMillisecondClockTheFrameDateAndTheFonts) {
  // A script waiting for "@PCTickCount" to grow comes to its end.
  FrameDriver d;
  PageWriter w;
  w.VarNew("t", 1, Value(V("@PCTickCount")))                   // 0
      .While(Compare(E::Equal, V("@PCTickCount"), V("t")), 3)  // 1
      .WhileLoop(NoResult(), 1)                                 // 2
      .Calc(Assign("done", I(1)));                              // 3
  d.SetInt("done", 0);
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  for (int frame = 0; frame < 100 && d.Int("done") == 0; ++frame) d.Frame();
  EXPECT_EQ(d.Int("done"), 1);

  // The date variables read the frame's local date, taken from the platform clock each frame.
  const int32_t year = DecodeDateTime(plat::TSystemClock().Now()).Year;
  d.Frame();
  EXPECT_NEAR(d.store.FindParam("@Year")->GetInt(), year, 1);
  plat::THeadlessServices services;
  plat::TVirtualClock clock(0, plat::DayCount(2000, 1, 1, 12));
  services.clock = &clock;
  TSession dated(services);
  dated.Step(16);
  EXPECT_EQ(dated.Store().FindParam("@Year")->GetInt(), 2000);
  EXPECT_EQ(dated.Store().FindParam("@Hour")->GetInt(), 12);
  clock.Advance(3600 * 1000);
  dated.Step(16);
  EXPECT_EQ(dated.Store().FindParam("@Hour")->GetInt(), 13);

  // The fonts are the session's font service's, sorted, without vertical faces.
  FakePlatform platform;
  platform.fonts.SetFamilies({{"Zeta", false, true}, {"@Zeta", false, true}, {"Alpha", true, true},
                              {"Latin", true, false}});
  TSession session(platform.Services());
  EXPECT_EQ(session.Store().FindParam("@Fonts")->GetStr(), "Alpha\r\nZeta\r\n");
  EXPECT_EQ(session.Store().FindParam("@FixedFonts")->GetStr(), "Alpha\r\n");
}

// A platform clock whose every reading is a second later than the one before.
class LeapingClock : public plat::IClock {
 public:
  uint32_t TickMs() override { return tick_ += 1000; }
  void SleepMs(uint32_t) override {}
  double Now() override { return 0; }

 private:
  uint32_t tick_ = 0;
};

// Runs `page`, saved as "p.ksb", for one step of a session on the leaping clock, with the script's
// time budget, and gives the turns the page counted in the global "n" (-1 where the step ended the
// game); `prepare` declares what else the page uses. The step must end with the budget spent.
int32_t TurnsInTheFirstStep(const PageWriter& page, const std::function<void(TSession&)>& prepare = {}) {
  LeapingClock clock;
  plat::THeadlessServices services;
  services.clock = &clock;
  GameTree tree;
  TSession session(services, {}, TVrFileManagerOptions{{}, std::vector<std::string>{}});
  session.Files().SetFolder(tree.Root());
  tree.WriteFile("p.ksb", page.Bytes());
  session.Store().Declare("n", PT_INT, TVarScope::Global);
  if (prepare) prepare(session);
  session.Interpreter().SetTimeBudget(TSession::kScriptTimeBudgetMs);
  session.Interpreter().Start("p.ksb");
  if (!session.Step(16)) {
    ADD_FAILURE() << "the step ended the game";
    return -1;
  }
  EXPECT_TRUE(session.Interpreter().OutOfTime());
  return session.Store().FindParam("n")->GetInt();
}

TEST(SessionStep, TheTimeBudgetRunsOnThePlatformsClock) {
  // The budget is spent at its first look at the clock: the step gives the frame back after one
  // stride of turns, long before the real clock would have moved by the budget.
  const int32_t turns = TurnsInTheFirstStep(EndlessPages()[0].page);
  EXPECT_GT(turns, 0);
  EXPECT_LE(turns, 1024);
}

// A compiled text of `chars` letters in rows of 40.
std::string LongCompiledText(int32_t chars) {
  GlyphListWriter w(102);
  w.Decorate({});
  for (int32_t i = 0; i < chars; ++i) {
    w.Char(uint16_t('A' + i % 26), 0);
    if (i % 40 == 39) w.Return();
  }
  const std::vector<uint8_t> bytes = w.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TEST(SessionStep, ACommandThatDoesMuchWorkHasTheClockReadRightAfterIt) {
  // Each page counts its turns in "n" and jumps back for ever; the first look at the
  // leaping clock spends the budget. A turn of plain commands is looked at after a stride of
  // them; a turn that copies a long text, makes a component or lays out a long page has the clock
  // read right after it.
  constexpr uint8_t kBoxNew = 8, kMesNew = 10;
  struct Case {
    const char* what;
    PageWriter page;
    int32_t least, most;  // turns counted in the first step
  };
  std::vector<Case> cases(4);
  cases[0] = {"plain commands", PageWriter(), 100, 1024};
  cases[0].page.Calc(Assign("t", S("x"))).Calc(Inc("n")).Jump("p.ksb", 0);
  cases[1] = {"a copy of a 1 MiB text", PageWriter(), 0, 1};
  cases[1].page.Calc(ExprBuilder().Op(E::ComboStr, "t", {V("s"), S("x")})).Calc(Inc("n")).Jump("p.ksb", 0);
  cases[2] = {"a box made", PageWriter(), 0, 2};
  cases[2].page.Component(kBoxNew).Calc(Inc("n")).Jump("p.ksb", 0);
  cases[3] = {"a page of 20,000 characters shown and cleared", PageWriter(), 0, 1};
  cases[3].page.Component(kMesNew, {{PR_NAME, Value(S("mes"))}, {PR_WIDTH, Value(I(600))}, {PR_HEIGHT, Value(I(400))}});
  cases[3].page.TextIns(LongCompiledText(20000), Value(S("mes")), Yes(), NoResult()).TextClr(Value(S("mes")));
  cases[3].page.Calc(Inc("n")).Jump("p.ksb", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t turns = TurnsInTheFirstStep(c.page, [](TSession& session) {
      session.Store().Declare("t", PT_STR, TVarScope::Global);
      session.Store().Declare("s", PT_STR, TVarScope::Global);
      session.Store().FindParam("s")->SetStr(std::string(size_t(1) << 20, 'a'));
    });
    EXPECT_GE(turns, c.least);
    EXPECT_LE(turns, c.most);
  }
}

TEST(SessionMailbox, AWorkersResultReachesTheScriptInTheNextFrame) {
  FrameDriver d;
  PageWriter main;
  main.Wait(NoResult(), Value(I(0)));
  PageWriter handler;
  handler.Calc(Assign("got", V("@ParamCount")));
  d.SetInt("got", 0);
  d.AddPage("main.ksb", main);
  d.AddPage("h.ksb", handler);
  d.callman.Start("main.ksb");
  d.Frame();
  std::thread worker([&d] {
    std::string result = "fetched";
    d.session.Mailbox().Post([result](TTimerList& events) {
      TArrayString params;
      params.Add(result);
      params.Add(result);
      events.AddEvent({}, "h.kss", &params, 0);
    });
  });
  worker.join();
  EXPECT_EQ(d.queue.Count(), 0);  // nothing reaches the queue between frames
  d.Frame();
  EXPECT_EQ(d.Int("got"), 2);
}

// A worker names the components its results are for by handle. One of them is freed between the
// posting and the drain: its deliveries do nothing (no delivery, no handler, no freed memory
// touched), the other's arrive with their component.
TEST(SessionMailbox, DeliveriesForAComponentFreedSincePostingDoNothing) {
  FrameDriver d(true);
  PageWriter main;
  main.Wait(NoResult(), Value(I(0)));
  PageWriter handler;
  handler.Calc(Inc("got")).Calc(Assign("snd", V("@Sender")));
  d.SetInt("got", 0);
  d.store.Declare("snd", PT_STR, TVarScope::Global);
  d.AddPage("main.ksb", main);
  d.AddPage("h.ksb", handler);
  d.callman.Start("main.ksb");
  d.Frame();
  TKovaBaseList& root = d.session.SceneRoot();
  TKovaObject* gone = root.CreateComponent(KT_BOX);
  gone->SetName("gone");
  TKovaObject* kept = root.CreateComponent(KT_BOX);
  kept->SetName("kept");
  const std::vector<TObjectHandle> targets{gone->Handle(), kept->Handle()};
  std::vector<std::string> reached;
  std::thread worker([&] {
    for (const TObjectHandle target : targets) {
      d.session.Mailbox().PostFor(target, [&reached](TTimerList&, TKovaObject& object) {
        reached.push_back(object.GetName());
      });
      d.session.Mailbox().Post([target](TTimerList& events) { events.AddEvent(target, "h.kss", nullptr, 0); });
    }
  });
  worker.join();
  root.DeleteComponent(gone);
  d.Frames(3);
  EXPECT_EQ(reached, std::vector<std::string>{"kept"});
  EXPECT_EQ(d.Int("got"), 1);
  EXPECT_EQ(d.Str("snd"), "kept");
}

#if defined(KOVA_THREAD_CHECKS)
TEST(SessionThreadsDeathTest, StepOffTheMainThreadIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FrameDriver d;
        std::thread other([&d] { d.session.Step(16); });
        other.join();
      },
      "off its main thread");
}
#endif

// A project whose screen no display can hold is a failed start with the display's message, not an
// error escaping the open.
TEST(SessionOpen, AnImpossibleScreenSizeIsAFailedStart) {
  for (const auto& [w, h] : {std::pair{100000, 100000}, std::pair{-5, 480}}) {
    SCOPED_TRACE(w);
    GameTree tree;
    ProjectBuilder p = TestGameProject();
    p.screen_width = w;
    p.screen_height = h;
    tree.WriteFile("game/kova.kpb", AsText(p.Build()));
    tree.WriteFile("game/install.dat", AsText(TestGameInstallSet()));
    tree.WriteFile("game/start.ksb", AsText(TestGamePages()["start.ksb"]));
    plat::THeadlessServices services;
    TSession session(services, {}, TVrFileManagerOptions{{}, std::vector<std::string>{}});
    TLaunchInfo launch;
    launch.ProgramFolder = tree.Path("game") + "/";
    launch.Params = {tree.Path("game")};
    EXPECT_FALSE(session.Open(launch));
    EXPECT_EQ(session.StopReason(), TStopReason::FailedStart);
    EXPECT_FALSE(session.StopMessage().empty());
    EXPECT_FALSE(session.Step(16));
  }
}

TEST(Sessions, TwoInOneProcessShareNothing) {
  FrameDriver a, b;
  PageWriter ends;
  ends.Calc(Assign("x", I(1))).Terminate();
  PageWriter waits;
  waits.Calc(Assign("x", I(2))).Wait(NoResult(), Value(I(0)));
  a.SetInt("x", 0);
  b.SetInt("x", 0);
  a.AddPage("p.ksb", ends);
  b.AddPage("p.ksb", waits);
  a.store.Ports().tables.CreateTable("only-a", 0);
  a.store.Ports().random.seed(1);
  b.store.Ports().random.seed(1);
  a.callman.Start("p.ksb");
  b.callman.Start("p.ksb");
  a.Frames(2, 16);
  b.Frames(3, 10);
  EXPECT_EQ(a.session.StopReason(), TStopReason::Terminated);
  EXPECT_TRUE(b.session.Running());
  EXPECT_FALSE(b.callman.Stopped());
  EXPECT_EQ(a.Int("x"), 1);
  EXPECT_EQ(b.Int("x"), 2);
  EXPECT_EQ(a.session.Clock().GameClock, 16);
  EXPECT_EQ(b.session.Clock().GameClock, 30);
  EXPECT_EQ(b.store.Ports().tables.Count(), 0);
  EXPECT_EQ(a.services.headless_window.ClosePosts(), 1);
  EXPECT_EQ(b.services.headless_window.ClosePosts(), 0);
  // Each generator draws for its own session only.
  EXPECT_EQ(a.store.Ports().random(), b.store.Ports().random());
}

}  // namespace
}  // namespace kova::test
