// The memory budget of what a game makes: each kind within its own bound and all of them within
// the total, charges that follow their holders and give their bytes back, and the refusal that
// names the kind.
#include "core/budget/memory_budget.h"

#include <gtest/gtest.h>

#include "core/format.h"
#include "core/messages.h"

namespace kova {
namespace {

TEST(MemoryBudget, EachKindStaysWithinItsBoundAndPicturesAndVideosWithinTheirPool) {
  TMemoryBudget budget;
  budget.SetLimit(TMemoryKind::Texts, 100);
  budget.SetLimit(TMemoryKind::Pictures, 300);
  budget.SetLimit(TMemoryKind::Videos, 300);
  budget.SetPoolLimit(350);
  EXPECT_TRUE(budget.Fits(TMemoryKind::Texts, 100));
  EXPECT_FALSE(budget.Fits(TMemoryKind::Texts, 101));
  budget.Count(TMemoryKind::Pictures, 300);
  // The pictures' bound is reached; the videos have the pool's rest, the texts all their own.
  EXPECT_EQ(budget.Room(TMemoryKind::Pictures), 0);
  EXPECT_EQ(budget.Room(TMemoryKind::Videos), 50);
  EXPECT_THROW(budget.Check(TMemoryKind::Videos, 51), EMemoryLimit);
  EXPECT_EQ(budget.Room(TMemoryKind::Texts), 100);
  budget.Count(TMemoryKind::Pictures, -300);
  EXPECT_EQ(budget.Room(TMemoryKind::Videos), 300);
  EXPECT_EQ(budget.Total(), 0);
}

TEST(MemoryBudget, TheRefusalNamesTheKindAndItsBound) {
  TMemoryBudget budget;
  try {
    budget.Refuse(TMemoryKind::Videos);
    FAIL();
  } catch (const EMemoryLimit& e) {
    EXPECT_EQ(e.Message(), Format(MsgText(TMsg::MemoryVideosFull).c_str(), int32_t(TMemoryBudget::kMediaPool)));
  }
}

TEST(MemoryBudget, ChargesFollowTheirHoldersAndGiveTheirBytesBack) {
  TMemoryBudget budget;
  budget.SetLimit(TMemoryKind::Glyphs, 1000);
  {
    TMemoryCharge a(TMemoryKind::Glyphs, &budget);
    a.Take(600);
    TMemoryCharge b(TMemoryKind::Glyphs, &budget);
    // Refused growth changes nothing.
    EXPECT_THROW(b.Take(500), EMemoryLimit);
    EXPECT_EQ(b.Charged(), 0);
    EXPECT_EQ(budget.Used(TMemoryKind::Glyphs), 600);
    // A holder growing checks only its growth.
    EXPECT_TRUE(a.Fits(1000));
    a.Take(1000);
    a.Settle(200);
    EXPECT_EQ(budget.Used(TMemoryKind::Glyphs), 200);
    // A moved charge leaves nothing behind.
    TMemoryCharge c(std::move(a));
    EXPECT_EQ(a.Charged(), 0);
    EXPECT_EQ(c.Charged(), 200);
    // Another budget takes the charge along.
    TMemoryBudget other;
    c.SetBudget(&other);
    EXPECT_EQ(budget.Used(TMemoryKind::Glyphs), 0);
    EXPECT_EQ(other.Used(TMemoryKind::Glyphs), 200);
    c.Release();
    EXPECT_EQ(other.Total(), 0);
    b.Take(700);
  }
  EXPECT_EQ(budget.Total(), 0);
  // Without a budget nothing is counted or refused.
  TMemoryCharge none(TMemoryKind::Texts);
  none.Take(int64_t(1) << 40);
  EXPECT_EQ(none.Charged(), 0);
}

}  // namespace
}  // namespace kova
