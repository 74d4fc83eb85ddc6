// Searching, sorting and tab-separated text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "script/tables/db_table.h"
#include "script/tables/db_test_util.h"
#include "support/text_cost_fixtures.h"

namespace kova {
namespace {

using test::AddColumns;
using test::ColumnTexts;
using test::Flags;
using test::Floats;
using test::Ints;
using test::Strs;
using Texts = std::vector<std::string>;
using List = std::vector<int32_t>;

// A table of monsters: name (string 10), level (integer), weight (float), boss (flag).
class DBQuery : public testing::Test {
 protected:
  // Builds the five records whose numbers the expected lists use: 0 "drag", 1 "Dragons", 2
  // "slime", 3 "DRAG" and 4 with an empty name. Records 0 and 2 share level 5, and records 0 and 3
  // share weight 2.5.
  void SetUp() override {
    AddColumns(t, {{"name", kDBStr, 10}, {"level", kDBInt}, {"weight", kDBFloat}, {"boss", kDBBool}});
    Add("drag", 5, 2.5L, false);
    Add("Dragons", 7, 1.0L, true);
    Add("slime", 5, 0.5L, false);
    Add("DRAG", 9, 2.5L, true);
    Add("", 1, 0, false);
  }
  // Writes through RecNo right after Append because Append makes the new record current. The
  // navigation test checks this: RecNo is 2 after three appends.
  void Add(const char* name, int32_t level, long double weight, bool boss) {
    t.Append();
    const int32_t r = t.RecNo();
    t.SetStrAt(r, 0, name);
    t.SetIntAt(r, 1, level);
    t.SetFloatAt(r, 2, weight);
    t.SetBoolAt(r, 3, boss);
  }
  // Starts from an empty list, so the result holds only the record numbers that TDBTable::Select
  // adds for this query.
  List Select(const TCustomParam* columns, const TCustomParam* values, bool nocase = false, bool partial = false) {
    List list;
    t.Select(list, columns, values, nocase, partial);
    return list;
  }

  // Each TEST_F gets a fresh fixture, so SetUp refills this table before every test and one test's
  // changes never reach another.
  TDBTable t{"monsters"};
};

TEST_F(DBQuery, SelectByType) {
  struct Case {
    const char* name;
    std::unique_ptr<TCustomParam> columns, values;
    bool nocase, partial;
    List expected;
  };
  // Each case lists its column names, its values, the case and partial flags, and the record
  // numbers expected in ascending order. For example, the string "9" against the integer column
  // level matches only record 3. In "partial", the cell "drag" occurs inside "dragon" and
  // "Dragons" does not, so only record 0 is found.
  Case cases[] = {
      {"no condition", nullptr, Ints({1}), false, false, {0, 1, 2, 3, 4}},
      {"integer", Strs({"LEVEL"}), Ints({5}), false, false, {0, 2}},
      {"float exactly", Strs({"weight"}), Floats({2.5L}), false, false, {0, 3}},
      {"flag", Strs({"boss"}), Flags({true}), false, false, {1, 3}},
      {"integer against a string cell", Strs({"name"}), Ints({0}), false, false, {0, 1, 2, 3, 4}},
      {"string against an integer cell", Strs({"level"}), Strs({"9"}), false, false, {3}},
      {"two pairs", Strs({"level", "boss"}), Ints({5, 0}), false, false, {0, 2}},
      // Only min(columns, values) pairs are compared.
      {"extra column ignored", Strs({"level", "nothing"}), Ints({5}), false, false, {0, 2}},
      {"extra value ignored", Strs({"level"}), Ints({5, 99}), false, false, {0, 2}},
      // A column that does not exist stops the search with nothing found.
      {"missing column", Strs({"level", "nothing"}), Ints({5, 1}), false, false, {}},
      {"exact string", Strs({"name"}), Strs({"drag"}), false, false, {0}},
      {"exact without case", Strs({"name"}), Strs({"drag"}), true, false, {0, 3}},
      // Partial: the cell's text must occur within the value.
      {"partial", Strs({"name"}), Strs({"dragon"}), false, true, {0}},
      {"partial without case", Strs({"name"}), Strs({"dragon"}), true, true, {0, 3}},
      {"partial, longer cell", Strs({"name"}), Strs({"Dragon"}), false, true, {}},
      {"partial on a number cell", Strs({"level"}), Strs({"level 7"}), false, true, {1}},
  };
  for (auto& c : cases) {
    // Labels any failure with the case name, because all cases share one loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Select(c.columns.get(), c.values.get(), c.nocase, c.partial), c.expected);
  }
  // The list is appended to.
  List list = {42};
  // The list already holds 42 before this search, so a result of {42, 3} shows that Select adds to
  // the list rather than replacing it.
  auto columns = Strs({"level"});
  auto values = Ints({9});
  t.Select(list, columns.get(), values.get(), false, false);
  EXPECT_EQ(list, (List{42, 3}));
}

TEST_F(DBQuery, SelectRespectsDoubleByteCharacters) {
  // The value "\x83\x41" ends in the byte 'A'; a cell "A" must not be found inside it, and its
  // second byte must not be folded to 'a' either.
  Add("A", 0, 0, false);
  // These become records 5 and 6 after the five from SetUp.
  Add("\x83\x41", 0, 0, false);
  auto columns = Strs({"name"});
  auto kana = Strs({"\x83\x41"});
  // A partial search without regard to case finds only record 6. Record 5 ("A") would also match
  // if the value's trail byte were taken as a character of its own.
  EXPECT_EQ(Select(columns.get(), kana.get(), true, true), (List{6}));
  auto other = Strs({"\x83\x61"});
  // This value differs from record 6 only in the case of its trail byte. A search without regard
  // to case still finds nothing, so trail bytes are not folded.
  EXPECT_EQ(Select(columns.get(), other.get(), true, false), (List{}));
}

// Exact text searches and sorts at every text length, up to the declared length of 10.
TEST(DBSelect, TextsOfEveryLength) {
  TDBTable t("t");
  t.Fields().AddField("s", kDBStr, 10);
  // Holds one text that fills the column, three that share their first eight bytes, an empty text
  // and a single letter. Record i gets texts[i].
  const Texts texts = {"abcdefghij", "abcdefghZ", "", "abcdefgh", "a", "abcdefghA"};
  for (const std::string& s : texts) {
    t.Append();
    t.SetStrAt(t.RecNo(), 0, s);
  }
  auto column = Strs({"s"});
  // Each text must find only its own record, so a shorter text never matches a longer cell that
  // begins with it, and the reverse holds too.
  for (size_t i = 0; i < texts.size(); ++i) {
    auto value = Strs({texts[i].c_str()});
    List list;
    t.Select(list, column.get(), value.get(), false, false);
    EXPECT_EQ(list, (List{static_cast<int32_t>(i)})) << texts[i];
  }
  // The three misses are eleven bytes (one past the column), "abcdefgh" followed by a zero byte,
  // and a text that differs in its last byte. None matches, so values are not cut to the column
  // and an embedded zero still counts.
  for (const std::string& miss : {std::string("abcdefghijk"), std::string("abcdefgh\0", 9), std::string("abcdefgi")}) {
    TParamStr value;
    value.SetStr(miss);
    List list;
    t.Select(list, column.get(), &value, false, false);
    EXPECT_TRUE(list.empty()) << miss;
  }
  // The flag is the descending flag, so false sorts ascending. The expected order is byte order,
  // with a prefix before the longer text: "abcdefgh" < "abcdefghA" < "abcdefghZ" < "abcdefghij".
  auto ascending = Flags({false});
  t.Sort(column.get(), ascending.get());
  EXPECT_EQ(ColumnTexts(t, 0), (Texts{"", "a", "abcdefgh", "abcdefghA", "abcdefghZ", "abcdefghij"}));
}

TEST_F(DBQuery, SortKeys) {
  struct Case {
    const char* name;
    std::unique_ptr<TCustomParam> columns, descending;
    Texts names;
  };
  // A flag pairs with the column name at the same position. In "unknown names skipped", dropping
  // "x" drops its flag too, so boss sorts descending and name ascending. In "flags shorter than
  // names", only boss takes part as a key: inside each boss group the records keep their order (1,
  // 3 and then 0, 2, 4).
  Case cases[] = {
      // Byte order: upper case before lower case, a prefix before the longer text.
      {"name", Strs({"name"}), Flags({false}), {"", "DRAG", "Dragons", "drag", "slime"}},
      {"name descending", Strs({"name"}), Flags({true}), {"slime", "drag", "Dragons", "DRAG", ""}},
      {"level, then name", Strs({"level", "name"}), Flags({false, true}), {"", "slime", "drag", "Dragons", "DRAG"}},
      {"weight descending, then level", Strs({"weight", "level"}), Flags({true, false}),
       {"drag", "DRAG", "Dragons", "slime", ""}},
      {"boss, unknown names skipped", Strs({"x", "boss", "name"}), Flags({false, true, false}),
       {"DRAG", "Dragons", "", "drag", "slime"}},
      {"boss, then level descending", Strs({"boss", "level"}), Flags({false, true}),
       {"drag", "slime", "", "DRAG", "Dragons"}},
      {"flags shorter than names", Strs({"boss", "name"}), Flags({true}), {"Dragons", "DRAG", "drag", "slime", ""}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sorts its own copy, so one case's order never feeds into the next.
    TDBTable copy("copy");
    // The layout is copied first so that the raw record bytes appended below line up with the same
    // columns.
    copy.Fields().AssignLayout(t.Fields());
    for (int32_t r = 0; r < t.RecordCount(); ++r) copy.AppendCopy(t.RecordData(r));
    // Record 1 is current before the sort. Afterwards the current record number is still 1,
    // whichever record now sits there.
    copy.SetRecNo(1);
    copy.Sort(c.columns.get(), c.descending.get());
    EXPECT_EQ(ColumnTexts(copy, 0), c.names);
    EXPECT_EQ(copy.RecNo(), 1);  // the number stays
  }
}

// Not-a-number cells sort after every number (before them when descending) and never upset the
// sort, whatever their share.
TEST(DBSort, NotANumberIsOrdered) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  TDBTable t("t");
  AddColumns(t, {{"x", kDBFloat}, {"i", kDBInt}});
  for (int32_t i = 0; i < 2000; ++i) {
    t.Append();
    // Every third record is not a number: i = 0, 3, …, 1998 gives 667 of them, leaving 1333
    // numbers. The numbers, (i * 7919) % 1000 - 500, lie in -500..499 and repeat.
    t.SetFloatAt(i, 0, i % 3 == 0 ? nan : static_cast<long double>((i * 7919) % 1000) - 500);
    t.SetIntAt(i, 1, i);
  }
  for (bool descending : {false, true}) {
    auto columns = Strs({"x"});
    auto flags = Flags({descending});
    t.Sort(columns.get(), flags.get());
    ASSERT_EQ(t.RecordCount(), 2000);
    long double prev = 0;
    for (int32_t r = 0; r < 2000; ++r) {
      long double x;
      t.GetFloatAt(r, 0, x);
      // In ascending order the 667 not-a-number cells fill rows 1333 to 1999. In descending order
      // they fill rows 0 to 666.
      const bool nan_part = descending ? r < 667 : r >= 1333;
      ASSERT_EQ(std::isnan(x), nan_part) << r;
      // Order is checked only from the second number on (row 1 ascending, row 668 descending),
      // because prev then holds a number rather than a starting value.
      if (!nan_part && ((descending && r > 667) || (!descending && r > 0))) {
        ASSERT_TRUE(descending ? x <= prev : x >= prev) << r;
      }
      prev = x;
    }
  }
}

// Keys of every type, with many equal values, texts that share long beginnings or fill their
// column, floats that differ only past a double's precision, both zeros and not-a-number: the
// records end in the order a plain comparison of the values gives, equal ones in their order
// before.
TEST(DBSort, MixedKeysSortAsTheirValuesCompare) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // 1 and 1 + epsilon differ only in the long double's last significand bit. -0.0 and 0.0 compare
  // equal, so records holding them must keep their order.
  const long double floats[] = {nan, -0.0L, 0.0L, 1.0L, 1.0L + std::numeric_limits<long double>::epsilon(), -2.5L};
  const Texts shorts = {"", "a", "ab", "abcde", "abcdf", "B"};  // the column holds 5 bytes
  // The texts share long beginnings, and each one is a prefix of the one before it or shares a
  // prefix with it, so the comparison must go on past the shared part to the length.
  const Texts longs = {"prefix-shared-here-1", "prefix-shared-here-2", "prefix-shared-here", "prefix-shared-", "p"};
  TDBTable t("t");
  AddColumns(t, {{"id", kDBInt}, {"i", kDBInt}, {"b", kDBBool}, {"f", kDBFloat}, {"s", kDBStr, 6}, {"l", kDBStr, 21}});
  // A fixed seed makes every run build the same 3000 records. next(n) takes bits 16 and up of the
  // linear congruential step and returns a value in 0..n-1.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  struct Row {
    int32_t i;
    bool b;
    long double f;
    std::string s, l;
  };
  std::vector<Row> rows;
  for (int32_t r = 0; r < 3000; ++r) {
    // Row keeps a copy of each cell so that the expected order can be worked out without the
    // table. Here i is in -3..3.
    Row row{int32_t(next(7)) - 3, next(2) != 0, floats[next(6)], shorts[next(6)], longs[next(5)]};
    t.Append();
    // Column id holds the record's first position, so the order after sorting can be read back as
    // a list of ids.
    t.SetIntAt(r, 0, r);
    t.SetIntAt(r, 1, row.i);
    t.SetBoolAt(r, 2, row.b);
    t.SetFloatAt(r, 3, row.f);
    t.SetStrAt(r, 4, row.s);
    t.SetStrAt(r, 5, row.l);
    rows.push_back(row);
  }
  // -1, 0 or 1 as the values of column `c` (1 i, 2 b, 3 f, 4 s, 5 l) compare.
  auto compare = [](const Row& x, const Row& y, int c) -> int {
    switch (c) {
      case 1: return (x.i > y.i) - (x.i < y.i);
      case 2: return int(x.b) - int(y.b);
      case 3:
        // A not-a-number value compares above every number and equal to another not-a-number
        // value, which matches the ascending placement that DBSort.NotANumberIsOrdered checks.
        if (std::isnan(x.f) || std::isnan(y.f)) return int(std::isnan(x.f)) - int(std::isnan(y.f));
        return (x.f > y.f) - (x.f < y.f);
      default: {
        const std::string& a = c == 4 ? x.s : x.l;
        const std::string& b = c == 4 ? y.s : y.l;
        // Compares the bytes over the shared length; the standard character traits for char
        // compare as unsigned char. When those bytes are equal, the shorter text comes first.
        const int v = std::char_traits<char>::compare(a.data(), b.data(), std::min(a.size(), b.size()));
        return v != 0 ? (v > 0) - (v < 0) : (a.size() > b.size()) - (a.size() < b.size());
      }
    }
  };
  const char* names[] = {"id", "i", "b", "f", "s", "l"};
  // Each key set is a list of (column index into names, descending) pairs. Some sets use one key
  // and one uses four.
  const std::vector<std::vector<std::pair<int, bool>>> key_sets = {
      {{5, false}},           {{5, true}, {1, false}}, {{1, false}, {5, true}}, {{3, false}, {4, false}},
      {{3, true}, {1, true}}, {{2, true}, {4, true}, {5, false}, {1, false}},   {{4, false}, {3, true}, {2, false}},
  };
  for (const auto& keys : key_sets) {
    std::vector<const char*> column_names;
    std::vector<bool> flags;
    std::string what;
    for (const auto& [c, down] : keys) {
      column_names.push_back(names[c]);
      flags.push_back(down);
      what += std::string(names[c]) + (down ? "- " : "+ ");
    }
    SCOPED_TRACE(what);
    TDBTable copy("copy");
    copy.Fields().AssignLayout(t.Fields());
    for (int32_t r = 0; r < t.RecordCount(); ++r) copy.AppendCopy(t.RecordData(r));
    // The parameters are sized by hand because key sets differ in length. The Strs and Flags
    // helpers take fixed lists.
    auto columns = std::make_unique<TParamStr>();
    auto descending = std::make_unique<TParamFlag>();
    const int32_t dims[] = {int32_t(keys.size())};
    columns->SetDims(dims);
    descending->SetDims(dims);
    for (size_t k = 0; k < keys.size(); ++k) {
      columns->SetStrAt(int32_t(k), column_names[k]);
      descending->SetFlagAt(int32_t(k), flags[k]);
    }
    copy.Sort(columns.get(), descending.get());
    std::vector<int32_t> expected(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) expected[r] = int32_t(r);
    // Applies the keys in order, and the first unequal one decides, reversed when descending.
    // Records equal on every key compare as not less, and std::stable_sort keeps their first
    // order, so the expected order is fully determined.
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      for (const auto& [c, down] : keys) {
        const int v = compare(rows[size_t(a)], rows[size_t(b)], c);
        if (v != 0) return down ? v > 0 : v < 0;
      }
      return false;
    });
    std::vector<int32_t> got(rows.size());
    // Reads the id column of the sorted copy. Its order must equal the reference order exactly,
    // including among equal keys.
    for (int32_t r = 0; r < copy.RecordCount(); ++r) copy.GetIntAt(r, 0, got[size_t(r)]);
    EXPECT_EQ(got, expected);
  }
}

TEST(DBSort, EqualKeysKeepTheirOrder) {
  TDBTable t("t");
  AddColumns(t, {{"k", kDBInt}, {"n", kDBInt}});
  for (int32_t i = 0; i < 100; ++i) {
    t.Append();
    // Keys alternate 0, 1, 0, 1, …, so each key value has fifty records.
    t.SetIntAt(i, 0, i % 2);
    t.SetIntAt(i, 1, i);
  }
  auto columns = Strs({"k"});
  auto flags = Flags({false});
  t.Sort(columns.get(), flags.get());
  for (int32_t r = 0; r < 100; ++r) {
    int32_t n;
    t.GetIntAt(r, 1, n);
    // A stable ascending sort puts the even n values first, then the odd ones, each group in its
    // first order. Row 49 holds 98 and row 50 holds 1.
    EXPECT_EQ(n, r < 50 ? r * 2 : (r - 50) * 2 + 1);
  }
}

TEST(DBTsv, HeaderCells) {
  TDBTable t("t");
  // Each header cell gives a name, an optional type word and an optional length, separated by
  // spaces. The trailing CR LF ends the header, and no record line follows it.
  t.LoadTsv("score int\tname\ttitle string 20\tx Int\tw  float \tb bool 3\ts str -4\tz str abc\r\n");
  struct Col {
    const char* name;
    uint8_t type;
    int32_t size;
  } expected[] = {
      {"score", kDBInt, 4}, {"name", kDBStr, 81}, {"title", kDBStr, 21}, {"x", kDBStr, 81},
      {"w", kDBFloat, 10},  {"b", kDBBool, 1},    {"s", kDBStr, 81},     {"z", kDBStr, 81},
  };
  ASSERT_EQ(t.Fields().Count(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.Fields().Items(i).Name, expected[i].name);
    EXPECT_EQ(t.Fields().Items(i).Type, expected[i].type);
    EXPECT_EQ(t.Fields().Items(i).Size, expected[i].size);
  }
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST(DBTsv, Records) {
  TDBTable t("t");
  // The old column and record must be replaced by the loaded ones.
  t.Fields().AddField("old", kDBInt, 0);
  t.Append();
  EXPECT_FALSE(t.LoadTsv(
      "name str 8\tlevel int\tboss bool\n"
      "slime\t3\tFALSE\n"
      "\n"
      "say \\\"hi\\\"\\n\\\\\t7\tTRUE\r"
      "short\r\n"
      "a\t\t\tignored\n"
      "much too long\t$10"));
  ASSERT_EQ(t.Fields().Count(), 3);
  // A line with nothing on it adds no record. A lone CR ends a line just as LF and CR LF do.
  // Unescaping "say \"hi\"" gives exactly eight bytes, which fill the column of length 8, so the
  // escaped newline and backslash after them are dropped. Cells past the header's three are
  // ignored.
  EXPECT_EQ(ColumnTexts(t, 0), (Texts{"slime", "say \"hi\"", "short", "a", "much too"}));
  // Missing and empty integer cells read as 0, and "$10" is read as hexadecimal, giving 16.
  EXPECT_EQ(ColumnTexts(t, 1), (Texts{"3", "7", "0", "0", "16"}));
  EXPECT_EQ(ColumnTexts(t, 2), (Texts{"FALSE", "TRUE", "FALSE", "FALSE", "FALSE"}));
  // After loading, the last record (number 4) is current.
  EXPECT_EQ(t.RecNo(), 4);

  // The escapes: \n becomes CR LF.
  t.LoadTsv("s str 20\nx\\ny\\\\z");
  EXPECT_EQ(ColumnTexts(t, 0), (Texts{"x\r\ny\\z"}));
}

TEST(DBTsv, EmptyAndBrokenHeaders) {
  TDBTable t("t");
  t.Fields().AddField("old", kDBInt, 0);
  t.Append();
  // Loading an empty text leaves no columns and no records, dropping the old ones.
  t.LoadTsv("");
  EXPECT_EQ(t.Fields().Count(), 0);
  EXPECT_EQ(t.RecordCount(), 0);
  // A header cell without a name clears the columns and ends the load.
  t.LoadTsv("a int\t\tb int\n1\t2\n");
  EXPECT_EQ(t.Fields().Count(), 0);
  EXPECT_EQ(t.RecordCount(), 0);
  // A header cell that begins with a space is refused as well and leaves no columns.
  t.LoadTsv(" a int\n1\n");
  EXPECT_EQ(t.Fields().Count(), 0);
}

TEST(DBTsv, TabsInsideDoubleByteCharacters) {
  // A lead byte directly before a tab takes the tab as its second byte (as the tab splitter does).
  TDBTable t("t");
  // On the third line the lead byte is followed directly by a tab, so that tab becomes part of the
  // first cell ("\x82\tz", three bytes). The second cell is then empty.
  t.LoadTsv("a\tb\n\x82\xA0x\ty\n\x82\tz\n");
  EXPECT_EQ(ColumnTexts(t, 0), (Texts{"\x82\xA0x", std::string("\x82\tz", 3)}));
  EXPECT_EQ(ColumnTexts(t, 1), (Texts{"y", ""}));
}

// Wide columns declared by a short header over many near-empty lines: the records kept cost at
// most a fixed multiple of the text's size, the first lines are the ones kept, and a table whose
// rows carry their cells loads whole.
TEST(DBTsv, RecordsCostNoMoreThanTheTextDescribes) {
  std::string columns;
  // 300 header cells named a to z in turn, none with a type. DBTsv.HeaderCells shows that such a
  // cell becomes a string column of size 81.
  for (int c = 0; c < 300; ++c) columns += (c ? "\t" : "") + std::string(1, char('a' + c % 26));
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"wide declared columns, tab-only lines", test::WideTsv()},
      {"many default columns, empty cells", columns + "\n" + [] {
         std::string rows;
         // Each line carries one short cell and a tab. A record kept for every line would cost far
         // more than the few bytes of text that describe it.
         for (int r = 0; r < 300; ++r) rows += "x" + std::to_string(r) + "\t\n";
         return rows;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDBTable t("t");
    t.LoadTsv(c.text);
    ASSERT_GT(t.Fields().Count(), 0);
    // What the loaded records cost is their count times (record size plus a fixed per-record
    // overhead). It must stay within a fixed slack plus a set number of bytes for each byte of
    // text; these constants come from the included headers.
    const int64_t cost = int64_t(t.RecordCount()) * (t.Fields().RecordSize() + kDBRecordOverhead);
    EXPECT_LE(cost, kDBTsvSlack + kDBTsvBytesPerByte * int64_t(c.text.size()));
  }
  TDBTable many("many");
  many.LoadTsv(cases[1].text);
  ASSERT_GT(many.RecordCount(), 0);
  // Only some of the 300 lines are kept, and the first one kept is the first line of the text.
  EXPECT_LT(many.RecordCount(), 300);
  EXPECT_EQ(ColumnTexts(many, 0).front(), "x0");

  // Filled rows are far inside the bound however many columns they have.
  std::string filled = columns + "\n";
  for (int r = 0; r < 20; ++r) {
    // Every cell of every row is filled, so each record is matched by enough text and all 20 rows
    // load.
    for (int c = 0; c < 300; ++c) filled += (c ? "\t" : "") + std::to_string(r * c);
    filled += "\n";
  }
  TDBTable whole("whole");
  whole.LoadTsv(filled);
  EXPECT_EQ(whole.RecordCount(), 20);
}

// A large file: about 5 MiB of records in every column type.
TEST(DBTsv, LargeFile) {
  std::string text = "id int\tname str 40\tw float\tflag bool\n";
  int32_t lines = 0;
  // Adds lines until the text reaches 5 MiB (5 << 20 bytes). Each line holds its id, a name ending
  // in two double-byte characters, id + 0.25 and a flag that alternates between FALSE and TRUE.
  while (text.size() < (size_t(5) << 20)) {
    text += std::to_string(lines) + "\tname number " + std::to_string(lines) + " \x82\xA0\x82\xA2\t" +
            std::to_string(lines) + ".25\t" + (lines % 2 ? "TRUE" : "FALSE") + "\r\n";
    ++lines;
  }
  TDBTable t("big");
  t.LoadTsv(text);
  ASSERT_EQ(t.RecordCount(), lines);
  int32_t id;
  long double w;
  std::string name;
  t.GetIntAt(lines - 1, 0, id);
  t.GetFloatAt(lines - 1, 2, w);
  t.GetStrAt(lines - 1, 1, name);
  EXPECT_EQ(id, lines - 1);
  // A value of the form n + 0.25 is held exactly in a long double, so an exact comparison is valid
  // here.
  EXPECT_EQ(w, lines - 1 + 0.25L);
  EXPECT_EQ(name, "name number " + std::to_string(lines - 1) + " \x82\xA0\x82\xA2");
}

}  // namespace
}  // namespace kova
