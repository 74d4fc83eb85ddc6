/*
 * Tests the system function table and the ways TSysFuncMan::Execute and compiled expressions call
 * its entries. Result types and calling rules are read straight from the table, and rule errors
 * are checked to be raised before the destination is touched. RunCalls builds each expression with
 * ExprBuilder, loads it with LoadExpr and runs it against a fresh store holding a string s, a 3 by
 * 4 integer array a and an integer d. The last test follows var arguments: a variable or an array
 * element is written in place, while a constant is worked on as a scratch copy, so the saved
 * expression bytes stay the same across runs.
 */
#include "script/sysfuncs/sysfunc.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/format.h"
#include "script/script_test_util.h"
#include "script/values/script_errors.h"
#include "script/variables/param_collection.h"

namespace kova {
namespace {

using test::B;
using test::ErrorOf;
using test::ExprBuilder;
using test::F;
using test::I;
using test::LoadExpr;
using test::S;
using test::StreamBytes;
using test::V;
using E = ExprBuilder;

// The table has 136 entries; ids outside it, such as 200 and -1, report PT_INT. In var_out,
// DecodeDate has bits 1 to 3 set, matching the positions of the three variables it writes after
// its time argument.
TEST(SysFuncTable, ResultTypes) {
  EXPECT_EQ(SysFuncResultTypes.size(), 136u);
  struct Case {
    TSysFunc f;
    int32_t type;
  } cases[] = {
      {TSysFunc::IntToStr, PT_STR}, {TSysFunc::SetProp, PT_STR}, {TSysFunc::Delete, PT_STR},
      {TSysFunc::JInsert, PT_STR}, {TSysFunc::SetArray, PT_INT}, {TSysFunc::CopyMem, PT_INT},
      {TSysFunc::Not, PT_BOOL}, {TSysFunc::Float, PT_FLOAT}, {TSysFunc::Fabs, PT_FLOAT},
      {TSysFunc::VarExists, PT_BOOL}, {TSysFunc::EncodeDate, PT_FLOAT}, {TSysFunc::DecodeTime, PT_INT},
      {TSysFunc::GetWeekJStr, PT_STR}, {TSysFunc::GetDisplayMode, PT_BOOL}, {TSysFunc::CopyArray, PT_BOOL},
      {TSysFunc::DBGetFloat, PT_FLOAT}, {TSysFunc::DBDirectGetStr, PT_STR}, {TSysFunc::DBClearTable, PT_BOOL},
      {TSysFunc::DBGetActive, PT_STR}, {TSysFunc::DBGetRecNo, PT_INT}, {TSysFunc::Fmax, PT_FLOAT},
      {TSysFunc::SetEnabled, PT_INT}, {TSysFunc::AddDelimiter, PT_STR}, {TSysFunc::ListSaveCaption, PT_INT},
      {TSysFunc::OpenUrl, PT_BOOL},
  };
  for (const auto& c : cases) EXPECT_EQ(SysFuncResultType(Ord(c.f)), c.type) << SysFuncNames().Name(Ord(c.f));
  EXPECT_EQ(SysFuncResultType(200), PT_INT);
  EXPECT_EQ(SysFuncResultType(-1), PT_INT);
  EXPECT_EQ(SysFuncRule(Ord(TSysFunc::DBDirectSetStr)).required, 7);
  EXPECT_EQ(SysFuncRule(Ord(TSysFunc::DecodeDate)).var_out, 0b1110);
}

// The calling-rule errors, raised to the expression (which then ends silently).
TEST(SysFuncCalling, RuleErrors) {
  TParamCollection store;
  TParamCollectionItem* v = store.Declare("v", PT_INT, TVarScope::Global);
  TParamCollectionItem* dest = store.Declare("d", PT_INT, TVarScope::Global);
  dest->SetInt(5);
  // A TParamVar bound to v is the only form that passes the variable checks; unbound below has the
  // same name but no binding and is refused like a constant.
  auto ref = [v] {
    auto r = std::make_unique<TParamVar>();
    r->VarName = "v";
    r->Bind(v);
    return std::unique_ptr<TCustomParam>(std::move(r));
  };
  auto unbound = [] {
    auto r = std::make_unique<TParamVar>();
    r->VarName = "v";
    return std::unique_ptr<TCustomParam>(std::move(r));
  };
  auto constant = [] {
    auto c = std::make_unique<TParamInt>();
    c->SetInt(3);
    return std::unique_ptr<TCustomParam>(std::move(c));
  };
  auto not_found = [](const char* f) { return Format(MsgText(TMsg::SysFuncVarNotFound).c_str(), f); };
  const std::string too_few = MsgText(TMsg::ExprTooFewOperands);
  // Each case lists argument factories, since unique_ptr operands cannot be copied out of the
  // table and every run needs fresh ones. Too few operands raise ExprTooFewOperands, and IntToStr
  // with "%s" as its width raises SysFuncBadArgument.
  struct Case {
    TSysFunc f;
    std::vector<std::function<std::unique_ptr<TCustomParam>()>> args;
    std::string message;
  } cases[] = {
      {TSysFunc::GetArraySize, {constant}, not_found("GetArraySize")},
      {TSysFunc::GetArraySize, {unbound}, not_found("GetArraySize")},
      {TSysFunc::SetArray, {constant, constant}, not_found("SetArray")},
      {TSysFunc::FillMem, {constant, constant}, not_found("FillMem")},
      {TSysFunc::CopyMem, {ref, constant}, not_found("CopyMem")},
      {TSysFunc::CopyMem, {constant, ref}, not_found("CopyMem")},
      {TSysFunc::IntToStr, {}, too_few},
      {TSysFunc::Delete, {ref}, too_few},
      {TSysFunc::DBDirectGetInt, {constant, constant, constant, constant, constant, constant}, too_few},
      {TSysFunc::IntToStr, {constant, [] { auto s = std::make_unique<TParamStr>(); s->SetStr("%s");
                                          return std::unique_ptr<TCustomParam>(std::move(s)); }},
       Format(MsgText(TMsg::SysFuncBadArgument).c_str(), "IntToStr")},
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<TCustomParam>> args;
    for (const auto& make : c.args) args.push_back(make());
    SCOPED_TRACE(SysFuncNames().Name(Ord(c.f)));
    // ErrorOf runs the call and returns the EScriptError message; the destination still holding 5
    // shows each error is raised before anything is written.
    EXPECT_EQ(ErrorOf<EScriptError>([&] { TSysFuncMan::Execute(store, *dest, Ord(c.f), args); }), c.message);
    EXPECT_EQ(dest->GetInt(), 5);
  }
  // Ids beyond the table do nothing at all, even without arguments.
  std::vector<std::unique_ptr<TCustomParam>> none;
  // Id 200 gets no operands at all, so ids beyond the table are not checked for operand count
  // either.
  TSysFuncMan::Execute(store, *dest, 200, none);
  EXPECT_EQ(dest->GetInt(), 5);
}

struct CallCase {
  const char* name;
  std::function<void(E&)> build;
  std::string text;  // the result's text; "-" for no result
};

// Each case gets its own store, so a call that writes s or a cannot change the next case. Dims {3,
// 4} give 12 elements; the rows expect GetArraySize with index 0 to report 4, index 1 to report 3
// and any other index 1.
void RunCalls(const std::vector<CallCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TParamCollection store;
    store.Declare("s", PT_STR, TVarScope::Global)->SetStr("abcdef");
    TParamCollectionItem* a = store.Declare("a", PT_INT, TVarScope::Global);
    const int32_t d[] = {3, 4};
    a->SetDims(d);
    store.Declare("d", PT_INT, TVarScope::Global)->SetInt(5);
    E e;
    c.build(e);
    auto p = LoadExpr(e);
    p->Execute(store);
    // "-" means the expression ended without a result, as it does after a rule error.
    if (c.text == "-") {
      EXPECT_EQ(p->Result(), nullptr);
    } else {
      ASSERT_NE(p->Result(), nullptr);
      EXPECT_EQ(p->Result()->GetStr(), c.text);
    }
  }
}

// Copies the operands into a vector owned by the returned lambda, since the initializer_list's
// array ends with this call. Only one, two or three operands are passed on, and the result always
// goes into the temporary "____0", which becomes the expression's result.
std::function<void(E&)> Call(TSysFunc f, std::initializer_list<test::Operand> args) {
  std::vector<test::Operand> list(args);
  return [f, list](E& e) {
    switch (list.size()) {
      case 1: e.Call(static_cast<uint8_t>(Ord(f)), "____0", {list[0]}); break;
      case 2: e.Call(static_cast<uint8_t>(Ord(f)), "____0", {list[0], list[1]}); break;
      default: e.Call(static_cast<uint8_t>(Ord(f)), "____0", {list[0], list[1], list[2]}); break;
    }
    e.Result(V("____0"));
  };
}

// IntToStr's width counts digits without the sign: -7 at width 3 is "-007", and INT32_MIN at width
// 12 is "-" plus twelve digits. Widths -1 and 256 end with no result, and the string "0" is taken
// as width 0. Length counts bytes, so a double-byte character plus "a" is 3, and 2.5 read as text
// is 3. GetProp is called by its raw id 2, and its temporary is typed boolean from the table, so
// it reads FALSE.
TEST(SysFuncCalling, WiredFunctions) {
  RunCalls({
      {"IntToStr(7)", Call(TSysFunc::IntToStr, {I(7)}), "7"},
      {"IntToStr(7, 3)", Call(TSysFunc::IntToStr, {I(7), I(3)}), "007"},
      {"IntToStr(-7, 3)", Call(TSysFunc::IntToStr, {I(-7), I(3)}), "-007"},
      {"IntToStr(0, 0)", Call(TSysFunc::IntToStr, {I(0), S("0")}), "0"},
      {"IntToStr(min, 12)", Call(TSysFunc::IntToStr, {I(INT32_MIN), I(12)}), "-002147483648"},
      {"IntToStr(1, -1)", Call(TSysFunc::IntToStr, {I(1), I(-1)}), "-"},
      {"IntToStr(1, 256)", Call(TSysFunc::IntToStr, {I(1), I(256)}), "-"},
      {"Length", Call(TSysFunc::Length, {S("\x82\xA0" "a")}), "3"},
      {"Length of a number", Call(TSysFunc::Length, {F(2.5)}), "3"},
      {"Not(0)", Call(TSysFunc::Not, {I(0)}), "TRUE"},
      {"Not('TRUE')", Call(TSysFunc::Not, {S("TRUE")}), "FALSE"},
      {"GetArraySize(a)", Call(TSysFunc::GetArraySize, {V("a")}), "12"},
      {"GetArraySize(a, 0)", Call(TSysFunc::GetArraySize, {V("a"), I(0)}), "4"},
      {"GetArraySize(a, 1)", Call(TSysFunc::GetArraySize, {V("a"), I(1)}), "3"},
      {"GetArraySize(a, 2)", Call(TSysFunc::GetArraySize, {V("a"), I(2)}), "1"},
      {"GetArraySize(a, -1)", Call(TSysFunc::GetArraySize, {V("a"), I(-1)}), "1"},
      {"GetArraySize(7)", Call(TSysFunc::GetArraySize, {I(7)}), "-"},
      // A function without a result leaves a new temporary at the zero value of its type.
      {"Delete into a temporary", Call(TSysFunc::Delete, {V("s"), I(2)}), ""},
      {"AssignTemp(@Temp)", Call(TSysFunc::AssignTemp, {S("@TEMP")}), "FALSE"},
      {"AssignTemp(s)", Call(TSysFunc::AssignTemp, {S("s")}), "TRUE"},
      {"GetProp types its temporary", [](E& e) { e.Call(2, "____0", {S("x"), I(PR_VISIBLE)}).Result(V("____0")); }, "FALSE"},
      {"unknown id", [](E& e) { e.Call(200, "d", {I(1)}).Result(V("d")); }, "5"},
  });
}

TEST(SysFuncCalling, VarArguments) {
  TParamCollection store;
  TParamCollectionItem* s = store.Declare("s", PT_STR, TVarScope::Global);
  s->SetStr("abcdef");
  TParamCollectionItem* d = store.Declare("d", PT_STR, TVarScope::Global);
  d->SetStr("dest");
  // Delete(s, 2) writes into s and leaves the destination alone.
  E e;
  // With no count, Delete removes from byte 2 to the end, leaving "a" in s, while d keeps "dest".
  e.Call(Ord(TSysFunc::Delete), "d", {V("s"), I(2)});
  auto p = LoadExpr(e);
  p->Execute(store);
  EXPECT_EQ(s->GetStr(), "a");
  EXPECT_EQ(d->GetStr(), "dest");

  // Delete(s, 2, 2) on one element of an array.
  TParamCollectionItem* arr = store.Declare("arr", PT_STR, TVarScope::Global);
  const int32_t dims[] = {2};
  arr->SetDims(dims);
  arr->FillStr("wxyz");
  E el;
  // DimTo puts element 1 of arr into the temporary ____0, and Delete writes through it: removing
  // two bytes from position 2 of "wxyz" leaves "wz" in element 1 only.
  el.Op(E::DimTo, "____0", {V("arr"), I(1)}).Call(Ord(TSysFunc::Delete), "d", {V("____0"), I(2), I(2)});
  auto pe = LoadExpr(el);
  pe->Execute(store);
  EXPECT_EQ(arr->GetStrAt(0), "wxyz");
  EXPECT_EQ(arr->GetStrAt(1), "wz");
  EXPECT_EQ(arr->Count(), 2);

  // A constant in a var position is written into a scratch copy: the compiled expression keeps
  // its constant, so every run sees the same text.
  E c;
  // Delete works on the constant "abcdef" first; Length of the same constant text must still be 6
  // on every run.
  c.Call(Ord(TSysFunc::Delete), "d", {S("abcdef"), I(2)}).Call(Ord(TSysFunc::Length), "____1", {S("abcdef")})
      .Result(V("____1"));
  auto pc = LoadExpr(c);
  // The stream form before and after two runs must match byte for byte, which shows the constant
  // stored in the first item was never written.
  TMemoryStream before;
  pc->SaveToStream(before);
  for (int run = 0; run < 2; ++run) {
    pc->Execute(store);
    ASSERT_NE(pc->Result(), nullptr);
    EXPECT_EQ(pc->Result()->GetInt(), 6);
  }
  TMemoryStream after;
  pc->SaveToStream(after);
  EXPECT_EQ(StreamBytes(after), StreamBytes(before));
  EXPECT_EQ(pc->Items(0)->Operands[0]->GetStr(), "abcdef");
}

}  // namespace
}  // namespace kova
