// Input routing: the mouse step (hits, capture, hover, wheel, right-click scrap, pointer shape),
// keys with auto-repeat, focus, the scripted input source, and the window's events as input.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sjis/utils.h"
#include "platform/window/video.h"
#include "script/variables/param_collection.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::SceneDriver;
using test::StubBox;
using Events = std::vector<std::string>;

TEST(MouseStepTest, LeftPressSkipsHoverOnlyControls) {
  SceneDriver scene;
  StubBox* below = scene.Box("below", TRect{0, 0, 40, 40});
  below->SetOnLBtnDown("down");
  StubBox* above = scene.Box("above", TRect{10, 10, 30, 30});
  above->SetOnLBtnDown("never");
  above->SetOnMouseIn("in");
  above->SetIgnoreMouse(2);
  above->SetPriority(1);
  scene.Input(TInputKind::Move, 15, 16);
  EXPECT_EQ(scene.Frame(), (Events{"above 103 in"}));
  scene.Input(TInputKind::LDown, 15, 16);
  EXPECT_EQ(scene.Frame(), (Events{"below 36 down 15 16"}));
}

TEST(MouseStepTest, PressCapturesUntilReleaseAnywhere) {
  SceneDriver scene;
  StubBox* a = scene.Box("a", TRect{0, 0, 20, 20});
  a->SetOnLBtnDown("a_down");
  a->SetOnLBtnUp("a_up");
  a->SetOnMouseOut("a_out");
  StubBox* b = scene.Box("b", TRect{30, 0, 50, 20});
  b->SetOnMouseIn("b_in");
  b->SetOnMouseMove("b_move");
  scene.Input(TInputKind::LDown, 5, 5);
  EXPECT_EQ(scene.Frame(), (Events{"a 36 a_down 5 5"}));
  scene.Input(TInputKind::Move, 40, 5);
  EXPECT_EQ(scene.Frame(), Events{});  // captured: b hears nothing
  scene.Input(TInputKind::LUp, 45, 6);
  EXPECT_EQ(scene.Frame(), (Events{"a 37 a_up 45 6"}));
  scene.Input(TInputKind::Move, 44, 6);
  EXPECT_EQ(scene.Frame(), (Events{"a 35 a_out", "b 103 b_in", "b 34 b_move 14 6"}));
  EXPECT_EQ(scene.root.ActiveBase()->HoverControl(), b);
  EXPECT_EQ(scene.Frame(), Events{});  // no move, no event
}

// The pointer stands still while the scene changes under it: each change that moves what it
// points at is noticed, though the pointer did not move.
TEST(MouseStepTest, TheHoverFollowsChangesUnderAStillPointer) {
  struct Change {
    const char* name;
    void (*apply)(SceneDriver&, StubBox* below, StubBox* above);
    Events expected;
  };
  const Change changes[] = {
      {"moved away", [](SceneDriver&, StubBox*, StubBox* above) { above->SetLeft(40); },
       {"above 35 above_out", "below 103 below_in", "below 34 below_move 15 16"}},
      {"no longer hit", [](SceneDriver&, StubBox*, StubBox* above) { above->SetIgnoreMouse(1); },
       {"above 35 above_out", "below 103 below_in", "below 34 below_move 15 16"}},
      {"hidden", [](SceneDriver&, StubBox*, StubBox* above) { above->SetVisible(false); },
       {"above 35 above_out", "below 103 below_in", "below 34 below_move 15 16"}},
      {"raised below", [](SceneDriver&, StubBox* below, StubBox*) { below->SetPriority(2); },
       {"above 35 above_out", "below 103 below_in", "below 34 below_move 15 16"}},
      {"freed", [](SceneDriver& scene, StubBox*, StubBox* above) { scene.root.DeleteComponent(above); },
       {"below 103 below_in", "below 34 below_move 15 16"}},
      {"covered", [](SceneDriver& scene, StubBox*, StubBox*) { scene.Box("top", TRect{12, 12, 20, 20})->SetPriority(5); },
       {"above 35 above_out"}},
      {"moved under", [](SceneDriver&, StubBox*, StubBox* above) { above->SetParent(nullptr); },
       {"above 35 above_out", "below 103 below_in", "below 34 below_move 15 16"}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    SceneDriver scene;
    StubBox* below = scene.Box("below", TRect{0, 0, 40, 40});
    StubBox* above = scene.Box("above", TRect{10, 10, 30, 30});
    above->SetPriority(1);
    for (StubBox* b : {below, above}) {
      b->SetOnMouseIn(b->GetName() + "_in");
      b->SetOnMouseOut(b->GetName() + "_out");
      b->SetOnMouseMove(b->GetName() + "_move");
    }
    scene.Input(TInputKind::Move, 15, 16);
    EXPECT_EQ(scene.Frame(), (Events{"above 103 above_in", "above 34 above_move 5 6"}));
    EXPECT_EQ(scene.Frame(), Events{});
    change.apply(scene, below, above);
    EXPECT_EQ(scene.Frame(), change.expected);
    EXPECT_EQ(scene.Frame(), Events{});
  }
}

TEST(MouseStepTest, WheelAndRightButton) {
  SceneDriver scene;
  StubBox* a = scene.Box("a", TRect{0, 0, 20, 20});
  a->SetOnWheelUp("up");
  a->SetOnWheelDown("down");
  a->SetOnRBtnDown("r");
  a->SetOnRBtnUp("ru");
  scene.Input(TInputKind::Move, 1, 2);
  scene.Frame();
  scene.Input(TInputKind::WheelUp);
  EXPECT_EQ(scene.Frame(), (Events{"a 41 up"}));
  scene.Input(TInputKind::WheelDown);
  EXPECT_EQ(scene.Frame(), (Events{"a 40 down"}));
  scene.Input(TInputKind::RDown, 1, 2);
  EXPECT_EQ(scene.Frame(), (Events{"a 38 r 1 2"}));
  scene.Input(TInputKind::RUp, 1, 2);
  EXPECT_EQ(scene.Frame(), (Events{"a 39 ru 1 2"}));
}

// A kind that frees itself when the pointer enters it.
class Vanishing : public StubBox {
 public:
  using StubBox::StubBox;
  void MouseIn(TKovaControl*) override { Root()->DeleteComponent(this); }
};

TEST(MouseStepTest, AControlFreedByItsOwnHandlerIsNotUsedAgain) {
  SceneDriver scene;
  auto* v = new Vanishing(&scene.root);
  v->SetParent(scene.root.ActiveBase());
  v->SetBounds(0, 0, 10, 10);
  v->SetOnMouseMove("move");
  scene.Input(TInputKind::Move, 5, 5);
  EXPECT_EQ(scene.Frame(), Events{});
  EXPECT_EQ(scene.root.GetComponentCount(), 0);
  EXPECT_EQ(scene.root.ActiveBase()->HoverControl(), nullptr);
}

// A kind that takes right clicks on itself (as the map image does).
class Scrap : public StubBox {
 public:
  using StubBox::StubBox;
  bool GetRClickScrap() const override { return true; }
  bool ItemHitTest(TPoint p) override { return PointInRect(p, GetBoundsRect()); }
};

TEST(MouseStepTest, RightClickScrapConsumesTheClick) {
  SceneDriver scene;
  StubBox* a = scene.Box("a", TRect{0, 0, 40, 40});
  a->SetOnRBtnDown("r");
  auto* s = new Scrap(&scene.root);
  s->SetParent(scene.root.ActiveBase());
  s->SetBounds(0, 0, 10, 10);
  s->SetIgnoreMouse(3);
  scene.root.ScrapList().AddUnique(s);
  scene.Input(TInputKind::RDown, 5, 5);
  EXPECT_EQ(scene.Frame(), Events{});
  scene.Input(TInputKind::RUp, 5, 5);
  scene.Frame();
  scene.Input(TInputKind::RDown, 20, 20);
  EXPECT_EQ(scene.Frame(), (Events{"a 38 r 20 20"}));
}

// A kind that tracks its own presses (ButtonBits 1 and 2) in place of the default press handlers.
class Tracking : public StubBox {
 public:
  using StubBox::StubBox;
  void MouseLDown() override { GetBase()->ButtonBits |= 1; }
  void MouseRDown() override { GetBase()->ButtonBits |= 2; }
};

// While the button is held the pointer stays with the kind (it hears the moves, no other control
// hears anything); the release, wherever it comes, is queued for it once, with its place on it.
TEST(MouseStepTest, APressAKindTracksItselfIsAnsweredByTheRelease) {
  struct Case {
    const char* name;
    TInputKind down, up;
    Events released;
  };
  const Case cases[] = {
      {"left", TInputKind::LDown, TInputKind::LUp, {"t 37 t_lup 35 6", "t 34 t_move 35 6"}},
      {"right", TInputKind::RDown, TInputKind::RUp, {"t 39 t_rup 35 6", "t 34 t_move 35 6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneDriver scene;
    auto* t = new Tracking(&scene.root);
    t->SetName("t");
    t->SetParent(scene.root.ActiveBase());
    t->SetBounds(0, 0, 20, 20);
    t->SetOnLBtnUp("t_lup");
    t->SetOnRBtnUp("t_rup");
    t->SetOnMouseMove("t_move");
    t->SetOnMouseOut("t_out");
    StubBox* b = scene.Box("b", TRect{30, 0, 50, 20});
    b->SetOnMouseIn("b_in");
    scene.Input(TInputKind::Move, 5, 5);
    EXPECT_EQ(scene.Frame(), (Events{"t 34 t_move 5 5"}));
    scene.Input(c.down, 5, 5);
    EXPECT_EQ(scene.Frame(), Events{});
    scene.Input(TInputKind::Move, 35, 5);
    EXPECT_EQ(scene.Frame(), (Events{"t 34 t_move 35 5"}));
    scene.Input(c.up, 35, 6);
    EXPECT_EQ(scene.Frame(), c.released);
    EXPECT_EQ(scene.root.ActiveBase()->ButtonBits, 0);
    scene.Input(TInputKind::Move, 36, 6);
    EXPECT_EQ(scene.Frame(), (Events{"t 35 t_out", "b 103 b_in"}));
  }
}

TEST(MouseStepTest, PointerShapeChangesOncePerChange) {
  SceneDriver scene;
  scene.Box("a", TRect{0, 0, 10, 10})->SetCursor("hand.cur");
  scene.Box("b", TRect{20, 0, 30, 10})->SetCursor("hand.cur");
  for (int x : {5, 6, 25, 40, 41, 5}) {
    scene.Input(TInputKind::Move, x, 5);
    scene.Frame();
  }
  EXPECT_EQ(scene.host.cursors, (std::vector<std::string>{"hand.cur", "", "hand.cur"}));
}

// Over a control without a cursor the game's default ("@Cursor") shows; without one, the
// default pointer.
TEST(MouseStepTest, TheGamesDefaultCursorShowsOverControlsWithoutOne) {
  TParamCollection store;
  SceneDriver scene(test::SceneWiring{.store = &store});
  scene.Box("a", TRect{0, 0, 10, 10})->SetCursor("hand.cur");
  scene.Box("b", TRect{20, 0, 30, 10});
  auto move = [&](int x) {
    scene.Input(TInputKind::Move, x, 5);
    scene.Frame();
  };
  move(25);
  store.Globals.Cursor = "wait.ani";
  move(26);
  move(5);
  move(40);
  store.Globals.Cursor.clear();
  move(41);
  EXPECT_EQ(scene.host.cursors, (std::vector<std::string>{"wait.ani", "hand.cur", "wait.ani", ""}));
  EXPECT_EQ(scene.root.ActiveBase()->CursorName(), "wait.ani");  // the last file a layer chose
}

// The window has one pointer: after a flip or a reset, the new active layer changes it when it
// differs from what the window shows, whatever that layer chose before.
TEST(MouseStepTest, ThePointerShapeFollowsTheWindowAcrossFlipsAndResets) {
  SceneDriver scene;
  scene.Box("a", TRect{0, 0, 10, 10})->SetCursor("hand.cur");
  scene.Box("other", TRect{0, 0, 10, 10}, scene.root.Bases(1))->SetCursor("pen.cur");
  scene.Input(TInputKind::Move, 5, 5);
  scene.Frame();
  scene.root.Flip(1, WP_NONE, 0, 0, true, false);
  scene.Input(TInputKind::Move, 20, 5);
  scene.Frame();
  scene.root.Flip(0, WP_NONE, 0, 0, true, false);
  scene.Input(TInputKind::Move, 20, 6);
  scene.Frame();  // layer 0 never showed the default pointer, and the window shows it already
  scene.Input(TInputKind::Move, 5, 5);
  scene.Frame();
  scene.root.Reset();
  scene.Input(TInputKind::Move, 6, 5);
  scene.Frame();
  EXPECT_EQ(scene.host.cursors, (std::vector<std::string>{"hand.cur", "", "hand.cur", ""}));
}

TEST(KeyTest, HeldKeyRepeatsAfterTheDelayThenEveryInterval) {
  SceneDriver scene;
  StubBox* box = scene.Box("k", TRect{0, 0, 10, 10});
  box->SetHandleKey(true);
  box->SetOnKeyDown("down");
  box->SetOnKeyRepeat("rep");
  box->SetOnKeyUp("up");
  scene.Frame();
  scene.Key(TInputKind::KeyDown, 32);
  std::vector<int> repeat_frames;
  int downs = 0;
  for (int f = 0; f < 60; ++f) {  // 960 ms at 16 ms a frame
    for (const std::string& e : scene.Frame()) {
      if (e == "k 144 down") ++downs;
      if (e == "k 146 rep") repeat_frames.push_back(f);
    }
    EXPECT_EQ(scene.root.GetKeyDown(32), true);
  }
  EXPECT_EQ(downs, 1);
  ASSERT_GE(repeat_frames.size(), 3u);
  EXPECT_EQ(repeat_frames[0], 0);  // with the key-down
  // The next after 300 ms: the countdown reaches 0 in the 19th frame's step, heard in the 20th.
  EXPECT_EQ(repeat_frames[1], 19);
  for (size_t i = 2; i < repeat_frames.size(); ++i) {
    const int gap = repeat_frames[i] - repeat_frames[i - 1];
    EXPECT_TRUE(gap == 3 || gap == 4) << gap;  // 50 ms at 16 ms a frame, never two in one frame
  }
  EXPECT_EQ(repeat_frames.size(), 14u);  // the first, then (944 - 300) / 50 + 1
  scene.Key(TInputKind::KeyUp, 32);
  const Events last = scene.Frame();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), "k 145 up");
  EXPECT_FALSE(scene.root.GetKeyDown(32));
}

// Keys repeat each on its own count: one let go leaves the other repeating, and keys cleared and
// held again repeat as before.
TEST(KeyTest, AKeyStillHeldRepeatsWhenAnotherIsLetGo) {
  SceneDriver scene;
  auto repeats_within = [&](int frames, int key) {
    int n = 0;
    for (int f = 0; f < frames; ++f) {
      scene.Frame();
      if (scene.root.GetKeyRepeat(key)) ++n;
    }
    return n;
  };
  scene.Key(TInputKind::KeyDown, 65);
  scene.Key(TInputKind::KeyDown, 66);
  scene.Frame();
  scene.Key(TInputKind::KeyUp, 65);
  EXPECT_GE(repeats_within(40, 66), 5);
  EXPECT_EQ(repeats_within(40, 65), 0);
  scene.root.ClearKeys();
  EXPECT_EQ(repeats_within(40, 66), 0);
  scene.Key(TInputKind::KeyDown, 66);
  EXPECT_GE(repeats_within(40, 66), 5);
}

TEST(KeyTest, PressedAndRepeatTablesAreLatchedPerFrame) {
  SceneDriver scene;
  scene.Key(TInputKind::KeyDown, 65);
  scene.Frame();
  EXPECT_TRUE(scene.root.GetKeyPressed(65));
  EXPECT_TRUE(scene.root.GetKeyRepeat(65));
  scene.Frame();
  EXPECT_FALSE(scene.root.GetKeyPressed(65));
  EXPECT_FALSE(scene.root.GetKeyRepeat(65));
  scene.root.ClearKeys();
  EXPECT_FALSE(scene.root.GetKeyDown(65));
}

TEST(FocusTest, ClickHideAndRecalculation) {
  SceneDriver scene;
  StubBox* first = scene.Box("first", TRect{0, 0, 10, 10});
  StubBox* second = scene.Box("second", TRect{20, 0, 30, 10});
  for (StubBox* b : {first, second}) {
    b->SetHandleKey(true);
    b->SetOnFocusIn(b->GetName() + "_in");
    b->SetOnFocusOut(b->GetName() + "_out");
  }
  // The recalculation takes the topmost control that takes keys.
  EXPECT_EQ(scene.Frame(), (Events{"second 148 second_in"}));
  scene.Input(TInputKind::LDown, 5, 5);
  EXPECT_EQ(scene.Frame(), (Events{"second 149 second_out", "first 148 first_in"}));
  scene.Input(TInputKind::LUp, 5, 5);
  scene.Frame();
  first->SetVisible(false);
  EXPECT_EQ(scene.root.FocusControl(), nullptr);
  EXPECT_EQ(scene.Frame(), (Events{"first 149 first_out", "second 148 second_in"}));
  // Freeing the focused control clears the focus.
  scene.root.DeleteComponent(second);
  EXPECT_EQ(scene.root.FocusControl(), nullptr);
  EXPECT_TRUE(scene.root.FocusRecalcRequested());
}

TEST(InputScriptTest, ParsesTheTextFormAndFeedsByFrame) {
  TSceneInputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("# a comment\n2 ldown 5 6\n1 move 1 1  # trailing\n\n2 keydown 13\r\n3 wheelup\n", error))
      << error;
  ASSERT_EQ(script.Events().size(), 4u);
  EXPECT_EQ(script.Events()[0].Frame, 1);
  EXPECT_EQ(script.Events()[1].Kind, TInputKind::LDown);
  const std::pair<const char*, const char*> bad[] = {
      {"0 move 1 1", "line 1: the frame must be a number from 1"},
      {"1 jump", "line 1: unknown event"},
      {"\n1 move 1", "line 2: wrong number of arguments"},
      {"1 keydown 256", "line 1: the key must be a number from 0 to 255"},
      {"1 move a b", "line 1: bad position"},
      {"x", "line 1: the frame must be a number from 1"},
      {"1 text", "line 1: the text is missing"},
      {"1 text ", "line 1: the text is missing"},
      {"0 text a", "line 1: the frame must be a number from 1"},
  };
  for (auto [text, message] : bad) {
    TSceneInputScript s;
    EXPECT_FALSE(s.Parse(text, error)) << text;
    EXPECT_EQ(error, message);
    EXPECT_TRUE(s.Events().empty());
  }

  SceneDriver scene;
  StubBox* a = scene.Box("a", TRect{0, 0, 10, 10});
  a->SetOnLBtnDown("down");
  scene.input = script;
  scene.Frame();
  EXPECT_EQ(scene.root.ActiveBase()->MousePos(), (TPoint{1, 1}));
  EXPECT_EQ(scene.Frame(), (Events{"a 36 down 5 6"}));
  EXPECT_TRUE(scene.root.GetKeyDown(13));
}

// Every input the window gives reaches the text fields as the window gave it, through the one
// input event: the wheel's steps, a key's repeat, the typed and the composed text survive the
// way; the window's events that are no input give none.
TEST(InputEventsTest, TheWindowsInputKeepsWhatTheTextFieldsRead) {
  using plat::TEventKind;
  using plat::TMouseButton;
  auto event = [](TEventKind kind, TMouseButton button = TMouseButton::None) {
    plat::TEvent e;
    e.kind = kind;
    e.button = button;
    e.pos = plat::TPoint{12, 34};
    return e;
  };
  std::vector<plat::TEvent> inputs = {event(TEventKind::MouseMove), event(TEventKind::MouseDown, TMouseButton::Left),
                                      event(TEventKind::MouseDown, TMouseButton::Right),
                                      event(TEventKind::MouseUp, TMouseButton::Left),
                                      event(TEventKind::MouseUp, TMouseButton::Right), event(TEventKind::Deactivate)};
  for (int32_t steps : {3, -2}) {
    inputs.push_back(event(TEventKind::Wheel));
    inputs.back().wheel = steps;
  }
  for (bool repeat : {false, true}) {
    inputs.push_back(event(TEventKind::KeyDown));
    inputs.back().key = 0x25;
    inputs.back().repeat = repeat;
  }
  inputs.push_back(event(TEventKind::KeyUp));
  inputs.back().key = 0x10;
  inputs.push_back(event(TEventKind::TextInput));
  inputs.back().text = "\x82\xa0" "a";
  inputs.push_back(event(TEventKind::TextEditing));
  inputs.back().text = "\x82\xa2";
  inputs.back().edit_start = 1;
  inputs.back().edit_length = 2;
  for (const plat::TEvent& e : inputs) {
    const std::optional<TInputEvent> in = InputEventOf(e);
    ASSERT_TRUE(in.has_value()) << int(e.kind);
    const plat::TEvent back = WindowEventOf(*in);
    EXPECT_EQ(back.kind, e.kind);
    EXPECT_EQ(back.button, e.button) << int(e.kind);
    if (e.kind != TEventKind::Deactivate) {
      EXPECT_EQ(back.pos.x, e.pos.x) << int(e.kind);
      EXPECT_EQ(back.pos.y, e.pos.y) << int(e.kind);
    }
    EXPECT_EQ(back.wheel, e.wheel) << int(e.kind);
    EXPECT_EQ(back.key, e.key) << int(e.kind);
    EXPECT_EQ(back.repeat, e.repeat) << int(e.kind);
    EXPECT_EQ(back.text, e.text) << int(e.kind);
    EXPECT_EQ(back.edit_start, e.edit_start) << int(e.kind);
    EXPECT_EQ(back.edit_length, e.edit_length) << int(e.kind);
  }
  for (TEventKind kind : {TEventKind::Activate, TEventKind::Close, TEventKind::Expose, TEventKind::DisplayChange,
                          TEventKind::User, TEventKind::Wake, TEventKind::Wheel, TEventKind::MouseDown}) {
    EXPECT_FALSE(InputEventOf(event(kind)).has_value()) << int(kind);  // no steps, no button
  }
}

}  // namespace
}  // namespace kova
