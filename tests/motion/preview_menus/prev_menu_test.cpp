// The preview menu on a 32-bit headless screen, driven by recorded mouse and keys: building from
// both file versions (and from bad files), hover with leave and linked pictures, selection with
// a clicked film that plays to its end first, disabled buttons, the right-click scrap, the keys,
// the cursor, the button lookup of the script, and the save record with its enabled flags.
#include "motion/preview_menus/kova_prev_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/assembly/scene_services.h"
#include "components/host/image_cache.h"
#include "core/errors.h"
#include "core/streams/stream.h"
#include "core/subsystem.h"
#include "motion/motion_subsystem.h"
#include "motion/preview_menus/prev_images.h"
#include "script/variables/param_collection.h"
#include "support/film_writer.h"
#include "support/le_writer.h"
#include "support/picture_fixtures.h"
#include "support/prev_menu_writer.h"
#include "support/record_round_trip.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::LayeredPicture;
using test::PrevMenuButton;
using test::PrevMenuFile;
using test::Solid;
using Events = std::vector<std::string>;

// The pictures' colours.
constexpr uint32_t kRed = 0xC00000, kGreen = 0x00C000, kGrey = 0x606060, kLeave1 = 0x808000, kLeave2 = 0x008080;
constexpr uint32_t kYellow = 0xC0C000, kMagenta = 0xC000C0, kBlue = 0x0000C0, kLightBlue = 0x4040FF;
constexpr uint32_t kWhite = 0xFFFFFF, kCyan = 0x00FFFF, kBrown = 0x804000;
// The menu's place on the screen; the buttons' places in it; the linked images' place in it.
constexpr int32_t kMenuX = 8, kMenuY = 6;
constexpr int32_t kAx = 4, kBx = 34, kCx = 64, kRowY = 4, kLinkX = 60, kLinkY = 50;
constexpr int32_t kButtonW = 20, kButtonH = 10;
constexpr int32_t kKeyEnter = 13, kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// The clicked film's length in ticks of 1/60 s.
constexpr int32_t kFilmTicks = 30;

// Three buttons: A with hover, leave (two frames), disabled and linked hover and leave pictures;
// B with hover, a clicked film and a linked clicked picture; C with its normal picture alone.
PrevMenuFile MenuFile(const std::string& version = "101") {
  PrevMenuFile f;
  f.version = version;
  f.width = 120;
  f.height = 80;
  PrevMenuButton a;
  a.x = kAx;
  a.y = kRowY;
  a.name = "A";
  a.image = "a.wxa";
  a.alt1 = "a_hover.wxa";
  a.alt2 = "a_leave.wxa";
  a.alt4 = "a_off.wxa";
  a.sub = "link_hover.wxa";
  a.sub2 = "link_leave.wxa";
  a.sub_x = kLinkX;
  a.sub_y = kLinkY;
  a.cursor = "hand.cur";
  PrevMenuButton b;
  b.x = kBx;
  b.y = kRowY;
  b.name = "B";
  b.image = "b.wxa";
  b.alt1 = "b_hover.wxa";
  b.alt3 = "click.KMT";
  b.extra = "link_click.wxa";
  b.sub_x = kLinkX;
  b.sub_y = kLinkY;
  PrevMenuButton c;
  c.x = kCx;
  c.y = kRowY;
  c.name = "C";
  c.image = "c.wxa";
  f.buttons = {a, b, c};
  return f;
}

// A still picture (shown for 1 ms), and one of two frames of 40 ms each.
std::vector<uint8_t> Still(uint32_t rgb) { return LayeredPicture(kButtonW, kButtonH, {{Solid(kButtonW, kButtonH, rgb)}}); }
std::vector<uint8_t> Twice(uint32_t rgb) {
  return LayeredPicture(kButtonW, kButtonH, {{Solid(kButtonW, kButtonH, rgb), 40}, {Solid(kButtonW, kButtonH, rgb), 40}});
}

// A motion film of `ticks` ticks: one image track showing `picture` at the control's place.
std::vector<uint8_t> PictureFilm(const std::string& picture, int32_t ticks, test::FilmPoint at = {}) {
  test::FilmWriter w(108, "KovaMotion");
  test::FilmImage image;
  image.base.duration = ticks;
  image.block.pos_start = image.block.pos_end = at;
  image.block.alpha_start = image.block.alpha_end = 255;
  image.file_name = picture;
  w.Add(image);
  return w.Bytes();
}

std::string Ev(uint8_t code, const std::string& handler, const std::string& button, int32_t index,
               const std::string& target = "pm") {
  return target + " " + std::to_string(code) + " " + handler + " " + button + " " + std::to_string(index);
}

class PrevMenuTest : public ::testing::Test {
 protected:
  PrevMenuTest() {
    scene.root.SetColor(0);
    TSubsystemRegistry registry;
    registry.kinds = &scene.globals.Kinds();
    registry.makers = &scene.globals.Makers();
    motion.Register(registry);
    files.Add("a.wxa", Still(kRed));
    files.Add("a_hover.wxa", Still(kGreen));
    files.Add("a_leave.wxa", LayeredPicture(kButtonW, kButtonH, {{Solid(kButtonW, kButtonH, kLeave1), 40},
                                                                 {Solid(kButtonW, kButtonH, kLeave2), 40}}));
    files.Add("a_off.wxa", Still(kGrey));
    files.Add("link_hover.wxa", Still(kYellow));
    files.Add("link_leave.wxa", Twice(kMagenta));
    files.Add("b.wxa", Still(kBlue));
    files.Add("b_hover.wxa", Still(kLightBlue));
    files.Add("click.wxa", Still(kWhite));
    files.Add("click.kmt", PictureFilm("click.wxa", kFilmTicks));
    files.Add("link_click.wxa", Twice(kCyan));
    files.Add("c.wxa", Still(kBrown));
    files.Add("m.kpm", test::PrevMenuBytes(MenuFile()));
  }

  TKovaPrevMenu* Menu(const std::string& source = "m.kpm") {
    auto* m = static_cast<TKovaPrevMenu*>(scene.root.CreateComponent(KT_PREVMENU));
    m->SetName("pm");
    m->SetParent(scene.root.ActiveBase());
    m->SetLeft(kMenuX);
    m->SetTop(kMenuY);
    m->SetSource(source);
    m->SetOnMapIn("in");
    m->SetOnMapOut("out");
    m->SetOnSelect("sel");
    m->SetOnPlayEnd("end");
    return m;
  }
  // The colour shown at (x, y) of the menu.
  uint32_t Shown(int32_t x, int32_t y) { return scene.Pixel(kMenuX + x, kMenuY + y) & 0xFFFFFF; }
  uint32_t ShownAt(int32_t button_x) { return Shown(button_x + kButtonW / 2, kRowY + kButtonH / 2); }
  uint32_t LinkShown() { return Shown(kLinkX + 5, kLinkY + 5); }
  void MoveTo(int32_t button_x) {
    scene.Input(TInputKind::Move, kMenuX + button_x + kButtonW / 2, kMenuY + kRowY + kButtonH / 2);
  }
  // A left click where the pointer is (press and release in two frames); the release frame's events.
  Events Click(int32_t button_x) {
    MoveTo(button_x);
    scene.Frame();
    scene.Input(TInputKind::LDown, kMenuX + button_x + kButtonW / 2, kMenuY + kRowY + kButtonH / 2);
    scene.Frame();
    scene.Input(TInputKind::LUp, kMenuX + button_x + kButtonW / 2, kMenuY + kRowY + kButtonH / 2);
    return scene.Frame();
  }
  // A key pressed and released over two frames; the press frame's events.
  Events Key(int32_t vk) {
    scene.Key(TInputKind::KeyDown, vk);
    Events e = scene.Frame();
    scene.Key(TInputKind::KeyUp, vk);
    scene.Frame();
    return e;
  }
  void Focus(TKovaPrevMenu* m) {
    m->SetHandleKey(true);
    scene.root.SetFocusControl(m);
  }
  // The internal images the scene still holds (those not scheduled for deletion).
  int32_t InternalImages() {
    int32_t n = 0;
    for (int32_t i = 0; i < scene.root.GetComponentCount(); ++i) {
      TKovaObject* c = scene.root.GetComponent(i);
      n += dynamic_cast<TKovaPrevImages*>(c) && !scene.root.IsPendingDelete(c);
    }
    return n;
  }
  void ExpectNothingHeld() {
    TWexaCollection& cache = scene.globals.ImageCache();
    for (int32_t i = 0; i < cache.Count(); ++i) EXPECT_EQ(cache.Items(i)->OwnerCount(), 0) << cache.Items(i)->Name();
  }
  Events Frames(int n) {
    Events all;
    for (int i = 0; i < n; ++i) {
      Events e = scene.Frame();
      all.insert(all.end(), e.begin(), e.end());
    }
    return all;
  }

  test::MemoryPictures files;
  TParamCollection store;
  test::SceneDriver scene{kDisplay8888, 160, 120, test::SceneWiring{.store = &store, .pictures = &files}};
  TMotionSubsystem motion{scene.root, TWipeEnv{}};
};

TEST_F(PrevMenuTest, BuildsItsButtonsFromBothFileVersions) {
  for (const std::string version : {"100", "101"}) {
    SCOPED_TRACE(version);
    files.Add("m" + version + ".kpm", test::PrevMenuBytes(MenuFile(version)));
    TKovaPrevMenu* m = Menu("m" + version + ".kpm");
    scene.Frame();
    EXPECT_EQ(m->GetWidth(), 120);
    EXPECT_EQ(m->GetHeight(), 80);
    EXPECT_EQ(m->GetCount(), 3);
    EXPECT_EQ(m->GetText(), "A\r\nB\r\nC");
    EXPECT_EQ(ShownAt(kAx), kRed);
    EXPECT_EQ(ShownAt(kBx), kBlue);
    EXPECT_EQ(ShownAt(kCx), kBrown);
    EXPECT_EQ(Shown(kAx - 1, kRowY), 0u);
    // The disabled picture is a version 101 field.
    EXPECT_EQ(m->Buttons()[0].Picture(TPrevPicture::Disabled), version == "100" ? "" : "a_off.wxa");
    EXPECT_EQ(m->Buttons()[1].Picture(TPrevPicture::Clicked), "click.KMT");
    // The images are hidden children of the menu, the button's flag and cursor theirs.
    TKovaPrevImages* a = m->Buttons().Image(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetParent(), m);
    EXPECT_EQ(a->GetName(), "\x01pm\x01" "0");
    EXPECT_EQ(a->GetCompoType(), KT_IMAGES);
    EXPECT_EQ(a->GetCursor(), "hand.cur");
    EXPECT_EQ(m->ItemIndexOf("B"), 1);
    EXPECT_EQ(m->ItemIndexOf("b"), -1);
    scene.root.DeleteComponent(m);
    EXPECT_EQ(InternalImages(), 0);
  }
}

// Every picture the buttons name is held in the image cache once, as long as the menu stands (a
// film: the pictures of its tracks), so hovering reads no file again.
TEST_F(PrevMenuTest, TheImageCacheHoldsEveryPictureOnceWhileTheMenuStands) {
  TKovaPrevMenu* m = Menu();
  const auto& held = m->Buttons().Held();
  // a, its hover, leave, off, link hover and leave; b, its hover, the film's click picture, the
  // linked click picture; c.
  EXPECT_EQ(held.size(), 11u);
  for (int round = 0; round < 3; ++round) {
    MoveTo(kAx);
    scene.Frame();
    MoveTo(kBx);
    scene.Frame();
  }
  for (const char* name : {"a.wxa", "a_hover.wxa", "a_leave.wxa", "link_hover.wxa", "click.wxa", "c.wxa"}) {
    EXPECT_EQ(files.Reads(name), 1) << name;
  }
  scene.root.DeleteComponent(m);
  ExpectNothingHeld();
}

TEST_F(PrevMenuTest, BadFilesGiveAnEmptyMenuAndMissingPicturesStillBuild) {
  PrevMenuFile wrong = MenuFile();
  std::vector<uint8_t> signature = test::PrevMenuBytes(wrong);
  signature[4] = 'X';
  wrong.version = "09x";
  files.Add("sig.kpm", signature);
  files.Add("ver.kpm", test::PrevMenuBytes(wrong));
  PrevMenuFile bare;
  bare.width = 50;
  bare.height = 30;
  PrevMenuButton lost;
  lost.name = "lost";
  lost.image = "nowhere.wxa";
  lost.alt3 = "nowhere.kmt";
  bare.buttons = {lost};
  files.Add("bare.kpm", test::PrevMenuBytes(bare));
  struct Case {
    const char* source;
    int32_t count, width;
  };
  for (const Case& c : {Case{"missing.kpm", 0, 0}, Case{"sig.kpm", 0, 0}, Case{"ver.kpm", 0, 0}, Case{"bare.kpm", 1, 50}}) {
    SCOPED_TRACE(c.source);
    TKovaPrevMenu* m = Menu(c.source);
    scene.Frame();
    EXPECT_EQ(m->GetCount(), c.count);
    EXPECT_EQ(m->GetWidth(), c.width);
    EXPECT_EQ(InternalImages(), c.count);
    scene.root.DeleteComponent(m);
  }
  // A button whose clicked film is missing selects and finishes at once (nothing to wait for).
  TKovaPrevMenu* m = Menu("bare.kpm");
  Focus(m);
  Key(kKeyDown);
  EXPECT_EQ(m->HoverIndex(), 0);
  scene.Key(TInputKind::KeyDown, kKeyEnter);
  EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONSELECT, "sel", "lost", 0)}));
  scene.Key(TInputKind::KeyUp, kKeyEnter);
  EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONPLAYEND, "end", "lost", 0)}));
  EXPECT_EQ(m->Running(), 0);
  // A damaged file raises its read error and leaves the menu empty.
  PrevMenuFile cut = MenuFile();
  std::vector<uint8_t> bytes = test::PrevMenuBytes(cut);
  bytes.resize(bytes.size() - 3);
  files.Add("cut.kpm", bytes);
  EXPECT_THROW(m->SetSource("cut.kpm"), EReadError);
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_EQ(m->GetWidth(), 0);
  EXPECT_EQ(InternalImages(), 0);
  scene.Frame();
}

TEST_F(PrevMenuTest, HoverShowsHoverAndLinkedPicturesAndLeavingPlaysTheLeavePictures) {
  TKovaPrevMenu* m = Menu();
  scene.Frame();
  MoveTo(kAx);
  EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONMAPIN, "in", "A", 0)}));
  EXPECT_EQ(m->HoverIndex(), 0);
  EXPECT_EQ(ShownAt(kAx), kGreen);
  EXPECT_EQ(LinkShown(), kYellow);
  TKovaPrevImages* linked = m->Buttons().Linked(0);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->Priority(), 1);
  // Over to B (which has no linked hover picture): the map-out of A comes before the map-in of B;
  // A plays its leave picture once and its linked image the linked leave picture.
  MoveTo(kBx);
  EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONMAPOUT, "out", "A", 0), Ev(PR_ONMAPIN, "in", "B", 1)}));
  EXPECT_EQ(ShownAt(kBx), kLightBlue);
  EXPECT_EQ(ShownAt(kAx), kLeave1);
  EXPECT_EQ(LinkShown(), kMagenta);
  EXPECT_EQ(m->Buttons().Linked(0)->Priority(), 0);
  Frames(3);
  EXPECT_EQ(ShownAt(kAx), kLeave2);
  // At their ends A is back at rest and its linked image gone.
  Frames(4);
  EXPECT_EQ(ShownAt(kAx), kRed);
  EXPECT_EQ(LinkShown(), 0u);
  EXPECT_EQ(m->Buttons().Linked(0), nullptr);
  // Off the menu: B leaves (without a leave picture it is at rest at once).
  scene.Input(TInputKind::Move, 150, 110);
  EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONMAPOUT, "out", "B", 1)}));
  EXPECT_EQ(m->HoverIndex(), -1);
  EXPECT_EQ(ShownAt(kBx), kBlue);
  // Between the buttons the menu itself is under the pointer, and nothing is hovered.
  MoveTo(kAx);
  scene.Frame();
  scene.Input(TInputKind::Move, kMenuX + kAx + kButtonW + 2, kMenuY + kRowY + 2);
  EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONMAPOUT, "out", "A", 0)}));
  EXPECT_EQ(scene.root.ActiveBase()->HoverControl(), m);
}

// Selecting B plays its clicked film and its linked clicked picture; the play-end event (or, with
// AutoScrap, the removal) waits for the film's last frame, and the hover stays on B meanwhile.
TEST_F(PrevMenuTest, AClickedFilmPlaysToItsEndBeforeTheSelectionFinishes) {
  for (bool auto_scrap : {false, true}) {
    SCOPED_TRACE(auto_scrap);
    TKovaPrevMenu* m = Menu();
    m->SetAutoScrap(auto_scrap);
    Events e = Click(kBx);
    EXPECT_EQ(e, (Events{Ev(PR_ONSELECT, "sel", "B", 1)}));
    EXPECT_EQ(store.SelStr, "B");
    EXPECT_EQ(store.SelIndex, 1);
    EXPECT_EQ(m->Running(), 2);
    EXPECT_EQ(ShownAt(kBx), kWhite);
    EXPECT_EQ(LinkShown(), kCyan);
    EXPECT_EQ(m->Buttons().Linked(1)->Priority(), 2);
    // The pointer moves to A: no hover change while the film plays.
    MoveTo(kAx);
    e = Frames(kFilmTicks * 16 / 17);
    EXPECT_TRUE(e.empty()) << e.front();
    EXPECT_EQ(m->Running(), 1);  // the linked picture has ended
    EXPECT_EQ(LinkShown(), 0u);
    EXPECT_EQ(m->HoverIndex(), 1);
    EXPECT_EQ(ShownAt(kBx), kWhite);
    ASSERT_EQ(scene.root.FindComponent("pm"), m);
    e = Frames(6);
    if (auto_scrap) {
      EXPECT_TRUE(e.empty());
      EXPECT_EQ(scene.root.FindComponent("pm"), nullptr);
      EXPECT_FALSE(scene.root.Contains(m));
      EXPECT_EQ(InternalImages(), 0);
    } else {
      EXPECT_EQ(e, (Events{Ev(PR_ONPLAYEND, "end", "B", 1)}));
      EXPECT_EQ(m->Running(), 0);
      EXPECT_EQ(ShownAt(kBx), kBlue);
      // The hover follows the pointer again.
      MoveTo(kCx);
      EXPECT_EQ(scene.Frame(), (Events{Ev(PR_ONMAPOUT, "out", "B", 1), Ev(PR_ONMAPIN, "in", "C", 2)}));
      scene.root.DeleteComponent(m);
    }
  }
}

TEST_F(PrevMenuTest, ASelectionWithoutClickedPicturesFinishesAtOnce) {
  TKovaPrevMenu* m = Menu();
  EXPECT_EQ(Click(kCx), (Events{Ev(PR_ONSELECT, "sel", "C", 2), Ev(PR_ONPLAYEND, "end", "C", 2)}));
  // A press on one button released over another selects nothing.
  MoveTo(kAx);
  scene.Frame();
  scene.Input(TInputKind::LDown, kMenuX + kAx + 5, kMenuY + kRowY + 5);
  scene.Frame();
  scene.Input(TInputKind::Move, kMenuX + kCx + 5, kMenuY + kRowY + 5);
  scene.Frame();
  scene.Input(TInputKind::LUp, kMenuX + kCx + 5, kMenuY + kRowY + 5);
  EXPECT_EQ(scene.Frame(), Events{});
  // With AutoScrap the menu goes in the frame of the selection, after its select event.
  m->SetAutoScrap(true);
  EXPECT_EQ(Click(kCx), (Events{Ev(PR_ONSELECT, "sel", "C", 2, "")}));
  EXPECT_FALSE(scene.root.Contains(m));
}

TEST_F(PrevMenuTest, DisabledButtonsShowTheirPictureAndAreNeverHoveredOrSelected) {
  TKovaPrevMenu* m = Menu();
  Focus(m);
  m->SetItemEnabled(0, false);
  m->SetItemEnabled(7, false);  // no such button: nothing
  EXPECT_FALSE(m->GetItemEnabled(0));
  EXPECT_TRUE(m->GetItemEnabled(1));
  EXPECT_FALSE(m->GetItemEnabled(3));
  EXPECT_FALSE(m->GetItemEnabled(-1));
  scene.Frame();
  EXPECT_EQ(ShownAt(kAx), kGrey);
  EXPECT_TRUE(Click(kAx).empty());
  EXPECT_EQ(m->HoverIndex(), -1);
  // The keys pass over it both ways: from none Down gives B, Up from B wraps to C.
  Key(kKeyDown);
  EXPECT_EQ(m->HoverIndex(), 1);
  Key(kKeyUp);
  EXPECT_EQ(m->HoverIndex(), 2);
  Key(kKeyRight);
  EXPECT_EQ(m->HoverIndex(), 1);
  // Disabling the hovered button moves the hover off it; enabling shows the normal picture.
  EXPECT_EQ(scene.Frame(), Events{});
  m->SetItemEnabled(1, false);
  EXPECT_EQ(m->HoverIndex(), -1);
  EXPECT_EQ(scene.TakeEvents(), (Events{Ev(PR_ONMAPOUT, "out", "B", 1)}));
  EXPECT_TRUE(Key(kKeyEnter).empty());
  m->SetItemEnabled(0, true);
  scene.Frame();
  EXPECT_EQ(ShownAt(kAx), kRed);
  // With every button disabled the keys hover nothing.
  m->SetItemEnabled(0, false);
  m->SetItemEnabled(2, false);
  Key(kKeyDown);
  EXPECT_EQ(m->HoverIndex(), -1);
}

TEST_F(PrevMenuTest, TheKeysWrapAndEnterOrSpaceSelectsEvenWhilePaused) {
  TKovaPrevMenu* m = Menu();
  Focus(m);
  struct Step {
    int32_t key;
    int32_t hover;
  };
  // Up from none to the last; Down from the last to the first; Left from the first to the last.
  for (const Step& s : {Step{kKeyUp, 2}, Step{kKeyDown, 0}, Step{kKeyLeft, 2}, Step{kKeyLeft, 1}, Step{kKeyRight, 2}}) {
    Key(s.key);
    EXPECT_EQ(m->HoverIndex(), s.hover) << s.key;
  }
  m->SetPaused(true);
  EXPECT_EQ(Key(kKeySpace), (Events{Ev(PR_ONSELECT, "sel", "C", 2), Ev(PR_ONPLAYEND, "end", "C", 2)}));
  EXPECT_EQ(store.SelStr, "C");
}

TEST_F(PrevMenuTest, ARightClickRemovesTheMenuWithoutASelectEvent) {
  TKovaPrevMenu* m = Menu();
  MoveTo(kBx);
  scene.Frame();
  // Without RClickScrap a right click changes nothing.
  scene.Input(TInputKind::RDown, kMenuX + kBx + 5, kMenuY + kRowY + 5);
  scene.Frame();
  scene.Input(TInputKind::RUp, kMenuX + kBx + 5, kMenuY + kRowY + 5);
  scene.Frame();
  ASSERT_TRUE(scene.root.Contains(m));
  m->SetRClickScrap(true);
  scene.Input(TInputKind::RDown, kMenuX + kBx + 5, kMenuY + kRowY + 5);
  EXPECT_EQ(scene.Frame(), Events{});
  EXPECT_FALSE(scene.root.Contains(m));
  EXPECT_EQ(InternalImages(), 0);
  scene.Input(TInputKind::RUp, kMenuX + kBx + 5, kMenuY + kRowY + 5);
  EXPECT_EQ(scene.Frame(), Events{});
  EXPECT_EQ(ShownAt(kBx), 0u);
}

// A menu taken out of the scene while its clicked film plays leaves nothing behind: its images
// go with it, the film is never told anything again and the pictures are let go.
TEST_F(PrevMenuTest, AMenuRemovedWhileItsClickedFilmPlaysLeavesNothingBehind) {
  TKovaPrevMenu* m = Menu();
  Click(kBx);
  ASSERT_EQ(m->Running(), 2);
  Frames(3);
  scene.root.ActiveBase()->InvalidateRect(TRect{0, 0, 160, 120});
  TSceneServices services(scene.root);
  ASSERT_TRUE(services.DeleteComponent("pm"));
  EXPECT_EQ(Frames(kFilmTicks + 5), Events{});
  EXPECT_EQ(InternalImages(), 0);
  EXPECT_EQ(ShownAt(kBx), 0u);
  ExpectNothingHeld();
}

TEST_F(PrevMenuTest, TheCursorIsTheHoveredButtonsAndTheScriptFindsButtonsByName) {
  TKovaPrevMenu* m = Menu();
  m->SetCursor("menu.cur");
  EXPECT_EQ(m->GetCursorAt({}), "menu.cur");
  MoveTo(kAx);
  scene.Frame();
  EXPECT_EQ(m->GetCursorAt({}), "hand.cur");
  MoveTo(kBx);
  scene.Frame();
  EXPECT_EQ(m->GetCursorAt({}), "menu.cur");
  // GetEnabled / SetEnabled reach the flags through the scene port by index; the motion port
  // finds a button's index by its name.
  TMotionSubsystem motion(scene.root, {});
  EXPECT_EQ(motion.PrevMenuItemIndex("pm", "C"), 2);
  EXPECT_EQ(motion.PrevMenuItemIndex("pm", "c"), -1);
  EXPECT_EQ(motion.PrevMenuItemIndex("nothing", "C"), -1);
  TSceneServices services(scene.root);
  EXPECT_TRUE(services.SetItemEnabled("pm", 2, false));
  bool enabled = true;
  EXPECT_TRUE(services.GetItemEnabled("pm", 2, enabled));
  EXPECT_FALSE(enabled);
}

TEST_F(PrevMenuTest, AFilmAsAButtonsPictureStandsWhereTheButtonWould) {
  // The film's sprite stands at (6, 3) of the film with its centre at (2, 1): drawn 4 right and 2
  // down of its control, which is moved back by that much.
  test::FilmWriter w(108, "KovaMotion");
  test::FilmImage image;
  image.base.duration = 20;
  image.block.pos_start = image.block.pos_end = {6, 3};
  image.block.center = {2, 1};
  image.block.alpha_start = image.block.alpha_end = 255;
  image.file_name = "c.wxa";
  w.Add(image);
  files.Add("walk.zud", w.Bytes());
  PrevMenuFile f = MenuFile();
  f.buttons[2].image = "walk.zud";
  files.Add("film.kpm", test::PrevMenuBytes(f));
  TKovaPrevMenu* m = Menu("film.kpm");
  scene.Frame();
  TKovaPrevImages* c = m->Buttons().Image(2);
  ASSERT_NE(c->GetMotion(), nullptr);
  EXPECT_EQ(c->GetLeft(), kCx - 4);
  EXPECT_EQ(c->GetTop(), kRowY - 2);
  EXPECT_EQ(Shown(kCx, kRowY), kBrown);
  EXPECT_EQ(Shown(kCx + kButtonW - 1, kRowY + kButtonH - 1), kBrown);
  EXPECT_NE(Shown(kCx - 1, kRowY), kBrown);
  EXPECT_NE(Shown(kCx + kButtonW, kRowY), kBrown);
}

// ---- Save form ----

// The menu's record as the given data version writes it: the control's record (the menu's name,
// place and file's size), then the source, the flags and handlers, and (from 127) the enabled flags.
std::vector<uint8_t> MenuRecord(int32_t version, const std::vector<uint8_t>& flags) {
  test::LeWriter w;
  w.Str("pm").I32(0).I32(0).Str("");
  w.I32(kMenuX).I32(kMenuY).I32(120).I32(80).I32(0).I32(0).Flag(false);
  w.I32(0).I32(0).I32(0).I32(0).Flag(false);
  w.Flag(true).I32(0).Rect(0, 0, 1, 1).U8(0);
  for (int i = 0; i < 10; ++i) w.Str("");
  w.Flag(false);
  for (int i = 0; i < 5; ++i) w.Str("");
  w.I32(0);  // no children saved: the buttons' images are made again
  w.Str("m.kpm").Flag(true).Flag(false).Flag(true).Str("in").Str("out").Str("idle").Str("sel").Str("end");
  if (version >= 127) {
    w.I32(int32_t(flags.size()));
    for (uint8_t f : flags) w.U8(f);
  }
  return w.Bytes();
}

TEST_F(PrevMenuTest, TheRecordKeepsTheEnabledFlagsFrom127AndSkipsThoseBeyondTheButtons) {
  struct Case {
    const char* name;
    int32_t version;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> shown;
  };
  const Case cases[] = {{"129", 129, {1, 0, 1}, {1, 0, 1}},
                        {"127, more flags than buttons", 127, {0, 1, 1, 0, 0}, {0, 1, 1}},
                        {"127, fewer", 127, {1, 0}, {1, 0, 1}},
                        {"126 has none", 126, {}, {1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKovaPrevMenu* loaded = nullptr;
    const std::vector<uint8_t> golden = MenuRecord(c.version, c.stored);
    const std::vector<uint8_t> saved = MenuRecord(129, c.shown);
    test::ExpectRecordRoundTrip(
        golden,
        [&](TStream& in) {
          if (loaded) scene.root.DeleteComponent(loaded);
          loaded = static_cast<TKovaPrevMenu*>(scene.root.CreateComponent(KT_PREVMENU));
          loaded->SetParent(scene.root.ActiveBase());
          loaded->LoadFromStream(in, c.version);
        },
        [&](TStream& out) { loaded->SaveToStream(out); }, &saved);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCount(), 3);
    EXPECT_TRUE(loaded->GetAutoScrap());
    EXPECT_FALSE(loaded->GetRClickScrap());
    EXPECT_TRUE(loaded->GetPaused());
    EXPECT_EQ(loaded->GetOnPlayEnd(), "end");
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(loaded->GetItemEnabled(i), c.shown[size_t(i)] != 0) << i;
    scene.Frame();
    EXPECT_EQ(ShownAt(kAx), c.shown[0] ? kRed : kGrey);
    scene.root.DeleteComponent(loaded);
  }
  // A stored count the bytes cannot hold is refused before anything is made of it.
  std::vector<uint8_t> huge = MenuRecord(129, {});
  huge[huge.size() - 4] = 0xFF;
  huge[huge.size() - 1] = 0x7F;
  auto* menu = static_cast<TKovaPrevMenu*>(scene.root.CreateComponent(KT_PREVMENU));
  TMemoryStream in(huge);
  EXPECT_THROW(menu->LoadFromStream(in, 129), EReadError);
}

TEST_F(PrevMenuTest, ASavedSceneHoldingAMenuLoadsWithItsButtons) {
  TKovaPrevMenu* m = Menu();
  m->SetItemEnabled(1, false);
  MoveTo(kAx);
  scene.Frame();
  TMemoryStream saved;
  scene.root.SaveToStream(saved);

  TParamCollection other_store;
  test::SceneDriver other{kDisplay8888, 160, 120, test::SceneWiring{.store = &other_store, .pictures = &files}};
  TMotionSubsystem other_motion{other.root, TWipeEnv{}};
  TSubsystemRegistry registry;
  registry.kinds = &other.globals.Kinds();
  registry.makers = &other.globals.Makers();
  other_motion.Register(registry);
  other.root.SetColor(0);
  saved.SetPosition(0);
  other.root.LoadFromStream(saved, 129);
  EXPECT_EQ(saved.Remaining(), 0);
  auto* loaded = dynamic_cast<TKovaPrevMenu*>(other.root.FindComponent("pm"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCount(), 3);
  EXPECT_FALSE(loaded->GetItemEnabled(1));
  EXPECT_EQ(loaded->GetOnSelect(), "sel");
  other.Frame();
  const uint32_t shown = other.Pixel(kMenuX + kAx + 5, kMenuY + kRowY + 5) & 0xFFFFFF;
  EXPECT_EQ(shown, kRed);
  EXPECT_EQ(other.Pixel(kMenuX + kCx + 5, kMenuY + kRowY + 5) & 0xFFFFFF, kBrown);
}

TEST_F(PrevMenuTest, TheMotionSubsystemBringsThePreviewMenuKind) {
  TComponentFactory kinds;
  TSubsystemRegistry registry;
  registry.kinds = &kinds;
  TMotionSubsystem other(scene.root, TWipeEnv{});
  other.Register(registry);
  ASSERT_TRUE(kinds.Has(KT_PREVMENU));
  TKovaObject* made = kinds.Create(&scene.root, KT_PREVMENU);
  EXPECT_NE(dynamic_cast<TKovaPrevMenu*>(made), nullptr);
  scene.root.DeleteComponent(made);
}

}  // namespace
}  // namespace kova
