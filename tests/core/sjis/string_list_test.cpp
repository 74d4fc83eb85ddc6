/*
 * Checks TTabStrings, which splits one delimited line into fields without treating a trail byte as
 * a delimiter, and TStringList. The TStringList cases cover order, lookup that ignores case
 * (including full-width letters), sorted insertion that drops folded duplicates, object slots,
 * CRLF text and name=value lines. Results are read back through StringsOf. Several cases reuse one
 * list, so each setter is expected to replace the old contents.
 */
#include "core/sjis/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/sjis/tab_strings.h"

namespace kova {
namespace {

// Collects each item's Str in list order so that whole lists can be compared at once.
std::vector<std::string> StringsOf(const TStringList& list) {
  std::vector<std::string> out;
  for (const auto& item : list.Items()) out.push_back(item.Str);
  return out;
}

using Strings = std::vector<std::string>;

TEST(TabStrings, SplitsLines) {
  struct Case {
    const char* name;
    char delimiter;
    std::string line;
    Strings fields;
  } cases[] = {
      {"empty inner field kept", '\t', "a\t\tb", {"a", "", "b"}},
      {"trailing delimiter adds nothing", '\t', "a\tb\t", {"a", "b"}},
      {"leading empty field kept", '\t', "\ta", {"", "a"}},
      {"empty line gives none", '\t', "", {}},
      {"lone delimiter", '\t', "\t", {""}},
      {"two delimiters", '\t', "\t\t", {"", ""}},
      {"no delimiter", '\t', "abc", {"abc"}},
      {"double-byte fields", '\t', "\x82\xA0\t\x82\xA2", {"\x82\xA0", "\x82\xA2"}},
      {"ASCII and double-byte fields mixed", '\\', "ab\\\x82\xA0" "c\\\x95\\\\d\\",
       {"ab", "\x82\xA0" "c", "\x95\\", "d"}},
      {"trail byte equal to the delimiter", '\\', "a\\\x95\\b\\c", {"a", "\x95\\b", "c"}},
      {"trail byte equal to the delimiter at the end", '\\', "\x95\\", {"\x95\\"}},
      {"lone lead byte at the end", '\t', "a\t\x95", {"a", "\x95"}},
      {"the byte after a lead byte is never a delimiter", '\t', "\x95\tb", {"\x95\tb"}},
      {"comma delimiter", ',', "1,,2", {"1", "", "2"}},
  };
  // One list serves all the cases; SetDelimitedText must clear the previous fields, or later cases
  // would keep stale entries.
  TTabStrings list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Delimiter is a public field and must be set before the split that uses it.
    list.Delimiter = c.delimiter;
    list.SetDelimitedText(c.line);
    EXPECT_EQ(StringsOf(list), c.fields);
  }
}

TEST(TabStrings, TabByDefaultAndReplacesContents) {
  TTabStrings list;
  EXPECT_EQ(list.Delimiter, '\t');
  list.SetDelimitedText("a\tb\tc");
  list.SetDelimitedText("x");
  EXPECT_EQ(StringsOf(list), Strings{"x"});
}

// Indexes -1 and 2 lie outside the two fields and give "". The static overload applies the same
// rule to any TStringList.
TEST(TabStrings, FieldPastEitherEndIsEmpty) {
  TTabStrings list;
  list.SetDelimitedText("a\tb");
  EXPECT_EQ(list.Field(0), "a");
  EXPECT_EQ(list.Field(1), "b");
  EXPECT_EQ(list.Field(2), "");
  EXPECT_EQ(list.Field(-1), "");
  TStringList plain;
  plain.Add("p");
  EXPECT_EQ(TTabStrings::Field(plain, 0), "p");
  EXPECT_EQ(TTabStrings::Field(plain, 1), "");
}

// IndexOf returns the first match that ignores case: "beta" finds "Beta" at 0, not "BETA" at 2.
TEST(StringList, UnsortedKeepsOrderAndFindsWithoutCase) {
  TStringList list;
  list.Add("Beta");
  list.Add("alpha");
  list.Add("BETA");
  list.Add("\x82\x60");  // full-width capital A
  EXPECT_EQ(StringsOf(list), (Strings{"Beta", "alpha", "BETA", "\x82\x60"}));
  EXPECT_EQ(list.IndexOf("beta"), 0);
  EXPECT_EQ(list.IndexOf("ALPHA"), 1);
  EXPECT_EQ(list.IndexOf("\x82\x81"), 3);  // full-width small a
  EXPECT_EQ(list.IndexOf("gamma"), -1);
}

// "BX" folds equal to "Bx", and "\x82\x81" folds equal to "\x82\x60", so both are dropped and five
// items remain.
TEST(StringList, SortedOrderIsFoldedBytesAndDropsDuplicates) {
  TStringList list;
  list.SetSorted(true);
  int dummy = 0;
  for (const char* s : {"Bx", "_x", "ax", "BX", "b", "\x82\x60", "\x82\x81"}) list.Add(s);
  // "AX" folds equal to "ax", so its existing index 1 comes back and the object slot stays
  // nullptr.
  EXPECT_EQ(list.AddObject("AX", &dummy), 1);  // already held: its index, item unchanged
  // Folded to lower case, "_" (0x5F) sorts before "a" and "b".
  EXPECT_EQ(StringsOf(list), (Strings{"_x", "ax", "b", "Bx", "\x82\x60"}));
  EXPECT_EQ(list.Objects(1), nullptr);
  EXPECT_EQ(list.IndexOf("bX"), 3);
  EXPECT_EQ(list.IndexOf("\x82\x81"), 4);
  // On a miss, Find returns false and sets index to the insertion point. "az" sorts after "ax"
  // (index 1), giving 2. "\x83\x40" sorts after every item, giving the count, 5.
  int index = -1;
  EXPECT_FALSE(list.Find("az", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("\x83\x40", index));
  EXPECT_EQ(index, 5);
}

// Sorting keeps the earliest of the folded-equal strings: "A", added before "a", survives together
// with its object.
TEST(StringList, TurningSortingOnKeepsTheFirstOfEqualStrings) {
  TStringList list;
  int first = 1, second = 2;
  list.AddObject("b", nullptr);
  list.AddObject("A", &first);
  list.AddObject("a", &second);
  list.SetSorted(true);
  ASSERT_EQ(StringsOf(list), (Strings{"A", "b"}));
  EXPECT_EQ(list.Objects(0), &first);
  // Once sorting is off, duplicates are accepted again and Add appends at the end.
  list.SetSorted(false);
  list.Add("a");
  EXPECT_EQ(StringsOf(list), (Strings{"A", "b", "a"}));
}

// Insert, SetString and Move each raise EListError on a sorted list and leave the items as they
// were.
TEST(StringList, PositionalChangesRefusedWhenSorted) {
  TStringList list;
  list.SetSorted(true);
  list.Add("a");
  EXPECT_THROW(list.Insert(0, "b"), EListError);
  EXPECT_THROW(list.SetString(0, "z"), EListError);
  EXPECT_THROW(list.Move(0, 0), EListError);
  EXPECT_EQ(StringsOf(list), Strings{"a"});
}

// SetObjectInt stores a number in an item's slot. Delete shifts the slots down with their strings,
// so after the delete the only valid index is 0, and Objects(1) raises.
TEST(StringList, ObjectSlots) {
  TStringList list;
  int target = 0;
  list.AddObject("p", &target);
  list.Add("n");
  list.SetObjectInt(1, 3);
  EXPECT_EQ(list.Objects(0), &target);
  EXPECT_EQ(list.ObjectInt(1), 3);
  EXPECT_EQ(list.IndexOfObject(&target), 0);
  list.Delete(0);
  EXPECT_EQ(list.ObjectInt(0), 3);
  EXPECT_THROW(list.Objects(1), EListError);
}

// Every line, including the last and any empty one, is followed by CRLF; an empty list gives "".
TEST(StringList, TextJoinsWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("a");
  list.Add("");
  list.Add("\x82\xA0");
  EXPECT_EQ(list.Text(), "a\r\n\r\n\x82\xA0\r\n");
}

TEST(StringList, SetTextSplitsAtAnyLineBreak) {
  struct Case {
    const char* name;
    std::string text;
    Strings lines;
  } cases[] = {
      {"empty", "", {}},
      {"one line without break", "a", {"a"}},
      {"final break adds no line", "a\r\n", {"a"}},
      {"mixed breaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"empty lines kept", "\r\n\n\rx\r\n\r\n", {"", "", "", "x", ""}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
  };
  // "stale" is added before each SetText to show that SetText replaces the contents. A final break
  // adds no line, and CR LF counts as one break while LF CR counts as two.
  TStringList list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list.Add("stale");
    list.SetText(c.text);
    EXPECT_EQ(StringsOf(list), c.lines);
  }
}

// Names match without regard to case, and the value is everything after the first '=' ("expr"
// gives "a=b"). A line without '=' has no name.
TEST(StringList, NameValueLines) {
  TStringList list;
  list.SetText("Name=Taro\r\nempty=\r\nnoequals\r\nexpr=a=b\r\n");
  EXPECT_EQ(list.Values("name"), "Taro");
  EXPECT_EQ(list.Values("EXPR"), "a=b");
  EXPECT_EQ(list.IndexOfName("empty"), 1);
  EXPECT_EQ(list.Values("empty"), "");
  EXPECT_EQ(list.IndexOfName("noequals"), -1);
  EXPECT_EQ(list.Values("missing"), "");
}

}  // namespace
}  // namespace kova
