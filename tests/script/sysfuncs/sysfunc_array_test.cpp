// Array and variable system functions: dimension lists, element moves that stay inside the
// array, a variable given as both source and destination, and constants in var positions.
#include <gtest/gtest.h>

#include "script/sysfuncs/sysfunc_rig.h"

namespace kova {
namespace {

using test::Ab;
using test::Ai;
using test::Ar;
using test::As;
using test::Msg;
using test::SysFuncRig;
using F = TSysFunc;

// The text of the dimension error; a failing call answers it behind "!", which every case
// expecting that error builds on.
const std::string kSizeError = MsgText(TMsg::ParamSizeError);

TEST(SysFuncArray, DimensionsFillAndCopyMem) {
  SysFuncRig rig;
  TParamCollectionItem* v = rig.Var("v", PT_INT);
  // SetArray answers "0" and makes v hold 3 × 4 = 12 elements.
  EXPECT_EQ(rig.Call(F::SetArray, {Ar("v"), Ai(3), Ai(4)}), "0");
  // Index 0 reports the last size given (4) and index 1 the first (3), so the sizes are read from
  // the other end of the argument list; with no index the answer is the product, 3 × 4 = 12.
  EXPECT_EQ(rig.Call(F::GetArraySize, {Ar("v"), Ai(0)}), "4");
  EXPECT_EQ(rig.Call(F::GetArraySize, {Ar("v"), Ai(1)}), "3");
  EXPECT_EQ(rig.Call(F::GetArraySize, {Ar("v")}), "12");
  // A size below 1 changes nothing.
  EXPECT_EQ(rig.Call(F::SetArray, {Ar("v"), Ai(2), Ai(0)}), "!" + kSizeError);
  // The refused call left the 12 elements of the 3 × 4 layout in place.
  EXPECT_EQ(v->Count(), 12);
  // FillMem writes the string "7" into every integer element, converted to 7, as the checks at
  // both ends (0 and 11) show.
  EXPECT_EQ(rig.Call(F::FillMem, {Ar("v"), As("7")}), "0");
  EXPECT_EQ(v->GetIntAt(0), 7);
  EXPECT_EQ(v->GetIntAt(11), 7);
  TParamCollectionItem* s = rig.Var("s", PT_STR);
  // On a plain string variable FillMem stores the integer 3 as its text.
  rig.Call(F::FillMem, {Ar("s"), Ai(3)});
  EXPECT_EQ(s->GetStr(), "3");

  TParamCollectionItem* w = rig.IntArray("w", {1, 2});
  rig.Var("f", PT_FLOAT);
  // An integer array and a float variable are refused with the copy type error.
  EXPECT_EQ(rig.Call(F::CopyMem, {Ar("v"), Ar("f")}), "!" + MsgText(TMsg::ParamCopyMemTypeError));
  // Copying from w replaces both v's contents and its layout (two elements, one dimension), while
  // w keeps its own two elements.
  EXPECT_EQ(rig.Call(F::CopyMem, {Ar("v"), Ar("w")}), "0");
  EXPECT_EQ(rig.Elements("v"), "1|2");
  EXPECT_EQ(v->DimCount(), 1);
  EXPECT_EQ(w->Count(), 2);
  // A constant where a variable is expected yields the missing-variable message, which names the
  // function.
  EXPECT_EQ(rig.Call(F::FillMem, {Ai(1), Ai(2)}), "!" + Msg(TMsg::SysFuncVarNotFound, "FillMem"));
}

TEST(SysFuncArray, AddInsertDeleteCopy) {
  // Each case names the function, its arguments, the expected result text and v's elements
  // afterwards; cases aimed at the 2 × 2 array m ignore the elements field.
  struct Case {
    const char* name;
    TSysFunc f;
    std::vector<test::Arg> args;
    std::string result;    // the function's result text
    std::string elements;  // v afterwards
  } cases[] = {
      {"append", F::AddArray, {Ar("v"), Ar("w")}, "5", "1|2|3|8|9"},
      {"append itself", F::AddArray, {Ar("v"), Ar("v")}, "6", "1|2|3|1|2|3"},
      {"append converted", F::AddArray, {Ar("v"), Ar("t")}, "5", "1|2|3|5|0"},
      {"append to 2x2", F::AddArray, {Ar("m"), Ar("w")}, "4", "1|2|3"},
      {"append a 2x2", F::AddArray, {Ar("v"), Ar("m")}, "3", "1|2|3"},
      {"insert", F::InsertArray, {Ar("v"), Ai(1), Ar("w")}, "5", "1|8|9|2|3"},
      {"insert before 0", F::InsertArray, {Ar("v"), Ai(-5), Ar("w")}, "5", "8|9|1|2|3"},
      {"insert past the end", F::InsertArray, {Ar("v"), Ai(99), Ar("w")}, "5", "1|2|3|8|9"},
      {"insert itself", F::InsertArray, {Ar("v"), Ai(1), Ar("v")}, "6", "1|1|2|3|2|3"},
      {"delete clamped", F::DeleteArray, {Ar("v"), Ai(5), Ai(10)}, "2", "1|2"},
      {"delete first", F::DeleteArray, {Ar("v"), Ai(0), Ai(1)}, "2", "2|3"},
      {"delete middle", F::DeleteArray, {Ar("v"), Ai(1), Ai(1)}, "2", "1|3"},
      {"delete negative count", F::DeleteArray, {Ar("v"), Ai(1), Ai(-2)}, "3", "1|2|3"},
      {"delete from negative index", F::DeleteArray, {Ar("v"), Ai(-4), Ai(2)}, "1", "3"},
      {"delete all", F::DeleteArray, {Ar("v"), Ai(0), Ai(3)}, "!" + kSizeError, "1|2|3"},
      {"copy", F::CopyArray, {Ar("v"), Ar("t")}, "TRUE", "5|0"},
      {"copy itself", F::CopyArray, {Ar("v"), Ar("v")}, "TRUE", "1|2|3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig per case, so no case sees the changes made by another.
    SysFuncRig rig;
    rig.IntArray("v", {1, 2, 3});
    rig.IntArray("w", {8, 9});
    rig.StrArray("t", {"5", "x"});
    TParamCollectionItem* m = rig.IntArray("m", {1, 2, 3, 4});
    const int32_t two_by_two[] = {2, 2};
    // m is filled with four elements first and then given a 2 × 2 layout, which is what makes
    // AddArray leave it alone.
    m->SetDims(two_by_two);
    // AddArray and InsertArray answer the new count: 3 + 2 = 5, or 6 when v takes itself, because
    // the source is read at its size before it grows. Insert positions are clamped (-5 to 0, 99 to
    // the end). DeleteArray moves a negative start to 0, so (-4, 2) removes 1 and 2 and leaves 3;
    // a start past the end, (5, 10), removes only the last element; a negative count removes
    // nothing; removing all three is refused.
    EXPECT_EQ(rig.Call(c.f, c.args), c.result);
    // The first argument names the array whose contents the case checks.
    const std::string target = c.args[0].s;
    if (target == "m") {
      // Either side being 2 × 2 leaves the call without effect: m keeps its four elements and both
      // dimensions.
      EXPECT_EQ(rig.Elements("m"), "1|2|3|4");
      EXPECT_EQ(m->DimCount(), 2);
    } else {
      EXPECT_EQ(rig.Elements(target), c.elements);
    }
  }
}

TEST(SysFuncArray, CopyArrayTakesTheSourceDimensions) {
  SysFuncRig rig;
  TParamCollectionItem* dest = rig.Var("dest", PT_INT);
  TParamCollectionItem* src = rig.StrArray("src", {"1", "2", "x", "4"});
  const int32_t two_by_two[] = {2, 2};
  src->SetDims(two_by_two);
  // CopyArray converts "x" to 0 in the integer destination and takes the source's 2 × 2 dimension
  // list too.
  EXPECT_EQ(rig.Call(F::CopyArray, {Ar("dest"), Ar("src")}), "TRUE");
  EXPECT_EQ(rig.Elements("dest"), "1|2|0|4");
  EXPECT_EQ(dest->DimCount(), 2);
  // A constant in the var position: the call works on a copy and answers as usual.
  EXPECT_EQ(rig.Call(F::AddArray, {Ai(1), Ai(2)}), "2");
}

TEST(SysFuncArray, StringsAndArrays) {
  SysFuncRig rig;
  rig.IntArray("n", {1, 2, 3});
  rig.StrArray("abc", {"ABC", "xbx"});
  TParamCollectionItem* v = rig.Var("v", PT_STR);
  TParamCollectionItem* iv = rig.Var("iv", PT_INT);
  // ArrayToString joins with CRLF unless given a separator, and a constant gives its own text.
  // IndexOfStr matches whole strings and is case-sensitive by default, so "abc" misses "ABC"; a
  // false third argument drops the case test, and a true fourth one accepts a part, so "b" is
  // found in "ABC" at 0. Integer elements are compared by their text.
  test::RunRows(rig, {
      {F::ArrayToString, {Ar("n")}, "1\r\n2\r\n3"},
      {F::ArrayToString, {Ar("n"), As(",")}, "1,2,3"},
      {F::ArrayToString, {Ai(5)}, "5"},
      {F::IndexOfStr, {Ar("abc"), As("b"), Ab(false), Ab(true)}, "0"},
      {F::IndexOfStr, {Ar("abc"), As("abc")}, "-1"},
      {F::IndexOfStr, {Ar("abc"), As("abc"), Ab(false)}, "0"},
      {F::IndexOfStr, {Ar("abc"), As("xbx")}, "1"},
      {F::IndexOfStr, {Ar("abc"), As("b")}, "-1"},
      {F::IndexOfStr, {Ar("n"), As("3")}, "2"},
  });
  struct Split {
    std::string text;
    // No delimiter means line breaks: CRLF, LF and CR each end a piece.
    std::vector<test::Arg> delim;
    std::string elements;
  } splits[] = {
      {"a\r\nb\nc\rd\r\n", {}, "a|b|c|d"},
      {"\r\n", {}, ""},
      {"a", {}, "a"},
      {"a,,b,", {As(",")}, "a||b"},
      {",a", {As(",")}, "|a"},
      {"a;b,c", {As(",;")}, "a|b|c"},
      {"ab", {As("")}, "ab"},
      // "、" (81 41) cuts only where the whole character stands, never at "A" or at "。" (81 42).
      {"x\x81\x41y\x81\x42zA", {As("\x81\x41")}, "x|y\x81\x42zA"},
      {"\x95\x5C\\a", {As("\\")}, "\x95\x5C|a"},
  };
  // Each split reuses v. Empty pieces inside the text and at its start are kept, but the empty
  // piece after a final delimiter is not ("a,,b," gives a||b); each character of a multi-character
  // delimiter cuts on its own, and an empty delimiter leaves the text whole.
  for (const Split& sp : splits) {
    SCOPED_TRACE(sp.text);
    std::vector<test::Arg> args = {As(sp.text), Ar("v")};
    args.insert(args.end(), sp.delim.begin(), sp.delim.end());
    EXPECT_EQ(rig.Call(F::StringToArray, args), "0");
    EXPECT_EQ(rig.Elements("v"), sp.elements);
  }
  // v stays one-dimensional through all the splits.
  EXPECT_EQ(v->DimCount(), 1);
  // Empty text: the dimension error before anything changes.
  EXPECT_EQ(rig.Call(F::StringToArray, {As(""), Ar("v")}), "!" + kSizeError);
  // v still holds the pieces from the last split above.
  EXPECT_EQ(rig.Elements("v"), "\x95\x5C|a");
  // Pieces are stored as strings into a variable of another type.
  rig.Call(F::StringToArray, {As("4,x"), Ar("iv"), As(",")});
  // "x" does not read as a number and becomes 0, and iv keeps its integer type.
  EXPECT_EQ(rig.Elements("iv"), "4|0");
  EXPECT_EQ(iv->TypeCode(), PT_INT);
}

TEST(SysFuncArray, SortStr) {
  SysFuncRig rig;
  rig.StrArray("v", {"b", "A", "a", "C", "_", "", "ab"});
  // "_" sorting before every letter fits folding to lower case; "A" stays ahead of "a" because it
  // came first in the input.
  EXPECT_EQ(rig.Call(F::SortStr, {Ar("v")}), "0");
  // Case folded, compared byte by byte (a prefix first), equal keys in their old order.
  EXPECT_EQ(rig.Elements("v"), "|_|A|a|ab|b|C");
  // The dimension list stays; numbers sort by their text.
  TParamCollectionItem* m = rig.IntArray("m", {10, 9, 100, -1});
  const int32_t two_by_two[] = {2, 2};
  m->SetDims(two_by_two);
  rig.Call(F::SortStr, {Ar("m")});
  // Compared as text, "-1" < "10" < "100" < "9".
  EXPECT_EQ(rig.Elements("m"), "-1|10|100|9");
  EXPECT_EQ(m->DimCount(), 2);
}

TEST(SysFuncArray, VarExistsFollowsScopes) {
  SysFuncRig rig;
  rig.Var("g", PT_INT);
  // The depth is raised before Declare, so loc belongs to depth 1.
  rig.store.CurrentDepth = 1;
  rig.store.Declare("loc", PT_INT, TVarScope::Local);
  // Names are found without regard to case ("G"), and an empty name is never found.
  test::RunRows(rig, {
      {F::VarExists, {As("g")}, "TRUE"},
      {F::VarExists, {As("G")}, "TRUE"},
      {F::VarExists, {As("loc")}, "TRUE"},
      {F::VarExists, {As("nope")}, "FALSE"},
      {F::VarExists, {As("")}, "FALSE"},
  });
  rig.store.CurrentDepth = 2;
  // At depth 2 the local declared at depth 1 is no longer visible.
  EXPECT_EQ(rig.Call(F::VarExists, {As("loc")}), "FALSE");
}

}  // namespace
}  // namespace kova
