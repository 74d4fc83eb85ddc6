// The script data budget: every holder of script data keeps the budget equal to what it holds
// through each kind of change, growth past the budget is refused before anything changes, and
// everything is given back when the holders go.
#include "script/values/data_budget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "script/tables/db_manager.h"
#include "script/values/arg_list.h"
#include "script/values/params.h"

namespace kova {
namespace {

constexpr int64_t kLimit = int64_t(1) << 20;

std::string Text(size_t n, char c = 'x') { return std::string(n, c); }

// A value's every change keeps the budget at its footprint; after the value goes, nothing is
// left charged.
TEST(DataBudget, ValuesCountWhatTheyHoldThroughEveryChange) {
  TDataBudget budget(kLimit);
  {
    TParamStr s;
    TParamStr other;
    TParamInt n;
    s.ChargeTo(&budget);
    other.ChargeTo(&budget);
    n.ChargeTo(&budget);
    const auto holds = [&] { return s.Footprint() + other.Footprint() + n.Footprint(); };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"scalar text", [&] { s.SetStr(Text(100)); }},
        {"dimensions", [&] { const int32_t d[] = {10, 20}; s.SetDims(d); }},
        {"element text", [&] { s.SetStrAt(7, Text(3000)); }},
        {"fill", [&] { s.FillStr(Text(40)); }},
        {"append", [&] { other.SetStr(Text(20)); other.AppendFirst(Text(500)); }},
        {"assign", [&] { other.Assign(s); }},
        {"copy", [&] { other.CopyMem(s); }},
        {"scalar again", [&] { s.SetStr("a"); }},
        {"integers", [&] { const int32_t d[] = {5000}; n.SetDims(d); }},
        {"integers shrink", [&] { n.SetInt(3); }},
        {"stream", [&] {
           TMemoryStream m;
           other.SaveToStream(m);
           m.SetPosition(0);
           s.LoadFromStream(m);
         }},
        {"moved texts", [&] {
           std::swap(s.Items()[0], other.Items()[1]);
           s.Recount();
           other.Recount();
         }},
    };
    for (const auto& [what, step] : steps) {
      SCOPED_TRACE(what);
      step();
      EXPECT_EQ(budget.Used(), holds());
    }
    EXPECT_GT(budget.Used(), 200 * 32);
  }
  EXPECT_EQ(budget.Used(), 0);
}

// Growth past the budget raises its error and leaves the value as it was.
TEST(DataBudget, GrowthPastTheBudgetIsRefusedAndChangesNothing) {
  TDataBudget budget(kLimit);
  TParamStr s;
  s.ChargeTo(&budget);
  s.SetStr("keep");
  const int64_t used = budget.Used();
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"elements", [&] { const int32_t d[] = {1 << 16}; s.SetDims(d); }},
      {"text", [&] { s.SetStr(Text(kLimit)); }},
      {"append", [&] { s.AppendFirst(Text(kLimit)); }},
      {"reserve", [&] { s.ReserveFirst(size_t(kLimit)); }},
  };
  for (const auto& [what, step] : refused) {
    SCOPED_TRACE(what);
    EXPECT_THROW(step(), EScriptDataLimit);
    EXPECT_EQ(s.GetStr(), "keep");
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(budget.Used(), used);
  }
  // Doubling a text stops at the budget.
  int doublings = 0;
  try {
    for (; doublings < 40; ++doublings) s.AppendFirst(s.First());
  } catch (const EScriptDataLimit&) {
  }
  EXPECT_LT(doublings, 40);
  EXPECT_LE(budget.Used(), budget.Limit());
  EXPECT_EQ(budget.Used(), s.Footprint());

  // A value read from a stream that would pass the budget is refused; the value stays.
  TParamStr big;
  const int32_t d[] = {4};
  big.SetDims(d);
  big.FillStr(Text(kLimit / 2));
  TMemoryStream m;
  big.SaveToStream(m);
  m.SetPosition(0);
  TParamStr loaded;
  loaded.ChargeTo(&budget);
  const int64_t before = budget.Used();
  EXPECT_THROW(loaded.LoadFromStream(m), EScriptDataLimit);
  EXPECT_EQ(loaded.Count(), 1);
  EXPECT_EQ(budget.Used(), before);
  // Charging a value whose bytes do not fit leaves it uncharged.
  EXPECT_THROW(big.ChargeTo(&budget), EScriptDataLimit);
  EXPECT_EQ(big.Budget(), nullptr);
  EXPECT_EQ(budget.Used(), before);
}

// Argument lists: their charge follows their texts through copies, moves and swaps.
TEST(DataBudget, ArgumentListsCarryTheirCharge) {
  TDataBudget budget(kLimit);
  {
    TArgList a;
    a.ChargeTo(&budget);
    a.Add(Text(1000));
    a.AddInt(5);
    a.Add("short");
    TArgList b = a;
    TArgList c;
    c = b;
    TArgList d(std::move(c));
    d.Swap(a);
    a.Clear();
    EXPECT_GT(budget.Used(), 2 * 1000);  // b and d hold the long text
    EXPECT_THROW(b.Add(Text(kLimit)), EScriptDataLimit);
    EXPECT_EQ(b.Count(), 3);
  }
  EXPECT_EQ(budget.Used(), 0);
}

// Tables: records and columns are counted, copies that would pass the budget are refused whole,
// and freed tables give everything back.
TEST(DataBudget, TablesStopAtTheBudget) {
  TDataBudget budget(kLimit);
  {
    TDBManager tables(&budget);
    ASSERT_EQ(tables.CreateTable("t", kDBGameKind), 0);
    TDBCustomTable& t = *tables.ActiveTable();
    ASSERT_EQ(t.Fields().AddField("text", kDBStr, 1000), 0);
    int32_t appended = 0;
    try {
      for (; appended < 10000; ++appended) t.Append();
    } catch (const EScriptDataLimit&) {
    }
    EXPECT_GT(appended, 500);
    EXPECT_LT(appended, 1100);
    EXPECT_LE(budget.Used(), budget.Limit());
    EXPECT_THROW(t.Fields().AddField("more", kDBStr, 1000), EScriptDataLimit);
    EXPECT_EQ(t.Fields().Count(), 1);

    // A third of them copied into a second table fit; twice that many inserted again do not.
    ASSERT_EQ(tables.CreateTable("u", kDBGameKind), 1);
    ASSERT_TRUE(tables.SetActive("t"));
    const int32_t third = appended / 3;
    t.ClearRecords();
    for (int32_t i = 0; i < third; ++i) t.Append();
    std::vector<int32_t> list;
    for (int32_t i = 0; i < third; ++i) list.push_back(i);
    EXPECT_TRUE(tables.CopyTable("u", list));
    EXPECT_EQ(tables.FindTable("u")->RecordCount(), third);
    list.insert(list.end(), list.begin(), list.end());
    EXPECT_THROW(tables.InsertTable("t", list), EScriptDataLimit);
    EXPECT_EQ(t.RecordCount(), third);
    EXPECT_LE(budget.Used(), budget.Limit());
    tables.Clear();
    EXPECT_EQ(budget.Used(), 0);
  }
}

}  // namespace
}  // namespace kova
