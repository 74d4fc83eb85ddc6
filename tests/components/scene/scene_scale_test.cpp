// Scenes of many components: the children's drawing order under any mix of adds, removals and
// priority changes, also when they come a few a frame, names looked up and handed out among
// thousands, the focus search of a scene where nothing takes keys, the right-click list, and the
// stated limits on the number of live components and on the depth of a control tree.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/streams/stream.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::SceneDriver;
using test::SceneWiring;
using test::StubBox;

// The order the children must be in: internal names first, then priority plus order, then the
// names' bytes, ties kept in the order the children came.
std::vector<const TKovaControl*> ExpectedOrder(std::vector<const TKovaControl*> arrival) {
  std::stable_sort(arrival.begin(), arrival.end(), [](const TKovaControl* a, const TKovaControl* b) {
    const bool ai = TKovaObject::IsInternalName(a->GetName()), bi = TKovaObject::IsInternalName(b->GetName());
    if (ai != bi) return ai;
    const int64_t ka = int64_t(a->Priority()) + a->Order(), kb = int64_t(b->Priority()) + b->Order();
    if (ka != kb) return ka < kb;
    return std::lexicographical_compare(a->GetName().begin(), a->GetName().end(), b->GetName().begin(),
                                        b->GetName().end(), [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  return arrival;
}

TEST(SceneScaleTest, ChildrenStayInOrderThroughAddsRemovalsAndPriorityChanges) {
  SceneDriver scene;
  TKovaControl* layer = scene.root.ActiveBase();
  std::mt19937 random(7);
  std::vector<StubBox*> live;
  std::vector<const TKovaControl*> arrival;
  int serial = 0;
  for (int round = 0; round < 60; ++round) {
    // Several changes between two reads of the order, as a script makes them within one frame.
    for (int step = 0; step < 40; ++step) {
      const unsigned what = random() % 10;
      if (what < 5 || live.empty()) {
        StubBox* b = scene.Box((random() % 4 == 0 ? "\x01" : "") + std::to_string(random() % 50) + "_" +
                                   std::to_string(serial++),
                               TRect{});
        b->SetPriority(int32_t(random() % 5));
        live.push_back(b);
        arrival.push_back(b);
      } else if (what < 8) {
        const size_t i = random() % live.size();
        live[i]->SetPriority(int32_t(random() % 5) - 2);
        // A moved child joins its equals last, as if it had come anew.
        arrival.erase(std::find(arrival.begin(), arrival.end(), live[i]));
        arrival.push_back(live[i]);
      } else {
        const size_t i = random() % live.size();
        arrival.erase(std::find(arrival.begin(), arrival.end(), live[i]));
        scene.root.DeleteComponent(live[i]);
        live.erase(live.begin() + std::ptrdiff_t(i));
      }
    }
    arrival = ExpectedOrder(arrival);
    ASSERT_EQ(layer->GetControlCount(), int32_t(live.size()));
    const std::vector<TKovaControl*>& got = layer->Controls();
    ASSERT_TRUE(std::equal(got.begin(), got.end(), arrival.begin(), arrival.end())) << "round " << round;
    for (int32_t i = 0; i < layer->GetControlCount(); ++i) ASSERT_EQ(layer->GetControl(i), arrival[size_t(i)]);
  }
}

// The same children made, re-prioritised and freed a few a frame, or all between two frames, end
// in the same drawing order, the same picture and the same save bytes.
TEST(SceneScaleTest, ChildrenComingAFewAFrameEndAsIfTheyCameAtOnce) {
  struct Scene {
    SceneDriver driver{kDisplay8888, 64, 48};
    std::vector<StubBox*> boxes;
  };
  Scene slow, fast;
  // Step i: a new box whose name sorts among the others' (n10 between n1 and n2), overlapping
  // its neighbours in a colour of its own; every 7th step a priority change, every 11th a removal.
  auto step = [](Scene& s, int i) {
    const std::string name = (i % 13 == 0 ? "\x01" : "") + std::string("n") + std::to_string(i * 37 % 211);
    StubBox* b = s.driver.Box(name, TRect{i % 50, i * 3 % 40, i % 50 + 9, i * 3 % 40 + 9}, nullptr,
                              int32_t(0x010203 * uint32_t(i)));
    b->SetPriority(i % 3);
    s.boxes.push_back(b);
    if (i % 7 == 0) s.boxes[size_t(i) / 2]->SetPriority(i % 5 - 2);
    if (i % 11 == 0 && s.boxes.size() > 2) {
      s.driver.root.DeleteComponent(s.boxes.front());
      s.boxes.erase(s.boxes.begin());
    }
  };
  for (int i = 1; i <= 200; ++i) {
    step(slow, i);
    if (i % 3 != 0) slow.driver.Frame();
  }
  for (int i = 1; i <= 200; ++i) step(fast, i);
  slow.driver.Frame();
  fast.driver.Frame();
  auto names = [](Scene& s) {
    std::vector<std::string> out;
    for (const TKovaControl* c : s.driver.root.ActiveBase()->Controls()) out.push_back(c->GetName());
    return out;
  };
  EXPECT_EQ(names(slow), names(fast));
  // Everything drawn again, in the order settled.
  for (Scene* s : {&slow, &fast}) {
    s->driver.root.ActiveBase()->InvalidateAll();
    s->driver.Frame();
  }
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(slow.driver.Pixel(x, y), fast.driver.Pixel(x, y)) << x << "," << y;
  }
  TMemoryStream a, b;
  slow.driver.root.SaveToStream(a);
  fast.driver.root.SaveToStream(b);
  ASSERT_EQ(a.Size(), b.Size());
  EXPECT_EQ(0, std::memcmp(a.Memory(), b.Memory(), size_t(a.Size())));
}

// With nothing in the scene taking keys the focus search walks nothing, yet the children it would
// have put in order are in that order: a sibling renamed afterwards (a rename does not sort) stays
// where the search left it.
TEST(SceneScaleTest, TheFocusSearchOverAKeylessSceneSettlesWhatItWouldHaveRead) {
  SceneDriver scene;
  scene.Box("b", TRect{});
  StubBox* c = scene.Box("c", TRect{});
  scene.Frame();
  StubBox* a = scene.Box("a", TRect{});  // asks for a focus search
  scene.root.Process();
  c->SetName("0");
  const std::vector<TKovaControl*> want{a, scene.root.FindControl("b"), c};
  EXPECT_EQ(scene.root.ActiveBase()->Controls(), want);
  EXPECT_EQ(scene.root.FocusControl(), nullptr);
  // Once a control takes keys the search runs and finds it; when it goes, none is found again.
  c->SetHandleKey(true);
  scene.Frame();
  EXPECT_EQ(scene.root.FocusControl(), c);
  scene.root.DeleteComponent(c);
  scene.Frame();
  EXPECT_EQ(scene.root.FocusControl(), nullptr);
  EXPECT_EQ(scene.root.KeyTakers(), 0);
  // A kind that always takes keys counts from its making.
  TKovaControl* edit = scene.root.CreateComponent(KT_EDIT)->AsControl();
  edit->SetParent(scene.root.ActiveBase());
  edit->SetBounds(0, 0, 10, 10);
  scene.Frame();
  EXPECT_EQ(scene.root.FocusControl(), edit);
}

// The right-click list keeps the order its members came in through removals and the closing of
// their holes, takes each once, and answers for what it holds.
TEST(SceneScaleTest, TheRightClickListKeepsItsOrderThroughRemovals) {
  SceneDriver scene;
  std::vector<StubBox*> boxes;
  for (int i = 0; i < 100; ++i) boxes.push_back(scene.Box("s" + std::to_string(i), TRect{}));
  TKovaList& list = scene.root.ScrapList();
  for (StubBox* b : boxes) list.AddUnique(b);
  list.AddUnique(boxes[0]);
  std::vector<TKovaObject*> want;
  for (int i = 0; i < 100; ++i) {
    if (i % 4 == 3) {
      want.push_back(boxes[size_t(i)]);
    } else {
      list.Remove(boxes[size_t(i)]);
    }
  }
  list.AddUnique(boxes[0]);
  want.push_back(boxes[0]);
  std::vector<TKovaObject*> held;
  for (TKovaObject* o : list.Slots()) {
    if (o) held.push_back(o);
  }
  EXPECT_EQ(held, want);
  EXPECT_EQ(list.Count(), 26);
  EXPECT_TRUE(list.Contains(boxes[3]));
  EXPECT_FALSE(list.Contains(boxes[4]));
  // A member freed leaves the list.
  scene.root.DeleteComponent(boxes[3]);
  EXPECT_FALSE(list.Contains(boxes[3]));
  EXPECT_EQ(list.Count(), 25);
}

TEST(SceneScaleTest, NamesAmongThousandsAreFoundAndHandedOutLikeAmongFew) {
  SceneDriver scene;
  std::vector<StubBox*> boxes;
  for (int i = 0; i < 3000; ++i) boxes.push_back(scene.Box("b" + std::to_string(i), TRect{}));
  EXPECT_EQ(scene.root.FindComponent("b2999"), boxes.back());
  EXPECT_EQ(scene.root.FindControl("b17"), boxes[17]);
  EXPECT_EQ(scene.root.FindComponent("b3000"), nullptr);
  EXPECT_EQ(scene.root.UniqueName(&scene.root, "object"), "object0");

  // Taking a name renames its holder to the first free counter, also once a counter was freed.
  for (int i = 0; i < 5; ++i) scene.Box("same", TRect{});
  EXPECT_NE(scene.root.FindComponent("same_2"), nullptr);
  EXPECT_NE(scene.root.FindComponent("same_5"), nullptr);
  EXPECT_EQ(scene.root.FindComponent("same_6"), nullptr);
  scene.root.DeleteComponent(scene.root.FindComponent("same_3"));
  TKovaObject* newest = scene.root.FindComponent("same");
  scene.Box("same", TRect{});
  EXPECT_EQ(newest->GetName(), "same_3");

  // Generated names reuse the lowest free number.
  boxes[0]->StoreName("object0");
  boxes[2]->StoreName("object2");
  EXPECT_EQ(scene.root.UniqueName(&scene.root, "object"), "object1");
  boxes[1]->StoreName("object1");
  EXPECT_EQ(scene.root.UniqueName(&scene.root, "object"), "object3");
  scene.root.DeleteComponent(boxes[0]);
  EXPECT_EQ(scene.root.UniqueName(&scene.root, "object"), "object0");
  // With two holders of one name the older one is found, and the other after it is gone.
  boxes[5]->StoreName("twin");
  boxes[4]->StoreName("twin");
  EXPECT_EQ(scene.root.FindComponent("twin"), boxes[4]);
  scene.root.DeleteComponent(boxes[4]);
  EXPECT_EQ(scene.root.FindComponent("twin"), boxes[5]);
}

TEST(SceneScaleTest, TheLiveComponentLimitRaisesTheSystemsError) {
  SceneDriver scene;
  EXPECT_EQ(TKovaBaseList::kMaxComponents, 1000000);
  scene.root.SetComponentLimit(3);
  std::vector<StubBox*> boxes;
  for (int i = 0; i < 3; ++i) boxes.push_back(scene.Box("b" + std::to_string(i), TRect{}));
  try {
    scene.root.CreateComponent(KT_BOX);
    FAIL() << "a fourth component was made";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), Format(MsgText(TMsg::TooManyComponents).c_str(), 3));
  }
  EXPECT_EQ(scene.root.GetComponentCount(), 3);
  scene.root.DeleteComponent(boxes[0]);
  EXPECT_NE(scene.root.CreateComponent(KT_BOX), nullptr);
}

// Every component is counted in the memory budget, the layers' included; one past the
// components' bound is refused with the budget's error before it is made, and a freed one gives
// its bytes back.
TEST(SceneScaleTest, ComponentsPastTheMemoryBudgetAreRefused) {
  TMemoryBudget memory;
  SceneDriver scene(SceneWiring{.memory = &memory});
  const int64_t each = TMemoryBudget::kComponentBytes;
  const int64_t layers = memory.Used(TMemoryKind::Components);
  memory.SetLimit(TMemoryKind::Components, layers + 3 * each);
  std::vector<StubBox*> boxes;
  for (int i = 0; i < 3; ++i) boxes.push_back(scene.Box("b" + std::to_string(i), TRect{}));
  EXPECT_THROW(scene.root.CreateComponent(KT_BOX), EMemoryLimit);
  EXPECT_EQ(scene.root.GetComponentCount(), 3);
  scene.root.DeleteComponent(boxes[0]);
  EXPECT_EQ(memory.Used(TMemoryKind::Components), layers + 2 * each);
  EXPECT_NE(scene.root.CreateComponent(KT_BOX), nullptr);
}

// A component's name and tag are counted with it: a name held by the component and the index, a
// tag by the component. A name or tag past the budget is refused with its error and changes
// nothing (a control's rename of another holder included); renames and deletions give bytes back.
TEST(SceneScaleTest, NamesAndTagsPastTheMemoryBudgetAreRefused) {
  TMemoryBudget memory;
  SceneDriver scene(SceneWiring{.memory = &memory});
  StubBox* a = scene.Box("a", TRect{});
  StubBox* b = scene.Box("b", TRect{});
  const int64_t plain = memory.Used(TMemoryKind::Components);
  const std::string long_name(10000, 'n'), long_tag(10000, 't');
  const int64_t name_bytes = TKovaObject::NameBytes(long_name), tag_bytes = TKovaObject::TagBytes(long_tag);
  EXPECT_GE(name_bytes, 3 * 10000);
  memory.SetLimit(TMemoryKind::Components, plain + name_bytes + tag_bytes);
  a->SetName(long_name);
  a->SetTag(long_tag);
  EXPECT_EQ(memory.Used(TMemoryKind::Components), plain + name_bytes + tag_bytes);
  // No room for another: b keeps its name and tag, and the holder of the name asked for is not
  // renamed aside.
  EXPECT_THROW(b->SetName(long_name + "2"), EMemoryLimit);
  EXPECT_THROW(b->SetName(long_name), EMemoryLimit);
  EXPECT_THROW(b->SetTag(long_tag), EMemoryLimit);
  EXPECT_EQ(b->GetName(), "b");
  EXPECT_EQ(a->GetName(), long_name);
  EXPECT_EQ(b->Tag(), "");
  EXPECT_EQ(scene.root.FindControl(long_name), a);
  // A short name costs nothing beside the component; a short tag only its string.
  b->SetName("short name");
  a->SetTag("");
  b->SetTag("short tag");
  EXPECT_EQ(memory.Used(TMemoryKind::Components), plain + name_bytes + TKovaObject::TagBytes("short tag"));
  scene.root.DeleteComponent(a);
  EXPECT_EQ(memory.Used(TMemoryKind::Components),
            plain - TMemoryBudget::kComponentBytes + TKovaObject::TagBytes("short tag"));
}

TEST(SceneScaleTest, TreesGrowToTheDepthLimitAndNoFurther) {
  SceneDriver scene;
  TKovaControl* parent = scene.root.ActiveBase();
  std::vector<StubBox*> chain;
  for (int32_t i = 0; i < kMaxTreeDepth; ++i) {
    chain.push_back(scene.Box("n" + std::to_string(i), TRect{0, 0, 10, 10}, parent));
    parent = chain.back();
  }
  // The deepest box is hit, drawn and placed through all its ancestors.
  EXPECT_EQ(scene.root.ActiveBase()->HitTest(TPoint{5, 5}, kMaskOther), chain.back());
  EXPECT_EQ(chain.back()->GetScreenLeft(), 0);
  EXPECT_EQ(chain.front()->SubtreeHeight(), kMaxTreeDepth - 1);

  // One level more is refused, for a new leaf and for a subtree moved under the chain, and
  // nothing moves.
  StubBox* leaf = scene.Box("leaf", TRect{});
  try {
    leaf->SetParent(chain.back());
    FAIL() << "a control was parented past the limit";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), Format(MsgText(TMsg::TreeTooDeep).c_str(), int(kMaxTreeDepth)));
  }
  EXPECT_EQ(leaf->GetParent(), scene.root.ActiveBase());
  StubBox* top = scene.Box("top", TRect{});
  scene.Box("under", TRect{}, top);
  EXPECT_THROW(top->SetParent(chain[size_t(kMaxTreeDepth - 2)]), EListError);
  EXPECT_EQ(top->GetParent(), scene.root.ActiveBase());
  top->SetParent(chain[size_t(kMaxTreeDepth - 3)]);
  EXPECT_EQ(top->GetParent(), chain[size_t(kMaxTreeDepth - 3)]);

  // Freeing the chain's root frees every box on it.
  scene.root.DeleteComponent(chain.front());
  EXPECT_EQ(scene.root.GetComponentCount(), 1);  // the leaf
}

TEST(SceneScaleTest, AHundredThousandBoxesUnderOneParentKeepTheirOrder) {
  SceneDriver scene;
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i) scene.Box("b" + std::to_string(i), TRect{});
  const std::vector<TKovaControl*>& got = scene.root.ActiveBase()->Controls();
  ASSERT_EQ(got.size(), size_t(kCount));
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const TKovaControl* a, const TKovaControl* b) {
    return a->GetName() < b->GetName();
  }));
  EXPECT_EQ(scene.root.FindComponent("b99999"), got[size_t(kCount - 1)]);
  scene.root.Reset();
  EXPECT_EQ(scene.root.GetComponentCount(), 0);
}

}  // namespace
}  // namespace kova
