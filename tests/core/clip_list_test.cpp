#include "core/clip_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/errors.h"

namespace kova {
namespace {

std::vector<TRect> RectsOf(const TClipList& list) { return {list.Items().begin(), list.Items().end()}; }

TEST(ClipList, MergeSequences) {
  struct Case {
    const char* name;
    std::vector<TRect> added;
    std::vector<TRect> held;
  } cases[] = {
      {"15 pixels apart merge", {{0, 0, 10, 10}, {25, 0, 35, 10}}, {{0, 0, 35, 10}}},
      {"21 pixels apart stay", {{0, 0, 10, 10}, {31, 0, 40, 10}}, {{0, 0, 10, 10}, {31, 0, 40, 10}}},
      {"exactly 20 pixels merge", {{0, 0, 10, 10}, {30, 0, 40, 10}}, {{0, 0, 40, 10}}},
      {"20 pixels to the left merge", {{30, 0, 40, 10}, {0, 0, 10, 10}}, {{0, 0, 40, 10}}},
      {"21 pixels below stay", {{0, 0, 10, 10}, {0, 31, 10, 40}}, {{0, 0, 10, 10}, {0, 31, 10, 40}}},
      {"20 pixels above merge", {{0, 30, 10, 40}, {0, 0, 10, 10}}, {{0, 0, 10, 40}}},
      {"diagonal within 20 merge", {{0, 0, 10, 10}, {30, 30, 40, 40}}, {{0, 0, 40, 40}}},
      {"empty rectangles ignored", {{5, 5, 5, 10}, {5, 5, 10, 5}, {9, 9, 1, 1}}, {}},
      {"the cascade absorbs a second held rectangle",
       {{0, 0, 10, 10}, {100, 0, 110, 10}, {20, 0, 90, 10}},
       {{0, 0, 110, 10}}},
      {"a cascade keeps far rectangles and the order of the rest",
       {{0, 0, 10, 10}, {500, 500, 510, 510}, {100, 0, 110, 10}, {20, 0, 90, 10}},
       {{500, 500, 510, 510}, {0, 0, 110, 10}}},
      {"a larger rectangle swallows a held one",
       {{10, 10, 20, 20}, {0, 0, 100, 100}},
       {{0, 0, 100, 100}}},
      {"far ends of the coordinate range stay apart",
       {{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10}},
       {{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TClipList list;
    for (const auto& r : c.added) list.Add(r);
    EXPECT_EQ(RectsOf(list), c.held);
    EXPECT_EQ(list.Changed, !c.held.empty());
  }
}

TEST(ClipList, ContainedRectangleChangesNothing) {
  TClipList list;
  list.Add({0, 0, 100, 100});
  list.Changed = false;
  list.Add({10, 10, 20, 20});
  list.Add({0, 0, 100, 100});
  EXPECT_EQ(RectsOf(list), (std::vector<TRect>{{0, 0, 100, 100}}));
  EXPECT_FALSE(list.Changed);
}

// Adding a pair at once leaves what adding one after the other leaves: the same rectangles in the
// same order and the same changed flag, whether the two meet, come near, lie apart, are empty or
// fall inside what is held, on lists built up by the same rule.
TEST(ClipList, APairAddsAsTwoAdditionsDo) {
  uint32_t seed = 12345;
  auto next = [&seed](int32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(below));
  };
  auto rect = [&next] {
    const int32_t x = next(400), y = next(300);
    // Now and then an empty one.
    return TRect{x, y, x + next(60) - 2, y + next(60) - 2};
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    TClipList one_by_one, paired;
    const int held = next(8);
    for (int k = 0; k < held; ++k) {
      const TRect r = rect();
      one_by_one.Add(r);
      paired.Add(r);
    }
    one_by_one.Changed = paired.Changed = false;
    const TRect a = rect();
    // Mostly a rectangle moved a little, as a sprite moves from one tick to the next.
    TRect b = next(4) == 0 ? rect() : TRect{a.Left + next(50) - 25, a.Top + next(50) - 25, a.Right + next(30), a.Bottom + next(30)};
    one_by_one.Add(a);
    one_by_one.Add(b);
    paired.AddPair(a, b);
    ASSERT_EQ(RectsOf(paired), RectsOf(one_by_one));
    ASSERT_EQ(paired.Changed, one_by_one.Changed);
  }
}

// The merge rule written out plainly: the first held rectangle within the merge distance is taken
// out and the union added afresh, until none is near; one that holds the new rectangle ends it.
void ReferenceAdd(std::vector<TRect>& held, TRect r) {
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  const int64_t d = TClipList::kMergeDistance;
  for (;;) {
    size_t k = 0;
    while (k < held.size() && !(r.Left <= held[k].Right + d && r.Top <= held[k].Bottom + d &&
                                r.Right >= held[k].Left - d && r.Bottom >= held[k].Top - d)) {
      ++k;
    }
    if (k == held.size()) break;
    const TRect h = held[k];
    if (h.Left <= r.Left && h.Top <= r.Top && h.Right >= r.Right && h.Bottom >= r.Bottom) return;
    r = TRect{std::min(r.Left, h.Left), std::min(r.Top, h.Top), std::max(r.Right, h.Right), std::max(r.Bottom, h.Bottom)};
    held.erase(held.begin() + std::ptrdiff_t(k));
  }
  held.push_back(r);
}

// Long runs of small moves over a few areas (sprites ticking, many inside what is held already)
// leave the rectangles the plain rule leaves, in the same order.
TEST(ClipList, LongRunsFollowThePlainRule) {
  uint32_t seed = 777;
  auto next = [&seed](int32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(below));
  };
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    TClipList list;
    std::vector<TRect> reference;
    for (int k = 0; k < 200; ++k) {
      const int32_t area = next(4) * 150;
      const int32_t x = area + next(100), y = next(4) * 150 + next(100);
      const TRect a{x, y, x + next(30) + 1, y + next(30) + 1};
      const TRect b{a.Left + next(9) - 4, a.Top + next(9) - 4, a.Right + next(5), a.Bottom + next(5)};
      if (next(2) == 0) {
        list.AddPair(a, b);
      } else {
        list.Add(a);
        list.Add(b);
      }
      ReferenceAdd(reference, a);
      ReferenceAdd(reference, b);
      ASSERT_EQ(RectsOf(list), reference) << "after step " << k;
    }
  }
}

TEST(ClipList, DeleteAndClearSetTheChangedFlag) {
  TClipList list;
  list.Add({0, 0, 10, 10});
  list.Add({100, 100, 110, 110});
  list.Changed = false;
  list.Delete(0);
  EXPECT_TRUE(list.Changed);
  EXPECT_EQ(list.Get(0), (TRect{100, 100, 110, 110}));
  list.Changed = false;
  list.Clear();
  EXPECT_TRUE(list.Changed);
  EXPECT_EQ(list.Count(), 0);
  list.Changed = false;
  EXPECT_THROW(list.Get(0), EListError);
  EXPECT_THROW(list.Delete(0), EListError);
  EXPECT_FALSE(list.Changed);
}

}  // namespace
}  // namespace kova
