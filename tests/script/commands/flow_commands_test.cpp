// Flow commands run by the interpreter over frames on a fake clock, observed through variables
// and the trace lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "script/interpreter/call_man.h"
#include "script/interpreter/page.h"
#include "script/script_test_util.h"
#include "script/values/script_errors.h"
#include "support/frame_driver.h"

namespace kova {
namespace {

using test::Compare;
using test::ErrorOf;
using test::ExprBuilder;
using test::FrameDriver;
using test::I;
using test::NoResult;
using test::PageWriter;
using test::S;
using test::V;
using test::Yes;
using test::No;
using E = ExprBuilder;
using Lines = std::vector<std::string>;

// Set assigns a constant, Inc adds one to the variable in place, and Eq compares the variable with
// a constant.
ExprBuilder Set(std::string_view var, int32_t v) { return test::Assign(var, I(v)); }
ExprBuilder Inc(std::string_view var) { return test::Step(var, E::Plus, I(1)); }
ExprBuilder Eq(std::string_view var, int32_t v) { return Compare(E::Equal, V(var), I(v)); }
// A condition that counts its evaluations in `counter` and gives TRUE.
ExprBuilder CountingYes(std::string_view counter) {
  ExprBuilder e;
  // The Plus step writes counter + 1 back into counter, then the expression's result is TRUE
  // whatever the count, so each evaluation both counts and passes.
  e.Op(E::Plus, counter, {V(counter), I(1)}).Result(test::B(true));
  return e;
}

TEST(IfBlocks, ChainsRunOneBranch) {
  struct Case {
    const char* name;
    bool c0, c1, c2;
    int32_t a;
    Lines trace;
  };
  // The trace numbers commands from 1: 1 If, 2 a = 1, 3 Elseif, 4 a = 2, 5 Elseif, 6 a = 3, 7
  // Else, 8 a = 4, 9 b = 1. The If jumps straight to the body of the first true branch, so the
  // false Elseif headers never show; after a taken branch each later header is traced on the way
  // to b = 1.
  const Case cases[] = {
      {"second elseif", false, false, true, 3, {"p.ksb(1)", "p.ksb(6)", "p.ksb(7)", "p.ksb(9)"}},
      {"if taken", true, true, true, 1, {"p.ksb(1)", "p.ksb(2)", "p.ksb(3)", "p.ksb(5)", "p.ksb(7)", "p.ksb(9)"}},
      {"else", false, false, false, 4, {"p.ksb(1)", "p.ksb(8)", "p.ksb(9)"}},
  };
  for (const Case& c : cases) {
    // A fresh driver per case, so the variables and the trace start empty each time.
    FrameDriver d;
    d.SetInt("a", 0);
    d.SetInt("b", 0);
    PageWriter w;
    w.If(c.c0 ? Yes() : No()).Indent(1).Calc(Set("a", 1)).Indent(0);
    w.Elseif(c.c1 ? Yes() : No()).Indent(1).Calc(Set("a", 2)).Indent(0);
    w.Elseif(c.c2 ? Yes() : No()).Indent(1).Calc(Set("a", 3)).Indent(0);
    w.Else().Indent(1).Calc(Set("a", 4)).Indent(0);
    w.Calc(Set("b", 1));
    d.AddPage("p.ksb", w);
    d.callman.Start("p.ksb");
    d.Frame();
    EXPECT_EQ(d.Int("a"), c.a) << c.name;
    EXPECT_EQ(d.Int("b"), 1) << c.name;
    EXPECT_EQ(d.Lines(), c.trace) << c.name;
  }
}

TEST(IfBlocks, FalseIfWithoutElseContinuesAtTheSameOrSmallerIndent) {
  FrameDriver d;
  d.SetInt("a", 0);
  PageWriter w;
  // The false If at indent 1 skips the commands at indents 2 and 3 and resumes at the first one
  // back at indent 1 or less, the fourth command, so a goes from 0 to 1 and the trace is 1 then 4.
  w.Indent(1).If(No()).Indent(2).Calc(Set("a", 1)).Indent(3).Calc(Set("a", 2)).Indent(0).Calc(Inc("a"));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  d.Frame();
  EXPECT_EQ(d.Int("a"), 1);
  EXPECT_EQ(d.Lines(), (Lines{"p.ksb(1)", "p.ksb(4)"}));
}

TEST(Loops, WhileBreakContinue) {
  FrameDriver d;
  d.SetInt("i", 0);
  d.SetInt("n", 0);
  d.SetInt("done", 0);
  PageWriter w;
  w.WhileInit(Set("i", 0));                              // 0
  // The numbers after the conditions are command indices: the While leaves to 6 when i < 10 fails,
  // Break jumps to 6, and Continue jumps to 5, the step that increments i before WhileLoop returns
  // to the While at 1.
  w.While(Compare(E::Small, V("i"), I(10)), 6);          // 1
  w.Break(Eq("i", 5), 6);                                // 2
  w.Continue(Eq("i", 2), 5);                             // 3
  w.Calc(Inc("n"));                                      // 4
  w.WhileLoop(Inc("i"), 1);                              // 5
  w.Calc(Set("done", 1));                                // 6
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  d.Frame();
  EXPECT_EQ(d.Int("i"), 5);
  EXPECT_EQ(d.Int("n"), 4);  // 0, 1, 3, 4
  EXPECT_EQ(d.Int("done"), 1);
  // Running past the last command ends the page: no current page is left and the interpreter
  // stops.
  EXPECT_EQ(d.callman.Page(), nullptr);
  EXPECT_FALSE(d.callman.Running());
}

TEST(Loops, NegativeTargetsEndThePage) {
  // A target of -1 ends the called page at once, for Break and Continue alike: x stays 0 and main
  // goes on to set back.
  for (bool use_break : {true, false}) {
    FrameDriver d;
    d.SetInt("x", 0);
    d.SetInt("back", 0);
    PageWriter sub;
    if (use_break) {
      sub.Break(Yes(), -1);
    } else {
      sub.Continue(Yes(), -1);
    }
    sub.Calc(Set("x", 1));
    d.AddPage("sub.ksb", sub);
    PageWriter main;
    main.Call("sub.ksb").Calc(Set("back", 1));
    d.AddPage("main.ksb", main);
    d.callman.Start("main.ksb");
    d.Frame();
    EXPECT_EQ(d.Int("x"), 0) << use_break;
    EXPECT_EQ(d.Int("back"), 1) << use_break;
  }
}

TEST(Jumps, ToAnotherPageAtAnIndexOrOnlyAdvanceWhenMissing) {
  FrameDriver d;
  d.SetInt("a", 0);
  PageWriter other;
  other.Calc(Set("a", 100)).Calc(Inc("a"));
  d.AddPage("other.ksb", other);
  PageWriter main;
  main.Jump("missing.ksb", 0).Calc(Set("a", 10)).Jump("other.ksb", 1).Calc(Set("a", 50));
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  d.Frame();
  // The jump to a missing page only advances, so a = 10 runs; the jump into other.ksb at index 1
  // runs only its Inc, giving 11, and a = 50 is never reached.
  EXPECT_EQ(d.Int("a"), 11);
  // A jump replaces the page without pushing a frame, unlike a call.
  EXPECT_EQ(d.callman.Stack().Count(), 0);
  EXPECT_EQ(d.Lines(), (Lines{"main.ksb(1)", "main.ksb(2)", "main.ksb(3)", "other.ksb(2)"}));
}

TEST(Calls, ArgumentsResultLocalsAndReturn) {
  FrameDriver d;
  d.SetInt("r", -1);
  d.SetInt("go", 0);
  d.SetInt("after", 0);
  PageWriter sub(109, 1);
  sub.VarNew("loc", 1, test::Value(I(5)), 2).VarNew("auto", 1, test::Value(I(6)), 1).VarNew("glob", 1, test::Value(I(7)), 0);
  sub.Calc(test::Assign("@Result", V("@ParamCount")));
  sub.Wait(Eq("go", 0), NoResult());
  d.AddPage("sub.ksb", sub);
  PageWriter main;
  // The NoResult argument is left out, so the sub sees two arguments, "7" and "x"; its @Result
  // takes @ParamCount and reaches r as 2.
  main.Call("sub.ksb", 0, "r", {test::Value(I(7)), NoResult(), test::Value(S("x"))}).Calc(Set("after", 1));
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  // The sub's Wait holds while go is 0, so after this frame the call is still open.
  d.Frame();
  // Inside the called page: one frame, its arguments, its locals.
  ASSERT_EQ(d.callman.GetPageName(), "sub.ksb");
  EXPECT_EQ(d.callman.Stack().Count(), 1);
  EXPECT_EQ(d.store.CurrentDepth, 1);
  EXPECT_EQ(d.callman.ArgCount(), 2);
  EXPECT_EQ(d.callman.GetArg(0), "7");
  EXPECT_EQ(d.callman.GetArg(1), "x");
  // An index past the last argument gives an empty text.
  EXPECT_EQ(d.callman.GetArg(2), "");
  EXPECT_EQ(d.Int("loc"), 5);
  EXPECT_EQ(d.Int("after"), 0);
  d.SetInt("go", 1);
  d.Frame();
  EXPECT_EQ(d.Int("r"), 2);
  EXPECT_EQ(d.Int("after"), 1);
  EXPECT_EQ(d.store.CurrentDepth, 0);
  EXPECT_EQ(d.callman.ArgCount(), 0);
  // After the return, loc and auto are gone with the frame, while glob, made with the scope
  // argument 0, stays.
  EXPECT_FALSE(d.Has("loc"));
  EXPECT_FALSE(d.Has("auto"));
  EXPECT_EQ(d.Int("glob"), 7);
  // With no frame left, popping one more throws CallStackError.
  EXPECT_EQ(ErrorOf<EScriptError>([&] { d.callman.PopFrame(); }), MsgText(TMsg::CallStackError));
}

TEST(Calls, TraceShowsTheCallAndTheReturn) {
  FrameDriver d;
  PageWriter sub;
  sub.Calc(NoResult()).Line(40).Calc(NoResult());
  d.AddPage("sub.ksb", sub);
  PageWriter main;
  // The call enters sub.ksb at index 1, the command written after Line(40), so the trace shows
  // sub.ksb(40) and never the sub's first command, then main.ksb(3) after the return.
  main.Calc(NoResult()).Call("sub.ksb", 1).Calc(NoResult());
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  d.Frame();
  EXPECT_EQ(d.Lines(), (Lines{"main.ksb(1)", "main.ksb(2)", "sub.ksb(40)", "main.ksb(3)"}));
}

TEST(Calls, ResultConvertsToTheCallersVariable) {
  FrameDriver d;
  d.store.Declare("s", PT_STR, TVarScope::Global);
  PageWriter sub(109, 2);  // a float result
  sub.Calc(test::Assign("@Result", test::F(2.5L)));
  d.AddPage("sub.ksb", sub);
  PageWriter main;
  main.Call("sub.ksb", 0, "s");
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  d.Frame();
  // The float result 2.5 is written into the string variable as its text.
  EXPECT_EQ(d.Str("s"), "2.5");
}

TEST(Calls, APageThatFailsToLoadLeavesNoFrameBehind) {
  FrameDriver d;
  d.SetInt("n", 0);
  PageWriter bad;
  bad.Raw(61);
  d.AddPage("bad.ksb", bad);
  PageWriter main;
  main.Call("bad.ksb").Calc(Inc("n")).Exit().Calc(Set("n", 99));
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  // The load failure throws out of the frame, yet no call frame stays pushed and the cache holds a
  // single page.
  EXPECT_EQ(ErrorOf<EScriptError>([&] { d.Frame(); }), MsgText(TMsg::CommandInvalid));
  EXPECT_EQ(d.callman.Stack().Count(), 0);
  EXPECT_EQ(d.callman.CacheCount(), 1);
  // Later frames go on past the failed call: Inc runs once and Exit ends the page before n = 99,
  // so n is 1.
  d.Frame();
  d.Frame();
  EXPECT_EQ(d.Int("n"), 1);
  EXPECT_EQ(d.callman.Page(), nullptr);
}

// Frames serve one call after another: a later call starts from a clean frame (no result
// variable, arguments or result value of the call before), and the spare frame holds the frame
// just popped.
TEST(Calls, EachCallStartsFromACleanFrame) {
  FrameDriver d;
  d.SetInt("r", -1);
  d.SetInt("count", -1);
  PageWriter first(109, 1);
  first.Calc(test::Assign("@Result", I(5)));
  d.AddPage("first.ksb", first);
  PageWriter second(109, 1);
  second.Calc(test::Assign("count", V("@ParamCount"))).Calc(test::Assign("@Result", I(9)));
  d.AddPage("second.ksb", second);
  PageWriter main;
  main.Call("first.ksb", 0, "r", {test::Value(I(1)), test::Value(I(2))}).Call("second.ksb").Calc(NoResult());
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  d.Frame();
  EXPECT_EQ(d.Int("r"), 5);
  // The second page got no arguments although the first got two, so count is 0.
  EXPECT_EQ(d.Int("count"), 0);
  // The spare frame comes from the second call's return: main.ksb with return pc 2 (the Calc after
  // both calls), no result variable or arguments, and still the 9 the second page set.
  const TStack& spare = d.callman.Stack().Spare();
  EXPECT_EQ(spare.PageName, "main.ksb");
  EXPECT_EQ(spare.PC, 2);
  EXPECT_EQ(spare.ResultVar, "");
  EXPECT_EQ(spare.Args.Count(), 0);
  ASSERT_NE(spare.Result, nullptr);
  EXPECT_EQ(spare.Result->GetInt(), 9);
}

// A call's arguments are the texts of the values (an integer's written when first read): the
// called page reads them as such, a save made before anything read them stores the same texts as
// one made after, and a caller's arguments come back as they were after a call of its own.
TEST(Calls, ArgumentsAreTheTextsOfTheValues) {
  FrameDriver d;
  d.SetInt("n", INT32_MIN);
  d.SetInt("go", 0);
  d.store.Declare("inner", PT_STR, TVarScope::Global);
  d.store.Declare("outer", PT_STR, TVarScope::Global);
  PageWriter leaf(109, 1);
  leaf.Calc(test::Assign("inner", V("@ParamStr")));
  d.AddPage("leaf.ksb", leaf);
  PageWriter sub(109, 1);
  sub.Wait(Eq("go", 0), NoResult());
  sub.Call("leaf.ksb", 0, "", {test::Value(I(-45)), test::Value(I(7))});
  sub.Calc(test::Assign("outer", V("@ParamStr")));
  d.AddPage("sub.ksb", sub);
  PageWriter main;
  main.Call("sub.ksb", 0, "",
            {test::Value(V("n")), test::Value(I(0)), test::Value(test::B(true)), test::Value(test::F(2.5L)),
             test::Value(S("x")), test::Value(I(123456789))});
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  d.Frame();
  ASSERT_EQ(d.callman.GetPageName(), "sub.ksb");
  // Saved while the sub waits, before any GetArg has read its arguments.
  TMemoryStream unread;
  d.callman.SaveToStream(unread);
  const std::vector<std::string> texts = {"-2147483648", "0", "TRUE", "2.5", "x", "123456789"};
  ASSERT_EQ(d.callman.ArgCount(), int32_t(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(d.callman.GetArg(int32_t(i)), texts[i]) << i;
  TMemoryStream read;
  d.callman.SaveToStream(read);
  ASSERT_EQ(unread.GetSize(), read.GetSize());
  // The two saves match byte for byte, so reading the arguments changes nothing that is stored.
  EXPECT_EQ(std::memcmp(unread.Memory(), read.Memory(), size_t(read.GetSize())), 0);
  d.SetInt("go", 1);
  d.Frame();
  EXPECT_EQ(d.Str("inner"), "-45");
  // inner holds -45, the leaf's first argument; outer, read after the leaf's return, again holds
  // the sub's own first argument, INT32_MIN's text, so the caller's arguments came back.
  EXPECT_EQ(d.Str("outer"), "-2147483648");
}

// A page that is found once a frame is asked for again in the next: removed between two frames, it
// is no longer called.
TEST(Calls, APageRemovedBetweenFramesIsNoLongerCalled) {
  FrameDriver d;
  d.SetInt("n", 0);
  d.SetInt("i", 0);
  PageWriter sub;
  sub.Calc(Inc("n"));
  d.AddPage("sub.ksb", sub);
  // while i < 2: call sub; wait a frame
  PageWriter main;
  main.WhileInit(Set("i", 0));
  main.While(Compare(E::Small, V("i"), I(2)), 5);
  main.Call("sub.ksb");
  main.Wait(NoResult(), test::Value(I(1)));
  main.WhileLoop(Inc("i"), 1);
  d.AddPage("main.ksb", main);
  d.callman.Start("main.ksb");
  d.Frame();
  EXPECT_EQ(d.Int("n"), 1);
  // Deleting the file between frames: the later calls look the page up again, find nothing and
  // only advance, so n stays 1 while the loop still ends at i = 2.
  std::remove(d.tree.Path("sub.ksb").c_str());
  d.Frames(3);
  EXPECT_EQ(d.Int("i"), 2);
  EXPECT_EQ(d.Int("n"), 1);
}

TEST(Exit, EndsThePageWhenItsConditionHolds) {
  FrameDriver d;
  d.SetInt("a", 0);
  PageWriter w;
  // Neither the false condition nor the expression without a result ends the page; only the TRUE
  // one does, after two increments, so a is 2 and stays 2 over later frames.
  w.Exit(No()).Calc(Inc("a")).Exit(NoResult()).Calc(Inc("a")).Exit(Yes()).Calc(Inc("a"));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  d.Frame();
  EXPECT_EQ(d.Int("a"), 2);
  EXPECT_EQ(d.callman.Page(), nullptr);
  EXPECT_FALSE(d.callman.Running());
  d.Frames(3);
  EXPECT_EQ(d.Int("a"), 2);
}

TEST(Wait, CountsTheFrameDeltasAfterTheEntryFrame) {
  FrameDriver d;
  d.SetInt("done", 0);
  d.SetInt("frames", 0);
  PageWriter w;
  w.Wait(NoResult(), test::Value(I(100))).Calc(Set("done", 1));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  int frames = 0;
  // The cap of 50 frames keeps a Wait that never ends from looping the test forever.
  while (d.Int("done") == 0 && frames < 50) {
    d.Frame(16);
    ++frames;
  }
  // Entry frame, then 100 - 16k > 0 for k = 1..6, the 7th subtraction ends it: frame 8.
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(d.Lines(), (Lines{"p.ksb(1)", "p.ksb(2)"}));  // traced once while it waits
}

// The remaining time counts in 32 bits: the lowest time wraps to about 2^31 ms and waits on,
// never overflowing (the sanitizer build would stop at an overflow).
TEST(Wait, TheLowestTimeWraps) {
  FrameDriver d;
  d.SetInt("done", 0);
  PageWriter w;
  w.Wait(NoResult(), test::Value(I(INT32_MIN))).Calc(Set("done", 1));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  // Five 16 ms frames leave it still waiting.
  d.Frames(5, 16);
  EXPECT_EQ(d.Int("done"), 0);
}

TEST(Wait, TimeZeroWaitsWhileTheConditionHolds) {
  FrameDriver d;
  d.SetInt("go", 0);
  d.SetInt("evals", 0);
  d.SetInt("done", 0);
  ExprBuilder cond;  // evals += 1; ____arg := (go = 0)
  // ____0 is a temporary holding go = 0, given as the condition's result.
  cond.Op(E::Plus, "evals", {V("evals"), I(1)}).Op(E::Equal, "____0", {V("go"), I(0)}).Result(V("____0"));
  PageWriter w;
  w.Wait(cond, test::Value(I(0))).Calc(Set("done", 1));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  d.Frames(5);
  EXPECT_EQ(d.Int("evals"), 5);  // once per frame
  EXPECT_EQ(d.Int("done"), 0);
  d.SetInt("go", 1);
  // Once go is 1 the condition fails, and the Wait passes in that same frame.
  d.Frame();
  EXPECT_EQ(d.Int("done"), 1);
}

TEST(RunNext, AClearFlagEndsTheFramesWork) {
  FrameDriver d;
  d.SetInt("a", 0);
  PageWriter w;
  w.Calc(Inc("a")).NoRunNext().Calc(Inc("a")).Calc(Inc("a")).DoEvent().Calc(Inc("a"));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  // Frame one runs Inc, NoRunNext and one more Inc (a = 2); frame two runs the third Inc and stops
  // at DoEvent (a = 3); frame three runs the last Inc (a = 4).
  d.Frame();
  EXPECT_EQ(d.Int("a"), 2);
  d.Frame();
  EXPECT_EQ(d.Int("a"), 3);  // DoEvent ends the frame too
  d.Frame();
  EXPECT_EQ(d.Int("a"), 4);
}

TEST(Robustness, ACommandThatStaysRunsOncePerFrame) {
  // A jump onto itself keeps page and pc: the frame's work ends instead of spinning.
  FrameDriver d;
  d.SetInt("n", 0);
  PageWriter w;
  w.Jump("p.ksb", 0, CountingYes("n"));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  d.Frames(3);
  // The condition is evaluated once per frame, so three frames give n = 3.
  EXPECT_EQ(d.Int("n"), 3);
  // The same inside an event handler.
  PageWriter h;
  h.Jump("h.ksb", 0, CountingYes("m"));
  d.SetInt("m", 0);
  d.AddPage("h.ksb", h);
  d.queue.AddEvent({}, "h.kss", nullptr, 36);
  d.Frames(3);
  EXPECT_EQ(d.Int("m"), 3);
  EXPECT_EQ(d.callman.State(), 1);
}

TEST(Robustness, AnExceptionLeavesTheNextCommandRunningNormally) {
  FrameDriver d;
  d.SetInt("done", 0);
  PageWriter w;
  w.VarNew("", 1, NoResult()).Wait(NoResult(), test::Value(I(40))).Calc(Set("done", 1));
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  EXPECT_EQ(ErrorOf<EScriptError>([&] { d.Frame(); }), MsgText(TMsg::VarNameMissing));
  EXPECT_FALSE(d.callman.Entered());
  // The failed VarNew is passed over: pc points at the Wait, which is not yet entered.
  EXPECT_EQ(d.callman.PC(), 1);
  // The Wait is prepared on entry: entry frame, then 40 - 16 - 16 > 0, then done.
  d.Frames(3);
  EXPECT_EQ(d.Int("done"), 0);
  d.Frame();
  EXPECT_EQ(d.Int("done"), 1);
}

TEST(VarNew, ScopesAndStatusValues) {
  FrameDriver d;
  TParamCollectionItem* status = d.store.Declare("st", PT_INT, TVarScope::Status);
  status->SetInt(42);
  d.SetInt("g", 1);
  PageWriter w;
  w.VarNew("st", 1, test::Value(I(0)), 3).VarNew("g", 1, test::Value(I(9)), 0);
  w.VarNew("s", 4, test::Value(I(12)), 0).VarNew("nr", 1, NoResult(), 0).VarDel("g").VarDel("@Result");
  d.AddPage("p.ksb", w);
  d.callman.Start("p.ksb");
  d.Frame();
  // The status variable keeps its 42 although the VarNew gave 0.
  EXPECT_EQ(d.Int("st"), 42);
  EXPECT_EQ(d.Str("s"), "12");
  // A VarNew without an initial value still makes the variable.
  EXPECT_TRUE(d.Has("nr"));
  EXPECT_FALSE(d.Has("g"));
  // g is deleted, while the deletion of @Result leaves it in place.
  EXPECT_TRUE(d.Has("@Result"));
  // A bad name leaves no nameless variable behind.
  const int32_t count = d.store.Count();
  PageWriter bad;
  bad.VarNew("1abc", 1, NoResult());
  d.AddPage("bad.ksb", bad);
  d.callman.Start("bad.ksb");
  EXPECT_THROW(d.Frame(), EKovaError);
  // The bad name 1abc throws and adds no variable to the store.
  EXPECT_EQ(d.store.Count(), count);
}

}  // namespace
}  // namespace kova
