// The index of a control's many children: a scene of hundreds of boxes draws and is hit exactly as
// a walk of every child would draw and hit it, through moves, resizes, re-sorts, additions,
// removals, hiding, offsets, motions and nesting; and a change to one box redraws and hit-tests
// the boxes near it, not every box.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/widgets/kova_box.h"
#include "core/sjis/utils.h"
#include "core/types.h"
#include "support/scene_driver.h"

namespace kova {
namespace {

using test::SceneDriver;

constexpr int32_t kW = 160, kH = 120;

// A box that counts what it is asked.
class CountedBox : public TKovaBox {
 public:
  explicit CountedBox(TKovaObject* owner, int* draws, int* hits) : TKovaBox(owner), draws_(draws), hits_(hits) {}
  void Draw() override {
    ++*draws_;
    TKovaBox::Draw();
  }
  TKovaControl* HitTest(TPoint point, uint32_t mask) override {
    ++*hits_;
    return TKovaBox::HitTest(point, mask);
  }

 private:
  int* draws_;
  int* hits_;
};

TKovaBox* NewBox(SceneDriver& scene, TKovaControl* parent, const TRect& r, int32_t color) {
  auto* box = new TKovaBox(&scene.root);
  box->SetParent(parent);
  box->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  box->SetColor(color);
  return box;
}

// The picture a walk of every child gives: the layer's colour, then each shown box in drawing
// order, cut to its parent's rectangle, its children after it.
void Paint(const TKovaControl& parent, const TRect& cut, std::vector<int32_t>& pixels) {
  for (const TKovaControl* c : parent.Controls()) {
    if (!c->VisibleFlag()) continue;
    const TRect r = IntersectRects(c->GetBoundsRect(), cut);
    for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, kH); ++y) {
      for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, kW); ++x) pixels[size_t(y * kW + x)] = c->GetColor();
    }
    Paint(*c, r, pixels);
  }
}

// The box a walk finds at a point: the last shown one that holds it, looked for in its children
// first.
const TKovaControl* TopAt(const TKovaControl& parent, TPoint p) {
  const std::vector<TKovaControl*>& list = parent.Controls();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const TKovaControl* c = *it;
    if (!c->VisibleFlag() || !PointInRect(p, c->GetBoundsRect())) continue;
    const TKovaControl* inner = TopAt(*c, p);
    return inner ? inner : c;
  }
  return nullptr;
}

TEST(ChildIndexTest, ManyBoxesDrawAndAreHitAsAWalkOfEveryChildWould) {
  SceneDriver scene(kDisplay8888, kW, kH);
  TKovaControl* layer = scene.root.ActiveBase();
  std::mt19937 random(11);
  auto below = [&random](int32_t n) { return int32_t(random() % uint32_t(n)); };
  auto some_rect = [&] {
    const int32_t w = 1 + below(below(8) == 0 ? 120 : 12), h = 1 + below(below(8) == 0 ? 90 : 12);
    const int32_t x = below(kW + 20) - 10, y = below(kH + 20) - 10;
    return TRect{x, y, x + w, y + h};
  };
  std::vector<TKovaBox*> boxes;
  for (int i = 0; i < 600; ++i) boxes.push_back(NewBox(scene, layer, some_rect(), 0x010101 * (i % 200) + 7));
  // A box of many children of its own, itself indexed.
  TKovaBox* holder = NewBox(scene, layer, TRect{20, 20, 140, 100}, 0x123456);
  holder->SetPriority(3);
  for (int i = 0; i < 300; ++i) boxes.push_back(NewBox(scene, holder, some_rect(), 0x020202 * (i % 100) + 9));
  scene.root.SetColor(0);
  layer->Invalidate();
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (int step = 0; step < 12; ++step) {
      TKovaBox* b = boxes[size_t(below(int32_t(boxes.size())))];
      switch (below(10)) {
        case 0: b->SetLeft(b->GetLeft() + below(21) - 10); break;
        case 1: b->SetTop(b->GetTop() + below(21) - 10); break;
        case 2: {
          const TRect r = some_rect();
          b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
          break;
        }
        case 3: b->SetPriority(below(5) - 2); break;
        case 4: b->SetVisible(!b->VisibleFlag()); break;
        case 5: b->SetOffsetX(below(9) - 4); break;
        case 6: b->SetMotionY(below(9) - 4); break;
        case 7: b->SetParent(b->GetParent() == holder ? layer : holder); break;
        case 8: {
          // One goes and another comes.
          const size_t i = size_t(std::find(boxes.begin(), boxes.end(), b) - boxes.begin());
          scene.root.DeleteComponent(b);
          boxes[i] = NewBox(scene, below(2) ? layer : holder, some_rect(), 0x0A0B0C * below(20));
          break;
        }
        default: b->SetColor(below(0x1000000)); break;
      }
    }
    scene.Frame();
    std::vector<int32_t> expected(size_t(kW * kH), 0);
    Paint(*layer, TRect{0, 0, kW, kH}, expected);
    int32_t differing = 0;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) differing += scene.Pixel(x, y) != scene.PixelOf(expected[size_t(y * kW + x)]);
    }
    EXPECT_EQ(differing, 0);
    const TKovaControl* bare = (kMaskOther >> layer->GetIgnoreMouse()) & 1u ? layer : nullptr;
    for (int probe = 0; probe < 50; ++probe) {
      const TPoint p{below(kW), below(kH)};
      const TKovaControl* top = TopAt(*layer, p);
      EXPECT_EQ(layer->HitTest(p, kMaskOther), top ? top : bare) << p.X << "," << p.Y;
    }
  }
}

// A scene of a thousand boxes in which one moves: the frame draws and hit-tests the boxes near
// its old and new places, not the thousand.
TEST(ChildIndexTest, OneBoxMovingCostsItsNeighboursNotTheScene) {
  SceneDriver scene(kDisplay8888, kW, kH);
  TKovaControl* layer = scene.root.ActiveBase();
  int draws = 0, hits = 0;
  std::vector<TKovaBox*> boxes;
  for (int i = 0; i < 1000; ++i) {
    auto* box = new CountedBox(&scene.root, &draws, &hits);
    box->SetParent(layer);
    box->SetBounds((i * 7) % (kW - 4), (i * 13) % (kH - 4), 4, 4);
    box->SetColor(0x3060C0);
    boxes.push_back(box);
  }
  scene.Frame();
  scene.Frame();
  draws = hits = 0;
  boxes[500]->SetLeft(boxes[500]->GetLeft() + 3);
  scene.Frame();
  // The boxes within a few pixels of the old and the new place (about one in a hundred of them).
  EXPECT_GT(draws, 0);
  EXPECT_LT(draws, 60);
  EXPECT_LT(hits, 60);
  EXPECT_EQ(scene.root.ActiveBase()->GetControlCount(), 1000);
}

}  // namespace
}  // namespace kova
