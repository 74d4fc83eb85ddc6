// The box: its fills and borders at every level on real 15-, 16- and 32-bit back buffers, the
// rectangles it reports to the clip manager, its motion source, and its save record.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/scene/kova_list.h"
#include "components/scene/kova_motion.h"
#include "components/widgets/kova_box.h"
#include "core/streams/stream_records.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::SceneDriver;

constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kGrey = 0x808080;

// Every test builds its own scene, so nothing drawn or dirtied in one case carries into the next.
// Registering KT_BOX is what lets CreateComponent return a TKovaBox. The root's grey is the
// background that Reference also paints.
struct BoxScene : SceneDriver {
  explicit BoxScene(TDisplayFormat format = kDisplay8888) : SceneDriver(format) {
    root.Factory().Register(KT_BOX, &TComponentFactory::Make<TKovaBox>);
    root.SetColor(kGrey);
  }
  // The parent defaults to the root's active base, and the bounds go in as left, top, width and
  // height. TRect{8, 8, 28, 20} thus becomes a 20 x 12 box whose last pixel is (27, 19).
  TKovaBox* NewBox(const std::string& name, TRect r, TKovaControl* parent = nullptr) {
    auto* box = static_cast<TKovaBox*>(root.CreateComponent(KT_BOX));
    box->SetName(name);
    box->SetParent(parent ? parent : root.ActiveBase());
    box->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    return box;
  }
};

// What one pixel of the back buffer must hold: the layer's grey, changed by one fill.
struct Expect {
  // None means the pixel keeps the grey. Only Blend and Add read level.
  enum Op { None, Copy, Blend, Add } op = None;
  int32_t color = 0;
  int32_t level = 0;
};

// The pixel a fill gives over the grey background, drawn on a memory surface of the same format.
uint32_t Reference(TDisplayFormat format, const Expect& e) {
  // The expected pixel is computed on a 1 x 1 surface of the same depth, so rounding from packing,
  // blending and adding matches the back buffer exactly. The 555 format is requested as 15 bits to
  // get that pixel layout.
  TDIBX s;
  s.SetSize(1, 1, format == kDisplay555 ? 15 : format.BitCount);
  s.FillRect(s.BoundsRect(), uint32_t(s.ColorToPixel(kGrey)));
  const uint32_t pixel = uint32_t(s.ColorToPixel(e.color));
  switch (e.op) {
    case Expect::None: break;
    case Expect::Copy: s.FillRect(s.BoundsRect(), pixel); break;
    case Expect::Blend: s.FillRectAlpha(s.BoundsRect(), pixel, e.level); break;
    case Expect::Add: s.FillRectAdd(s.BoundsRect(), pixel, e.level); break;
  }
  return s.GetPixel(0, 0);
}

// A colour or border colour of -1 means none. An alpha above 255 selects additive drawing.
struct BoxCase {
  const char* name;
  int32_t color, border_width, border_color, alpha;
  Expect edge;    // inside the border band
  Expect centre;  // inside the inner rectangle
};

// Levels map as follows: 255 copies, 128 blends at 128, and 300 adds at 300 - 256 = 44. Alpha 0
// and 512 draw nothing at all. A border band is drawn only with both a width and a colour. With a
// colour but no width, the fill covers the whole box. With a width but no colour, the band stays
// grey and the fill keeps to the inner rectangle.
const BoxCase kBoxCases[] = {
    {"fill", kRed, 0, -1, 255, {Expect::Copy, kRed}, {Expect::Copy, kRed}},
    {"blended fill", kRed, 0, -1, 128, {Expect::Blend, kRed, 128}, {Expect::Blend, kRed, 128}},
    {"added fill", kRed, 0, -1, 300, {Expect::Add, kRed, 44}, {Expect::Add, kRed, 44}},
    {"alpha 0", kRed, 3, kGreen, 0, {}, {}},
    {"alpha 512", kRed, 3, kGreen, 512, {}, {}},
    {"no colour", -1, 0, kGreen, 255, {}, {}},
    {"border colour without width", kRed, 0, kGreen, 255, {Expect::Copy, kRed}, {Expect::Copy, kRed}},
    {"frame only", -1, 3, kGreen, 255, {Expect::Copy, kGreen}, {}},
    {"frame and fill", kRed, 3, kGreen, 255, {Expect::Copy, kGreen}, {Expect::Copy, kRed}},
    {"blended frame and fill", kRed, 3, kGreen, 128, {Expect::Blend, kGreen, 128}, {Expect::Blend, kRed, 128}},
    {"added frame and fill", kRed, 3, kGreen, 300, {Expect::Add, kGreen, 44}, {Expect::Add, kRed, 44}},
    {"width without border colour", kRed, 3, -1, 255, {}, {Expect::Copy, kRed}},
};

class BoxDrawTest : public ::testing::TestWithParam<TDisplayFormat> {};

// The green mask is appended so that each of the three formats gets a distinct test name even
// where bit counts match.
INSTANTIATE_TEST_SUITE_P(Depths, BoxDrawTest, ::testing::Values(kDisplay8888, kDisplay565, kDisplay555),
                         [](const auto& info) {
                           return std::to_string(info.param.BitCount) + "_" + std::to_string(info.param.GreenMask);
                         });

// The box spans 8..27 by 8..19 and the border is 3 wide, so the inner rectangle runs from (11, 11)
// to (24, 16). (10, 12) is the band's last column, and (7, 7) and (28, 20) fall just outside.
TEST_P(BoxDrawTest, FillsAndBordersAtEveryLevel) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    BoxScene scene(GetParam());
    TKovaBox* box = scene.NewBox("b", TRect{8, 8, 28, 20});
    box->SetColor(c.color);
    box->SetBorderWidth(c.border_width);
    box->SetBorderColor(c.border_color);
    box->SetAlpha(c.alpha);
    scene.Frame();
    EXPECT_EQ(scene.Pixel(7, 7), Reference(GetParam(), {}));
    EXPECT_EQ(scene.Pixel(8, 8), Reference(GetParam(), c.edge));  // each pixel drawn once, corners too
    EXPECT_EQ(scene.Pixel(27, 19), Reference(GetParam(), c.edge));
    EXPECT_EQ(scene.Pixel(10, 12), Reference(GetParam(), c.edge));
    EXPECT_EQ(scene.Pixel(11, 11), Reference(GetParam(), c.centre));
    EXPECT_EQ(scene.Pixel(24, 16), Reference(GetParam(), c.centre));
    // Right and bottom are exclusive: the pixel one past the last corner stays grey.
    EXPECT_EQ(scene.Pixel(28, 20), Reference(GetParam(), {}));
  }
}

// The child is placed inside the parent, so (6, 6) checks that the child is drawn after its
// parent. (2, 2) checks the parent alone.
TEST_P(BoxDrawTest, ChangesRedrawTheBoxAndItsChildrenDrawOverIt) {
  BoxScene scene(GetParam());
  TKovaBox* box = scene.NewBox("b", TRect{0, 0, 20, 20});
  box->SetColor(kRed);
  TKovaBox* child = scene.NewBox("c", TRect{5, 5, 10, 10}, box);
  child->SetColor(kGreen);
  scene.Frame();
  EXPECT_EQ(scene.Pixel(2, 2), scene.PixelOf(kRed));
  EXPECT_EQ(scene.Pixel(6, 6), scene.PixelOf(kGreen));
  box->SetColor(-1);  // no fill: the layer shows through, the child stays
  scene.Frame();
  EXPECT_EQ(scene.Pixel(2, 2), scene.PixelOf(kGrey));
  EXPECT_EQ(scene.Pixel(6, 6), scene.PixelOf(kGreen));
  // The alpha is changed while the box has no colour. The following frame then shows the additive
  // red at level 44 only where the box is not covered by the child.
  box->SetAlpha(300);
  box->SetColor(kRed);
  scene.Frame();
  EXPECT_EQ(scene.Pixel(2, 2), Reference(GetParam(), {Expect::Add, kRed, 44}));
}

// A film's box track sets its box's whole look in one call: the box ends as the single setters
// leave it, the layer's dirty rectangles are the same, and so is the order among its siblings,
// for a box on the layer and one inside another box, whether the call comes inside a batch or in
// none (as a track makes it).
TEST(BoxTest, TheTrackLookSetsWhatTheSingleSettersSet) {
  // The shape initialiser follows the order of the setters below: left, top, width, height,
  // priority, colour, then the four clip values. Each look is applied on top of the previous one,
  // so "nothing" repeats it unchanged.
  struct Look {
    const char* name;
    TKovaControl::TShape shape;
    int32_t alpha, border_width, border_color;
  } looks[] = {
      {"as made", {0, 0, 10, 10, 0, 0, 0, 0, 0, 0}, 255, 0, 0},
      {"moved a little", {4, 3, 10, 10, 0, 0, 0, 0, 0, 0}, 255, 0, 0},
      {"the colour only", {4, 3, 10, 10, 0, kRed, 0, 0, 0, 0}, 255, 0, 0},
      {"the border only", {4, 3, 10, 10, 0, kRed, 0, 0, 0, 0}, 255, 2, kGreen},
      {"the alpha only", {4, 3, 10, 10, 0, kRed, 0, 0, 0, 0}, 128, 2, kGreen},
      {"nothing", {4, 3, 10, 10, 0, kRed, 0, 0, 0, 0}, 128, 2, kGreen},
      {"over its sibling", {4, 3, 10, 10, 9, kRed, 0, 0, 0, 0}, 128, 2, kGreen},
      {"clipped", {4, 3, 10, 10, 9, kRed, 2, 2, 5, 5}, 128, 2, kGreen},
      {"grown far away", {200, 150, 40, 30, 9, kRed, 2, 2, 5, 5}, 128, 2, kGreen},
      {"under its sibling, unclipped", {60, 50, 40, 30, -1, kGreen, 0, 0, 0, 0}, 255, 0, 0},
  };
  // The first frame draws the starting scene. The cleared dirty list then leaves only the
  // rectangles that each look adds.
  struct Scene : BoxScene {
    explicit Scene(bool nested) {
      TKovaBox* holder = nested ? NewBox("holder", TRect{10, 10, 300, 220}) : nullptr;
      NewBox("sibling", TRect{0, 0, 5, 5}, holder);
      box = NewBox("box", TRect{0, 0, 10, 10}, holder);
      Frame();
      root.ActiveBase()->DirtyList().Clear();
    }
    // This lists the box's siblings in their parent's order, where a priority change can move the
    // box past "sibling".
    std::vector<std::string> Order() const {
      std::vector<std::string> names;
      for (const TKovaControl* c : box->GetParent()->Controls()) names.push_back(c->GetName());
      return names;
    }
    TKovaBox* box = nullptr;
  };
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "inside a box" : "on the layer");
    // The three scenes receive the same looks in three ways. One uses every single setter inside a
    // batch, one uses SetTrackLook inside a batch, and one uses SetTrackLook with no batch. The
    // braces end each batch's lifetime before anything is compared.
    Scene singly(nested), at_once(nested), alone(nested);
    for (const Look& look : looks) {
      SCOPED_TRACE(look.name);
      const TKovaControl::TShape& s = look.shape;
      {
        const TControlBatch batch(singly.box);
        singly.box->SetBounds(s.left, s.top, s.width, s.height);
        singly.box->SetPriority(s.priority);
        singly.box->SetAlpha(look.alpha);
        singly.box->SetColor(s.color);
        singly.box->SetBorderWidth(look.border_width);
        singly.box->SetBorderColor(look.border_color);
        singly.box->SetClipLeft(s.clip_left);
        singly.box->SetClipTop(s.clip_top);
        singly.box->SetClipWidth(s.clip_width);
        singly.box->SetClipHeight(s.clip_height);
      }
      {
        const TControlBatch batch(at_once.box);
        at_once.box->SetTrackLook(s, look.alpha, look.border_width, look.border_color);
      }
      alone.box->SetTrackLook(s, look.alpha, look.border_width, look.border_color);
      TKovaBox* a = singly.box;
      // The reference dirty list is cleared only after both other scenes have been compared with
      // it, so each look is judged on its own rectangles.
      TClipList& dirty_a = singly.root.ActiveBase()->DirtyList();
      for (Scene* other : {&at_once, &alone}) {
        SCOPED_TRACE(other == &alone ? "in no batch" : "in a batch");
        TKovaBox* b = other->box;
        EXPECT_EQ(b->GetBoundsRect(), a->GetBoundsRect());
        EXPECT_EQ(b->GetClipRect(), a->GetClipRect());
        EXPECT_EQ(b->Priority(), a->Priority());
        EXPECT_EQ(b->GetColor(), a->GetColor());
        EXPECT_EQ(b->GetAlpha(), a->GetAlpha());
        EXPECT_EQ(b->GetBorderWidth(), a->GetBorderWidth());
        EXPECT_EQ(b->GetBorderColor(), a->GetBorderColor());
        EXPECT_EQ(other->Order(), singly.Order());
        TClipList& dirty_b = other->root.ActiveBase()->DirtyList();
        EXPECT_EQ(std::vector<TRect>(dirty_b.Items().begin(), dirty_b.Items().end()),
                  std::vector<TRect>(dirty_a.Items().begin(), dirty_a.Items().end()));
        dirty_b.Clear();
      }
      dirty_a.Clear();
    }
  }
}

// drawn lists what BuildFillRects puts in Rects1. Rects2 must repeat it only for an opaque box.
struct FillRectsCase {
  const char* name;
  int32_t color, border_width, border_color, alpha, height;
  std::vector<TRect> drawn;
  bool opaque;
};

// r6 and r7 are the whole 30-wide box at heights 6 and 7. Even level 254 loses opacity, as do
// additive drawing and both empty levels.
TEST(BoxTest, ReportsTheRectanglesItCovers) {
  // The box lies at (10, 20), 30 wide.
  const TRect r6{10, 20, 40, 26}, r7{10, 20, 40, 27};
  // With a 3-wide border, a 6-high box has top rows 20..22 and bottom rows 23..25 that meet,
  // leaving no sides. At 7 high, row 23 stays inner, so the two side bands are reported over the
  // full height. Without a border colour, the fill shrinks by 3 on each side to {13, 23, 37, 24}.
  const FillRectsCase cases[] = {
      {"nothing to draw", -1, 0, kGreen, 255, 6, {}, false},
      {"fill", kRed, 0, -1, 255, 6, {r6}, true},
      {"blended fill", kRed, 0, -1, 254, 6, {r6}, false},
      {"added fill", kRed, 0, -1, 300, 6, {r6}, false},
      {"alpha 0", kRed, 0, -1, 0, 6, {}, false},
      {"alpha 512", kRed, 0, -1, 512, 6, {}, false},
      {"fill inside a width without colour", kRed, 3, -1, 255, 7, {TRect{13, 23, 37, 24}}, true},
      {"frame and fill", kRed, 3, kGreen, 255, 7, {r7}, true},
      {"frame of a 6 high box: two bands", -1, 3, kGreen, 255, 6, {TRect{10, 20, 40, 23}, TRect{10, 23, 40, 26}}, true},
      {"frame of a 7 high box: four bands", -1, 3, kGreen, 255, 7,
       {TRect{10, 20, 40, 23}, TRect{10, 24, 40, 27}, TRect{10, 20, 13, 27}, TRect{37, 20, 40, 27}}, true},
  };
  for (const FillRectsCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxScene scene;
    TKovaBox* box = scene.NewBox("b", TRect{10, 20, 40, 20 + c.height});
    box->SetColor(c.color);
    box->SetBorderWidth(c.border_width);
    box->SetBorderColor(c.border_color);
    box->SetAlpha(c.alpha);
    TClipData clip;
    box->BuildFillRects(clip);
    EXPECT_EQ(clip.Rects1, c.drawn);
    EXPECT_EQ(clip.Rects2, c.opaque ? c.drawn : std::vector<TRect>{});
  }
  // A hidden box reports no rectangles even though it has a fill.
  BoxScene scene;
  TKovaBox* hidden = scene.NewBox("h", TRect{0, 0, 5, 5});
  hidden->SetColor(kRed);
  hidden->SetVisible(false);
  TClipData clip;
  hidden->BuildFillRects(clip);
  EXPECT_TRUE(clip.Rects1.empty());
}

// A film of a few ticks that the headless host cannot load, handed to the box's motion.
class TinyFilm : public ISceneFilm {
 public:
  int32_t Length() const override { return 3; }
  int32_t LoopStart() const override { return 0; }
  bool Relative() const override { return false; }
  void SetOrigin(int32_t, int32_t) override {}
  void SetBasePriority(int32_t) override {}
  int32_t CurrentTick() const override { return tick_; }
  void SetTime(int32_t tick) override { tick_ = tick; }

 private:
  int32_t tick_ = -1;
};

// Only a .kmt source makes a motion, in either letter case, but the source string is kept for any
// file. Eight frames of a three-tick film yield a single end event, so an ended motion stays ended
// until SetRepeat clears it. A later non-motion source drops the motion.
TEST(BoxTest, OnlyMotionFilesAreLoadedAndRepeatRestartsAnEndedMotion) {
  BoxScene scene;
  TKovaBox* box = scene.NewBox("b", TRect{0, 0, 4, 4});
  box->SetSource("fade.wxa");
  EXPECT_EQ(box->GetMotion(), nullptr);
  EXPECT_EQ(box->GetSource(), "fade.wxa");
  box->SetSource("fade.KMT");
  ASSERT_NE(box->GetMotion(), nullptr);
  box->SetOnPlayEnd("ended");
  box->GetMotion()->SetFilm(std::make_unique<TinyFilm>());
  std::vector<std::string> events;
  for (int i = 0; i < 8; ++i) {
    for (const std::string& e : scene.Frame()) events.push_back(e);
  }
  EXPECT_EQ(events, std::vector<std::string>{"b 43 ended"});
  ASSERT_TRUE(box->GetMotion()->Ended());
  box->SetRepeat(true);
  EXPECT_FALSE(box->GetMotion()->Ended());
  box->SetSource("plain.bmp");
  EXPECT_EQ(box->GetMotion(), nullptr);
}

// The update pass passes by a box with nothing to do; one that gains an idle handler is visited
// again in its place in creation order, also after a load.
TEST(BoxTest, IdleEventsFollowTheHandlersInCreationOrder) {
  // After each handler change, one frame is run unchecked and the next one is compared. The events
  // come in creation order (a before b), not in the order the handlers were set.
  BoxScene scene;
  TKovaBox* a = scene.NewBox("a", TRect{0, 0, 4, 4});
  TKovaBox* b = scene.NewBox("b", TRect{4, 0, 4, 4});
  b->SetOnIdle("b_idle");
  scene.Frame();
  EXPECT_EQ(scene.Frame(), std::vector<std::string>{"b 113 b_idle"});
  a->SetOnIdle("a_idle");
  scene.Frame();
  EXPECT_EQ(scene.Frame(), (std::vector<std::string>{"a 113 a_idle", "b 113 b_idle"}));
  b->SetOnIdle("");
  scene.Frame();
  EXPECT_EQ(scene.Frame(), std::vector<std::string>{"a 113 a_idle"});

  // The whole root is saved and loaded into a fresh scene at data version 129. The idle handler
  // must survive with its place in that order.
  TMemoryStream saved;
  scene.root.SaveToStream(saved);
  BoxScene other;
  saved.SetPosition(0);
  other.root.LoadFromStream(saved, 129);
  other.Frame();
  EXPECT_EQ(other.Frame(), std::vector<std::string>{"a 113 a_idle"});
}

// Every saved field is set to a value other than its default, so the round trip covers the entire
// record.
TEST(BoxTest, SaveRecordRoundTripsAndOldRecordsStopAfterTheAlpha) {
  BoxScene scene;
  TKovaBox* box = scene.NewBox("b", TRect{1, 2, 30, 40});
  box->SetColor(kRed);
  box->SetBorderWidth(2);
  box->SetBorderColor(kGreen);
  box->SetAlpha(300);
  box->SetOnIdle("idle");
  box->SetSource("move.kmt");
  box->SetRepeat(true);
  box->SetAutoScrap(true);
  box->SetOnPlayEnd("end");
  box->SetPaused(true);
  box->SetAniPaused(true);
  TMemoryStream saved;
  box->SaveToStream(saved);

  BoxScene other;
  auto* loaded = static_cast<TKovaBox*>(other.root.CreateComponent(KT_BOX));
  saved.SetPosition(0);
  loaded->LoadFromStream(saved, 129);
  // A load that leaves the position at the stream's size has read the whole record and nothing
  // past it.
  EXPECT_EQ(saved.GetPosition(), saved.Size());
  EXPECT_NE(loaded->GetMotion(), nullptr);  // the source went through its setter
  TMemoryStream again;
  loaded->SaveToStream(again);
  // Saving the loaded box again must give the same bytes, which shows that nothing is lost or
  // reordered.
  EXPECT_TRUE(std::ranges::equal(again.Bytes(), saved.Bytes()));

  // Data version 103: the object and control forms of that version, then only the three numbers.
  TMemoryStream old;
  WriteStreamString(old, "old");
  WriteStreamInteger(old, 0);                                     // priority
  // The six values are left, top, width and height (5, 6, 7, 8) followed by two zero offsets.
  for (int32_t v : {5, 6, 7, 8, 0, 0}) WriteStreamInteger(old, v);  // left .. offset Y
  WriteStreamBool(old, false);                                    // position-zoomed
  WriteStreamBool(old, true);                                     // visible
  WriteStreamInteger(old, kRed);
  WriteStreamRect(old, TRect{0, 0, 1, 1});
  WriteStreamByte(old, 0);                                        // mouse-ignore mode
  for (int i = 0; i < 10; ++i) WriteStreamString(old, "");        // cursor and mouse handlers
  WriteStreamInteger(old, 0);                                     // no children
  // At version 103 the box part ends with border width, border colour and alpha. The load must
  // stop there, leaving the source empty.
  for (int32_t v : {4, kGreen, 128}) WriteStreamInteger(old, v);
  old.SetPosition(0);
  auto* from_old = static_cast<TKovaBox*>(other.root.CreateComponent(KT_BOX));
  from_old->LoadFromStream(old, 103);
  EXPECT_EQ(old.GetPosition(), old.Size());
  EXPECT_EQ(from_old->GetBorderWidth(), 4);
  EXPECT_EQ(from_old->GetBorderColor(), kGreen);
  EXPECT_EQ(from_old->GetAlpha(), 128);
  EXPECT_EQ(from_old->GetSource(), "");
}

}  // namespace
}  // namespace kova
